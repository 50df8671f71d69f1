/*
 * Turns an LV2 plug-in into a candidate whose create function instantiates it through lilv,
 * connects its ports and activates it. start() does this setup once and reports the reason when
 * the plug-in or the settings do not fit; process() then prepares the atom buffers, runs one block
 * and lets the worker handle its jobs. Ports are bound to fixed addresses, in the host's audio
 * buffers or in vectors owned by the instance, so that memory must not move after connection. The
 * Lv2Host and its world must outlive the candidate and its instances.
 */
#include "bench/peers/Lv2Peer.h"

#include "bench/peers/Lv2Worker.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <vector>

namespace {

// Has to agree with the sample rate option in Lv2Host, or the plug-in would be told two different
// rates.
constexpr double kSampleRate = 44100.0;
// Equals the sequence size that Lv2Host announces as an option, so no atom buffer is smaller than
// what the plug-in was told.
constexpr std::size_t kMinimumAtomBytes = 8192;

// The ports' classes, looked up once per world.
struct PortClasses {
    // The nodes are allocated here and freed by the destructor, so copying is disabled to prevent
    // a double free. start() holds them in a local object, which also releases them on its early
    // error returns.
    explicit PortClasses(LilvWorld* world)
        : input(lilv_new_uri(world, LV2_CORE__InputPort)),
          output(lilv_new_uri(world, LV2_CORE__OutputPort)),
          audio(lilv_new_uri(world, LV2_CORE__AudioPort)),
          control(lilv_new_uri(world, LV2_CORE__ControlPort)),
          cv(lilv_new_uri(world, LV2_CORE__CVPort)),
          atom(lilv_new_uri(world, LV2_ATOM__AtomPort)),
          minimumSize(lilv_new_uri(world, LV2_RESIZE_PORT__minimumSize)) {}
    ~PortClasses() {
        for (LilvNode* node : {input, output, audio, control, cv, atom, minimumSize}) lilv_node_free(node);
    }
    PortClasses(const PortClasses&) = delete;
    PortClasses& operator=(const PortClasses&) = delete;

    LilvNode* input;
    LilvNode* output;
    LilvNode* audio;
    LilvNode* control;
    LilvNode* cv;
    LilvNode* atom;
    LilvNode* minimumSize;
};

// The storage is a vector, so its heap block stays where it is when the AtomBuffer itself is
// moved. Pointers from sequence() therefore survive growth of the list that holds it.
struct AtomBuffer {
    std::vector<std::uint64_t> storage;  // 8-byte aligned, as atoms need
    bool input = false;
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }
    std::uint32_t bytes() const { return static_cast<std::uint32_t>(storage.size() * sizeof(std::uint64_t)); }
};

// Owns the lilv instance together with the worker and the buffers its ports point to. The
// destructor body frees the plug-in before those members are destroyed, so it never sees its
// memory disappear first.
class Lv2Instance final : public PluginInstance {
public:
    Lv2Instance(Lv2Host& lv2Host, const LilvPlugin* lv2Plugin) : host(lv2Host), plugin(lv2Plugin) {}
    ~Lv2Instance() override {
        // start() may have failed at any stage: without an instance there is nothing to release,
        // and one that was never activated is freed without being deactivated.
        if (instance == nullptr) return;
        if (active) lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool start(const HostBuffers& buffers, int blockLength, const std::map<std::string, float>& controls,
               std::string& error) {
        // The worker's schedule has to go into the feature list before the instance exists, while
        // the plug-in's worker interface can only be asked for afterwards. Hence the two steps,
        // schedule() here and attach() below.
        instance = lilv_plugin_instantiate(plugin, kSampleRate, host.featuresFor(blockLength, worker.schedule()));
        if (instance == nullptr) {
            error = "lilv_plugin_instantiate failed";
            return false;
        }
        worker.attach(
            static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface)),
            lilv_instance_get_handle(instance));
        const std::uint32_t portCount = lilv_plugin_get_num_ports(plugin);
        // Sized once before the loop, because the plug-in keeps the address of each element;
        // resizing later would leave the ports dangling.
        controlValues.assign(portCount, 0.0f);
        std::vector<float> defaults(portCount, 0.0f);
        // Null for the minimum and maximum arrays tells lilv that only the defaults are wanted.
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        PortClasses classes(host.world());

