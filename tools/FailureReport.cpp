/*
 * Calls the command and returns its own result unless it throws, in which case the handlers are
 * tried from the most specific type to std::exception.
 */
#include "tools/FailureReport.h"

#include <cstdio>
#include <exception>
#include <new>

#include "tools/ToolFailure.h"

int runReportingFailures(const std::function<int()>& command) {
    try {
        return command();
    } catch (const ToolFailure& failure) {
        std::fprintf(stderr, "pulsetrail: %s\n", failure.what());
        return failure.exitCode();
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler must stay ahead of the
        // general one.
        std::fprintf(stderr, "pulsetrail: out of memory\n");
        return exitcode::kInternal;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pulsetrail: %s\n", failure.what());
        return exitcode::kInternal;
    }
}
