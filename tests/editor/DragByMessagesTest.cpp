// Drags moved on by the window's pointer messages (an editor whose host must
// keep running during a drag) against drags that poll the pointer until the
// buttons are up: the same path of the pointer ends in the same values, the
// same calls to the host and the same face, and the press returns at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/StepDelayEditor.h"
#include "host/EffectBase.h"
#include "host/Entry.h"
#include "parameters/Parameters.h"
#include "platform/testing/TestHooks.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/RecordingHost.h"

namespace {

constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;

using Move = PointerMove;

// An effect with its editor open in a host window of the window layer.
class OpenEditor {
public:
    explicit OpenEditor(bool byMessages) {
        record = pulsetrailMain(RecordingHost::callback);
        if (record == nullptr) return;
        hostWindow = ptCreateHostWindow(120, 80, kFaceWidth, kFaceHeight);
        record->dispatcher(record, effEditOpen, 0, 0, hostWindow, 0.0f);
        editor = static_cast<StepDelayEditor*>(EffectBase::fromRecord(record)->editor);
        if (byMessages) editor->followDragsByMessages();
        window = editor->editorWindow();
        ptPaintWindow(hostWindow);
    }
    ~OpenEditor() {
        if (record == nullptr) return;
        record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
        DestroyWindow(hostWindow);
        record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    bool ready() const { return record != nullptr && IsWindow(window); }
    float get(std::int32_t index) const { return record->getParameter(record, index); }
    void idle() { record->dispatcher(record, effEditIdle, 0, 0, nullptr, 0.0f); }

    // The press at client (x, y) followed by polling the scripted pointer
    // through `moves`, then both buttons up.
    void pressPolling(int x, int y, const std::vector<Move>& moves) {
        scriptPressPath(window, x, y, moves);
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }

    // The same path as the window's messages: the press, a move per state,
    // the releases in the order the buttons went up. Answers the pointer
    // polls the press itself made.
    int pressByMessages(int x, int y, const std::vector<Move>& moves) {
        const int pollsBefore = ptPointerPolls();
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        const int polls = ptPointerPolls() - pollsBefore;
        bool left = true, right = false;
        for (const Move& move : moves) {
            const LPARAM where = MAKELPARAM(x + move.dx, y + move.dy);
            if (move.right && !right) SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON | (left ? MK_LBUTTON : 0), where);
            if (!move.left && left) SendMessageA(window, WM_LBUTTONUP, move.right ? MK_RBUTTON : 0, where);
            if (move.left && !left) SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON | (move.right ? MK_RBUTTON : 0), where);
            if (!move.right && right) SendMessageA(window, WM_RBUTTONUP, move.left ? MK_LBUTTON : 0, where);
            left = move.left;
            right = move.right;
            SendMessageA(window, WM_MOUSEMOVE, (left ? MK_LBUTTON : 0) | (right ? MK_RBUTTON : 0), where);
        }
        const Move last = moves.empty() ? Move{0, 0} : moves.back();
        const LPARAM where = MAKELPARAM(x + last.dx, y + last.dy);
        if (left) SendMessageA(window, WM_LBUTTONUP, right ? MK_RBUTTON : 0, where);
        if (right) SendMessageA(window, WM_RBUTTONUP, 0, where);
        return polls;
    }

    std::vector<HostCall> automationsOf(const RecordingHost& host) const {
        std::vector<HostCall> own;
        for (const HostCall& call : host.automations())
            if (call.effect == record) own.push_back(call);
        return own;
    }

    AEffect* record = nullptr;
    HWND hostWindow = nullptr;
    StepDelayEditor* editor = nullptr;
    HWND window = nullptr;
};

class DragByMessages : public ::testing::Test {
protected:
    void SetUp() override { ptResetServices(); }
    void TearDown() override { ptResetServices(); }
    RecordingHost host;
};

struct DragCase {
    const char* what;
    int x, y;
    std::vector<Move> moves;
};

