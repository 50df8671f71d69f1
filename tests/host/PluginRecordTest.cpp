// The built library, loaded and driven as a host drives it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>

#include "base/RecordVersion.h"
#include "host/StepDelay.h"
#include "parameters/Parameters.h"
#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"

namespace {

// Answers 0 to the version question and 1 to everything else, so a refusal by the entry can only
// come from the version answer.
VstIntPtr PULSETRAIL_CALLBACK refusingHost(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 0 : 1;
}

// Each test gets a library and a recording host of its own. The fixture closes no effect, so a
// test that opens one must send effClose itself, as its last use of that record.
class PluginRecord : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test looks up an entry in a
    // library that did not load.
    void SetUp() override { ASSERT_TRUE(library.loaded()) << library.error(); }
    PluginLibrary library;
    RecordingHost host;
};

TEST_F(PluginRecord, ExportsMainAndVstPluginMainAsTheSameEntry) {
    void* entry = library.symbol("main");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(library.symbol("VSTPluginMain"), entry);
    // Looking a name up must fail for the internal entry names; only the two public ones may
    // resolve.
    EXPECT_EQ(library.symbol("pulsetrailMain"), nullptr);
    EXPECT_EQ(library.symbol("pulsetrailEntry"), nullptr);
}

TEST_F(PluginRecord, HandsTheHostAFilledRecord) {
    AEffect* effect = library.entry()(RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, 0x56737450);
    EXPECT_EQ(effect->numPrograms, 8);
    EXPECT_EQ(effect->numParams, kParameterCount);
    EXPECT_EQ(effect->numInputs, 1);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->ioRatio, 1.0f);
    EXPECT_EQ(effect->uniqueID, 0x4E6F4566);
    EXPECT_EQ(effect->version, kRecordVersion);
    EXPECT_EQ(effect->resvd1, 0);
    EXPECT_EQ(effect->resvd2, 0);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->user, nullptr);
    EXPECT_NE(effect->object, nullptr);
    EXPECT_NE(effect->dispatcher, nullptr);
    EXPECT_NE(effect->process, nullptr);
    // Must be filled in every build, even where the flags below do not announce it.
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_NE(effect->setParameter, nullptr);
    EXPECT_NE(effect->getParameter, nullptr);
    // Compared as a whole value, so any further bit set in the flags fails too.
    EXPECT_EQ(effect->flags, effFlagsHasEditor | (kAnnounceReplacing ? effFlagsCanReplacing : 0))
        << "the editor bit, and the replacing bit where the build announces it";
    for (char byte : effect->future) EXPECT_EQ(byte, 0);
    // main asked for the host's version before building anything.
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front().opcode, audioMasterVersion);
    // The question comes before there is a record, so the host is called with a null effect.
    EXPECT_EQ(host.calls.front().effect, nullptr);
    EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
}

TEST_F(PluginRecord, AHostAnsweringVersionZeroGetsNoEffect) { EXPECT_EQ(library.entry()(refusingHost), nullptr); }

