// A small report of the host's checks: every failure is printed with what was
// expected and what came, and the program's exit code follows the total.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// MinGW's printf family is the C99 one in C++ (%zu, %lld); tell the checker so.
#if defined(__MINGW32__)
#define HOST_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define HOST_PRINTF_FORMAT printf
#endif

class HostChecks {
public:
    // Starts a group of checks; its failures are reported under this name.
    void section(const char* name);

    // Counts one check; prints the message (printf-style) when it fails.
    bool expect(bool passed, const char* format, ...) __attribute__((format(HOST_PRINTF_FORMAT, 3, 4)));

    // Equality of 32-bit integers and of floats by their bit patterns.
    bool expectEqual(std::int64_t actual, std::int64_t expected, const char* what);
    bool expectSameFloat(float actual, float expected, const char* what);

    // Prints the summary line; answers true when every check passed.
    bool finish() const;

    int failureCount() const { return failures; }

private:
    const char* current = "";
    int checks = 0;
    int failures = 0;
    int sectionFailures = 0;
    int sectionChecks = 0;
    void closeSection() const;
};
