#include <vector>

#include "ServicesFixture.h"

namespace {

bool down(SHORT state) { return state < 0; }

// The controls' tracking loop: one reference reading, then per poll both
// buttons and, while one is held, a further reading. Answers the y of every
// reading after the reference.
std::vector<LONG> trackVertically(LONG* reference) {
    POINT point{};
    GetCursorPos(&point);
    *reference = point.y;
    std::vector<LONG> steps;
    for (;;) {
        const bool left = down(GetAsyncKeyState(VK_LBUTTON));
        const bool right = down(GetAsyncKeyState(VK_RBUTTON));
        if (!left && !right) return steps;
        GetCursorPos(&point);
        steps.push_back(point.y);
    }
}

}  // namespace

using PointerTest = ServicesTest;

TEST_F(PointerTest, EachPollOfTheTrackingLoopSeesTheNextScriptedState) {
    ptSetPointer({300, 120, 1, 0});
    const PtPointerState drag[] = {
        {300, 118, 1, 0}, {301, 110, 1, 0}, {301, 110, 1, 1},  // the right button joins
        {301, 104, 0, 1},                                      // the left one lets go: the drag goes on
        {301, 100, 0, 0},                                      // both up: the loop ends here
        {999, 999, 1, 1},                                      // never reached
    };
    ptQueuePointer(drag, 6);
    LONG reference = 0;
    EXPECT_EQ(trackVertically(&reference), (std::vector<LONG>{118, 110, 110, 104}));
    EXPECT_EQ(reference, 120);
    EXPECT_EQ(ptPointerPolls(), 5);
    EXPECT_EQ(ptQueuedPointerStates(), 1);
}

TEST_F(PointerTest, OnlyTheLeftButtonPollAdvancesTheScript) {
    ptSetPointer({10, 20, 1, 0});
    const PtPointerState next[] = {{11, 21, 0, 1}};
    ptQueuePointer(next, 1);
    POINT point{};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(down(GetAsyncKeyState(VK_RBUTTON)));
        GetCursorPos(&point);
        EXPECT_EQ(point.x, 10);
    }
    EXPECT_FALSE(down(GetAsyncKeyState(VK_LBUTTON)));
    EXPECT_TRUE(down(GetAsyncKeyState(VK_RBUTTON)));
    GetCursorPos(&point);
    EXPECT_EQ(point.x, 11);
    EXPECT_EQ(point.y, 21);
    EXPECT_EQ(GetAsyncKeyState('A'), 0);  // other keys are never down
}

TEST_F(PointerTest, TheLastStateHoldsWhenTheScriptRunsOut) {
    ptSetPointer({0, 0, 0, 0});
    const PtPointerState press[] = {{5, 6, 1, 0}};
    ptQueuePointer(press, 1);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(down(GetAsyncKeyState(VK_LBUTTON)));
    POINT point{};
    GetCursorPos(&point);
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 6);
    EXPECT_EQ(ptPointerOverran(), 0);
    // A state queued later is taken at the next poll.
    const PtPointerState release[] = {{7, 8, 0, 0}};
    ptQueuePointer(release, 1);
    EXPECT_FALSE(down(GetAsyncKeyState(VK_LBUTTON)));
}

TEST_F(PointerTest, AScriptThatNeverReleasesEndsTheDragAndSaysSo) {
    ptSetPointer({1, 1, 1, 1});
    LONG reference = 0;
    const std::vector<LONG> steps = trackVertically(&reference);
    EXPECT_EQ(steps.size(), 100000u);
    EXPECT_EQ(ptPointerOverran(), 1);
    ptSetPointer({1, 1, 0, 0});
    EXPECT_EQ(ptPointerOverran(), 0);
}

TEST_F(PointerTest, WithoutAScriptNothingIsDownAndTheCursorRestsAtTheOrigin) {
    EXPECT_FALSE(down(GetAsyncKeyState(VK_LBUTTON)));
    EXPECT_FALSE(down(GetAsyncKeyState(VK_RBUTTON)));
    POINT point{3, 3};
    EXPECT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
    EXPECT_FALSE(GetCursorPos(nullptr));
}
