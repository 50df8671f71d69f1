// pulsetrail: renders sound files through the Pulsetrail plug-in from the shell,
// loading the plug-in library and driving it as a host does.
#include <cstdio>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "tools/Commands.h"
#include "tools/FailureReport.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

// Turns the first command-line word into one call of a run function and its result into the
// process's exit code. The words after the command go to that function untouched; only help and
// version requests are answered here. Dispatch happens inside runReportingFailures, after the
// signal handlers are in place. The exit codes in the text below are typed by hand, so they have
// to be kept equal to the constants in namespace exitcode.
const char* const kExitCodeHelp =
    "Exit codes: 0 done, 1 internal failure, 2 bad command line (option, parameter\n"
    "name or value), 3 input unreadable or without audio, 4 plug-in unusable, 5 output\n"
    "not written (a file, or edit's window without a display), 130 interrupted. On\n"
    "any failure no output file is created and an existing one is left as it was.\n";

namespace {

// The stream is the caller's choice: stdout when help was asked for, stderr when the command is
// absent, so that piped output stays free of usage text.
void printUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "usage: pulsetrail COMMAND [ARGUMENTS]\n"
                 "\n"
                 "  render INPUT OUTPUT [options]  render a sound file through the plug-in\n"
                 "  info [options]                 the plug-in's record, programs and parameters\n"
                 "  demo [OUTPUT]                  render a built-in drum loop (pulsetrail-demo.wav)\n"
                 "  screenshot OUTPUT.png [opts]   save a picture of the plug-in's editor\n"
                 "  preset save FILE.fxp|.fxb      save a program or bank file for hosts\n"
                 "  presets [FILE]                 list a bank's programs (default: the factory bank)\n"
                 "  edit [options]                 the editor in a window; prints its settings\n"
                 "  live [options]                 the echo in real time on a JACK server\n"
                 "\n"
                 "pulsetrail COMMAND --help (or pulsetrail help COMMAND) lists a command's options;\n"
                 "pulsetrail --version prints the version.\n\n%s",
                 kExitCodeHelp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return exitcode::kUsage;
    }
    std::string command = argv[1];
    // With only a command given, argc is 2 and both ends are argv + 2, so the list is empty. The
    // check for argc < 2 above has to come first, or the range would start past its end.
    std::vector<std::string> arguments(argv + 2, argv + argc);
    // "help render" becomes "render --help", dropping further words; plain "help" falls through to
    // the general usage below.
    if (command == "help" && argc > 2) command = argv[2], arguments = {"--help"};
    if (command == "--version" || command == "version") {
        std::printf("pulsetrail %s\n", PULSETRAIL_VERSION_TEXT);
        return exitcode::kSuccess;
    }
    // Must precede the commands: a signal arriving while an output is being written then removes
    // its temporary file.
    installInterruptCleanup();
    return runReportingFailures([&]() {
        if (command == "render") return runRender(arguments);
        if (command == "info") return runInfo(arguments);
        if (command == "demo") return runDemo(arguments);
        if (command == "screenshot") return runScreenshot(arguments);
        if (command == "preset") return runPreset(arguments);
        if (command == "presets") return runPresets(arguments);
        if (command == "edit") return runEdit(arguments);
        if (command == "live") return runLive(arguments);
        if (command == "help" || command == "--help" || command == "-h") {
            printUsage(stdout);
            return exitcode::kSuccess;
        }
        // A new command needs its name here, in printUsage and in the chain above.
        std::fprintf(stderr,
                     "pulsetrail: unknown command \"%s\"; commands are render, info, demo, screenshot, preset, "
                     "presets, edit, live\n",
                     command.c_str());
        return exitcode::kUsage;
    });
}
