// One running instance of a measured plug-in, whatever interface it speaks.
#pragma once

#include <functional>
#include <memory>
#include <string>

// The host's fixed channel buffers. Every plug-in is connected to these once,
// when it is created, and the harness fills and reads them around each call.
struct HostBuffers {
    float* inputLeft = nullptr;
    float* inputRight = nullptr;
    float* outputLeft = nullptr;
    float* outputRight = nullptr;
    int capacity = 0;
};

class PluginInstance {
public:
    virtual ~PluginInstance() = default;
    // Processes one block of `frames` samples from the host buffers.
    virtual void process(int frames) = 0;
    // Jobs done so far for the plug-in outside its audio call (LV2 worker jobs).
    virtual long workerJobs() const { return 0; }
};

// A plug-in as the harness offers it: how it is named in the report and how a
// fresh, fully configured instance is made for one run.
struct Candidate {
    std::string name;
    std::string origin;      // interface and Debian package, for the report
    bool reference = false;  // Pulsetrail itself: the others are compared with it
    bool variant = false;    // Pulsetrail in another setting, measured beside the reference
    bool baseline = false;   // the host's own work with no plug-in, shown as the floor
    // Answers null and fills `error` when the instance cannot be made.
    std::function<std::unique_ptr<PluginInstance>(const HostBuffers& buffers, int blockLength, std::string& error)>
        create;
};
