// What the face shows where: handle, knob light, frames, the about panel, and
// which presses and refreshes paint what.
#include <gtest/gtest.h>

#include "parameters/Parameters.h"
#include "tests/editor/EditorFixture.h"

namespace {

// A COLORREF holds red in its lowest byte, then green, then blue, so 0x0000FFFF is full red and
// green without blue.
constexpr COLORREF kYellow = 0x0000FFFF;
constexpr COLORREF kBlack = 0x00000000;

// A pixel at which the framed and the plain picture differ: part of the frame.
POINT framePixel(const Picture& framed, const Picture& plain) {
    for (int y = 0; y < framed.height; ++y)
        for (int x = 0; x < framed.width; ++x)
            if (framed.at(x, y) != plain.at(x, y)) return {x, y};
    // ADD_FAILURE marks the test as failed but lets it run on, so the function can still return a
    // point; the ASSERT macros cannot be used in a function that returns a value.
    ADD_FAILURE() << "the framed and the plain picture are the same";
    return {0, 0};
}

// Finds, once for each test, a pixel that tells a framed cell or box from a plain one, so that the
// checks need to read only that pixel from the face.
class EditorFace : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        cellFramed = loadPicture(107);
        cellPlain = loadPicture(108);
        boxFramed = loadPicture(109);
        boxPlain = loadPicture(110);
        cellFrame = framePixel(cellFramed, cellPlain);
        boxFrame = framePixel(boxFramed, boxPlain);
    }
    // The framed and the plain picture differ at this pixel, so this check and its plain
    // counterpart can never both hold. Both fail if something else is painted there, which is why
    // the tests ask for the state they expect instead of negating the other.
    bool cellFramedAt(int left, int top) const {
        return pixel(left + cellFrame.x, top + cellFrame.y) == cellFramed.at(cellFrame.x, cellFrame.y);
    }
    bool cellPlainAt(int left, int top) const {
        return pixel(left + cellFrame.x, top + cellFrame.y) == cellPlain.at(cellFrame.x, cellFrame.y);
    }
    // The boxes share one top edge, y = 4, so only the left edge is passed.
    bool boxFramedAt(int left) const {
        return pixel(left + boxFrame.x, 4 + boxFrame.y) == boxFramed.at(boxFrame.x, boxFrame.y);
    }
    bool boxPlainAt(int left) const {
        return pixel(left + boxFrame.x, 4 + boxFrame.y) == boxPlain.at(boxFrame.x, boxFrame.y);
    }

    Picture cellFramed, cellPlain, boxFramed, boxPlain;
    POINT cellFrame{0, 0}, boxFrame{0, 0};
};

TEST_F(EditorFace, TempoHandleSitsNinetySixPixelsUnderTheColumnTopAt120Bpm) {
    ASSERT_EQ(get(kParamTempo), 120.0f);
    const Picture handle = loadPicture(105);
    // 120 BPM lies at 0.35 of the range from 50 to 250, and 144 - int(139 * 0.35) = 144 - 48 = 96.
    // The two checks that follow, one pixel higher and one lower, must fail, which pins the
    // position exactly.
    EXPECT_TRUE(shows(handle, 76, 29 + 96, kYellow));
    EXPECT_FALSE(shows(handle, 76, 29 + 95, kYellow));
    EXPECT_FALSE(shows(handle, 76, 29 + 97, kYellow));
}

TEST_F(EditorFace, KnobLightRunsClockwiseRoundTheKnob) {
    const Picture light = loadPicture(114);
    // A pixel of the light itself, not of its black key.
    POINT own{-1, -1};
    for (int y = 0; y < light.height && own.x < 0; ++y)
        for (int x = 0; x < light.width && own.x < 0; ++x)
            if (light.at(x, y) != kBlack) own = {x, y};
    ASSERT_GE(own.x, 0) << "the light picture is all key";

    struct Position {
        float value;
        int left, top;
    };
    // Lowest value at the lower left, middle at the top, highest at the lower right: clockwise
    // through the top.
    const Position positions[] = {{0.0f, 283, 148}, {0.5f, 297, 94}, {1.0f, 306, 149}};
    for (const Position& position : positions) {
        set(16, position.value);  // the selected volume cell
        idle();
        EXPECT_EQ(pixel(position.left + own.x, position.top + own.y), light.at(own.x, own.y))
            << "value " << position.value;
        EXPECT_TRUE(shows(light, position.left, position.top, kBlack)) << "value " << position.value;
    }
}

