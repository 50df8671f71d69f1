// Editors of different instances opened, painted and closed on several threads
// at once, as two hosts in one process (or one host with a window thread per
// plug-in) do. The window class and the count of open editors are shared by the
// whole process. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "editor/EditorWindowClass.h"
#include "parameters/Parameters.h"
#include "host/Entry.h"
#include "platform/testing/TestHooks.h"
#include "tests/support/RecordingHost.h"

namespace {

constexpr int kThreads = 4;

// One host thread: its own instances, each opened, painted, changed and closed
// in the orders hosts use. Answers false at the first call that went wrong.
bool hostThread(int thread, int cycles) {
    RecordingHost host;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        AEffect* effect = pulsetrailMain(RecordingHost::callback);
        if (effect == nullptr) return false;
        HWND frame = ptCreateHostWindow(40 * thread, 0, 600, 246);
        if (frame == nullptr) return false;
        if (effect->dispatcher(effect, effEditOpen, 0, 0, frame, 0.0f) != 1) return false;
        ptPaintWindow(frame);
        effect->setParameter(effect, kParamStepOn + cycle % 16, static_cast<float>(cycle % 2));
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        switch ((cycle + thread) % 3) {
            case 0:  // the editor closed, then the host's window, then the effect
                effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
                DestroyWindow(frame);
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
                break;
            case 1:  // the host's window first, the editor told afterwards
                DestroyWindow(frame);
                effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
                break;
            default:  // the effect closed with its editor open
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
                ptPaintWindow(frame);
                DestroyWindow(frame);
                break;
        }
    }
    return true;
}

TEST(EditorThreads, EditorsOfSeparateInstancesOpenAndCloseOnSeveralThreads) {
    ptResetServices();
    ASSERT_EQ(EditorWindowClass::openCount(), 0);
    std::atomic<int> failedThreads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failedThreads] {
            if (!hostThread(t, 25)) ++failedThreads;
        });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(failedThreads.load(), 0) << "an open, a paint or a construction failed on some thread";
    EXPECT_EQ(EditorWindowClass::openCount(), 0);
    EXPECT_EQ(ptRegisteredClasses(), 0) << "the editors' window class was left registered";
    EXPECT_EQ(ptLiveWindows(), 0);
    EXPECT_EQ(ptLiveDeviceContexts(), 0);
    EXPECT_EQ(ptLiveGdiObjects(), 0);
    ptResetServices();
}

// Once the threads are done, one thread sees exactly the single-threaded
// behaviour: the class is there while an editor is open and gone after.
TEST(EditorThreads, OneThreadAfterwardsSeesTheClassComeAndGo) {
    ptResetServices();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([t] { hostThread(t, 10); });
    for (std::thread& thread : threads) thread.join();

    RecordingHost host;
    AEffect* effect = pulsetrailMain(RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    HWND frame = ptCreateHostWindow(0, 0, 600, 246);
    ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, frame, 0.0f), 1);
    EXPECT_EQ(EditorWindowClass::openCount(), 1);
    EXPECT_EQ(ptRegisteredClasses(), 1);
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(EditorWindowClass::openCount(), 0);
    DestroyWindow(frame);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(ptRegisteredClasses(), 0);
    ptResetServices();
}

}  // namespace
