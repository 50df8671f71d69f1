// Loads a plug-in library and drives one instance of it through `main` and the
// host record only, as a host program does.
#pragma once

#include <cstdint>
#include <string>

#include "host/AEffect.h"

class PluginHost {
public:
    // Loads the library and builds one instance; throws ToolFailure (plug-in
    // exit code) when the library, its `main` or the record is unusable.
    explicit PluginHost(const std::string& path);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The plug-in to load when none is named: $PULSETRAIL_PLUGIN when set,
    // else the installed one, ../lib/vst/pulsetrail.so from the tool's folder,
    // else the one a build puts beside the tool's folder, ../pulsetrail.so.
    static std::string defaultPath();

    const std::string& path() const { return libraryPath; }
    AEffect& record() { return *effect; }

    VstIntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr,
                       float option = 0.0f);

    // effOpen, then the sample rate the plug-in will get.
    void open(float sampleRate);
    void announceSampleRate(float sampleRate);
    void announceBlockSize(std::int32_t blockSize);
    void selectProgram(std::int32_t program);
    std::int32_t currentProgram();
    std::string programName();
    void setParameter(std::int32_t index, float value);
    float parameter(std::int32_t index);
    // effMainsChanged 1 and 0 around processing.
    void resume();
    void suspend();
    void process(float** inputs, float** outputs, std::int32_t frames);

    // Throws ToolFailure (plug-in) unless the plug-in has the one input and the
    // two outputs the tool feeds (more are given silence).
    void requireOneInputTwoOutputs() const;

    std::int32_t programCount() const { return effect->numPrograms; }
    std::int32_t parameterCount() const { return effect->numParams; }

    // Number of automation messages the plug-in sent (edits made in its editor).
    static long automationCount();

private:
    void close();

    std::string libraryPath;
    void* library = nullptr;
    AEffect* effect = nullptr;
    bool resumed = false;
};
