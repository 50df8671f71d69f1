// The editor's record, rectangle, window class and window over their life, as
// hosts use them, including the uses hosts get wrong.
#include <gtest/gtest.h>

#include "base/ModuleState.h"
#include "editor/EditorWindowClass.h"
#include "editor/StepDelayEditor.h"
#include "host/StepDelay.h"
#include "host/EffectBase.h"
#include "host/Entry.h"
#include "platform/testing/TestHooks.h"
#include "tests/support/RecordingHost.h"

namespace {

// Drives the editor through the effect's dispatcher, as a host would, and compares windows,
// classes and drawing objects with what an order of calls should leave. build creates an effect
// and enters it in effects, request sends it one opcode, and editorWindowOf reaches past the
// dispatcher for the window itself. TearDown closes whatever is still listed, so a test that sends
// effClose itself has to empty effects afterwards. The window services and the count of open
// editors outlive a single test, so the first are reset around each one and the second has to be
// back at zero.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override { ptResetServices(); }
    void TearDown() override {
        // Closing the effects comes first: an editor that a test left open is then gone before the
        // services are reset and the open count is read.
        for (AEffect* effect : effects) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        ptResetServices();
        ASSERT_EQ(EditorWindowClass::openCount(), 0) << "a test left editors open";
    }
    AEffect* build() {
        AEffect* effect = pulsetrailMain(RecordingHost::callback);
        if (effect != nullptr) effects.push_back(effect);
        return effect;
    }
    static VstIntPtr request(AEffect* effect, std::int32_t opcode, void* pointer = nullptr) {
        return effect->dispatcher(effect, opcode, 0, 0, pointer, 0.0f);
    }
    static HWND editorWindowOf(AEffect* effect) {
        return static_cast<StepDelayEditor*>(EffectBase::fromRecord(effect)->editor)->editorWindow();
    }
    // Creating a window of an unregistered class fails, so a throwaway window answers the
    // question; it is destroyed at once and leaves the window count unchanged.
    static bool classRegistered() {
        HWND probe = CreateWindowExA(0, "PulsetrailClass", "probe", 0, 0, 0, 1, 1, nullptr, nullptr,
                                     static_cast<HINSTANCE>(moduleInstance), nullptr);
        if (probe == nullptr) return false;
        DestroyWindow(probe);
        return true;
    }

    RecordingHost host;
    std::vector<AEffect*> effects;
};

TEST_F(EditorWindow, RecordAnnouncesTheEditorAndTheRectangleIsFixed) {
    AEffect* effect = build();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->flags, effFlagsHasEditor | (kAnnounceReplacing ? effFlagsCanReplacing : 0));

    // A missing rectangle comes back as all -1, so that expectFace reports failures instead of the
    // test reading through a null pointer.
    auto rectangle = [&] {
        EditorRectangle* out = nullptr;
        EXPECT_EQ(request(effect, effEditGetRect, &out), 1);
        EXPECT_NE(out, nullptr);
        return out == nullptr ? EditorRectangle{-1, -1, -1, -1} : *out;
    };
    auto expectFace = [](const EditorRectangle& r) {
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.bottom, 246);
        EXPECT_EQ(r.right, 600);
    };
    expectFace(rectangle());
    HWND parent = ptCreateHostWindow(0, 0, 600, 246);
    ASSERT_EQ(request(effect, effEditOpen, parent), 1);
    expectFace(rectangle());
    request(effect, effEditClose);
    expectFace(rectangle());
}

