// The editor in an X11 window of a host: what it shows against the headless
// picture of the same settings, real presses and drags, partial repaints, and
// closing in every order a host may use.
#include "tests/x11/X11HostFixture.h"

// After the test headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>

#include <functional>

namespace {

constexpr int kStep3Left = 76 + 30 * 3;
constexpr int kStepTop = 193;
constexpr float kUnitsPerPixel = 1.0f / 139.0f;

class EditorX11 : public X11Host {
public:
    explicit EditorX11(const char* libraryPath = PULSETRAIL_PLUGIN_PATH) : X11Host(libraryPath) {}

    void openAndShowFace() {
        ASSERT_EQ(request(effEditOpen, parentHandle()), 1);
        ASSERT_EQ(differenceFrom(headless({})), "") << "the face as it opened";
        host.calls.clear();
    }
};

// The plug-in with the window layer's test hooks beside it, whose counts show
// what a closed editor leaves in its layer.
class EditorX11Counted : public EditorX11 {
public:
    EditorX11Counted() : EditorX11(PULSETRAIL_HOOKED_PLUGIN_PATH) {}
};

TEST_F(EditorX11, OpensAsAShownChildShowingTheHeadlessFace) {
    ASSERT_EQ(request(effEditOpen, parentHandle()), 1);
    const std::vector<unsigned long> children = childWindows();
    ASSERT_EQ(children.size(), 1u);
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(static_cast<Display*>(display), children[0], &attributes), 0);
    EXPECT_EQ(attributes.width, kFaceWidth);
    EXPECT_EQ(attributes.height, kFaceHeight);
    EXPECT_EQ(attributes.map_state, IsViewable) << "shown at once";
    EXPECT_EQ(differenceFrom(headless({})), "");
}

// Parts of the window the server lost come back from the paint it asks for.
TEST_F(EditorX11, ExposedWindowIsPaintedAgain) {
    openAndShowFace();
    Display* x = static_cast<Display*>(display);
    const unsigned long child = childWindows().at(0);
    XSetWindowBackground(x, child, BlackPixel(x, DefaultScreen(x)));
    XClearArea(x, child, 0, 0, 0, 0, True);  // blackens it and sends an Expose
    XSync(x, False);
    EXPECT_EQ(differenceFrom(headless({})), "");
}

TEST_F(EditorX11, ClickOnAStepButtonSwitchesItAndTellsTheHost) {
    openAndShowFace();
    const float before = get(3);
    click(kStep3Left + 14, kStepTop + 8);
    ASSERT_TRUE(idleUntil([&] { return get(3) != before; })) << "the click did not reach the step button";
    const std::vector<HostCall> automations = host.automations();
    ASSERT_EQ(automations.size(), 1u);
    EXPECT_EQ(automations[0].index, 3);
    EXPECT_EQ(automations[0].option, get(3));
    EXPECT_EQ(differenceFrom(headless(settingsNow())), "");
}

// Only what changed is copied to the display: a step switched on repaints its
// button and nothing else of the face.
TEST_F(EditorX11, OneControlChangingRepaintsOnlyThatControl) {
    openAndShowFace();
    Display* x = static_cast<Display*>(display);
    const unsigned long child = childWindows().at(0);
    GC gc = XCreateGC(x, child, 0, nullptr);
    XSetForeground(x, gc, 0x00FF00);
    XFillRectangle(x, child, gc, 0, 0, kFaceWidth, kFaceHeight);
    XFreeGC(x, gc);
    XSync(x, False);
    click(kStep3Left + 14, kStepTop + 8);
    ASSERT_TRUE(idleUntil([&] { return !host.automations().empty(); }));
    idleFor(0.2);
    const Picture now = shown();
    const Picture expected = headless(settingsNow());
    long outsideRepainted = 0, insideWrong = 0;
    for (int py = 0; py < kFaceHeight; ++py) {
        for (int px = 0; px < kFaceWidth; ++px) {
            const bool inButton = px >= kStep3Left && px < kStep3Left + 28 && py >= kStepTop && py < kStepTop + 17;
            if (inButton && now.at(px, py) != expected.at(px, py)) ++insideWrong;
            if (!inButton && now.at(px, py) != 0x00FF00) ++outsideRepainted;
        }
    }
    EXPECT_EQ(insideWrong, 0) << "the button shows its new state";
    EXPECT_EQ(outsideRepainted, 0) << "pixels outside the button were copied again";
}

// Column top 29: the travel's bottom is at y 179. The press at 110 sets the
// value without telling the host; the drag 40 pixels up reaches 109 pixels
// above the bottom.
TEST_F(EditorX11, SliderDragFollowsTheRealPointer) {
    openAndShowFace();
    drag(400, 110, -40);
    EXPECT_EQ(get(49), 52.0f) << "the feedback slider is selected";
    EXPECT_EQ(get(52), 109 * kUnitsPerPixel);
    const std::vector<HostCall> automations = host.automations();
    ASSERT_FALSE(automations.empty()) << "the drag told the host nothing";
    for (const HostCall& call : automations) {
        EXPECT_EQ(call.index, 52);
        EXPECT_NE(call.option, 69 * kUnitsPerPixel) << "the press's own value is not reported";
    }
    EXPECT_EQ(automations.back().option, get(52));
    std::vector<std::string> options = settingsNow({52});
    options.insert(options.end(), {"--select", "feedback"});
    EXPECT_EQ(differenceFrom(headless(options)), "");
}

