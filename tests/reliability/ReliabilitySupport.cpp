/*
 * Opens a plug-in instance through pulsetrailMain, feeds it synthesised kick drums and reaches
 * from its C record to the tap scheduler inside. The Instance constructor keeps the record that
 * the entry returns, and parameter writes such as those in plainPattern go through that record's
 * function pointers.
 */
#include "tests/reliability/ReliabilitySupport.h"

#include <cmath>

#include "parameters/Parameters.h"
#include "host/StepDelay.h"
#include "host/Entry.h"

namespace reliability {

VstIntPtr PULSETRAIL_CALLBACK quietHost(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

Instance::Instance() : effect(pulsetrailMain(quietHost)) {}

Instance::~Instance() { close(); }

void Instance::close() {
    // Clearing the pointer afterwards lets a test close early: the destructor then finds null and
    // does not send effClose again.
    if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
}

float kickSample(int sinceHit) {
    if (sinceHit < 0 || sinceHit >= kKickLength) return 0.0f;
    const double t = sinceHit;
    return static_cast<float>(0.95 * std::exp(-t / 700.0) * std::cos(2.0 * 3.141592653589793 * 55.0 * t / 44100.0));
}

std::vector<float> drumTrack(std::size_t length, const std::vector<std::size_t>& hits) {
    std::vector<float> track(length, 0.0f);
    // Kicks less than kKickLength apart overlap and add up; one near the end is cut at the track's
    // length.
    for (std::size_t hit : hits)
        for (int k = 0; k < kKickLength && hit + static_cast<std::size_t>(k) < length; ++k)
            track[hit + static_cast<std::size_t>(k)] += kickSample(k);
    return track;
}

std::vector<float> evenDrumTrack(std::size_t count, std::size_t spacing) {
    std::vector<std::size_t> hits;
    for (std::size_t hit = 0; hit < count; ++hit) hits.push_back(hit * spacing);
    return drumTrack(count * spacing, hits);
}

const TapScheduler& schedulerOf(AEffect* record) {
    // Neither cast is checked, so the record must belong to a StepDelay.
    auto* effect = static_cast<StepDelay*>(static_cast<EffectBase*>(record->object));
    return *effect->echoEffect().tapSchedulerForTesting();
}

void plainPattern(Instance& instance) {
    for (int i = 0; i < 16; ++i) instance.set(kParamStepOn + i, 1.0f);
    instance.set(kParamFeedback, 0.0f);
    instance.set(kParamShuffle, 0.0f);
    instance.set(kParamTempo, 120.0f);
}

}  // namespace reliability
