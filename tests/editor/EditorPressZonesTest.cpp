// The press zones' exact edges: a press on each corner of a zone acts, and one
// pixel beyond it acts as whatever zone (or none) holds that pixel. The zones
// are listed here from the face's drawing, independently of the editor's own
// tables, so an edge moved by one pixel shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parameters/Parameters.h"
#include "tests/editor/EditorFixture.h"

namespace {

// Turns a table of rectangles into single presses on an editor and compares what a press leaves
// behind. faceZones gives the rectangles with their outcome, the test derives points around the
// corners, and zoneAt looks a point up again, so one just outside a zone is judged by its
// neighbour. One editor serves the whole run, so each round first sets the selection, its value
// and the steps, lets the editor idle and empties the host's calls. The checks then read the
// parameters, the recorded calls and the about panel.
enum class Action { select, step, knob, about, adjustUp, adjustDown, none };

struct Zone {
    const char* name;
    int left, right, top, bottom;  // inclusive
    Action action;
    int target;  // the parameter selected, or the step switched
};

// No two rectangles overlap, so the order of the list does not affect which zone a point belongs
// to.
std::vector<Zone> faceZones() {
    std::vector<Zone> zones = {
        {"tempo box", 77, 127, 5, 22, Action::select, kParamTempo},
        {"sample-time box", 173, 223, 5, 22, Action::select, kParamSampleTime},
        {"feedback box", 376, 426, 5, 22, Action::select, kParamFeedback},
        {"sensitivity box", 474, 524, 5, 22, Action::select, kParamSensitivity},
        {"shuffle field", 11, 61, 5, 22, Action::select, kParamShuffle},
        {"step-length field", 540, 590, 5, 22, Action::select, kParamStepLength},
        {"sample-time column", 173, 223, 30, 187, Action::select, kParamSampleTime},
        {"feedback column", 376, 426, 30, 187, Action::select, kParamFeedback},
        {"sensitivity column", 474, 524, 30, 187, Action::select, kParamSensitivity},
        {"tempo column", 77, 127, 30, 187, Action::select, kParamTempo},
        {"value knob", 264, 334, 87, 158, Action::knob, 0},
        {"emblem", 543, 591, 90, 151, Action::about, 0},
        {"ADJUST up", 17, 55, 93, 111, Action::adjustUp, 0},
        {"ADJUST down", 17, 55, 128, 146, Action::adjustDown, 0},
    };
    // Columns repeat every 30 pixels and are 27 wide, which leaves 3 pixels between neighbours
    // that belong to no zone: step 0 covers 77 to 103 and step 1 starts at 107.
    for (int i = 0; i < kStepCount; ++i) {
        const int left = 77 + 30 * i;
        zones.push_back({"step button", left, left + 26, 194, 213, Action::step, i});
        // Volume and pan indices alternate, hence the factor 2: step 2's volume is 16 + 4 = 20.
        zones.push_back({"VOL cell", left, left + 26, 214, 229, Action::select, kParamStepVolume + 2 * i});
        zones.push_back({"PAN cell", left, left + 26, 230, 245, Action::select, kParamStepPan + 2 * i});
    }
    return zones;
}

Zone zoneAt(const std::vector<Zone>& zones, int x, int y) {
    for (const Zone& zone : zones)
        if (x >= zone.left && x <= zone.right && y >= zone.top && y <= zone.bottom) return zone;
    return {"no zone", 0, 0, 0, 0, Action::none, 0};
}

using EditorPressZones = EditorTest;

TEST_F(EditorPressZones, EveryZoneActsOnItsCornersAndNotOnePixelBeyond) {
    const std::vector<Zone> zones = faceZones();
    struct Point {
        int x, y;
    };
    std::vector<Point> points;
    for (const Zone& zone : zones) {
        // Four x values by four y values make 16 points per zone. For the first step button, (77,
        // 213) is its own corner, (77, 214) is already the VOL cell and (104, 213) lies in the
        // gap.
        for (int x : {zone.left - 1, zone.left, zone.right, zone.right + 1})
            for (int y : {zone.top - 1, zone.top, zone.bottom, zone.bottom + 1}) points.push_back({x, y});
    }

    for (const Point& at : points) {
        // The PAN cells end on the face's last row, 245, so their points at 246 fall outside and
        // are skipped.
        if (at.x < 0 || at.x >= 600 || at.y < 0 || at.y >= 246) continue;
        const Zone expected = zoneAt(zones, at.x, at.y);
        const std::string where = std::to_string(at.x) + "," + std::to_string(at.y) + " (" + expected.name + ")";

        // A selection that the press can be seen to change, with room to
        // move both ways for ADJUST; every step off.
        const int before = expected.action == Action::select && expected.target == 47 ? 46 : 47;
        set(kParamSelection, static_cast<float>(before));
        set(before, 0.5f);
        for (int i = 0; i < kStepCount; ++i) set(i, 0.0f);
        // A step button writes the opposite of what it shows, so the editor has to pick up the
        // cleared steps before the press; otherwise a step lit by an earlier round would be
        // switched off.
        idle();
        host.calls.clear();

        press(at.x, at.y);

        const float selection = get(kParamSelection);
        switch (expected.action) {
            case Action::select:
                EXPECT_EQ(selection, static_cast<float>(expected.target)) << where;
                break;
            case Action::step:
                EXPECT_EQ(selection, static_cast<float>(before)) << where;
                EXPECT_EQ(get(expected.target), 1.0f) << where;
                break;
            case Action::adjustUp:
            case Action::adjustDown:
                EXPECT_EQ(selection, static_cast<float>(before)) << where;
                if (expected.action == Action::adjustUp) {
                    EXPECT_GT(get(before), 0.5f) << where;
                } else {
                    EXPECT_LT(get(before), 0.5f) << where;
                }
                break;
            case Action::knob:
            case Action::none:
                EXPECT_EQ(selection, static_cast<float>(before)) << where;
                EXPECT_TRUE(automations().empty()) << where;
                break;
            case Action::about:
                EXPECT_EQ(selection, static_cast<float>(before)) << where;
                break;
        }
        EXPECT_EQ(editor->aboutPanelShown(), expected.action == Action::about) << where;
        if (expected.action != Action::step) {
            for (int i = 0; i < kStepCount; ++i) EXPECT_EQ(get(i), 0.0f) << where << ", step " << i;
        }
        if (editor->aboutPanelShown()) press(300, 60);  // the next press takes the panel away
    }
}

}  // namespace
