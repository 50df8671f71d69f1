// EffectBase's defaults, dispatcher and text operations, through a small effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "editor/EditorBase.h"
#include "host/EffectBase.h"
#include "tests/support/RecordingHost.h"

namespace {

// Exercises EffectBase's text formatters, opcode dispatcher, flag setters and host calls through a
// minimal concrete effect, and EditorBase's idle handling through a counting editor. The overrides
// do no more than store their arguments or count the call, so a test can see which virtual
// operation a request reached. Requests travel through the function pointer in record, the way a
// host makes them, instead of calling the C++ methods directly. Tests with a null callback pin
// down the answers given without a host, while RecordingHost supplies the answers and keeps the
// calls for the others.
class ProbeEffect : public EffectBase {
public:
    // The 4 is the program count that the effSetProgram checks rely on: program 3 is accepted,
    // program 4 is not.
    explicit ProbeEffect(HostCallback callback) : EffectBase(callback, 4, 10) {}
    void processBlock(float**, float**, std::int32_t) override {}
    void writeParameter(std::int32_t index, float value) override {
        lastIndex = index;
        lastValue = value;
    }
    float takeVuLevel() override { return vu; }
    void onSuspend() override { ++suspends; }
    void onResume() override { ++resumes; }
    void onClose() override { ++closes; }
    // The '#' fill means the terminator has to come from the formatter; a zeroed buffer would hide
    // a missing one. The 32 bytes give text longer than eight characters room to land, so the
    // length check can report it.
    std::string format(void (EffectBase::*operation)(float, char*), float value) {
        char text[32];
        std::memset(text, '#', sizeof text);
        (this->*operation)(value, text);
        EXPECT_LE(std::strlen(text), 8u) << value;
        return text;
    }
    std::string integer(std::int32_t value) {
        char text[32];
        std::memset(text, '#', sizeof text);
        formatInteger(value, text);
        EXPECT_LE(std::strlen(text), 8u) << value;
        return text;
    }
    VstIntPtr request(std::int32_t opcode, VstIntPtr value = 0, void* pointer = nullptr, float option = 0.0f) {
        return record.dispatcher(&record, opcode, 0, value, pointer, option);
    }
    using EffectBase::record;
    std::int32_t lastIndex = -1;
    float lastValue = 0.0f;
    float vu = 0.0f;
    int suspends = 0, resumes = 0, closes = 0;
};

class CountingEditor : public EditorBase {
public:
    using EditorBase::EditorBase;
    // Does not call the base class, so the end of a pending request cannot depend on update():
    // idle() has to see to it.
    void update() override { ++updates; }
    int updates = 0;
};

struct RealCase {
    float value;
    const char* text;
};

TEST(EffectBaseText, FormatRealTruncatesIntoEightPlaces) {
    ProbeEffect effect(nullptr);
    // The last place is cut, not rounded: 0.7f is stored as about 0.69999999 and shows 0.699999. A
    // minus sign takes one of the eight places, which leaves -1.5 five decimals. Floats just below
    // 100000000 are 8 apart, so 99999992 is the last one under the upper limit.
    const RealCase cases[] = {
        {0.7f, "0.699999"},
        {1.5f, "1.500000"},
        {-1.5f, "-1.50000"},
        {0.0f, "0.000000"},
        {1234567.0f, "1234567."},
        {123.25f, "123.2500"},
        {100000000.0f, " Huge!  "},
        {-10000000.0f, " Huge!  "},
        // Within the limits but wider than the field: the whole integer, no point.
        {99999992.0f, "99999992"},
        {-9999999.0f, "-9999999"},
        {12345678.0f, "12345678"},
        {-1000000.0f, "-1000000"},
        {-999999.0f, "-999999."},
    };
    for (const RealCase& c : cases) EXPECT_EQ(effect.format(&EffectBase::formatReal, c.value), c.text) << c.value;
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(effect.format(&EffectBase::formatReal, inf), " Huge!  ");
    EXPECT_EQ(effect.format(&EffectBase::formatReal, -inf), " Huge!  ");
    // Fixes only the length for NaN, not the wording.
    EXPECT_EQ(effect.format(&EffectBase::formatReal, std::nanf("")).size(), 8u);
}

TEST(EffectBaseText, FormatDecibelsHertzAndMilliseconds) {
    ProbeEffect effect(nullptr);
    // 20 * log10(0.5) is about -6.0206, cut to -6.02059. Zero, negative levels and NaN have no
    // usable logarithm and share one fixed text.
    EXPECT_EQ(effect.format(&EffectBase::formatDecibels, 1.0f), "0.000000");
    EXPECT_EQ(effect.format(&EffectBase::formatDecibels, 0.5f), "-6.02059");
    EXPECT_EQ(effect.format(&EffectBase::formatDecibels, 0.0f), "   -\xB0   ");
    EXPECT_EQ(effect.format(&EffectBase::formatDecibels, -2.0f), "   -\xB0   ");
    EXPECT_EQ(effect.format(&EffectBase::formatDecibels, std::nanf("")), "   -\xB0   ");
    EXPECT_EQ(effect.format(&EffectBase::formatHertz, 0.0f), "0.000000");
    // Both results rest on a starting rate of 44100: 44100 / 441 is 100 Hz, and 441 samples last
    // 10 ms. A period of 0 shows zero instead of dividing by it.
    EXPECT_EQ(effect.format(&EffectBase::formatHertz, 441.0f), "100.0000");
    EXPECT_EQ(effect.format(&EffectBase::formatMilliseconds, 441.0f), "10.00000");
    // Kept for last, because the rate stays changed for whatever this effect formats afterwards.
    effect.changeSampleRate(0.0f);
    EXPECT_EQ(effect.format(&EffectBase::formatMilliseconds, 441.0f), " Huge!  ");
}

TEST(EffectBaseText, FormatIntegerPadsToSevenAndCutsAtEight) {
    ProbeEffect effect(nullptr);
    EXPECT_EQ(effect.integer(42), "     42");
    // Only the upper end turns into the fixed text. A long negative number is cut at eight
    // characters instead, so -123456789 keeps its sign and seven digits.
    EXPECT_EQ(effect.integer(100000000), " Huge!  ");
    EXPECT_EQ(effect.integer(99999999), "99999999");
    EXPECT_EQ(effect.integer(-5), "     -5");
    EXPECT_EQ(effect.integer(-123456789), "-1234567");
}

TEST(EffectBaseDispatcher, ForwardsRequestsToTheVirtualOperations) {
    // On the heap because the effClose request deletes the object; a local would be destroyed a
    // second time at the end of the scope. Nothing may touch effect after that request.
    ProbeEffect* effect = new ProbeEffect(nullptr);
    effect->vu = 0.5f;
    // 0.5 * 32767 is 16383.5, cut to 16383. A level beyond the 32-bit range stops at the largest
    // integer.
    EXPECT_EQ(effect->request(effGetVu), 16383);
    effect->vu = 1e30f;
    EXPECT_EQ(effect->request(effGetVu), 2147483647);
    effect->request(effMainsChanged, 0);
    effect->request(effMainsChanged, 1);
    // Any nonzero value counts as switching on, hence two resumes against one suspend.
    effect->request(effMainsChanged, 7);
    EXPECT_EQ(effect->suspends, 1);
    EXPECT_EQ(effect->resumes, 2);
    effect->request(effSetSampleRate, 0, nullptr, 48000.0f);
    EXPECT_EQ(effect->currentSampleRate(), 48000.0f);
    effect->request(effSetBlockSize, 256);
    EXPECT_EQ(effect->currentBlockSize(), 256);
    effect->request(effSetProgram, 4);  // programCount is 4
    EXPECT_EQ(effect->request(effGetProgram), 0);
    effect->request(effSetProgram, 3);
    EXPECT_EQ(effect->request(effGetProgram), 3);
    // Without an editor the editor requests answer 0.
    EditorRectangle* rectangle = reinterpret_cast<EditorRectangle*>(1);
    EXPECT_EQ(effect->request(effEditGetRect, 0, &rectangle), 0);
    EXPECT_EQ(effect->request(effEditOpen, 0, nullptr), 0);
    EXPECT_EQ(effect->request(effEditClose), 0);
    EXPECT_EQ(effect->request(effEditIdle), 0);
    // A program name request without a buffer is refused quietly.
    EXPECT_EQ(effect->request(effGetProgramName, 0, nullptr), 0);
    // The old text shows that the request really writes an empty name.
    char name[24] = "keep";
    effect->request(effGetProgramName, 0, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(effect->request(effClose), 1);  // destroys the effect
}

TEST(EffectBaseDispatcher, FlagsAndSetters) {
    ProbeEffect effect(nullptr);
    effect.announceVu(1);
    effect.announceClip(1);
    effect.announceMono(1);
    effect.announceReplacing(1);
    EXPECT_EQ(effect.record.flags, 2 | 4 | 8 | 16);
    effect.announceMono(0);
    effect.announceReplacing(0);
    EXPECT_EQ(effect.record.flags, 2 | 4);
    effect.assignUniqueId(77);
    // Each setter gets a different number, so two swapped fields would show up.
    effect.assignInputCount(3);
    effect.assignOutputCount(4);
    effect.assignInitialDelay(5);
    effect.assignRealQualities(6);
    effect.assignOffQualities(7);
    EXPECT_EQ(effect.record.uniqueID, 77);
    EXPECT_EQ(effect.record.numInputs, 3);
    EXPECT_EQ(effect.record.numOutputs, 4);
    EXPECT_EQ(effect.record.initialDelay, 5);
    EXPECT_EQ(effect.record.realQualities, 6);
    EXPECT_EQ(effect.record.offQualities, 7);
}

TEST(EffectBaseHost, OperationsWithoutACallback) {
    ProbeEffect effect(nullptr);
    // With nobody to ask, pins count as connected and the host version is 1.
    EXPECT_EQ(effect.isInputPinConnected(0), 1);
    EXPECT_EQ(effect.isOutputPinConnected(1), 1);
    EXPECT_EQ(effect.askHostVersion(), 1);
    EXPECT_EQ(effect.askHostCurrentId(), 0);
    effect.giveHostIdle();
    effect.writeParameterAndTellHost(3, 0.25f);
    EXPECT_EQ(effect.lastIndex, 3);
    EXPECT_EQ(effect.lastValue, 0.25f);
}

TEST(EffectBaseHost, OperationsThatCallTheHost) {
    RecordingHost host;
    ProbeEffect effect(RecordingHost::callback);
    // The host's pin answer is inverted: 1 means not connected, 0 means connected.
    host.otherAnswer = 1;
    EXPECT_EQ(effect.isInputPinConnected(0), 0);
    EXPECT_EQ(effect.isOutputPinConnected(1), 0);
    host.otherAnswer = 0;
    EXPECT_EQ(effect.isInputPinConnected(2), 1);
    host.versionAnswer = 0;
    EXPECT_EQ(effect.askHostVersion(), 1);
    // Drops the calls recorded by the pin and version questions, so the count below covers the
    // automation call alone.
    host.calls.clear();
    effect.writeParameterAndTellHost(5, 1.75f);  // the raw value goes to the host
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].effect, &effect.record);
    EXPECT_EQ(host.calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(host.calls[0].index, 5);
    EXPECT_EQ(host.calls[0].value, 0);
    EXPECT_EQ(host.calls[0].pointer, nullptr);
    EXPECT_EQ(host.calls[0].option, 1.75f);
    EXPECT_EQ(effect.lastValue, 1.75f);
}

TEST(EditorBaseTest, IdleRunsOneUpdatePerRequestBurst) {
    ProbeEffect effect(nullptr);
    CountingEditor editor(&effect);
    editor.idle();
    EXPECT_EQ(editor.updates, 0);
    editor.requestUpdate();
    editor.requestUpdate();
    editor.requestUpdate();
    editor.idle();
    editor.idle();
    EXPECT_EQ(editor.updates, 1);
    // Starts as a non-null dummy so that the null afterwards proves getRectangle wrote it.
    EditorRectangle* rectangle = reinterpret_cast<EditorRectangle*>(1);
    EXPECT_EQ(editor.getRectangle(&rectangle), 0);
    EXPECT_EQ(rectangle, nullptr);
    EXPECT_EQ(editor.open(&effect), 0);
}

}  // namespace
