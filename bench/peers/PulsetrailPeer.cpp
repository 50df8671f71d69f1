#include "bench/peers/PulsetrailPeer.h"

#include <dlfcn.h>

#include <cmath>

#include "host/AEffect.h"

namespace {

using PluginMain = AEffect* (*)(HostCallback);

// The host answers what a VST 2.4-era host answers to the version request and
// nothing else; the effect needs only a non-zero version to build itself.
VstIntPtr benchHostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The settings shared by every candidate, in this effect's parameters.
constexpr std::int32_t kStepCount = 16;
constexpr std::int32_t kFirstPanParameter = 17;  // step j's pan is parameter 17 + 2j
constexpr std::int32_t kFeedbackParameter = 52;
constexpr std::int32_t kTempoParameter = 54;
constexpr std::int32_t kStepLengthParameter = 56;
constexpr float kTempoBpm = 120.0f;
constexpr float kFeedback = 0.3f;
// Selector 27 of the step-length table: three sixteenths, 16537 samples at 120 BPM,
// the nearest step length to the 0.375 s delay of the other candidates.
constexpr float kStepLengthThreeSixteenths = 26.0f / 86.0f;

class PulsetrailInstance final : public PluginInstance {
public:
    PulsetrailInstance(AEffect* effectRecord, const HostBuffers& buffers) : record(effectRecord) {
        inputs[0] = buffers.inputLeft;
        outputs[0] = buffers.outputLeft;
        outputs[1] = buffers.outputRight;
    }
    ~PulsetrailInstance() override {
        record->dispatcher(record, effMainsChanged, 0, 0, nullptr, 0.0f);
        record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    }
    PulsetrailInstance(const PulsetrailInstance&) = delete;
    PulsetrailInstance& operator=(const PulsetrailInstance&) = delete;

    // The effect adds into its outputs; the harness clears them before every
    // call, as a host of the accumulating `process` does.
    void process(int frames) override { record->process(record, inputs, outputs, frames); }

private:
    AEffect* record;
    float* inputs[1] = {};
    float* outputs[2] = {};
};

// Step j's pan with the steps spread across the field: j / 15, from left to right.
float spreadPan(std::int32_t step) { return static_cast<float>(step) / static_cast<float>(kStepCount - 1); }

std::unique_ptr<PluginInstance> createInstance(PluginMain entry, const HostBuffers& buffers, int blockLength,
                                               bool panned, std::string& error) {
    AEffect* record = entry(benchHostCallback);
    if (record == nullptr) {
        error = "main answered no effect";
        return nullptr;
    }
    if (record->magic != kEffectMagic || record->numInputs < 1 || record->numOutputs < 2) {
        error = "main answered a record that is not a one-input, two-output effect";
        return nullptr;
    }
    auto instance = std::make_unique<PulsetrailInstance>(record, buffers);
    record->dispatcher(record, effOpen, 0, 0, nullptr, 0.0f);
    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    record->dispatcher(record, effSetBlockSize, 0, blockLength, nullptr, 0.0f);
    for (std::int32_t step = 0; step < kStepCount; ++step) {
        record->setParameter(record, step, 1.0f);
        if (panned) record->setParameter(record, kFirstPanParameter + 2 * step, spreadPan(step));
    }
    record->setParameter(record, kTempoParameter, kTempoBpm);
    record->setParameter(record, kStepLengthParameter, kStepLengthThreeSixteenths);
    record->setParameter(record, kFeedbackParameter, kFeedback);
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);

    // A record that does not hold the settings would be measured doing something else.
    const float tempo = record->getParameter(record, kTempoParameter);
    const float feedback = record->getParameter(record, kFeedbackParameter);
    if (std::fabs(tempo - kTempoBpm) > 0.01f || std::fabs(feedback - kFeedback) > 1e-6f) {
        error = "the effect does not hold the settings (tempo " + std::to_string(tempo) + ", feedback " +
                std::to_string(feedback) + ")";
        return nullptr;
    }
    for (std::int32_t step = 0; step < kStepCount; ++step) {
        if (record->getParameter(record, step) != 1.0f) {
            error = "step " + std::to_string(step) + " does not stay on";
            return nullptr;
        }
        const float pan = record->getParameter(record, kFirstPanParameter + 2 * step);
        if (pan != (panned ? spreadPan(step) : 0.5f)) {
            error = "step " + std::to_string(step) + " does not hold its pan (" + std::to_string(pan) + ")";
            return nullptr;
        }
    }
    return instance;
}

}  // namespace

PulsetrailLibrary::PulsetrailLibrary(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        message = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error");
        return;
    }
    entry = dlsym(handle, "main");
    if (entry == nullptr) message = path + " exports no main";
}

PulsetrailLibrary::~PulsetrailLibrary() {
    if (handle != nullptr) dlclose(handle);
}

Candidate PulsetrailLibrary::candidate(bool panned) const {
    Candidate result;
    result.name = panned ? "Pulsetrail, 16 steps panned L..R" : "Pulsetrail, 16 steps";
    result.origin = "VST 1.0, this build";
    result.reference = !panned;
    result.variant = panned;
    const auto mainEntry = reinterpret_cast<PluginMain>(entry);
    result.create = [mainEntry, panned](const HostBuffers& buffers, int blockLength, std::string& error) {
        return createInstance(mainEntry, buffers, blockLength, panned, error);
    };
    return result;
}