TEST_F(PluginRecord, TwoInstancesAreIndependent) {
    AEffect* first = library.entry()(RecordingHost::callback);
    AEffect* second = library.entry()(RecordingHost::callback);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->object, second->object);
    // The program number travels in the value argument; the index stays 0.
    first->dispatcher(first, effSetProgram, 0, 3, nullptr, 0.0f);
    EXPECT_EQ(first->dispatcher(first, effGetProgram, 0, 0, nullptr, 0.0f), 3);
    EXPECT_EQ(second->dispatcher(second, effGetProgram, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(first->dispatcher(first, effClose, 0, 0, nullptr, 0.0f), 1);
    // Asked again after the first instance is closed: state shared between the two would show here
    // as a changed answer or a crash.
    EXPECT_EQ(second->dispatcher(second, effGetProgram, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(second->dispatcher(second, effClose, 0, 0, nullptr, 0.0f), 1);
}

struct OpcodeCase {
    std::int32_t opcode;
    VstIntPtr answer;
};

TEST_F(PluginRecord, DispatcherAnswersEveryOpcode) {
    AEffect* effect = library.entry()(RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    // Sent to a fresh effect with index, value and pointer all zero. Unnamed and negative opcodes
    // must answer 0 as well, and effGetProgram answers 0 because program 0 is the one selected at
    // the start.
    const OpcodeCase cases[] = {
        {effOpen, 0},      {effGetProgram, 0},
        {effGetVu, 0},     {effSetBlockSize, 0},
        {effEditDraw, 0},  {effEditMouse, 0},
        {effEditKey, 0},   {effEditTop, 0},
        {effEditSleep, 0}, {effIdentify, 0x4E764566},
        {23, 0},           {80, 0},
        {-1, 0},           {-5, 0},
    };
    for (const OpcodeCase& c : cases)
        EXPECT_EQ(effect->dispatcher(effect, c.opcode, 0, 0, nullptr, 0.0f), c.answer) << c.opcode;
    // Program numbers outside 0..7 are ignored.
    effect->dispatcher(effect, effSetProgram, 0, 8, nullptr, 0.0f);
    effect->dispatcher(effect, effSetProgram, 0, -1, nullptr, 0.0f);
    EXPECT_EQ(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f), 0);
    // The last of the eight programs must still be accepted, so the range check may not stop one
    // short.
    effect->dispatcher(effect, effSetProgram, 0, 7, nullptr, 0.0f);
    EXPECT_EQ(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f), 7);
    // The names: the effect's, its maker's and its product's (parameter texts: ParameterAnswersTest.cpp).
    char text[64];
    const struct {
        std::int32_t opcode;
        const char* name;
    } names[] = {{effGetEffectName, "Pulsetrail"},
                 {effGetVendorString, "Pulsetrail project"},
                 {effGetProductString, "Pulsetrail Step Echo"}};
    for (const auto& n : names) {
        // Filled without any zero byte, so a match means the effect wrote the terminator itself.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(effect->dispatcher(effect, n.opcode, 0, 0, text, 0.0f), 1) << n.opcode;
        EXPECT_STREQ(text, n.name);
        // Without a buffer to write to, the same request answers 0 instead of 1.
        EXPECT_EQ(effect->dispatcher(effect, n.opcode, 0, 0, nullptr, 0.0f), 0) << n.opcode;
    }
    EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
}

// Release 1.0.0 keeps the 1 hosts have seen; every later release is greater
// than every earlier one.
TEST(RecordVersion, FollowsTheProjectVersionFromOneUpward) {
    struct Case {
        int major, minor, patch;
        std::int32_t version;
    };
    // The rows fit (major - 1) * 10000 + minor * 100 + patch + 1: 1.2.3 gives 0 + 200 + 3 + 1 =
    // 204, and 2.0.0 gives 10001, one above 1.99.99.
    const Case cases[] = {
        {1, 0, 0, 1},   {1, 0, 1, 2},       {1, 0, 99, 100},  {1, 1, 0, 101},
        {1, 2, 3, 204}, {1, 99, 99, 10000}, {2, 0, 0, 10001},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(recordVersionOf(c.major, c.minor, c.patch), c.version) << c.major << "." << c.minor << "." << c.patch;
        // Each row is compared with the one before it, so new rows must go in at their place in
        // release order.
        if (i > 0) {
            EXPECT_LT(cases[i - 1].version, c.version);
        }
    }
    // Minor and patch have two decimal digits each. By the sum above, 1.100.0 would give 10001,
    // the number of 2.0.0, and 1.0.100 would give 101, that of 1.1.0; 0.9.0 would fall below 1.
    EXPECT_TRUE(isRecordableVersion(1, 99, 99));
    EXPECT_FALSE(isRecordableVersion(0, 9, 0));
    EXPECT_FALSE(isRecordableVersion(1, 100, 0));
    EXPECT_FALSE(isRecordableVersion(1, 0, 100));
    // Ties the constant the record carries to the version numbers the build passes in.
    EXPECT_EQ(kRecordVersion,
              recordVersionOf(PULSETRAIL_VERSION_MAJOR, PULSETRAIL_VERSION_MINOR, PULSETRAIL_VERSION_PATCH));
}

}  // namespace
