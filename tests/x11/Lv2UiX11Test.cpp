// The editor as an LV2 UI, in a small LV2 host of ours on a real X11 display:
// it loads pulsetrail_lv2_ui.so, hands the UI its X11 window (ui:parent), a
// port-write recorder and ui:resize, calls the idle interface as a host's GUI
// loop does, and compares what the display shows with the headless picture of
// the same settings. Presses are real (xdotool); a drag must leave the host's
// loop running while its port writes arrive.
#include "tests/x11/X11HostFixture.h"

// After the test headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>
#include <lv2/ui/ui.h>

#include <cstdio>
#include <functional>

#include "lv2/Ports.h"
#include "parameters/ValueScales.h"
#include "tests/x11/ChildProcess.h"

namespace {

constexpr int kStepTop = 193;
constexpr int stepLeft(int step) { return 76 + 30 * step; }
constexpr float kUnitsPerPixel = 1.0f / 139.0f;

struct PortWrite {
    std::uint32_t port;
    std::uint32_t size;
    std::uint32_t protocol;
    float value;
};

class Lv2UiHost : public X11Desk {
public:
    explicit Lv2UiHost(const char* libraryPath = PULSETRAIL_LV2_UI_PATH) : library(libraryPath) {}

    void SetUp() override {
        X11Desk::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(library.loaded()) << library.error();
        using Entry = const LV2UI_Descriptor* (*)(std::uint32_t);
        const auto entry = reinterpret_cast<Entry>(library.symbol("lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->URI, kLv2UiUri);
        EXPECT_EQ(entry(1), nullptr);
        layer = testHooksOf(library);
        makeParent();
    }
    void TearDown() override {
        closeUi();
        X11Desk::TearDown();
    }

    // Instantiates the UI in the host's window, as a host does; false when
    // the UI refused.
    bool openUi(const char* pluginUri = kLv2PluginUri, bool withParent = true) {
        const LV2_Feature parentFeature{LV2_UI__parent, parentHandle()};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        const LV2_Feature* withAll[] = {&resizeFeature, &parentFeature, nullptr};
        const LV2_Feature* withoutParent[] = {&resizeFeature, nullptr};
        widget = nullptr;
        handle = descriptor->instantiate(descriptor, pluginUri, "/nowhere/pulsetrail.lv2/", &Lv2UiHost::recordWrite,
                                         this, &widget, withParent ? withAll : withoutParent);
        if (handle == nullptr) return false;
        idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        return idleInterface != nullptr;
    }
    void closeUi() {
        if (handle == nullptr) return;
        descriptor->cleanup(handle);
        handle = nullptr;
    }

    void idleOnce() override {
        if (handle != nullptr) {
            EXPECT_EQ(idleInterface->idle(handle), 0) << "the UI asked to be closed";
        }
    }

    void sendPort(std::uint32_t port, float value) { descriptor->port_event(handle, port, sizeof value, 0, &value); }
    void sendParameter(std::int32_t index, float value) { sendPort(lv2ports::portOfParameter(index), value); }
    // Every control port at the value of a new instance, as a host sends them
    // when it opens a UI.
    void sendDefaults() {
        for (std::int32_t index = 0; index < kParameterCount; ++index)
            if (lv2ports::hasPort(index)) sendParameter(index, describeParameter(index).defaultValue);
        sendPort(lv2ports::kSync, 1.0f);
    }


    void openShowingTheFace() {
        ASSERT_TRUE(openUi());
        sendDefaults();
        ASSERT_EQ(differenceFrom(headless({})), "") << "the face as it opened";
        writes.clear();
    }

    static void recordWrite(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                            std::uint32_t protocol, const void* buffer) {
        auto* host = static_cast<Lv2UiHost*>(controller);
        PortWrite write{port, size, protocol, 0.0f};
        if (size == sizeof(float) && buffer != nullptr) write.value = *static_cast<const float*>(buffer);
        host->writes.push_back(write);
    }
    static int resizeTo(LV2UI_Feature_Handle feature, int width, int height) {
        auto* host = static_cast<Lv2UiHost*>(feature);
        host->resizedWidth = width;
        host->resizedHeight = height;
        return 0;
    }

    PluginLibrary library;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    LV2UI_Resize resize{this, &Lv2UiHost::resizeTo};
    int resizedWidth = 0;
    int resizedHeight = 0;
    std::vector<PortWrite> writes;
};

std::string setting(std::int32_t index, float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%d=%.9g", index, static_cast<double>(value));
    return text;
}

// The UI with the window layer's test hooks beside it, whose counts show what
// a UI that went or never came leaves in its layer.
class Lv2UiHostCounted : public Lv2UiHost {
public:
    Lv2UiHostCounted() : Lv2UiHost(PULSETRAIL_HOOKED_LV2_UI_PATH) {}
};

TEST_F(Lv2UiHost, OpensInTheHostsWindowShowingTheHeadlessFace) {
    ASSERT_TRUE(openUi());
    const std::vector<unsigned long> children = childWindows();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(widget), children[0]) << "the widget is the UI's X11 window";
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(static_cast<Display*>(display), children[0], &attributes), 0);
    EXPECT_EQ(attributes.width, kFaceWidth);
    EXPECT_EQ(attributes.height, kFaceHeight);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(resizedWidth, kFaceWidth) << "ui:resize";
    EXPECT_EQ(resizedHeight, kFaceHeight);
    EXPECT_EQ(openSockets(), socketsBefore + 1) << "one X connection of the UI's own";
    sendDefaults();
    EXPECT_EQ(differenceFrom(headless({})), "");
    EXPECT_TRUE(writes.empty()) << "the UI wrote to a port on its own";
}

// A host sends the ports' values before the first idle: the face comes up
// showing them.
TEST_F(Lv2UiHost, FaceShowsThePortValuesSentFirst) {
    ASSERT_TRUE(openUi());
    sendDefaults();
    const std::vector<std::pair<std::int32_t, float>> values{
        {2, 1.0f},           {5, 1.0f},          {11, 1.0f},        {kParamStepVolume + 2 * 3, 0.2f},
        {kParamStepPan + 2 * 5, 0.9f}, {kParamSampleTime, 0.5f}, {kParamFeedback, 0.72f},
        {kParamSensitivity, 0.3f},     {kParamTempo, 137.5f},   {kParamShuffle, 0.4f},  {kParamStepLength, 0.3f}};
    std::vector<std::string> options;
    for (const auto& [index, value] : values) {
        sendParameter(index, value);
        options.insert(options.end(), {"--set", setting(index, value)});
    }
    EXPECT_EQ(differenceFrom(headless(options)), "");
    EXPECT_TRUE(writes.empty());
}

TEST_F(Lv2UiHost, ClickOnAStepSendsItsPortWrite) {
    openShowingTheFace();
    click(stepLeft(3) + 14, kStepTop + 8);
    ASSERT_TRUE(idleUntil([&] { return !writes.empty(); })) << "the click did not reach the step button";
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, lv2ports::portOfParameter(3));
    EXPECT_EQ(writes[0].size, sizeof(float));
    EXPECT_EQ(writes[0].protocol, 0u) << "the float protocol";
    EXPECT_EQ(writes[0].value, 1.0f);
    EXPECT_EQ(differenceFrom(headless({"--set", "steps=...x............"})), "");

