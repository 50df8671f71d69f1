/*
 * Works out the install prefix from the running executable's own path and builds the factory
 * bank's path on it.
 */
#include "tools/InstallLayout.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

std::string toolPrefix() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for it.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    buffer[length] = '\0';
    std::string exe(buffer);
    std::size_t slash = exe.rfind('/');
    std::string parent = (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/..";
    char resolved[PATH_MAX];
    // Turns "/opt/pt/bin/.." into "/opt/pt"; if that fails, the unresolved form is kept.
    if (realpath(parent.c_str(), resolved) != nullptr) parent = resolved;
    return parent;
}

std::string factoryBankPath() { return toolPrefix() + "/share/pulsetrail/presets/pulsetrail-factory.fxb"; }

std::string presetPathFor(const std::string& preset) { return preset == kFactoryBankName ? factoryBankPath() : preset; }
