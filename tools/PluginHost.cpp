/*
 * Opens a plug-in library, calls its entry function with the host callback, and makes the later
 * calls through the record that comes back. The constructor either leaves a record whose magic and
 * four entry functions have been checked or throws, so the other methods use the record without
 * testing it again. Requests with an opcode go through dispatch, while parameters and audio use
 * the record's own function pointers. Teardown runs in the opposite order to construction:
 * processing off, instance closed, library unloaded.
 */
#include "tools/PluginHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/InstallLayout.h"
#include "tools/ToolFailure.h"

namespace {

// One counter for the whole process: the callback ignores the record it is given, so messages from
// several hosts would add up here. Nothing sets it back to zero.
long automations = 0;

// The host side of the callback. The plug-in relies only on a non-zero version;
// the rest answers what a plain single-instance host would.
VstIntPtr PULSETRAIL_CALLBACK hostCallback(AEffect*, std::int32_t opcode, std::int32_t index, VstIntPtr value, void*,
                                           float) {
    switch (opcode) {
        case audioMasterAutomate:
            ++automations;
            return 0;
        case audioMasterVersion:
            return 2400;
        case audioMasterCurrentId:
            return 0;
        case audioMasterIdle:
            return 0;
        case audioMasterPinConnected:
            // 0 means connected: the one input and the two outputs the tool feeds.
            if (value == 0) return index == 0 ? 0 : 1;
            return index < 2 ? 0 : 1;
        default:
            return 0;
    }
}

// Takes the highest byte first, so 0x4E6F4566 reads "NoEf". A byte of 0x80 or more becomes '?'
// whether char is signed or not: it fails the first test when negative and the second when
// positive.
std::string fourCharacters(std::int32_t code) {
    char text[5];
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((static_cast<std::uint32_t>(code) >> (24 - 8 * i)) & 0xFF);
        text[i] = (c >= 32 && c < 127) ? c : '?';
    }
    text[4] = '\0';
    return text;
}

}  // namespace

// A constructor that throws gets no destructor call, so each failure after dlopen has to close the
// library itself before throwing.
PluginHost::PluginHost(const std::string& path) : libraryPath(path) {
    if (access(path.c_str(), F_OK) != 0)
        throw ToolFailure(exitcode::kPlugin, "no plug-in at " + path + " (use --plugin PATH or set PULSETRAIL_PLUGIN)");
    // dlopen searches the library path for a bare name; a file name is meant.
    std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function symbol fail here, where it can be reported, instead of
    // during a later call. RTLD_LOCAL keeps the plug-in's symbols from resolving references in
    // libraries loaded afterwards.
    library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        throw ToolFailure(exitcode::kPlugin,
                          "cannot load plug-in " + path + ": " + (reason != nullptr ? reason : "unknown reason"));
    }
    using EntryFunction = AEffect* (*)(HostCallback);
    void* symbol = dlsym(library, "main");
    if (symbol == nullptr) symbol = dlsym(library, "VSTPluginMain");
    if (symbol == nullptr) {
        dlclose(library);
        throw ToolFailure(exitcode::kPlugin, path + " is not a plug-in: it exports no main");
    }
    EntryFunction entry = reinterpret_cast<EntryFunction>(symbol);
    // The plug-in may already call back during this call, while effect is still null; hostCallback
    // works then because it uses no host object.
    effect = entry(hostCallback);
    if (effect == nullptr) {
        dlclose(library);
        throw ToolFailure(exitcode::kPlugin, "the plug-in " + path + " declined to start (main answered null)");
    }
    // The magic is tested before the other fields, since their positions mean something only in a
    // record of the expected kind.
    if (effect->magic != kEffectMagic) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(effect->magic));
        // Not ours to close: a record of unknown layout.
        dlclose(library);
        throw ToolFailure(exitcode::kPlugin, path + " answered a record with magic " + hex + " ('" +
                                                 fourCharacters(effect->magic) + "'), not a plug-in record");
    }
    if (effect->dispatcher == nullptr || effect->process == nullptr || effect->setParameter == nullptr ||
        effect->getParameter == nullptr) {
        dlclose(library);
        throw ToolFailure(exitcode::kPlugin, path + " answered a record without its entry functions");
    }
}

// The dispatcher's code lives in the library, so the instance must be closed while the library is
// still loaded.
PluginHost::~PluginHost() {
    close();
    if (library != nullptr) dlclose(library);
}

std::string PluginHost::defaultPath() {
    const char* named = std::getenv("PULSETRAIL_PLUGIN");
    // A variable that is set but empty counts as unset.
    if (named != nullptr && named[0] != '\0') return named;
    const std::string prefix = toolPrefix();
    std::string installed = prefix + "/lib/vst/pulsetrail.so";
    if (access(installed.c_str(), F_OK) == 0) return installed;
    // Returned without looking whether it exists; the constructor reports a missing file.
    return prefix + "/pulsetrail.so";
}

VstIntPtr PluginHost::dispatch(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* pointer, float option) {
    return effect->dispatcher(effect, opcode, index, value, pointer, option);
}

void PluginHost::open(float sampleRate) {
    dispatch(effOpen);
    announceSampleRate(sampleRate);
}

// The rate travels in the float argument, whereas the block size and program number below travel
// in the integer value.
void PluginHost::announceSampleRate(float sampleRate) { dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate); }

void PluginHost::announceBlockSize(std::int32_t blockSize) { dispatch(effSetBlockSize, 0, blockSize); }

void PluginHost::selectProgram(std::int32_t program) { dispatch(effSetProgram, 0, program); }

std::int32_t PluginHost::currentProgram() { return static_cast<std::int32_t>(dispatch(effGetProgram)); }

std::string PluginHost::programName() {
    // The interface's names are 24 bytes; the rest is room for a careless plug-in.
    char name[256] = {};
    dispatch(effGetProgramName, 0, 0, name);
    // The buffer starts zeroed, so a plug-in that writes nothing yields an empty name; this last
    // byte ends a name that fills the buffer.
    name[sizeof name - 1] = '\0';
    return name;
}

void PluginHost::setParameter(std::int32_t index, float value) { effect->setParameter(effect, index, value); }

float PluginHost::parameter(std::int32_t index) { return effect->getParameter(effect, index); }

void PluginHost::resume() {
    dispatch(effMainsChanged, 0, 1);
    resumed = true;
}

// Does nothing unless resume came first, so a caller may suspend and close can still call it again
// without a second message.
void PluginHost::suspend() {
    if (!resumed) return;
    dispatch(effMainsChanged, 0, 0);
    resumed = false;
}

void PluginHost::process(float** inputs, float** outputs, std::int32_t frames) {
    effect->process(effect, inputs, outputs, frames);
}

// The constructor does not make this check, so code that feeds audio has to call it before
// process.
void PluginHost::requireOneInputTwoOutputs() const {
    if (effect->numInputs < 1 || effect->numOutputs < 2)
        throw ToolFailure(exitcode::kPlugin, "the plug-in has " + std::to_string(effect->numInputs) + " inputs and " +
                                                 std::to_string(effect->numOutputs) +
                                                 " outputs; pulsetrail needs at least one input and two outputs");
}

long PluginHost::automationCount() { return automations; }

// Clearing effect makes a second call harmless, and suspending first means the instance is not
// destroyed while switched on.
void PluginHost::close() {
    if (effect == nullptr) return;
    suspend();
    // effClose destroys the instance; the record is gone afterwards.
    dispatch(effClose);
    effect = nullptr;
}