    // Elsewhere on the lens: xdotool's --sync waits for a move that would not come.
    writes.clear();
    click(stepLeft(3) + 10, kStepTop + 6);
    ASSERT_TRUE(idleUntil([&] { return !writes.empty(); }));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, lv2ports::portOfParameter(3));
    EXPECT_EQ(writes[0].value, 0.0f);
    EXPECT_EQ(differenceFrom(headless({})), "");
}

// The host reports a change (automation, another UI, a preset): the control
// shows it at the next idle, and the UI writes nothing back.
TEST_F(Lv2UiHost, PortEventRedrawsItsControl) {
    openShowingTheFace();
    sendParameter(kParamFeedback, 0.8f);
    EXPECT_EQ(differenceFrom(headless({"--set", setting(kParamFeedback, 0.8f)})), "");
    sendParameter(7, 1.0f);
    sendParameter(kParamTempo, 91.3f);
    EXPECT_EQ(differenceFrom(headless({"--set", setting(kParamFeedback, 0.8f), "--set", "steps=.......x........",
                                       "--set", setting(kParamTempo, 91.3f)})),
              "");
    EXPECT_TRUE(writes.empty());
}

// Column top 29: the travel's bottom is at y 179. The press at 110 sets 69
// pixels above the bottom (a port write too: the plug-in hears only ports);
// the pointer then goes up 40 pixels in steps, and the host's loop keeps
// running all the while: its idle calls return, and the writes come in along
// the way, not at the release.
TEST_F(Lv2UiHost, DragKeepsTheHostRunningWhileItsWritesArrive) {
    openShowingTheFace();
    int rootX = 0, rootY = 0;
    toRoot(400, 110, rootX, rootY);
    std::vector<std::string> steps{"xdotool", "mousemove", "--sync", std::to_string(rootX), std::to_string(rootY),
                                   "mousedown", "1", "sleep", "0.4"};
    for (int dy = 5; dy <= 40; dy += 5)
        steps.insert(steps.end(),
                     {"mousemove", "--sync", std::to_string(rootX), std::to_string(rootY - dy), "sleep", "0.15"});
    steps.insert(steps.end(), {"sleep", "0.3", "mouseup", "1"});
    ChildProcess script(steps);
    ASSERT_TRUE(script.started());

    // Each idle call is one pass of the host's loop; the writes seen after
    // each pass tell when they came.
    int passes = 0;
    int passesWithNewWrites = 0;
    std::size_t seen = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!script.finished() && std::chrono::steady_clock::now() < end) {
        idleFor(0.0);
        ++passes;
        if (writes.size() > seen) ++passesWithNewWrites;
        seen = writes.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(script.finished()) << "xdotool did not finish";
    ASSERT_EQ(script.exitCode(), 0) << script.output();
    idleFor(0.2);

    EXPECT_GT(passes, 20) << "the host's loop stood still during the drag";
    EXPECT_GE(passesWithNewWrites, 5) << "the writes did not arrive along the way";
    ASSERT_FALSE(writes.empty());
    const std::uint32_t feedbackPort = lv2ports::portOfParameter(kParamFeedback);
    EXPECT_EQ(writes.front().value, 69 * kUnitsPerPixel) << "the press's own value";
    for (const PortWrite& write : writes) {
        EXPECT_EQ(write.port, feedbackPort);
        EXPECT_EQ(write.protocol, 0u);
    }
    for (std::size_t i = 1; i < writes.size(); ++i)
        EXPECT_GT(writes[i].value, writes[i - 1].value) << "write " << i << ": each a new height, upwards";
    EXPECT_EQ(writes.back().value, 109 * kUnitsPerPixel);
    EXPECT_EQ(differenceFrom(headless({"--set", setting(kParamFeedback, 109 * kUnitsPerPixel), "--select", "feedback"})),
              "");
}