        std::size_t used = 0;
        float* audioInputs[] = {buffers.inputLeft, buffers.inputRight};
        float* audioOutputs[] = {buffers.outputLeft, buffers.outputRight};
        std::size_t nextInput = 0;
        std::size_t nextOutput = 0;
        for (std::uint32_t index = 0; index < portCount; ++index) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            const bool isInput = lilv_port_is_a(plugin, port, classes.input);
            if (lilv_port_is_a(plugin, port, classes.audio)) {
                std::size_t& next = isInput ? nextInput : nextOutput;
                // The host has two channels per direction, so a third audio input or output is
                // refused rather than left unconnected.
                if (next >= 2) {
                    error = "audio port " + symbol + " has no host channel left";
                    return false;
                }
                lilv_instance_connect_port(instance, index, isInput ? audioInputs[next] : audioOutputs[next]);
                ++next;
            } else if (lilv_port_is_a(plugin, port, classes.control)) {
                float value = defaults[index];
                const auto setting = controls.find(symbol);
                if (setting != controls.end()) {
                    value = setting->second;
                    // Counts the settings that met a control port. Symbols are unique within a
                    // plug-in, so the total equals controls.size() only when each name was found.
                    ++used;
                }
                controlValues[index] = value;
                lilv_instance_connect_port(instance, index, &controlValues[index]);
            } else if (lilv_port_is_a(plugin, port, classes.atom)) {
                // The port's own minimum can raise the size but not lower it: a stated 4096 still
                // gives 8192, while 16384 is taken as is.
                std::size_t size = kMinimumAtomBytes;
                if (LilvNodes* minimum = lilv_port_get_value(plugin, port, classes.minimumSize)) {
                    const LilvNode* first = lilv_nodes_get_first(minimum);
                    if (first != nullptr && lilv_node_is_int(first)) {
                        size = std::max<std::size_t>(size, static_cast<std::size_t>(lilv_node_as_int(first)));
                    }
                    lilv_nodes_free(minimum);
                }
                // Rounds up to whole 8-byte words: 8192 bytes take 1024 words, and 8193 would take
                // 1025, that is 8200 bytes.
                atoms.push_back({std::vector<std::uint64_t>((size + 7) / 8, 0), isInput});
                lilv_instance_connect_port(instance, index, atoms.back().sequence());
            } else if (lilv_port_is_a(plugin, port, classes.cv)) {
                // Filled with the full host capacity, not just the block length. Growing the outer
                // vector moves the inner ones without relocating their samples, so earlier
                // connections hold.
                silence.emplace_back(static_cast<std::size_t>(buffers.capacity), 0.0f);
                lilv_instance_connect_port(instance, index, silence.back().data());
            } else {
                error = "port " + symbol + " is of a kind this host does not know";
                return false;
            }
        }
        // With three settings and two matches, this pass looks up each name again to find the
        // culprit. A name that belongs to a port of another kind, such as an audio port, counts as
        // missing too. If several are wrong, the last in map order is reported.
        if (used != controls.size()) {
            for (const auto& setting : controls) {
                LilvNode* symbol = lilv_new_string(host.world(), setting.first.c_str());
                const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
                lilv_node_free(symbol);
                if (port == nullptr || !lilv_port_is_a(plugin, port, classes.control)) {
                    error = "the plug-in has no control port " + setting.first;
                }
            }
            return false;
        }
        // A single audio input is accepted and receives only the left host channel; the outputs
        // must number exactly two.
        if (nextInput == 0 || nextOutput != 2) {
            error = "the plug-in is not a stereo-out effect";
            return false;
        }
        resetAtoms();
        // Activation comes after the ports are connected and checked. The flag is set right after
        // it, so the destructor deactivates only what was activated.
        lilv_instance_activate(instance);
        active = true;
        return true;
    }

    // The frame count should match the block length given to start(), since the feature list
    // promised the plug-in a fixed length. The worker is serviced after run() returns, so jobs
    // scheduled during the block are not handled inside it.
    void process(int frames) override {
        resetAtoms();
        lilv_instance_run(instance, static_cast<std::uint32_t>(frames));
        worker.service();
    }

    long workerJobs() const override { return worker.jobs(); }

private:
    // Inputs get an empty sequence, outputs their whole capacity, before every run.
    void resetAtoms() {
        for (AtomBuffer& buffer : atoms) {
            LV2_Atom_Sequence* sequence = buffer.sequence();
            if (buffer.input) {
                // An atom's size leaves out its own 8-byte header. An empty sequence therefore has
                // the size of its body, 8 bytes, and not 0.
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->atom.type = host.atomSequence;
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            } else {
                // For a buffer of 8192 bytes this announces 8184, the room left behind the header.
                // The Chunk type marks the contents as not yet a sequence.
                sequence->atom.size = buffer.bytes() - static_cast<std::uint32_t>(sizeof(LV2_Atom));
                sequence->atom.type = host.atomChunk;
            }
        }
    }

    Lv2Host& host;
    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    bool active = false;
    Lv2Worker worker;
    std::vector<float> controlValues;
    std::vector<AtomBuffer> atoms;
    std::vector<std::vector<float>> silence;
};

}  // namespace

Candidate lv2Candidate(std::string name, std::string origin, Lv2Host& host, const LilvPlugin* plugin,
                       std::map<std::string, float> controls) {
    Candidate result;
    result.name = std::move(name);
    result.origin = std::move(origin);
    // The host is captured by reference and the plug-in as a pointer, while the settings are
    // copied into the function. Each call builds a separate instance from the same settings.
    result.create = [&host, plugin, controls = std::move(controls)](
                        const HostBuffers& buffers, int blockLength,
                        std::string& error) -> std::unique_ptr<PluginInstance> {
        auto instance = std::make_unique<Lv2Instance>(host, plugin);
        // On failure the unique_ptr destroys the half-built instance, and the caller gets null
        // with the reason in error.
        if (!instance->start(buffers, blockLength, controls, error)) return nullptr;
        return instance;
    };
    return result;
}