TEST_F(EditorWindow, OpenMakesAVisibleChildOfTheHostWindow) {
    AEffect* effect = build();
    ASSERT_NE(effect, nullptr);
    HWND parent = ptCreateHostWindow(10, 20, 700, 300);
    const int windowsBefore = ptLiveWindows();
    ASSERT_EQ(request(effect, effEditOpen, parent), 1);
    HWND window = editorWindowOf(effect);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(ptLiveWindows(), windowsBefore + 1);
    const POINT origin = ptClientToScreen(window, 0, 0);
    EXPECT_EQ(origin.x, 10);
    EXPECT_EQ(origin.y, 20);
    ptPaintWindow(parent);
    EXPECT_NE(ptWindowPixel(parent, 300, 100), ptWindowPixel(parent, 650, 100))
        << "the face covers 600 pixels of the host window, not more";
    // The child goes with the close; the host's window stays, without the face.
    request(effect, effEditClose);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(ptLiveWindows(), windowsBefore);
    EXPECT_TRUE(IsWindow(parent));
    ptPaintWindow(parent);
    EXPECT_EQ(ptWindowPixel(parent, 300, 100), ptWindowPixel(parent, 650, 100)) << "the face stayed after the close";
    DestroyWindow(parent);
}

// A host that keeps its window and opens an editor in it again, of the same
// instance or of another, finds one child window in it: the one just opened.
TEST_F(EditorWindow, AHostWindowOpenedInAgainHoldsOnlyTheNewEditor) {
    AEffect* first = build();
    AEffect* second = build();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    HWND parent = ptCreateHostWindow(0, 0, 600, 246);
    const int windowsBefore = ptLiveWindows();
    for (AEffect* effect : {first, first, second, first}) {
        ASSERT_EQ(request(effect, effEditOpen, parent), 1);
        EXPECT_EQ(ptLiveWindows(), windowsBefore + 1);
        EXPECT_TRUE(IsWindow(editorWindowOf(effect)));
        request(effect, effEditClose);
        EXPECT_EQ(ptLiveWindows(), windowsBefore);
    }
    EXPECT_FALSE(classRegistered()) << "the last close removes the class at once";
    DestroyWindow(parent);
}

TEST_F(EditorWindow, ClassIsRegisteredOnceAndRemovedAfterTheLastClose) {
    AEffect* first = build();
    AEffect* second = build();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int classesBefore = ptRegisteredClasses();
    HWND firstParent = ptCreateHostWindow(0, 0, 600, 246);
    HWND secondParent = ptCreateHostWindow(0, 300, 600, 246);
    request(first, effEditOpen, firstParent);
    request(second, effEditOpen, secondParent);
    EXPECT_EQ(ptRegisteredClasses(), classesBefore + 1);
    EXPECT_EQ(EditorWindowClass::openCount(), 2);

    // Each host window is destroyed before its editor is closed, so no editor window is left to
    // keep the class registered once the count reaches zero.
    DestroyWindow(firstParent);
    request(first, effEditClose);
    EXPECT_TRUE(classRegistered()) << "the second editor is still open";
    DestroyWindow(secondParent);
    request(second, effEditClose);
    EXPECT_EQ(EditorWindowClass::openCount(), 0);
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(ptRegisteredClasses(), classesBefore);

    // A fresh open after the last close registers the class again.
    HWND parent = ptCreateHostWindow(0, 0, 600, 246);
    request(first, effEditOpen, parent);
    EXPECT_TRUE(IsWindow(editorWindowOf(first)));
    DestroyWindow(parent);
    request(first, effEditClose);
}

// A close that matches no open of that editor must not use up the count of
// another editor's open window, nor leave the count below zero so that no
// class is ever registered again.
TEST_F(EditorWindow, ExtraClosesChangeNothing) {
    AEffect* first = build();
    AEffect* second = build();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // This editor was never opened, so the count has to stay at 0 and not go to -1.
    request(second, effEditClose);
    EXPECT_EQ(EditorWindowClass::openCount(), 0);

    HWND parent = ptCreateHostWindow(0, 0, 600, 246);
    request(first, effEditOpen, parent);
    request(second, effEditClose);
    request(second, effEditClose);
    EXPECT_EQ(EditorWindowClass::openCount(), 1);
    EXPECT_TRUE(classRegistered());
    DestroyWindow(parent);
    request(first, effEditClose);
    request(first, effEditClose);
    EXPECT_EQ(EditorWindowClass::openCount(), 0);
    EXPECT_FALSE(classRegistered());
}

