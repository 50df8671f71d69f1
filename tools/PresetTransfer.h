// Program and bank files between the disk and a loaded plug-in: reading them
// whole, writing them safely, and restoring or capturing the plug-in's programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/PluginHost.h"
#include "effect/PresetFile.h"

namespace preset {

// Reads and checks FILE; a missing, unreadable or refused file is an input
// failure naming the file.
Contents readFile(const std::string& path);
// Writes through a temporary file; an output failure leaves no partial file.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// True for .fxb, false for .fxp; any other extension is a usage failure.
bool isBankPath(const std::string& path);

// A program file goes into the current program. A bank fills all eight
// programs and then selects `program` (0 when it is -1), which it restores
// again, since selecting a program resets the knob's selection.
void restore(PluginHost& plugin, const Contents& contents, std::int32_t program);
// The current program as the plug-in answers it now.
Program capture(PluginHost& plugin);
// All eight programs; the current one as it is now, the others as selecting
// them gives them. The current program stays selected.
std::vector<Program> captureBank(PluginHost& plugin);

}  // namespace preset
