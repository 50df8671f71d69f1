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
int runEdit(const std::vector<std::string>& arguments);
int runLive(const std::vector<std::string>& arguments);

class PluginHost;
// The settings that shape the sound as --set values that render takes back
// exactly (edit and live print them when they end), and those as one line of
// options: "--set steps=... --set tempo=120 ...".
std::vector<std::string> settingsOf(PluginHost& plugin);
std::string optionsLine(const std::vector<std::string>& settings);

// The exit codes, for every command's help.
extern const char* const kExitCodeHelp;
