// libFuzzer target: every input is one --set argument, NAME=VALUE, as a person
// may type it. It must end in writes the plug-in can take (known indices,
// finite values within each parameter's range) or in one usage failure with a
// message; any other end (another exception, a crash) is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "parameters/Parameters.h"
#include "tools/ParameterTable.h"
#include "tools/ToolFailure.h"

namespace {

[[noreturn]] void fault(const std::string& setting, const char* what) {
    std::fprintf(stderr, "set value fuzzer: --set \"%s\": %s\n", setting.c_str(), what);
    std::abort();
}

// Within the range the parameter table gives the parameter.
bool inRange(const parameters::Write& write) {
    if (!std::isfinite(write.value)) return false;
    const ParameterDescription& row = describeParameter(write.index);
    return write.value >= row.minimum && write.value <= row.maximum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string setting(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<parameters::Write> writes = parameters::parseSetting(setting);
        if (writes.empty()) fault(setting, "accepted without a single write");
        for (const parameters::Write& write : writes) {
            if (write.index < 0 || write.index >= kParameterCount)
                fault(setting, "writes a parameter that does not exist");
            if (!inRange(write)) fault(setting, "writes a value outside the parameter's range");
        }
    } catch (const ToolFailure& failure) {
        if (failure.exitCode() != exitcode::kUsage)
            fault(setting, "failed with another exit code than a usage failure");
        if (std::string(failure.what()).empty()) fault(setting, "failed without a message");
    }
    return 0;
}