// As in the VST editor, a drag started with the left button goes on while the right one is held.
TEST_F(Lv2UiHost, DragGoesOnWithTheRightButton) {
    openShowingTheFace();
    drag(400, 110, -40, true);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().port, lv2ports::portOfParameter(kParamFeedback));
    EXPECT_EQ(writes.back().value, 109 * kUnitsPerPixel);
}

// The tempo column moves the normalized tempo, which has no port: the BPM port
// gets the tempo it stands for, in tenths.
TEST_F(Lv2UiHost, TempoColumnWritesTheBpmPort) {
    openShowingTheFace();
    drag(100, 110, -20);
    ASSERT_FALSE(writes.empty());
    const float normalized = 89 * kUnitsPerPixel;
    const float tempo = tempoFromNormalized(normalized);
    for (const PortWrite& write : writes) EXPECT_EQ(write.port, lv2ports::portOfParameter(kParamTempo));
    EXPECT_EQ(writes.back().value, tempo);
    EXPECT_EQ(differenceFrom(headless({"--set", setting(kParamTempoNorm, normalized), "--select", "tempo"})), "");
}

// Two UIs share one X connection, which goes with the last.
TEST_F(Lv2UiHost, TwoUisShareOneConnectionThatGoesWithTheLast) {
    openShowingTheFace();
    const LV2UI_Handle first = handle;
    const unsigned long firstParent = parent;
    handle = nullptr;
    makeParent();
    ASSERT_TRUE(openUi());
    sendDefaults();
    EXPECT_EQ(differenceFrom(headless({})), "") << "the second UI";
    EXPECT_EQ(openSockets(), socketsBefore + 1) << "one connection for both";

    closeUi();
    destroyParent();
    handle = first;
    parent = firstParent;
    EXPECT_EQ(openSockets(), socketsBefore + 1);
    writes.clear();
    click(stepLeft(3) + 14, kStepTop + 8);
    EXPECT_TRUE(idleUntil([&] { return !writes.empty(); })) << "the first UI no longer takes clicks";
    closeUi();
    EXPECT_EQ(openSockets(), socketsBefore);
}

