// Building the effect when a bitmap or an allocation is missing: `main` answers
// null and nothing is left behind, neither memory nor window-system objects.
#include <gtest/gtest.h>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "editor/BitmapIds.h"
#include "host/Entry.h"
#include "platform/testing/TestHooks.h"
#include "tests/support/RecordingHost.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define PULSETRAIL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define PULSETRAIL_LEAK_CHECK 1
#endif
#endif

namespace {

class EditorConstruction : public ::testing::Test {
protected:
    void SetUp() override {
        ptResetServices();
        allocation::failAllocationAt(0);
        gdiBaseline = ptLiveGdiObjects();
        contextBaseline = ptLiveDeviceContexts();
    }
    void TearDown() override {
        allocation::failAllocationAt(0);
        ptResetServices();
    }

    // Builds through `main` and expects no effect and nothing left over.
    void expectNoEffect(const std::string& what) {
        AEffect* effect = pulsetrailMain(RecordingHost::callback);
        EXPECT_EQ(effect, nullptr) << what;
        if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(constructionFailed, 0) << what << ": the flag is left for the next build";
        EXPECT_EQ(ptLiveGdiObjects(), gdiBaseline) << what;
        EXPECT_EQ(ptLiveDeviceContexts(), contextBaseline) << what;
#if defined(PULSETRAIL_LEAK_CHECK)
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << what << " leaked memory";
#endif
    }

    RecordingHost host;
    int gdiBaseline = 0;
    int contextBaseline = 0;
};

TEST_F(EditorConstruction, EveryMissingBitmapLeavesTheLibraryWithoutAnEffect) {
    const int ids[] = {kBitmapBackground,     kBitmapStepOn,
                       kBitmapStepOff,        kBitmapSliderHandle,
                       kBitmapColumnTempo,    kBitmapColumnSampleTime,
                       kBitmapColumnFeedback, kBitmapColumnSensitivity,
                       kBitmapBoxSelected,    kBitmapBox,
                       kBitmapCellSelected,   kBitmapCell,
                       kBitmapKnobLight,      kBitmapKnob};
    for (int id : ids) {
        ptClearBitmapLoadFailures();
        ptFailBitmapLoad(id);
        expectNoEffect("bitmap " + std::to_string(id));
    }
}

// No control is created once a bitmap is missing: the build makes no
// allocation after the editor object itself.
TEST_F(EditorConstruction, NoControlIsCreatedAfterAMissingBitmap) {
    allocation::resetAttemptCount();
    AEffect* effect = pulsetrailMain(RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    const long complete = allocation::attemptCount();
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);

    ptFailBitmapLoad(kBitmapKnob);
    allocation::resetAttemptCount();
    expectNoEffect("last bitmap");
    EXPECT_EQ(allocation::attemptCount(), complete - 55);
}

// Every allocation of the build, the editor's 55 controls among them, made to
// fail in turn. A control that cannot be allocated does not stop the others
// from being tried.
TEST_F(EditorConstruction, EveryFailedAllocationLeavesTheLibraryWithoutAnEffect) {
    allocation::resetAttemptCount();
    AEffect* effect = pulsetrailMain(RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    const long complete = allocation::attemptCount();
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    ASSERT_GT(complete, 56);

    for (long n = 1; n <= complete; ++n) {
        allocation::failAllocationAt(n);
        expectNoEffect("allocation " + std::to_string(n) + " of " + std::to_string(complete));
        if (n > complete - 55) {
            EXPECT_EQ(allocation::attemptCount(), complete) << "control allocation " << n;
        }
    }
    allocation::failAllocationAt(0);
    effect = pulsetrailMain(RecordingHost::callback);
    ASSERT_NE(effect, nullptr) << "a later build succeeds";
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