// As on Windows, a drag started with the left button goes on while the right one is held.
TEST_F(EditorX11, DragGoesOnWithTheRightButton) {
    openAndShowFace();
    drag(400, 110, -40, true);
    EXPECT_EQ(get(52), 109 * kUnitsPerPixel);
    ASSERT_FALSE(host.automations().empty());
    EXPECT_EQ(host.automations().back().option, get(52));
}

// Two instances with open editors share one X connection, which goes with the last window.
TEST_F(EditorX11, TwoEditorsShareOneConnectionThatGoesWithTheLast) {
    openAndShowFace();
    const unsigned long firstParent = parent;
    AEffect* first = record;
    record = library.entry()(RecordingHost::callback);
    ASSERT_NE(record, nullptr);
    makeParent();
    ASSERT_EQ(request(effEditOpen, parentHandle()), 1);
    EXPECT_EQ(differenceFrom(headless({})), "") << "the second editor";
    EXPECT_EQ(openSockets(), socketsBefore + 1) << "one connection for both editors";

    // The second goes first; the first editor still answers a click.
    request(effEditClose);
    closeEffect();
    destroyParent();
    record = first;
    parent = firstParent;
    EXPECT_EQ(openSockets(), socketsBefore + 1);
    const float before = get(3);
    click(kStep3Left + 14, kStepTop + 8);
    EXPECT_TRUE(idleUntil([&] { return get(3) != before; })) << "the first editor no longer takes clicks";

    request(effEditClose);
    closeEffect();
    EXPECT_EQ(openSockets(), socketsBefore);
}

// Every order in which a host ends the editor, the effect and its own window
// leaves no X11 window, no X connection and no window class behind.
TEST_F(EditorX11Counted, ClosingInEveryHostOrderLeavesNothing) {
    struct Order {
        const char* what;
        std::function<void(EditorX11&)> close;
    };
    const Order orders[] = {
        {"editor, host window, effect",
         [](EditorX11& t) {
             t.request(effEditClose);
             EXPECT_TRUE(t.childWindows().empty()) << "the editor's X11 window outlived the close";
             t.destroyParent();
             t.idleFor(0.05);
             t.closeEffect();
         }},
        {"host window (with idle after it), editor, effect",
         [](EditorX11& t) {
             t.destroyParent();
             t.idleFor(0.1);
             t.request(effEditClose);
             t.closeEffect();
         }},
        {"host window (no idle), editor, effect",
         [](EditorX11& t) {
             t.destroyParent();
             t.request(effEditClose);
             t.closeEffect();
         }},
        {"editor, effect, host window",
         [](EditorX11& t) {
             t.request(effEditClose);
             EXPECT_TRUE(t.childWindows().empty()) << "the editor's X11 window outlived the close";
             t.closeEffect();
             t.destroyParent();
         }},
        {"editor (idle after it), effect, host window",
         [](EditorX11& t) {
             t.request(effEditClose);
             t.idleFor(0.05);
             EXPECT_TRUE(t.childWindows().empty()) << "the editor's X11 window outlived the close";
             t.closeEffect();
             t.destroyParent();
         }},
        {"effect with its editor open, host window",
         [](EditorX11& t) {
             t.closeEffect();
             EXPECT_TRUE(t.childWindows().empty()) << "the editor's X11 window outlived the effect";
             t.destroyParent();
         }},
    };
    closeEffect();
    destroyParent();
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        record = library.entry()(RecordingHost::callback);
        ASSERT_NE(record, nullptr);
        makeParent();
        ASSERT_EQ(request(effEditOpen, parentHandle()), 1);
        idleFor(0.1);
        EXPECT_EQ(openSockets(), socketsBefore + 1) << "the editor's X connection";
        order.close(*this);
        EXPECT_EQ(openSockets(), socketsBefore) << "an X connection was left open";
        EXPECT_EQ(registeredClasses(), 0);
        EXPECT_EQ(liveWindows(), 0);
    }
}

// A host that keeps its window for the next editor (of this instance or of
// another) shows only the editor open now: nothing of ours is left in it
// after a close, and the next open shows one face.
TEST_F(EditorX11, AHostWindowOpenedInAgainShowsOnlyTheNewEditor) {
    openAndShowFace();
    request(effEditClose);
    EXPECT_TRUE(childWindows().empty()) << "the child window stayed after the close";
    EXPECT_EQ(openSockets(), socketsBefore) << "the X connection stayed after the last window";

    ASSERT_EQ(request(effEditOpen, parentHandle()), 1);
    EXPECT_EQ(childWindows().size(), 1u);
    EXPECT_EQ(differenceFrom(headless({})), "") << "opened again";
    request(effEditClose);
    EXPECT_TRUE(childWindows().empty());

    AEffect* first = record;
    record = library.entry()(RecordingHost::callback);
    ASSERT_NE(record, nullptr);
    record->setParameter(record, 3, 1.0f);
    ASSERT_EQ(request(effEditOpen, parentHandle()), 1);
    EXPECT_EQ(childWindows().size(), 1u) << "another instance's editor in the same host window";
    EXPECT_EQ(differenceFrom(headless(settingsNow())), "") << "the other instance's face";
    request(effEditClose);
    EXPECT_TRUE(childWindows().empty());
    closeEffect();
    record = first;
}

// An id that names no window on the display is no parent: the open answers 0.
TEST_F(EditorX11Counted, IdOfNoWindowIsRefused) {
    const unsigned long gone = parent;
    destroyParent();
    EXPECT_EQ(request(effEditOpen, reinterpret_cast<void*>(static_cast<std::uintptr_t>(gone))), 0);
    EXPECT_EQ(openSockets(), socketsBefore);
    EXPECT_EQ(liveWindows(), 0);
}

}  // namespace
