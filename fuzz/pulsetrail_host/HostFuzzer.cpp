// libFuzzer targets: every input is a sequence of host calls on an instance
// built through the entry (HostSession.h says which calls, on which instance,
// and what is checked). PULSETRAIL_FUZZ_KIND names the session kind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/pulsetrail_host/HostSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = hostfuzz::runSession(data, size, {}, hostfuzz::SessionKind::PULSETRAIL_FUZZ_KIND);
    if (!failure.empty()) {
        std::fprintf(stderr, "pulsetrail host fuzzer: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
