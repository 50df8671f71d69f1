// How the programs of a program or bank file go back into an effect, whether
// it is driven directly (EchoEffect) or through its host record (the tool). The
// target offers selectProgram(index), writeParameter(index, value) and
// renameProgram(char* name).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "effect/PresetFile.h"
#include "parameters/Parameters.h"
#include "parameters/ProgramNameText.h"

namespace preset {

// Parameter 48 writes through to the parameter 49 selects, so the selection
// comes after everything else and 48 last: its saved value is the selected
// parameter's, which makes the write harmless either way.
template <class Target>
void restoreProgram(Target& target, const Program& program) {
    for (std::int32_t i = 0; i < kParameterCount; ++i)
        if (i != kParamValue && i != kParamSelection)
            target.writeParameter(i, program.values[static_cast<std::size_t>(i)]);
    target.writeParameter(kParamSelection, program.values[kParamSelection]);
    target.writeParameter(kParamValue, program.values[kParamValue]);
    // The interface's names are 24 bytes with their terminator; a file's
    // longer name is cut as the plug-in would cut it.
    char name[32] = {};
    std::memcpy(name, program.name.data(), std::min(program.name.size(), sizeof name - 1));
    name[keptNameLength(name)] = '\0';
    target.renameProgram(name);
}

// A program file goes into the current program. A bank fills all eight
// programs and then selects `program` (0 when it is -1), which it restores
// again, since selecting a program resets the knob's selection.
template <class Target>
void restoreContents(Target& target, const Contents& contents, std::int32_t program) {
    if (!contents.bank) {
        restoreProgram(target, contents.programs.front());
        return;
    }
    for (std::int32_t i = 0; i < kProgramCount; ++i) {
        target.selectProgram(i);
        restoreProgram(target, contents.programs[static_cast<std::size_t>(i)]);
    }
    const std::int32_t chosen = program < 0 ? 0 : program;
    target.selectProgram(chosen);
    restoreProgram(target, contents.programs[static_cast<std::size_t>(chosen)]);
}

}  // namespace preset
