// libFuzzer target: every input is a file handed to --preset. It must be
// refused with one line, or read into programs that the writer turns back into
// a file that reads the same (name and every value's bits). Anything else
// (a crash, an empty or multi-line refusal, a program of the wrong shape) is a
// fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effect/PresetFile.h"

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "preset file fuzzer: %s\n", what);
    std::abort();
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void checkShape(const preset::Contents& contents) {
    const std::size_t expected = contents.bank ? static_cast<std::size_t>(kProgramCount) : 1;
    if (contents.programs.size() != expected) fault("accepted with the wrong number of programs");
    for (const preset::Program& program : contents.programs) {
        if (program.values.size() != static_cast<std::size_t>(kParameterCount))
            fault("accepted a program without one value per parameter");
        if (program.name.size() > preset::kNameBytes) fault("accepted a name longer than 28 bytes");
        if (program.name.find('\0') != std::string::npos) fault("accepted a name holding a zero byte");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const preset::ParseResult first = preset::parsePresetFile(data, size);
    if (!first.ok) {
        if (first.error.empty()) fault("refused without a message");
        if (first.error.find('\n') != std::string::npos) fault("refused with more than one line");
        return 0;
    }
    checkShape(first.contents);

    const std::vector<std::uint8_t> written = first.contents.bank ? preset::bankFile(first.contents.programs)
                                                                  : preset::programFile(first.contents.programs[0]);
    const preset::ParseResult again = preset::parsePresetFile(written.data(), written.size());
    if (!again.ok) fault("refused the file written from what it had accepted");
    if (again.contents.bank != first.contents.bank) fault("a written bank read back as a program, or the reverse");
    for (std::size_t p = 0; p < first.contents.programs.size(); ++p) {
        const preset::Program& before = first.contents.programs[p];
        const preset::Program& after = again.contents.programs[p];
        if (after.name != before.name) fault("a program's name changed through writing and reading");
        for (std::size_t i = 0; i < before.values.size(); ++i)
            if (!sameBits(after.values[i], before.values[i])) fault("a value changed through writing and reading");
    }
    return 0;
}
