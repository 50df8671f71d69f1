// A host changing the sample rate between suspend and resume, as hosts do when
// a session's rate changes: every parameter, program and name survives; a rate
// the engine cannot follow, or buffers it cannot have, leave it as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "engine/TapScheduler.h"
#include "host/EffectBase.h"
#include "parameters/Parameters.h"
#include "tests/reliability/ReliabilitySupport.h"

namespace {

using reliability::Instance;

// What a host can read back of all eight programs: every parameter and the name.
struct Readback {
    std::vector<float> values;
    std::vector<std::string> names;
    bool operator==(const Readback& other) const {
        return std::memcmp(values.data(), other.values.data(), values.size() * sizeof(float)) == 0 &&
               names == other.names;
    }
};

Readback readAll(Instance& instance) {
    Readback all;
    const auto current = static_cast<std::int32_t>(instance.request(effGetProgram));
    for (std::int32_t p = 0; p < kProgramCount; ++p) {
        instance.request(effSetProgram, 0, p);
        for (std::int32_t i = 0; i < kParameterCount; ++i) all.values.push_back(instance.get(i));
        char name[64] = {};
        instance.request(effGetProgramName, 0, 0, name);
        all.names.emplace_back(name);
    }
    instance.request(effSetProgram, 0, current);
    return all;
}

// Programs 2 and 5 edited away from their defaults, program 2 current.
void editPrograms(Instance& instance) {
    for (std::int32_t p : {5, 2}) {
        instance.request(effSetProgram, 0, p);
        for (std::int32_t i = 0; i < kStepCount; ++i) {
            instance.set(kParamStepOn + i, (i + p) % 3 == 0 ? 1.0f : 0.0f);
            instance.set(kParamStepVolume + 2 * i, 0.05f * static_cast<float>(i + p));
            instance.set(kParamStepPan + 2 * i, 0.0625f * static_cast<float>(i));
        }
        instance.set(kParamTempo, 97.3f + static_cast<float>(p));
        instance.set(kParamSampleTime, 0.1f * static_cast<float>(p));
        instance.set(kParamFeedback, 0.61f);
        instance.set(kParamSensitivity, 0.03f);
        instance.set(kParamShuffle, 0.4f);
        instance.set(kParamStepLength, 0.7f);
        char name[] = "Kept across rates";
        instance.request(effSetProgramName, 0, 0, name);
    }
}

float hostRate(Instance& instance) { return EffectBase::fromRecord(instance.record())->currentSampleRate(); }
std::int32_t engineLineLength(Instance& instance) {
    return reliability::schedulerOf(instance.record()).echoBuffers()->lineLength;
}

void changeRate(Instance& instance, float rate) {
    instance.request(effMainsChanged, 0, 0);
    instance.request(effSetSampleRate, 0, 0, nullptr, rate);
    instance.request(effMainsChanged, 0, 1);
}

TEST(RateChange, TwiceAndToBadValuesEverySettingReadsBackAsWritten) {
    Instance instance;
    ASSERT_NE(instance.record(), nullptr);
    editPrograms(instance);
    const Readback written = readAll(instance);

    changeRate(instance, 48000.0f);
    EXPECT_EQ(engineLineLength(instance), 235200);
    EXPECT_TRUE(readAll(instance) == written);
    // Writes and a program change between the announcement and the resume.
    instance.request(effMainsChanged, 0, 0);
    instance.request(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    instance.request(effSetProgram, 0, 5);
    instance.set(kParamTempo, 133.3f);
    instance.set(kParamStepOn + 1, 1.0f);
    instance.request(effMainsChanged, 0, 1);
    EXPECT_EQ(engineLineLength(instance), 470400);
    EXPECT_EQ(instance.get(kParamTempo), 133.3f);
    EXPECT_EQ(instance.get(kParamStepOn + 1), 1.0f);
    instance.request(effSetProgram, 0, 2);
    const Readback after = readAll(instance);

    const float bad[] = {0.0f,       -48000.0f, std::numeric_limits<float>::quiet_NaN(),
                         INFINITY,   -INFINITY, 1.0f,
                         7999.0f,    768001.0f, 1e38f};
    for (float rate : bad) {
        changeRate(instance, rate);
        EXPECT_EQ(hostRate(instance), 96000.0f) << rate << ": the last good rate stays";
        EXPECT_EQ(engineLineLength(instance), 470400) << rate;
        EXPECT_TRUE(readAll(instance) == after) << rate;
    }
    changeRate(instance, 44100.0f);
    EXPECT_EQ(engineLineLength(instance), 216090);
    EXPECT_TRUE(readAll(instance) == after);
}

// Plays a kick every 20 blocks through both and answers whether they gave the
// same bits, and an echo.
bool sameSound(Instance& one, Instance& two, long blocks) {
    const std::vector<float> kick = reliability::drumTrack(512 * 20, {512 * 8});
    std::vector<float> a1(512), a2(512), b1(512), b2(512);
    bool same = true;
    bool sounded = false;
    for (long b = 0; b < blocks; ++b) {
        const float* in = kick.data() + 512 * (b % 20);
        std::fill(a1.begin(), a1.end(), 0.0f);
        std::fill(a2.begin(), a2.end(), 0.0f);
        std::fill(b1.begin(), b1.end(), 0.0f);
        std::fill(b2.begin(), b2.end(), 0.0f);
        one.process(in, a1.data(), a2.data(), 512);
        two.process(in, b1.data(), b2.data(), 512);
        same = same && std::memcmp(a1.data(), b1.data(), 512 * sizeof(float)) == 0 &&
               std::memcmp(a2.data(), b2.data(), 512 * sizeof(float)) == 0;
        for (float sample : a1) sounded = sounded || sample != 0.0f;
    }
    return same && sounded;
}

// The ring or either line of the new rate cannot be had: the instance goes on
// at 44.1 kHz exactly as one that was never told of another rate, and takes
// the new rate at a later resume that gets its buffers.
TEST(RateChange, BuffersThatCannotBeHadKeepThePreviousRate) {
    for (long failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        Instance changed, twin;
        ASSERT_NE(changed.record(), nullptr);
        ASSERT_NE(twin.record(), nullptr);
        for (Instance* instance : {&changed, &twin}) {
            reliability::plainPattern(*instance);
            instance->set(kParamFeedback, 0.4f);
            instance->request(effMainsChanged, 0, 1);
        }
        ASSERT_TRUE(sameSound(changed, twin, 300));  // taps and echoes in flight
        const Readback written = readAll(changed);

        changed.request(effMainsChanged, 0, 0);
        twin.request(effMainsChanged, 0, 0);
        changed.request(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        constructionFailed = 0;
        allocation::failAllocationAt(failing);
        changed.request(effMainsChanged, 0, 1);
        allocation::failAllocationAt(0);
        twin.request(effMainsChanged, 0, 1);
        EXPECT_EQ(constructionFailed, 0);
        EXPECT_EQ(engineLineLength(changed), 216090);
        EXPECT_TRUE(readAll(changed) == written);
        EXPECT_TRUE(sameSound(changed, twin, 600));

        changed.request(effMainsChanged, 0, 0);
        changed.request(effMainsChanged, 0, 1);
        EXPECT_EQ(engineLineLength(changed), 235200);
        EXPECT_TRUE(readAll(changed) == written);
    }
}

}  // namespace
