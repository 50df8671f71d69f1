/*
 * Loads a LADSPA shared library, looks up a plug-in in it by label and wraps it as a candidate
 * that builds running instances on request. LadspaLibrary owns the dlopen handle, and the
 * descriptors it returns point into that library, so it has to outlive the candidates and
 * instances made from them. Calling a candidate's create function instantiates the plug-in once or
 * twice, connects its ports and activates it. After that, process() only calls run, and samples
 * and settings pass through the memory connected at setup.
 */
#include "bench/peers/LadspaPeer.h"

#include <dlfcn.h>
#include <ladspa.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr unsigned long kSampleRate = 44100;

// Owns one or more handles of the same descriptor and the memory their control ports point to. The
// host's audio buffers are only borrowed, so they must stay at the same addresses while the
// instance lives.
class LadspaInstance final : public PluginInstance {
public:
    explicit LadspaInstance(const LADSPA_Descriptor* pluginDescriptor) : descriptor(pluginDescriptor) {}
    ~LadspaInstance() override {
        for (LADSPA_Handle handle : handles) {
            // LADSPA lets a plug-in leave activate and deactivate null, hence the test here and in
            // add(); cleanup is mandatory.
            if (descriptor->deactivate != nullptr) descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }
    LadspaInstance(const LadspaInstance&) = delete;
    LadspaInstance& operator=(const LadspaInstance&) = delete;

    // Runs the handles in the order they were added, so with two mono handles the left channel is
    // computed before the right.
    void process(int frames) override {
        for (LADSPA_Handle handle : handles) descriptor->run(handle, static_cast<unsigned long>(frames));
    }

    // Connects one handle: its audio inputs and outputs in port order to the
    // given channels, its control inputs to the named values, its control outputs to scratch.
    bool add(const std::map<std::string, float>& controls, std::vector<float*> inputs, std::vector<float*> outputs,
             std::string& error) {
        LADSPA_Handle handle = descriptor->instantiate(descriptor, kSampleRate);
        if (handle == nullptr) {
            error = "instantiate failed";
            return false;
        }
        handles.push_back(handle);
        // One slot per port, sized once, because the plug-in keeps the addresses of these floats.
        // A second add() may move the outer vector, but the inner vectors keep their heap storage
        // when moved, so the addresses already connected stay valid.
        controlValues.emplace_back(descriptor->PortCount, 0.0f);
        std::vector<float>& values = controlValues.back();
        std::size_t nextInput = 0;
        std::size_t nextOutput = 0;
        for (unsigned long port = 0; port < descriptor->PortCount; ++port) {
            const LADSPA_PortDescriptor kind = descriptor->PortDescriptors[port];
            const std::string portName = descriptor->PortNames[port];
            if (LADSPA_IS_PORT_AUDIO(kind)) {
                std::vector<float*>& channels = LADSPA_IS_PORT_INPUT(kind) ? inputs : outputs;
                std::size_t& next = LADSPA_IS_PORT_INPUT(kind) ? nextInput : nextOutput;
                // A stereo plug-in set up as dual mono stops here: its second audio input finds
                // next at 1 with only one channel in the list.
                if (next >= channels.size()) {
                    error = "audio port \"" + portName + "\" has no host channel left";
                    return false;
                }
                descriptor->connect_port(handle, port, channels[next++]);
                continue;
            }
            if (LADSPA_IS_PORT_INPUT(kind)) {
                const auto setting = controls.find(portName);
                if (setting == controls.end()) {
                    error = "no setting for control \"" + portName + "\"";
                    return false;
                }
                values[port] = setting->second;
            }
            descriptor->connect_port(handle, port, &values[port]);
        }
        // Catches the opposite case, too few audio ports: a mono plug-in given both host channels
        // ends with nextInput at 1 where 2 were offered.
        if (nextInput != inputs.size() || nextOutput != outputs.size()) {
            error = "the plug-in has other audio ports than expected";
            return false;
        }
        if (descriptor->activate != nullptr) descriptor->activate(handle);
        return true;
    }

private:
    const LADSPA_Descriptor* descriptor;
    std::vector<LADSPA_Handle> handles;
    std::vector<std::vector<float>> controlValues;
};

std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    const char* path = std::getenv("LADSPA_PATH");
    // An empty LADSPA_PATH counts as unset. Empty entries are dropped below, so "a::b" gives the
    // folders a and b.
    std::stringstream list(path != nullptr && *path != '\0' ? path : "/usr/lib/ladspa:/usr/local/lib/ladspa");
    for (std::string folder; std::getline(list, folder, ':');) {
        if (!folder.empty()) folders.push_back(folder);
    }
    return folders;
}

}  // namespace

LadspaLibrary::LadspaLibrary(const std::string& file) {
    std::string tried;
    for (const std::string& folder : searchFolders()) {
        const std::string path = folder + "/" + file;
        // RTLD_NOW makes unresolved symbols fail here instead of during a run, and RTLD_LOCAL
        // keeps the library's symbols from being used to resolve those of libraries loaded later.
        // The first folder that yields a loadable file wins.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) break;
        tried += (tried.empty() ? "" : ", ") + path;
    }
    if (handle == nullptr) {
        message = file + " not found (tried " + tried + ")";
        return;
    }
    descriptorAt = reinterpret_cast<const LADSPA_Descriptor* (*)(unsigned long)>(dlsym(handle, "ladspa_descriptor"));
    if (descriptorAt == nullptr) {
        message = file + " exports no ladspa_descriptor";
        dlclose(handle);
        // Clearing the handle makes loaded() report false and keeps the destructor from closing
        // the library twice.
        handle = nullptr;
    }
}

LadspaLibrary::~LadspaLibrary() {
    if (handle != nullptr) dlclose(handle);
}

const LADSPA_Descriptor* LadspaLibrary::find(const std::string& label) const {
    if (descriptorAt == nullptr) return nullptr;
    // The library publishes no count; its descriptors are numbered from 0 and the first null marks
    // the end.
    for (unsigned long i = 0;; ++i) {
        const LADSPA_Descriptor* descriptor = descriptorAt(i);
        if (descriptor == nullptr) return nullptr;
        if (label == descriptor->Label) return descriptor;
    }
}

Candidate ladspaCandidate(std::string name, std::string origin, const LADSPA_Descriptor* descriptor,
                          std::map<std::string, float> controls, bool dualMono) {
    Candidate result;
    result.name = std::move(name);
    result.origin = std::move(origin);
    // The settings are captured by value and the descriptor as a bare pointer, so create can be
    // called repeatedly, each call giving a fresh instance. The unnamed int is the block length,
    // which LADSPA does not take at instantiation.
    result.create = [descriptor, controls = std::move(controls), dualMono](
                        const HostBuffers& buffers, int, std::string& error) -> std::unique_ptr<PluginInstance> {
        auto instance = std::make_unique<LadspaInstance>(descriptor);
        bool connected = false;
        if (dualMono) {
            // If the left instance fails, && skips the right one and the first error text is kept.
            connected = instance->add(controls, {buffers.inputLeft}, {buffers.outputLeft}, error) &&
                        instance->add(controls, {buffers.inputRight}, {buffers.outputRight}, error);
        } else {
            connected = instance->add(controls, {buffers.inputLeft, buffers.inputRight},
                                      {buffers.outputLeft, buffers.outputRight}, error);
        }
        if (!connected) return nullptr;
        return instance;
    };
    return result;
}
