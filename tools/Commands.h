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

// The exit codes, for every command's help.
extern const char* const kExitCodeHelp;