TEST_F(EditorFace, OnlyTheSelectedSliderShowsTheFramedBox) {
    // Both arrays go by the same index: the box at x 76 belongs to selection 54, the tempo, and
    // the one at 375 to selection 52, FEEDBACK.
    const int boxLefts[] = {76, 172, 375, 473};
    const std::int32_t selections[] = {54, 51, 52, 53};
    for (int framed = 0; framed < 4; ++framed) {
        set(kParamSelection, static_cast<float>(selections[framed]));
        idle();
        // All four boxes are checked for each selection, so a frame left on the slider selected a
        // moment ago fails the test.
        for (int i = 0; i < 4; ++i) {
            if (i == framed)
                EXPECT_TRUE(boxFramedAt(boxLefts[i])) << "slider " << i << " selected";
            else
                EXPECT_TRUE(boxPlainAt(boxLefts[i])) << "slider " << i << " with " << framed << " selected";
        }
    }
}

// A selection that moved while the window was closed does not leave a frame
// behind on the slider that was selected before.
TEST_F(EditorFace, ReopenedFaceFramesOnlyTheCurrentSelection) {
    press(400, 12);  // FEEDBACK selected and framed
    ASSERT_TRUE(boxFramedAt(375));
    request(effEditClose);
    // The editor's window goes with its parent, so the selection written next changes while there
    // is no face to update, and the idle call has to cope with that.
    DestroyWindow(hostWindow);
    set(kParamSelection, 16.0f);
    idle();

    hostWindow = ptCreateHostWindow(kHostLeft, kHostTop, 600, 246);
    ASSERT_EQ(request(effEditOpen, 0, 0, hostWindow), 1);
    // Reopening makes a new window; press() and pixel() work on this handle, so it must be fetched
    // again.
    window = editor->editorWindow();
    ptPaintWindow(hostWindow);
    EXPECT_TRUE(boxPlainAt(375));
    EXPECT_TRUE(cellFramedAt(76, 213));
}

TEST_F(EditorFace, PressingACellMovesTheFrame) {
    EXPECT_TRUE(cellFramedAt(76, 213)) << "VOL 0 is selected by the program";
    // Cells stand 30 pixels apart from x = 76, and VOL and PAN parameters alternate from 16 on:
    // PAN 3 is 17 + 2 * 3 = 23 and VOL 3 is 16 + 2 * 3 = 22.
    press(76 + 30 * 3 + 10, 235);  // PAN 3
    EXPECT_EQ(get(kParamSelection), 23.0f);
    EXPECT_TRUE(cellPlainAt(76, 213));
    EXPECT_TRUE(cellFramedAt(76 + 90, 229));

    press(76 + 30 * 3 + 10, 220);  // VOL 3
    EXPECT_EQ(get(kParamSelection), 22.0f);
    EXPECT_TRUE(cellPlainAt(76 + 90, 229));
    EXPECT_TRUE(cellFramedAt(76 + 90, 213));

    press(560, 12);  // the step-length box
    EXPECT_TRUE(cellPlainAt(76 + 90, 213));
    EXPECT_TRUE(boxFramedAt(539));
}

// The first pixel column of each image, the gap after it, the rows above the
// columns and above the step buttons belong to no control.
TEST_F(EditorFace, PressesBesideTheControlsDoNothing) {
    const POINT misses[] = {{76 + 30 * 5, 200}, {76 + 30 * 5, 220}, {76 + 30 * 5, 235}, {104, 220}, {105, 235},
                            {100, 25},          {400, 190},         {76, 12},           {300, 60}};
    for (const POINT& at : misses) {
        // Clearing the record here makes the check below see only what this press reported.
        host.calls.clear();
        EXPECT_EQ(press(at.x, at.y), 0) << at.x << "," << at.y;
        EXPECT_TRUE(automations().empty()) << at.x << "," << at.y;
        EXPECT_EQ(get(kParamSelection), 16.0f) << at.x << "," << at.y;
    }
    // The first miss lies on the first pixel column of step button 5, so parameter 5 would no
    // longer be 0 if that press had counted.
    EXPECT_EQ(get(5), 0.0f);
}

