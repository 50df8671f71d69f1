// Runs the processing scenarios through the Linux build of the plug-in and
// writes the samples the Windows builds must reproduce. Built and run by
// scripts/stages/60-windows.sh, not by the Linux test programs.
//   golden-writer <pulsetrail.so> <output file>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "tests/windows/ProcessingScenario.h"

namespace {
std::intptr_t hostCallback(host::Record*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float) {
    return opcode == host::audioMasterVersion ? 2400 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <pulsetrail.so> <output file>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "golden-writer: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<host::MainEntry>(dlsym(library, "main"));
    if (entry == nullptr) {
        std::fprintf(stderr, "golden-writer: %s exports no main\n", argv[1]);
        return 1;
    }
    const std::vector<scenario::Run> runs = scenario::runAll(entry, hostCallback);
    for (const scenario::Run& run : runs) {
        if (run.left.empty()) {
            std::fprintf(stderr, "golden-writer: the plug-in built no effect for run %s\n", run.name.c_str());
            return 1;
        }
    }
    const std::string text = scenario::goldenText(runs);
    // Written under a temporary name first: a failed run leaves no half file.
    const std::string partial = std::string(argv[2]) + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "golden-writer: cannot write %s\n", partial.c_str());
        return 1;
    }
    if (std::rename(partial.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "golden-writer: cannot rename %s\n", partial.c_str());
        return 1;
    }
    return 0;
}
