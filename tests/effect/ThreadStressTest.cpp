// One thread processes audio while another writes parameters and changes
// programs, as hosts do during automation; hosts rename and read programs on
// threads of their own; an editor's thread writes parameters while the host
// changes the rate at a resume. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "parameters/Parameters.h"
#include "host/Entry.h"
#include "tests/support/EffectHarness.h"

namespace {

TEST(ThreadStress, ProcessingWhileParametersAndProgramsChange) {
    EffectHarness fx(pulsetrailMain);
    ASSERT_NE(fx.effect(), nullptr);
    AEffect* effect = fx.effect();
    // A step counts as on only at exactly 1, so every step of the current program sounds before
    // the threads start.
    for (int i = 0; i < 16; ++i) fx.set(kParamStepOn + i, 1.0f);

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> in(256), left(256), right(256);
        unsigned seed = 1;
        // The audio thread sets the length of the test: 4000 blocks of 256 samples, with the
        // writer running until they are done.
        for (int block = 0; block < 4000; ++block) {
            for (float& s : in) {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits of the seed fit a float exactly, so the noise lies from -0.5 up
                // to but not including 0.5. Blocks 0, 40, 80 and so on carry it; the silence
                // between leaves the echo to sound alone.
                s = (block % 40 == 0) ? static_cast<float>(seed >> 8) / 16777216.0f - 0.5f : 0.0f;
            }
            // process adds to the outputs, so without clearing them each block would pile onto the
            // last.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            float* inputs[1] = {in.data()};
            float* outputs[2] = {left.data(), right.data()};
            effect->process(effect, inputs, outputs, 256);
            for (std::size_t i = 0; i < left.size(); ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) finite = false;
        }
        stop = true;
    });
    unsigned round = 0;
    while (!stop) {
        ++round;
        const std::int32_t index = static_cast<std::int32_t>(round % kParameterCount);
        // The value runs from 0 to 1 with both ends included: 99 / 99 is exactly 1, the one value
        // that turns a step on.
        effect->setParameter(effect, index, static_cast<float>(round % 100) / 99.0f);
        effect->getParameter(effect, static_cast<std::int32_t>((round * 7) % kParameterCount));
        // 97 is odd, so successive changes visit all eight programs: round 97 selects 1, 194
        // selects 2, 291 selects 3.
        if (round % 97 == 0) effect->dispatcher(effect, effSetProgram, 0, round % 8, nullptr, 0.0f);
        // Suspends from this thread while the other may be in the middle of a block.
        if (round % 89 == 0) effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        // Tempo is written in BPM, and the 0 to 1 sweep above would only ever clamp to 50. This
        // write gives it 50 to 249.
        if (round % 83 == 0) effect->setParameter(effect, kParamTempo, 50.0f + static_cast<float>(round % 200));
    }
    audio.join();
    EXPECT_TRUE(finite);
}

// Two threads rename the current program while two others read its name:
// every name read is one of those written, whole.
TEST(ThreadStress, ProgramNamesAreReadWholeWhileTwoThreadsRename) {
    EffectHarness fx(pulsetrailMain);
    ASSERT_NE(fx.effect(), nullptr);
    AEffect* effect = fx.effect();
    // The second name fills the 23 bytes exactly and the last, 27 bytes long, gets cut. Its
    // literal is split after \x89 because the c of "cho" would otherwise be read as another hex
    // digit.
    const std::string names[] = {"Pulsetrail Preset", "Dotted eighths, wide ok", "Slap",
                                 "\xC3\x89" "cho \xE2\x80\x93 large et mouill\xC3\xA9"};
    // Accepts a name only if it equals the first 23 bytes of one in the table. The first entry is
    // the name a program starts with, so reads made before any rename pass too.
    auto known = [&](const char* name) {
        for (const std::string& n : names)
            if (n.compare(0, 23, name) == 0 && std::strlen(name) == std::min<std::size_t>(n.size(), 23)) return true;
        return false;
    };
    std::atomic<int> renamers{2};
    std::atomic<long> torn{0}, reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the threads run; it starts them
        // on neighbouring names.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20000; ++round) {
                std::string name = names[(round + t) % 4];
                effect->dispatcher(effect, effSetProgramName, 0, 0, name.data(), 0.0f);
            }
            --renamers;
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            // Readers go on until both renamers are done and there are at least 1000 reads between
            // them, so a quick finish by the renamers cannot leave the check empty.
            while (renamers.load() > 0 || reads.load() < 1000) {
                char name[24];
                effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.0f);
                if (!known(name)) ++torn;
                ++reads;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " names read";
}

// The rate takes effect at a resume, off the audio path, while the editor's
// thread may still be writing parameters: what those writes touch must not be
// what the new rate replaces.
TEST(ThreadStress, RateChangesAtResumeWhileParametersChange) {
    EffectHarness fx(pulsetrailMain);
    ASSERT_NE(fx.effect(), nullptr);
    AEffect* effect = fx.effect();
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        unsigned round = 0;
        while (!stop) {
            ++round;
            const std::int32_t indices[] = {kParamTempo, kParamTempoNorm, kParamStepLength, kParamFeedback,
                                            kParamSampleTime, kParamSensitivity, kParamStepOn + 3};
            const std::int32_t index = indices[round % 7];
            // 7 shares no factor with 100 or 150, so each parameter meets its whole range of
            // values, tempo from 60 to 209 BPM.
            effect->setParameter(effect, index, index == kParamTempo ? 60.0f + static_cast<float>(round % 150)
                                                                     : static_cast<float>(round % 100) / 99.0f);
            effect->getParameter(effect, index);
        }
    });
    const float rates[] = {48000.0f, 96000.0f, 22050.0f, 44100.0f};
    for (int change = 0; change < 40; ++change) {
        // Suspend, announce, resume: an announced rate is taken only at the resume. The last of
        // the 40 changes uses index 3, 44100.
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rates[change % 4]);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    stop = true;
    editor.join();
    std::vector<float> input(30000, 0.0f);
    // The burst starts after five blocks of 512, the detector's warm-up. What the editor wrote
    // last varies from run to run, so only finiteness is checked.
    for (int i = 2560; i < 2624; ++i) input[static_cast<std::size_t>(i)] = 0.9f;
    const auto out = fx.process(input, 512);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
    }
}

}  // namespace