// y = -20 arrives as 0xFFEC; read unsigned it would land on PAN cell 0.
TEST_F(EditorFace, PressCoordinatesAreSigned) {
    EXPECT_EQ(press(80, -20), 0);
    EXPECT_EQ(get(kParamSelection), 16.0f);
    press(80, 235);
    EXPECT_EQ(get(kParamSelection), 17.0f) << "the same x on the PAN row does select";
}

// One selection with its starting value and the amount a single ADJUST press adds or takes away; a
// step of 0 stands for a selection that ADJUST must leave alone.
struct AdjustCase {
    std::int32_t selection;
    float start;
    float step;
};

TEST_F(EditorFace, AdjustMovesTheSelectedValueByItsStep) {
    const AdjustCase cases[] = {
        {16, 0.5f, 0.01f}, {47, 0.5f, 0.01f},        {51, 0.5f, 0.00012658f}, {52, 0.5f, 0.01f}, {53, 0.5f, 0.01f},
        {55, 0.5f, 0.01f}, {56, 0.5f, 1.0f / 87.0f}, {3, 1.0f, 0.0f},         {50, 0.35f, 0.0f},
    };
    for (const AdjustCase& c : cases) {
        set(c.selection, c.start);
        set(kParamSelection, static_cast<float>(c.selection));
        idle();
        // The expected results are built from what the effect reports after the write, not from
        // the table's number.
        const float start = get(c.selection);
        press(30, 100);
        EXPECT_EQ(get(c.selection), start + c.step) << "up, selection " << c.selection;
        press(30, 135);
        // The expected value repeats both float operations in order, because adding a step and
        // taking it away again need not give back exactly the start.
        EXPECT_EQ(get(c.selection), (start + c.step) - c.step) << "down, selection " << c.selection;
    }
    EXPECT_TRUE(automations().empty()) << "ADJUST does not tell the host";
}

TEST_F(EditorFace, AdjustMovesTheTempoInTenths) {
    set(kParamSelection, 54.0f);
    press(30, 100);
    EXPECT_NEAR(get(kParamTempo), 120.1f, 1e-4f);
    press(30, 135);
    // Two presses down take 120.1 past the starting 120.0 to 119.9, so the step is seen on both
    // sides of it.
    press(30, 135);
    EXPECT_NEAR(get(kParamTempo), 119.9f, 1e-4f);
}

TEST_F(EditorFace, AdjustAtTheTopLeavesWhatTheEffectKeeps) {
    set(16, 1.0f);
    // A full step would lead to 1.01, but the value read back must still be 1.0.
    press(30, 100);
    EXPECT_EQ(get(16), 1.0f);
}

TEST_F(EditorFace, AdjustOnASliderMovesItsHandleWhileTheKnobRests) {
    press(400, 12);  // FEEDBACK
    set(52, 0.5f);
    idle();
    const Picture handle = loadPicture(105);
    // The handle rises as the value grows: 139 * 0.5 = 69.5 is cut to 69, so its top is at 29 +
    // 144 - 69 = 104. At 0.51 the product is 70.89, cut to 70, and the handle stands one pixel
    // higher, at 103.
    const int before = 29 + 144 - static_cast<int>(139.0 * 0.5);
    ASSERT_TRUE(shows(handle, 375, before, kYellow));
    press(30, 100);
    EXPECT_EQ(get(52), 0.5f + 0.01f);
    EXPECT_TRUE(shows(handle, 375, 29 + 144 - static_cast<int>(139.0 * static_cast<double>(0.51f)), kYellow));
    // (283, 148) is where the light stands for value 0, although the selected slider is near 0.5.
    EXPECT_TRUE(shows(loadPicture(114), 283, 148, kBlack)) << "the knob shows its lowest position";
}