TEST_F(EditorWindow, IdleWithoutAWindowDoesNothing) {
    AEffect* effect = build();
    ASSERT_NE(effect, nullptr);
    // The changed value gives the idle something to show, which it has to leave alone while there
    // is no window.
    effect->setParameter(effect, 20, 0.3f);
    request(effect, effEditIdle);  // never opened
    HWND parent = ptCreateHostWindow(0, 0, 600, 246);
    request(effect, effEditOpen, parent);
    request(effect, effEditClose);
    DestroyWindow(parent);
    effect->setParameter(effect, 20, 0.4f);
    request(effect, effEditIdle);  // its window is gone
    EXPECT_EQ(effect->getParameter(effect, 20), 0.4f);
}

// A host that closes the effect with its editor still open, then destroys its
// window: the editor's window goes with the editor (its procedure must not
// outlive the library), the class is removed, and the host's window is
// destroyed as usual.
TEST_F(EditorWindow, WindowOutlivingItsEditorGoesWithIt) {
    const int classesBefore = ptRegisteredClasses();
    AEffect* effect = build();
    ASSERT_NE(effect, nullptr);
    HWND parent = ptCreateHostWindow(0, 0, 600, 246);
    request(effect, effEditOpen, parent);
    HWND window = editorWindowOf(effect);
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(ptRegisteredClasses(), classesBefore + 1);
    request(effect, effClose);
    effects.clear();

    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(ptRegisteredClasses(), classesBefore);
    ptPaintWindow(parent);
    EXPECT_TRUE(DestroyWindow(parent));
}

// Every paint, masked blit and text makes and deletes its own objects: a whole
// session leaves no window-system object behind.
TEST_F(EditorWindow, SessionLeavesNoWindowSystemObjectBehind) {
    // Counted before the effect is built, so that whatever construction and opening create is part
    // of the balance too.
    const int objects = ptLiveGdiObjects();
    const int contexts = ptLiveDeviceContexts();
    AEffect* effect = build();
    ASSERT_NE(effect, nullptr);
    HWND parent = ptCreateHostWindow(0, 0, 600, 246);
    request(effect, effEditOpen, parent);
    HWND window = editorWindowOf(effect);
    ptPaintWindow(parent);
    const POINT origin = ptClientToScreen(window, 0, 0);
    // The points hit, in order, a step button, a VOL and a PAN cell, the knob, the tempo column
    // and box, the shuffle and step-length fields, ADJUST up and the emblem. The emblem's press
    // brings up the about panel, and the last press takes it away.
    const POINT presses[] = {{80, 200}, {80, 220}, {80, 235}, {299, 123}, {100, 100}, {100, 12},
                             {30, 12},  {560, 12}, {30, 100}, {560, 120}, {80, 200}};
    for (const POINT& at : presses) {
        // The pointer is kept in screen coordinates, while the message carries window coordinates,
        // hence the added origin.
        ptSetPointer({origin.x + at.x, origin.y + at.y, 1, 0});
        // Seven pixels right and up move both the vertical and the horizontal controls, and exceed
        // the 4 that the step-length box ignores. The second state releases the button, which ends
        // the drag.
        const PtPointerState drag[] = {{origin.x + at.x + 7, origin.y + at.y - 7, 1, 0},
                                       {origin.x + at.x + 7, origin.y + at.y - 7, 0, 0}};
        // Queued before the message is sent, because SendMessageA returns only after the press,
        // with its polling of the pointer, has been handled.
        ptQueuePointer(drag, 2);
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    }
    effect->setParameter(effect, 30, 0.2f);
    request(effect, effEditIdle);
    request(effect, effEditClose);
    DestroyWindow(parent);
    request(effect, effClose);
    effects.clear();
    EXPECT_EQ(ptLiveGdiObjects(), objects);
    EXPECT_EQ(ptLiveDeviceContexts(), contexts);
    EXPECT_EQ(ptLiveWindows(), 0);
}

}  // namespace
