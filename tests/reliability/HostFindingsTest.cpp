// Faults the host fuzzer found, each reduced to the host calls that show it.
// The inputs that found them are kept in fuzz/corpus/pulsetrail_host/ as well.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "parameters/Parameters.h"
#include "platform/testing/TestHooks.h"
#include "tests/reliability/ReliabilitySupport.h"

namespace {

using reliability::Instance;

constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;

// ---------------------------------------------------------------- editor

// How a host can end an editor session. The window class must be gone once
// the last editor of the process is, whichever way the host goes about it.
enum class Ending {
    editorCloseThenWindow,  // effEditClose, the host's window, effClose
    windowThenEditorClose,  // the host's window, effEditClose, effClose
    effectCloseThenWindow,  // effClose with the editor open, then the host's window
    closesThenWindow,       // effEditClose, effClose, then the host's window
};

class EditorEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(EditorEnding, LeavesNoWindowClassRegistered) {
    const int classesBefore = ptRegisteredClasses();
    const int windowsBefore = ptLiveWindows();
    {
        Instance instance;
        ASSERT_NE(instance.record(), nullptr);
        if (!instance.hasEditor()) GTEST_SKIP() << "the effect has no editor yet";
        HWND host = ptCreateHostWindow(20, 20, kFaceWidth, kFaceHeight);
        ASSERT_EQ(instance.request(effEditOpen, 0, 0, host), 1);
        instance.request(effEditIdle);
        switch (GetParam()) {
            case Ending::editorCloseThenWindow:
                instance.request(effEditClose);
                DestroyWindow(host);
                break;
            case Ending::windowThenEditorClose:
                DestroyWindow(host);
                instance.request(effEditClose);
                break;
            case Ending::effectCloseThenWindow:
                instance.close();
                DestroyWindow(host);
                break;
            case Ending::closesThenWindow:
                instance.request(effEditClose);
                instance.close();
                DestroyWindow(host);
                break;
        }
    }
    EXPECT_EQ(ptLiveWindows(), windowsBefore);
    EXPECT_EQ(ptRegisteredClasses(), classesBefore)
        << "the editor's window class stays registered after the last editor has gone";
}

std::string endingName(const ::testing::TestParamInfo<Ending>& ending) {
    switch (ending.param) {
        case Ending::editorCloseThenWindow:
            return "EditorCloseThenWindow";
        case Ending::windowThenEditorClose:
            return "WindowThenEditorClose";
        case Ending::closesThenWindow:
            return "ClosesThenWindow";
        default:
            return "EffectCloseThenWindow";
    }
}

INSTANTIATE_TEST_SUITE_P(HostOrders, EditorEnding,
                         ::testing::Values(Ending::editorCloseThenWindow, Ending::windowThenEditorClose,
                                           Ending::effectCloseThenWindow, Ending::closesThenWindow),
                         endingName);

// A host that opens the editor again in the same window of its own, with or
// without closing it in between (hosts keep their frame window for the next
// open). The window of the earlier open must not stay bound to the editor, or
// painting the host's window after the effect has gone reaches the destroyed
// editor.
class EditorReopened : public ::testing::TestWithParam<bool> {};

TEST_P(EditorReopened, LeavesNoWindowBoundToTheGoneEditor) {
    const bool closedBetween = GetParam();
    const int windowsBefore = ptLiveWindows();
    HWND host = ptCreateHostWindow(20, 20, kFaceWidth, kFaceHeight);
    {
        Instance instance;
        ASSERT_NE(instance.record(), nullptr);
        if (!instance.hasEditor()) {
            DestroyWindow(host);
            GTEST_SKIP() << "the effect has no editor yet";
        }
        ASSERT_EQ(instance.request(effEditOpen, 0, 0, host), 1);
        if (closedBetween) instance.request(effEditClose);
        ASSERT_EQ(instance.request(effEditOpen, 0, 0, host), 1);
        EXPECT_EQ(ptLiveWindows(), windowsBefore + 2) << "the host's window holds more than one editor window";
        instance.request(effEditClose);
    }
    // The host repaints its window once the effect is closed (a use after free
    // here, which the sanitizer build reports).
    ptPaintWindow(host);
    DestroyWindow(host);
    EXPECT_EQ(ptLiveWindows(), windowsBefore);
}

INSTANTIATE_TEST_SUITE_P(HostReopens, EditorReopened, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& reopen) {
                             return std::string(reopen.param ? "AfterClose" : "WithoutClose");
                         });

// ---------------------------------------------------------------- effect

// A host that writes a selection of 2^31 or more: it used to read back as
// 2^31 (the float nearest the integer it was held at), which the editor's
// controls convert to an integer again, an undefined conversion at every
// refresh. The selection now always reads back as a whole number an integer
// holds, and the editor refreshes and paints with it.
TEST(HugeSelection, ReadsBackAsANumberAnIntegerHolds) {
    Instance instance;
    ASSERT_NE(instance.record(), nullptr);
    HWND host = ptCreateHostWindow(20, 20, kFaceWidth, kFaceHeight);
    const bool editor = instance.hasEditor();
    if (editor) {
        ASSERT_EQ(instance.request(effEditOpen, 0, 0, host), 1);
    }
    for (float selection : {2147483648.0f, 3e9f, FLT_MAX, INFINITY, -3e9f, -INFINITY, -2147483648.0f}) {
        instance.set(kParamSelection, selection);
        const float read = instance.get(kParamSelection);
        EXPECT_TRUE(read == std::trunc(read) && read >= -2147483648.0f && read < 2147483648.0f)
            << selection << " reads back as " << read;
        EXPECT_EQ(instance.get(kParamValue), 0.0f) << "no parameter is behind selection " << selection;
        if (editor) {
            instance.request(effEditIdle);
            ptPaintWindow(host);
        }
    }
    if (editor) instance.request(effEditClose);
    DestroyWindow(host);
}

// ---------------------------------------------------------------- engine

// Samples that are finite but so large that the taps' sums overflow: one such
// block must not leave the echo lines holding infinities (and, at the next
// pass through the feedback, NaN) for the rest of the session.
TEST(HugeInput, DoesNotPoisonTheEchoForGood) {
    Instance instance;
    ASSERT_NE(instance.record(), nullptr);
    reliability::plainPattern(instance);
    instance.set(kParamFeedback, 0.5f);
    std::vector<float> in(512, 0.0f), left(512), right(512);
    auto block = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        instance.process(in.data(), left.data(), right.data(), 512);
    };
    for (int b = 0; b < 6; ++b) block();  // the detector's warm-up
    // Longer than the distance between two steps, so that neighbouring taps
    // add up past the largest float.
    std::fill(in.begin(), in.end(), FLT_MAX);
    for (int b = 0; b < 11; ++b) block();
    std::fill(in.begin(), in.end(), 0.0f);
    // A minute of silence: the taps have played and the echo has had time to
    // fall by 60 dB and more.
    int nonFinite = 0;
    for (int b = 0; b < 44100 * 60 / 512; ++b) {
        block();
        if (b >= 44100 * 50 / 512)
            for (std::size_t i = 0; i < left.size(); ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) ++nonFinite;
    }
    EXPECT_EQ(nonFinite, 0) << "the last ten seconds of silence still give non-finite output";
}

}  // namespace
