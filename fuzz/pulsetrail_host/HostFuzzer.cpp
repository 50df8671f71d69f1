// libFuzzer target: every input is a sequence of host calls on one instance
// built through the entry (HostSession.h says which calls and what is checked).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/pulsetrail_host/HostSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = hostfuzz::runSession(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "pulsetrail host fuzzer: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
