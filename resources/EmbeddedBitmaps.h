// The bitmap entries that the build generates from resources/pulsetrail.rc.
#pragma once

#include <cstdint>

#include "platform/ResourceTable.h"

extern const ResourceEntry embeddedBitmapEntries[];
extern const std::uint32_t embeddedBitmapCount;
