// An editor that cannot make its window (a parent the window services cannot
// use, and no X11 display to try it on) answers 0 to the host's open and leaves
// nothing behind; the next open in a usable parent works as ever.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/EditorWindowClass.h"
#include "editor/StepDelayEditor.h"
#include "host/Entry.h"
#include "platform/testing/TestHooks.h"
#include "tests/support/RecordingHost.h"

namespace {

class EditorOpenRefused : public ::testing::Test {
protected:
    void SetUp() override {
        ptResetServices();
        if (const char* display = std::getenv("DISPLAY")) savedDisplay = display;
        unsetenv("DISPLAY");
        record = pulsetrailMain(RecordingHost::callback);
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override {
        if (record != nullptr) request(effClose);
        if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
        ptResetServices();
    }
    VstIntPtr request(std::int32_t opcode, void* pointer = nullptr) {
        return record->dispatcher(record, opcode, 0, 0, pointer, 0.0f);
    }

    RecordingHost host;
    AEffect* record = nullptr;
    std::string savedDisplay;
};

TEST_F(EditorOpenRefused, UnusableParentsGetZeroAndLeaveNothing) {
    HWND destroyed = ptCreateHostWindow(0, 0, 600, 246);
    DestroyWindow(destroyed);
    struct Case {
        const char* what;
        void* parent;
    };
    const Case cases[] = {
        {"no parent", nullptr},
        {"an X11 window id without a display", reinterpret_cast<void*>(0x2a00007)},
        {"a window of the layer that was destroyed", destroyed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request(effEditOpen, c.parent), 0) << c.what;
        EXPECT_EQ(ptLiveWindows(), 0) << c.what;
        EXPECT_EQ(ptRegisteredClasses(), 0) << c.what;
        EXPECT_EQ(EditorWindowClass::openCount(), 0) << c.what;
        request(effEditIdle);   // with no window, idle touches nothing
        request(effEditClose);  // a host may close what did not open
        EXPECT_EQ(EditorWindowClass::openCount(), 0) << c.what;
    }

    HWND parent = ptCreateHostWindow(0, 0, 600, 246);
    ASSERT_EQ(request(effEditOpen, parent), 1) << "a refused open must not spoil the next one";
    EXPECT_EQ(EditorWindowClass::openCount(), 1);
    request(effEditClose);
    DestroyWindow(parent);
    EXPECT_EQ(ptLiveWindows(), 0);
    request(effClose);
    record = nullptr;
    EXPECT_EQ(ptRegisteredClasses(), 0);
    EXPECT_EQ(ptLiveDeviceContexts(), 0);
}

}  // namespace
