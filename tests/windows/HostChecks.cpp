/*
 * Counts checks for the whole run and for the current section, printing failures as they happen
 * and a tally when a section ends. A section ends when the next one starts or finish() is called,
 * so finish() must come last for the final tally and the total to be right.
 */
#include "tests/windows/HostChecks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

void HostChecks::closeSection() const {
    if (current[0] != '\0')
        std::printf("   %s: %d of %d checks passed\n", current, sectionChecks - sectionFailures, sectionChecks);
}

void HostChecks::section(const char* name) {
    // Closed first, while the name and counters are still those of the old section.
    closeSection();
    current = name;
    sectionChecks = 0;
    sectionFailures = 0;
    std::printf("== %s\n", name);
    std::fflush(stdout);
}

bool HostChecks::expect(bool passed, const char* format, ...) {
    ++checks;
    ++sectionChecks;
    if (passed) return true;
    ++failures;
    ++sectionFailures;
    std::printf("   FAIL [%s] ", current);
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::printf("\n");
    std::fflush(stdout);
    return false;
}

bool HostChecks::expectEqual(std::int64_t actual, std::int64_t expected, const char* what) {
    return expect(actual == expected, "%s: expected %" PRId64 " (0x%" PRIx64 "), got %" PRId64 " (0x%" PRIx64 ")", what,
                  expected, expected, actual, actual);
}

bool HostChecks::expectSameFloat(float actual, float expected, const char* what) {
    // Comparing bits instead of values tells 0.0 from -0.0 and lets a NaN match an identical NaN.
    std::uint32_t a, e;
    std::memcpy(&a, &actual, sizeof a);
    std::memcpy(&e, &expected, sizeof e);
    return expect(a == e, "%s: expected %.9g (0x%08x), got %.9g (0x%08x)", what, static_cast<double>(expected), e,
                  static_cast<double>(actual), a);
}

bool HostChecks::finish() const {
    closeSection();
    if (failures == 0) {
        std::printf("All %d checks passed.\n", checks);
    } else {
        std::printf("%d of %d checks FAILED.\n", failures, checks);
    }
    std::fflush(stdout);
    return failures == 0;
}
