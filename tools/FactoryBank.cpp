/*
 * Finds the factory bank on disk, trying the installed copy before the source tree's, and swaps
 * the bank's short name for that path.
 */
#include "tools/FactoryBank.h"

#include <unistd.h>

#include "tools/ToolFailure.h"
#include "tools/ToolLocation.h"

std::string factoryBankPath() {
    const std::string installed = toolPrefix() + "/share/pulsetrail/presets/pulsetrail-factory.fxb";
    if (access(installed.c_str(), F_OK) == 0) return installed;
    const std::string source = std::string(PULSETRAIL_SOURCE_PRESETS) + "/pulsetrail-factory.fxb";
    if (access(source.c_str(), F_OK) == 0) return source;
    throw ToolFailure(exitcode::kInput, "--preset factory: no factory bank at " + installed +
                                            " (where cmake --install "
                                            "puts it) or " +
                                            source);
}

// The comparison is exact, so "./factory" stays an ordinary path and the disk is searched only for
// the bare name.
std::string presetPathFor(const std::string& preset) { return preset == kFactoryBankName ? factoryBankPath() : preset; }