TEST_F(EditorFace, AboutPanelTakesExactlyOnePress) {
    const Picture about = loadPicture(116);
    press(560, 120);
    EXPECT_TRUE(editor->aboutPanelShown());
    EXPECT_TRUE(showsWhole(about, 225, 0));

    // A repaint in between shows the face but leaves the panel counted as up.
    ptPaintWindow(hostWindow);
    EXPECT_FALSE(showsWhole(about, 225, 0));
    EXPECT_TRUE(editor->aboutPanelShown());

    // The panel is no longer visible, but it still counts as up, so this press only takes it down
    // and step 0 stays off.
    press(76 + 5, 200);  // would switch step 0
    EXPECT_EQ(get(0), 0.0f);
    EXPECT_TRUE(automations().empty());
    EXPECT_FALSE(editor->aboutPanelShown());

    // This round has no repaint in between, so it is the dismissing press itself that must bring
    // the face back.
    press(560, 120);
    ASSERT_TRUE(showsWhole(about, 225, 0));
    press(76 + 5, 200);
    EXPECT_FALSE(showsWhole(about, 225, 0)) << "the press restores the face";
    EXPECT_EQ(get(0), 0.0f);
    press(76 + 5, 200);
    EXPECT_EQ(get(0), 1.0f) << "the next press works as usual";
}

TEST_F(EditorFace, MissingAboutPictureDrawsNothingButStillTakesOnePress) {
    // SetUp has already built and opened the editor, so the failure reaches only a load made when
    // the panel is asked for.
    ptFailBitmapLoad(116);
    coverFace();
    press(560, 120);
    EXPECT_TRUE(editor->aboutPanelShown());
    EXPECT_TRUE(faceStillCovered());
    press(76 + 5, 200);
    EXPECT_EQ(get(0), 0.0f);
    EXPECT_FALSE(faceStillCovered()) << "the press repaints the face";
}

TEST_F(EditorFace, RefreshWithNothingChangedPaintsNothing) {
    coverFace();
    // The refresh message sent straight to the window and the host's idle call are tried
    // separately; neither may paint when no value has changed.
    SendMessageA(window, kRefreshMessage, 1, 0);
    EXPECT_TRUE(faceStillCovered());
    idle();
    EXPECT_TRUE(faceStillCovered());
}

// A host write repaints the one control that shows it, nothing else.
TEST_F(EditorFace, RefreshRepaintsOnlyTheChangedControl) {
    coverFace();
    set(20, 0.9f);  // VOL 2, not selected
    idle();
    const RECT cell{76 + 60, 213, 76 + 60 + 28, 213 + 13};
    bool insidePainted = false, outsideCovered = true;
    for (int y = 0; y < 246; ++y)
        for (int x = 0; x < 600; ++x) {
            // The right and bottom edges are exclusive, as usual for a RECT: the cell covers x 136
            // to 163 and y 213 to 225.
            const bool inside = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
            const bool covered = pixel(x, y) == coverColour;
            // One changed pixel inside is enough, while a single changed pixel outside fails the
            // test.
            if (inside && !covered) insidePainted = true;
            if (!inside && !covered) outsideCovered = false;
        }
    EXPECT_TRUE(insidePainted);
    EXPECT_TRUE(outsideCovered);
}

// However many writes come between two idle calls, one refresh brings the face
// up to date and the next idle has nothing left to do.
TEST_F(EditorFace, SeveralWritesBetweenIdlesGiveOneRefresh) {
    set(20, 0.1f);
    set(22, 0.2f);
    set(3, 1.0f);
    idle();
    // Step 3 was the last of the three writes; its button shows the picture at 76 + 3 * 30 after a
    // single idle call.
    EXPECT_TRUE(shows(loadPicture(103), 76 + 90, 193, kYellow));
    coverFace();
    idle();
    EXPECT_TRUE(faceStillCovered());
}

}  // namespace
