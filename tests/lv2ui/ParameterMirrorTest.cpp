// The LV2 editor's copy of the parameters against the effect itself: after any
// write the editor makes, and after any port value the host reports, every
// parameter reads back what the effect reads back; and the port writes the
// copy makes, given to a plug-in's effect, leave it holding the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "effect/EchoEffect.h"
#include "lv2/Ports.h"
#include "lv2/ui/ParameterMirror.h"
#include "parameters/Parameters.h"

namespace {

constexpr float kRate = 44100.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Values to write to a parameter: its own range's ends, default and inside,
// the exact and nearly-on values of a step, tempi between tenths, indices
// for the selection, and everything outside a range.
std::vector<float> valuesFor(std::int32_t index) {
    std::vector<float> values{0.0f, 1.0f, 0.5f, 0.25f, 0.999f, 1.0000001f, 0.99f, 0.991f, -0.0f,
                              -0.5f, 1.5f, 300.0f, -1e30f, 1e30f, kInfinity, -kInfinity, kNaN};
    if (isParameter(index)) {
        const ParameterDescription& row = describeParameter(index);
        values.insert(values.end(), {row.minimum, row.maximum, row.defaultValue,
                                     std::nextafter(row.minimum, -kInfinity), std::nextafter(row.maximum, kInfinity),
                                     (row.minimum + row.maximum) / 2.0f});
    }
    values.insert(values.end(), {50.0f, 49.9f, 120.04f, 120.05f, 137.5f, 137.55f, 249.96f, 250.0f, 250.1f, 16.0f,
                                 17.9f, 48.0f, 49.0f, 50.0f, 57.0f, 58.0f, -1.0f, 3e9f, -3e9f});
    return values;
}

std::string describe(std::int32_t index, float value) {
    return "parameter " + std::to_string(index) + " written " + std::to_string(value);
}

// Every parameter of the copy reads as the effect's.
void expectSameReads(const ParameterMirror& mirror, EchoEffect& effect, const std::string& context) {
    for (std::int32_t index = -2; index < kParameterCount + 2; ++index)
        EXPECT_EQ(mirror.read(index), effect.readParameter(index)) << context << ", read " << index;
}

// The values a port carries: the sound's parameters (the rest have no port).
void expectSameSoundParameters(EchoEffect& plugin, EchoEffect& effect, const std::string& context) {
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        if (!lv2ports::hasPort(index)) continue;
        EXPECT_EQ(plugin.readParameter(index), effect.readParameter(index)) << context << ", read " << index;
    }
}

TEST(ParameterMirror, NewCopyReadsAsANewEffect) {
    EchoEffect effect(kRate);
    ASSERT_TRUE(effect.isComplete());
    const ParameterMirror mirror;
    expectSameReads(mirror, effect, "new");
}

// One write on a new copy and a new effect, for every parameter and value.
TEST(ParameterMirror, EditorWriteReadsBackAsTheEffectKeepsIt) {
    for (std::int32_t index = -1; index <= kParameterCount; ++index) {
        for (const float value : valuesFor(index)) {
            const std::string context = describe(index, value);
            EchoEffect effect(kRate);
            ParameterMirror mirror;
            effect.writeParameter(index, value);
            const ParameterMirror::PortWrite sent = mirror.write(index, value);
            expectSameReads(mirror, effect, context);

            // The plug-in, given the port write, holds what the effect holds.
            EchoEffect plugin(kRate);
            if (sent.made()) {
                const std::int32_t target = lv2ports::parameterOfPort(sent.port);
                ASSERT_NE(target, lv2ports::kNoParameter) << context;
                const ParameterDescription& row = describeParameter(target);
                EXPECT_TRUE(sent.value >= row.minimum && sent.value <= row.maximum)
                    << context << ": the port got " << sent.value;
                plugin.writeParameter(target, sent.value);
            }
            expectSameSoundParameters(plugin, effect, context);
            if (index == kParamTempoNorm) {
                // No port of its own: the plug-in gets the tempo it stands
                // for and keeps the normalized form of that tempo, within the
                // half tenth that the rounding to tenths moves it.
                EXPECT_NEAR(plugin.readParameter(kParamTempoNorm), effect.readParameter(kParamTempoNorm), 0.05 / 200.0)
                    << context;
            } else {
                EXPECT_EQ(plugin.readParameter(kParamTempoNorm), effect.readParameter(kParamTempoNorm)) << context;
            }
        }
    }
}

