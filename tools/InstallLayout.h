// Where the tool finds the files that come with it. An install puts the tool
// in PREFIX/bin and the rest under PREFIX; a build tree has the tool in
// BUILD/tools and mirrors the same layout under BUILD, so both are looked up
// from the folder above the tool's own.
#pragma once

#include <string>

// PREFIX of an install, or the build tree; "." when the tool cannot tell
// where it is.
std::string toolPrefix();
// PREFIX/share/pulsetrail/presets/pulsetrail-factory.fxb, what `--preset factory` names.
std::string factoryBankPath();

// The name that stands for the factory bank (`--preset factory`, `pulsetrail
// presets factory`); ./factory names a file of that name.
constexpr const char* kFactoryBankName = "factory";

// `preset` itself, or factoryBankPath() for the factory bank's name.
std::string presetPathFor(const std::string& preset);
