// The record's `version`, read from the project's version. Release 1.0.0 shows
// 1, the value every host has seen from this plug-in (a host may key what it
// saved on it), and each later release shows a greater value:
// 1 + (major - 1) x 10000 + minor x 100 + patch, so 1.0.1 is 2, 1.2.0 is 201
// and 2.0.0 is 10001.
#pragma once

#include <cstdint>

#include "ProjectVersion.h"

constexpr bool isRecordableVersion(int major, int minor, int patch) {
    return major >= 1 && major <= 200000 && minor >= 0 && minor <= 99 && patch >= 0 && patch <= 99;
}

constexpr std::int32_t recordVersionOf(int major, int minor, int patch) {
    return 1 + (major - 1) * 10000 + minor * 100 + patch;
}

static_assert(isRecordableVersion(PULSETRAIL_VERSION_MAJOR, PULSETRAIL_VERSION_MINOR, PULSETRAIL_VERSION_PATCH),
              "the record's version holds releases 1.0.0 and later with a minor and patch number of 0..99");

constexpr std::int32_t kRecordVersion =
    recordVersionOf(PULSETRAIL_VERSION_MAJOR, PULSETRAIL_VERSION_MINOR, PULSETRAIL_VERSION_PATCH);