// A port's value from the host, for every port and value: kept as the plug-in
// keeps a write to that port.
TEST(ParameterMirror, PortEventReadsBackAsThePluginKeepsIt) {
    for (std::uint32_t port = 0; port < lv2ports::kPortCount + 1; ++port) {
        const std::int32_t parameter = lv2ports::parameterOfPort(port);
        for (const float value : valuesFor(parameter)) {
            const std::string context = "port " + std::to_string(port) + " at " + std::to_string(value);
            EchoEffect effect(kRate);
            ParameterMirror mirror;
            EXPECT_EQ(mirror.receive(port, value), parameter != lv2ports::kNoParameter) << context;
            if (parameter != lv2ports::kNoParameter) effect.writeParameter(parameter, value);
            expectSameReads(mirror, effect, context);
        }
    }
}

// Long runs of writes and port events in any order: the copy stays the
// effect's, and the plug-in that got only the port writes in order holds the
// same sound.
TEST(ParameterMirror, RunsOfWritesAndEventsStayTheEffects) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int run = 0; run < 40; ++run) {
        EchoEffect effect(kRate);
        EchoEffect plugin(kRate);
        ParameterMirror mirror;
        for (int step = 0; step < 200; ++step) {
            const auto index = static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(kParameterCount));
            const std::vector<float> values = valuesFor(index);
            const float value = values[next() % values.size()];
            const std::string context = "run " + std::to_string(run) + " step " + std::to_string(step) + ": " +
                                        describe(index, value);
            if (next() % 4 == 0 && lv2ports::hasPort(index)) {
                // The host moves a port (automation, a preset).
                mirror.receive(lv2ports::portOfParameter(index), value);
                effect.writeParameter(index, value);
                plugin.writeParameter(index, value);
            } else {
                const ParameterMirror::PortWrite sent = mirror.write(index, value);
                effect.writeParameter(index, value);
                if (sent.made()) plugin.writeParameter(lv2ports::parameterOfPort(sent.port), sent.value);
            }
            expectSameReads(mirror, effect, context);
            expectSameSoundParameters(plugin, effect, context);
            if (testing::Test::HasFailure()) return;
        }
    }
}

// A write of what the port holds goes nowhere; a host echoing the editor's
// own write back changes nothing, not even the normalized tempo that the
// tempo slider set between two tenths.
TEST(ParameterMirror, WritesOfThePortsValueAndEchoesChangeNothing) {
    ParameterMirror mirror;
    const ParameterMirror::PortWrite first = mirror.write(kParamFeedback, 0.7f);
    ASSERT_TRUE(first.made());
    EXPECT_EQ(first.port, lv2ports::portOfParameter(kParamFeedback));
    EXPECT_EQ(first.value, 0.7f);
    EXPECT_FALSE(mirror.write(kParamFeedback, 0.7f).made());
    const ParameterMirror::PortWrite top = mirror.write(kParamFeedback, 1.5f);
    ASSERT_TRUE(top.made());
    EXPECT_EQ(top.value, 1.0f) << "the port gets the value held in range";
    EXPECT_FALSE(mirror.write(kParamFeedback, 2.0f).made()) << "held at the top again";

    const float between = 0.35012f;  // 120.0 BPM and a little
    const ParameterMirror::PortWrite tempo = mirror.write(kParamTempoNorm, between);
    EXPECT_FALSE(tempo.made()) << "120 BPM is what the port holds already";
    EXPECT_EQ(mirror.read(kParamTempoNorm), between);
    EXPECT_TRUE(mirror.receive(lv2ports::portOfParameter(kParamTempo), 120.0f));
    EXPECT_EQ(mirror.read(kParamTempoNorm), between) << "the echo of the port's own value moved the slider";

    const ParameterMirror::PortWrite faster = mirror.write(kParamTempoNorm, 0.5f);
    ASSERT_TRUE(faster.made());
    EXPECT_EQ(faster.port, lv2ports::portOfParameter(kParamTempo));
    EXPECT_EQ(faster.value, 150.0f);
    mirror.receive(faster.port, 150.0f);
    EXPECT_EQ(mirror.read(kParamTempoNorm), 0.5f);

    // The editor's own state goes to no port.
    EXPECT_FALSE(mirror.write(kParamSelection, 52.0f).made());
    EXPECT_FALSE(mirror.write(kParamValue, 0.3f).made());
    EXPECT_FALSE(mirror.write(kParamSelected, 0.3f).made());
    EXPECT_EQ(mirror.read(kParamValue), 0.0f) << "a slider selected: the knob shows nothing";
}

}  // namespace
