// The factory bank by name: `--preset factory` and `pulsetrail presets`.
#pragma once

#include <string>

// The name that stands for the factory bank.
constexpr const char* kFactoryBankName = "factory";

// The installed bank, PREFIX/share/pulsetrail/presets/pulsetrail-factory.fxb
// with PREFIX the folder above the tool's; else (a tool run from its build
// tree) the source tree's presets/pulsetrail-factory.fxb. Throws ToolFailure
// (input), saying where it looked, when neither is there.
std::string factoryBankPath();

// `preset` itself, or the factory bank's path for "factory".
std::string presetPathFor(const std::string& preset);