// Every order in which a host ends the UI and its own window leaves no X11
// window, no X connection, no window and no window class behind.
TEST_F(Lv2UiHostCounted, CleanupInEveryHostOrderLeavesNothing) {
    struct Order {
        const char* what;
        std::function<void(Lv2UiHost&)> close;
    };
    const Order orders[] = {
        {"UI, host window",
         [](Lv2UiHost& t) {
             t.closeUi();
             EXPECT_TRUE(t.childWindows().empty()) << "the UI's X11 window outlived the UI";
             t.destroyParent();
         }},
        {"host window (with idle after it), UI",
         [](Lv2UiHost& t) {
             t.destroyParent();
             t.idleFor(0.1);
             t.closeUi();
         }},
        {"host window (no idle), UI",
         [](Lv2UiHost& t) {
             t.destroyParent();
             t.closeUi();
         }},
        {"UI in the middle of a drag, host window",
         [](Lv2UiHost& t) {
             int rootX = 0, rootY = 0;
             t.toRoot(400, 110, rootX, rootY);
             ASSERT_EQ(runProgram({"xdotool", "mousemove", "--sync", std::to_string(rootX), std::to_string(rootY),
                                   "mousedown", "1"}),
                       0);
             t.idleFor(0.2);
             EXPECT_FALSE(t.writes.empty()) << "the press did not reach the UI";
             t.closeUi();
             runProgram({"xdotool", "mouseup", "1"});
             t.destroyParent();
         }},
    };
    destroyParent();
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        makeParent();
        ASSERT_TRUE(openUi());
        sendDefaults();
        idleFor(0.1);
        EXPECT_EQ(openSockets(), socketsBefore + 1) << "the UI's X connection";
        order.close(*this);
        EXPECT_EQ(openSockets(), socketsBefore) << "an X connection was left open";
        EXPECT_EQ(registeredClasses(), 0);
        EXPECT_EQ(liveWindows(), 0);
        writes.clear();
    }
}

// No host window, a window id that names nothing, or another plug-in's URI:
// the UI refuses and leaves nothing open.
TEST_F(Lv2UiHostCounted, RefusesWithoutAWindowOrForAnotherPlugin) {
    EXPECT_FALSE(openUi(kLv2PluginUri, false));
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(openUi("urn:someone-else:plugin"));
    EXPECT_EQ(handle, nullptr);
    const unsigned long gone = parent;
    destroyParent();
    parent = gone;
    EXPECT_FALSE(openUi());
    parent = 0;
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(widget, nullptr);
    EXPECT_EQ(openSockets(), socketsBefore);
    EXPECT_EQ(liveWindows(), 0);
    EXPECT_EQ(registeredClasses(), 0);
    EXPECT_TRUE(writes.empty());
}

}  // namespace
