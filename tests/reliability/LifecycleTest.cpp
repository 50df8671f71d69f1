// Opening and closing under load: instances built and closed in a loop, cold
// and warm, while another thread processes a different instance; editors
// opened while audio runs; instances closed with their editor open. Nothing may
// crash, leak (the sanitizer build runs with LeakSanitizer) or leave windows,
// contexts, objects or window classes behind in the window layer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "editor/StepDelayEditor.h"
#include "parameters/Parameters.h"
#include "host/EffectBase.h"
#include "platform/testing/TestHooks.h"
#include "tests/reliability/ReliabilitySupport.h"

namespace {

using reliability::Instance;

constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;

struct ServiceCounts {
    int windows, objects, contexts, classes;
    static ServiceCounts now() {
        return {ptLiveWindows(), ptLiveGdiObjects(), ptLiveDeviceContexts(), ptRegisteredClasses()};
    }
};

void expectSameServices(const ServiceCounts& before, const ServiceCounts& after) {
    EXPECT_EQ(after.windows, before.windows) << "windows left behind";
    EXPECT_EQ(after.objects, before.objects) << "bitmaps, fonts or brushes left behind";
    EXPECT_EQ(after.contexts, before.contexts) << "device contexts left behind";
    EXPECT_EQ(after.classes, before.classes) << "window classes left registered";
}

HWND editorWindowOf(Instance& instance) {
    return static_cast<StepDelayEditor*>(EffectBase::fromRecord(instance.record())->editor)->editorWindow();
}

// Processes a drum track through one instance on its own thread until told to
// stop, checking that every output sample is finite.
class AudioThread {
public:
    explicit AudioThread(AEffect* effect) : worker([this, effect] { run(effect); }) {}
    ~AudioThread() { stop(); }
    void stop() {
        running = false;
        if (worker.joinable()) worker.join();
    }
    bool allFinite() const { return finite; }
    long blocks() const { return processed; }

private:
    void run(AEffect* effect) {
        const auto track = reliability::drumTrack(44100, {0, 11025, 22050, 33075});
        std::vector<float> in(256), left(256), right(256);
        std::size_t at = 0;
        while (running) {
            for (float& sample : in) {
                sample = track[at];
                at = (at + 1) % track.size();
            }
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            float* inputs[1] = {in.data()};
            float* outputs[2] = {left.data(), right.data()};
            effect->process(effect, inputs, outputs, 256);
            for (std::size_t i = 0; i < left.size(); ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) finite = false;
            ++processed;
        }
    }

    std::atomic<bool> running{true};
    std::atomic<bool> finite{true};
    std::atomic<long> processed{0};
    std::thread worker;
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { before = ServiceCounts::now(); }
    void TearDown() override { expectSameServices(before, ServiceCounts::now()); }
    ServiceCounts before{};
};

// Cold (built and closed at once) and warm (opened, resumed, processed,
// suspended) instances, one after another, while a different instance plays
// on the audio thread.
TEST_F(Lifecycle, ManyInstancesBuiltAndClosedWhileAnotherProcesses) {
    Instance playing;
    ASSERT_NE(playing.record(), nullptr);
    reliability::plainPattern(playing);
    playing.set(kParamFeedback, 0.5f);
    AudioThread audio(playing.record());

    const auto burst = reliability::drumTrack(2048, {0});
    std::vector<float> left(512), right(512);
    for (int round = 0; round < 120; ++round) {
        Instance instance;
        ASSERT_NE(instance.record(), nullptr) << "round " << round;
        if (round % 2 == 1) {
            instance.request(effOpen);
            instance.request(effSetSampleRate, 0, 0, nullptr, 48000.0f);
            instance.request(effSetBlockSize, 0, 512);
            instance.request(effMainsChanged, 0, 1);
            instance.set(kParamStepOn + round % 16, 1.0f);
            for (int block = 0; block < 12; ++block) {
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
                instance.process(burst.data() + (block % 4) * 512, left.data(), right.data(), 512);
            }
            instance.request(effMainsChanged, 0, 0);
        }
        // Several instances alive at once, closed in a different order.
        if (round % 10 == 9) {
            Instance second, third;
            ASSERT_NE(second.record(), nullptr);
            ASSERT_NE(third.record(), nullptr);
            second.close();
        }
    }
    audio.stop();
    EXPECT_GT(audio.blocks(), 0);
    EXPECT_TRUE(audio.allFinite());
}

// Editors opened, idled and closed, and whole instances built and closed with
// their editor open, while another instance plays.
TEST_F(Lifecycle, InstancesWithTheirEditorOpenWhileAnotherProcesses) {
    Instance playing;
    ASSERT_NE(playing.record(), nullptr);
    if (!playing.hasEditor()) GTEST_SKIP() << "the effect has no editor yet";
    reliability::plainPattern(playing);
    AudioThread audio(playing.record());

    for (int round = 0; round < 40; ++round) {
        HWND host = ptCreateHostWindow(50, 50, kFaceWidth, kFaceHeight);
        Instance instance;
        ASSERT_NE(instance.record(), nullptr);
        ASSERT_EQ(instance.request(effEditOpen, 0, 0, host), 1);
        ASSERT_TRUE(IsWindow(editorWindowOf(instance)));
        ptPaintWindow(host);
        instance.set(kParamTempo, 60.0f + static_cast<float>(round));
        instance.request(effEditIdle);
        switch (round % 3) {
            case 0:  // the host closes the editor, then its window, then the effect
                instance.request(effEditClose);
                DestroyWindow(host);
                instance.close();
                break;
            case 1:  // the host's window goes first, the editor is told afterwards
                DestroyWindow(host);
                instance.request(effEditClose);
                instance.close();
                break;
            default:  // the effect is closed with its editor still open
                instance.close();
                ptPaintWindow(host);
                DestroyWindow(host);
                break;
        }
    }
    audio.stop();
    EXPECT_TRUE(audio.allFinite());
}

// The editor of the instance that is playing is opened, repainted, refreshed
// and closed over and over, while its audio runs on one thread and a third
// thread writes its parameters (as automation does).
TEST_F(Lifecycle, EditorOpenedAndClosedWhileItsInstanceProcesses) {
    Instance instance;
    ASSERT_NE(instance.record(), nullptr);
    if (!instance.hasEditor()) GTEST_SKIP() << "the effect has no editor yet";
    reliability::plainPattern(instance);
    AEffect* effect = instance.record();
    AudioThread audio(effect);
    std::atomic<bool> writing{true};
    std::thread automation([&] {
        std::uint32_t seed = 3;
        while (writing) {
            seed = seed * 1664525u + 1013904223u;
            const auto index = static_cast<std::int32_t>((seed >> 8) % kParameterCount);
            // Leaves the steps and the parameters that clear the echo alone, so
            // that the pattern keeps sounding.
            if (index < 16 || index == kParamTempoNorm || index == kParamStepLength) continue;
            effect->setParameter(effect, index, static_cast<float>((seed >> 16) % 1000) / 999.0f);
        }
    });

    for (int round = 0; round < 30; ++round) {
        HWND host = ptCreateHostWindow(10, 10, kFaceWidth, kFaceHeight);
        ASSERT_EQ(instance.request(effEditOpen, 0, 0, host), 1);
        ptPaintWindow(host);
        for (int k = 0; k < 5; ++k) instance.request(effEditIdle);
        instance.request(effEditClose);
        DestroyWindow(host);
    }
    writing = false;
    automation.join();
    audio.stop();
    EXPECT_TRUE(audio.allFinite());
}

}  // namespace
