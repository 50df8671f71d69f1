/*
 * Shows what one bank or program file holds without loading a plug-in. The name from the command
 * line, or the factory bank's when there is none, becomes a path; the file is read whole, and
 * every program in it gets a line with its number, name and description. The description is worked
 * out from the stored values alone.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/InstallLayout.h"
#include "tools/PresetTransfer.h"
#include "tools/ProgramDescription.h"
#include "tools/ToolFailure.h"

int runPresets(const std::vector<std::string>& arguments) {
    CommandLine line("presets", arguments);
    if (line.helpWanted()) {
        std::printf(
            "usage: pulsetrail presets [FILE.fxb|FILE.fxp|factory]\n"
            "\n"
            "Lists the programs of a bank (default: the factory bank, which --preset\n"
            "factory names too) or of a program file: their numbers, names and a line on\n"
            "what each does (the steps that sound, how their volumes and pans run, the\n"
            "echo and the capture length). --program takes the number or the name (in any\n"
            "case, or the beginning of it), e.g. pulsetrail render in.wav out.wav\n"
            "--preset factory --program dotted.\n\n%s",
            kExitCodeHelp);
        return exitcode::kSuccess;
    }
    std::vector<std::string> files;
    while (!line.done()) files.push_back(line.positional());
    // The second name is the first one too many, so that is the one the message quotes.
    if (files.size() > 1) line.fail("lists one bank or program file; \"" + files[1] + "\" is one more");
    const std::string path = presetPathFor(files.empty() ? kFactoryBankName : files[0]);
    preset::Contents contents = preset::readFile(path);
    std::printf("%s: %s\n", path.c_str(), contents.bank ? "a bank of 8 programs" : "a program");
    // Numbers run from 0, as --program counts them, so a number read here can be passed on
    // unchanged.
    for (std::size_t i = 0; i < contents.programs.size(); ++i)
        std::printf("  %zu  %-24s %s\n", i, contents.programs[i].name.c_str(),
                    describeProgram(contents.programs[i].values).c_str());
    return exitcode::kSuccess;
}