// The presses of every kind of control, with paths that step, stop at the
// ends, repeat a position and move off the face.
const DragCase kCases[] = {
    {"feedback column", 400, 110, {{0, -10}, {0, -10}, {0, -300}, {0, 400}, {0, 2}}},
    {"tempo column", 100, 110, {{0, -10}, {0, -1}, {0, 5}}},
    {"tempo box", 100, 12, {{0, -1}, {0, -1}, {0, 3}, {0, 3}}},
    {"sample-time box", 190, 12, {{0, 1}, {0, 1}, {0, -99}}},
    {"volume cell", 76 + 30 * 2 + 10, 220, {{0, -1}, {0, -6}, {0, -6}, {5, -6}, {0, 30}}},
    {"pan cell", 80, 235, {{1, 0}, {1, -20}, {-5, -20}, {-700, 0}}},
    {"value knob", 299, 123, {{0, -10}, {0, -10}, {0, -5}, {0, 200}}},
    {"shuffle box", 30, 12, {{0, -1}, {0, -3}, {0, -3}, {0, 1}}},
    {"step-length box", 560, 12, {{0, -3}, {0, -6}, {0, -10}, {0, -6}, {0, -2}}},
    {"right button takes over", 76 + 30 * 2 + 10, 220, {{0, -1}, {0, -2, false, true}, {0, -3, false, true}, {0, -5, true, true}}},
    {"step button", 76 + 30 * 3 + 5, 200, {{0, -3}}},
    {"emblem", 560, 120, {}},
    {"adjust up", 30, 100, {{0, 2}}},
    {"sensitivity column", 490, 60, {{0, 1}, {0, 2}, {0, 3}}},
};

TEST_F(DragByMessages, SamePathEndsAsThePollingDrag) {
    for (const DragCase& drag : kCases) {
        SCOPED_TRACE(drag.what);
        host.calls.clear();
        OpenEditor polling(false);
        OpenEditor byMessages(true);
        ASSERT_TRUE(polling.ready());
        ASSERT_TRUE(byMessages.ready());

        polling.pressPolling(drag.x, drag.y, drag.moves);
        EXPECT_EQ(byMessages.pressByMessages(drag.x, drag.y, drag.moves), 0) << "the press polled the pointer";
        EXPECT_FALSE(byMessages.editor->dragging()) << "the drag outlived the release";

        const std::vector<HostCall> expected = polling.automationsOf(host);
        const std::vector<HostCall> told = byMessages.automationsOf(host);
        ASSERT_EQ(told.size(), expected.size());
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].index, expected[i].index) << "call " << i;
            EXPECT_EQ(told[i].option, expected[i].option) << "call " << i;
        }
        for (std::int32_t index = 0; index < kParameterCount; ++index)
            EXPECT_EQ(byMessages.get(index), polling.get(index)) << "parameter " << index;
        long differing = 0;
        for (int y = 0; y < kFaceHeight; ++y)
            for (int x = 0; x < kFaceWidth; ++x)
                if (ptWindowPixel(byMessages.window, x, y) != ptWindowPixel(polling.window, x, y)) ++differing;
        EXPECT_EQ(differing, 0) << "pixels of the face differ";
    }
}

// Between the press and the release the drag waits for the next message, and
// the thread is the host's: idle calls in between leave it going while a
// button is down.
TEST_F(DragByMessages, DragGoesOnOverIdleCallsUntilTheRelease) {
    OpenEditor editor(true);
    ASSERT_TRUE(editor.ready());
    ptSetPointer({0, 0, 1, 0});
    SendMessageA(editor.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 110));
    ASSERT_TRUE(editor.editor->dragging());
    const float pressed = editor.get(52);
    for (int dy = 1; dy <= 5; ++dy) {
        editor.idle();
        SendMessageA(editor.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 110 - 4 * dy));
        EXPECT_EQ(editor.get(52), pressed + static_cast<float>(4 * dy) / 139.0f) << dy;
    }
    EXPECT_EQ(editor.automationsOf(host).size(), 5u);
    SendMessageA(editor.window, WM_LBUTTONUP, 0, MAKELPARAM(400, 90));
    EXPECT_FALSE(editor.editor->dragging());
    SendMessageA(editor.window, WM_MOUSEMOVE, 0, MAKELPARAM(400, 60));
    EXPECT_EQ(editor.automationsOf(host).size(), 5u) << "a move after the release changed something";
}

// A release the window never heard of (another program took the pointer): the
// next idle that finds both buttons up ends the drag.
TEST_F(DragByMessages, IdleEndsADragOnceTheButtonsAreUp) {
    OpenEditor editor(true);
    ASSERT_TRUE(editor.ready());
    ptSetPointer({0, 0, 1, 0});
    SendMessageA(editor.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 110));
    editor.idle();
    ASSERT_TRUE(editor.editor->dragging()) << "ended while the button was down";
    ptSetPointer({0, 0, 0, 0});
    editor.idle();
    EXPECT_FALSE(editor.editor->dragging());
    const float kept = editor.get(52);
    SendMessageA(editor.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 60));
    EXPECT_EQ(editor.get(52), kept);
}

// A drag going on when the host closes the editor goes with the close.
TEST_F(DragByMessages, CloseEndsTheDrag) {
    OpenEditor editor(true);
    ASSERT_TRUE(editor.ready());
    SendMessageA(editor.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 110));
    ASSERT_TRUE(editor.editor->dragging());
    editor.record->dispatcher(editor.record, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(editor.editor->dragging());
}

}  // namespace
