// The tool's commands. Each answers the exit code; failures are thrown as
// ToolFailure and reported by `main`.
#pragma once

#include <string>
#include <vector>

int runRender(const std::vector<std::string>& arguments);
int runInfo(const std::vector<std::string>& arguments);
int runDemo(const std::vector<std::string>& arguments);
int runScreenshot(const std::vector<std::string>& arguments);
int runPreset(const std::vector<std::string>& arguments);
int runPresets(const std::vector<std::string>& arguments);
int runEdit(const std::vector<std::string>& arguments);
int runLive(const std::vector<std::string>& arguments);

class PluginHost;
struct PluginSetup;
// The values of every parameter in the program that --program and --preset
// give, before the --set options.
std::vector<float> programValuesOf(const PluginSetup& setup, float sampleRate);
// The settings the plug-in holds that differ from `program`, as --set values
// in the editor's units that render takes back exactly (edit and live print
// them when they end), and those as one line of options:
// "--set steps=x...|....|....|.... --set feedback=29%".
std::vector<std::string> settingsOf(PluginHost& plugin, const std::vector<float>& program);
std::string optionsLine(const std::vector<std::string>& settings);

// The exit codes, for every command's help.
extern const char* const kExitCodeHelp;
