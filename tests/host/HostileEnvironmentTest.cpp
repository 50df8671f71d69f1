// The built library driven by a host that unmasks the invalid, overflow and
// divide-by-zero exceptions and runs with flags and a rounding mode of its own.
// Every call must come back without a trap, with the same results as in a host
// that masks them, and with the host's floating-point registers bit for bit as
// the host set them: its flags still raised, none of ours added.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cfenv>
#include <cfloat>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/HostServices.h"
#include "tests/support/HostileValues.h"
#include "tests/support/LibraryHooks.h"
#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"

namespace {

// Plays one scripted session against the built library three times: first with exceptions masked,
// as the reference, then with them unmasked, once with the host's flags clear and once with them
// raised. The calls under test go through guarded, which enters the host's mode, makes the call
// and compares the registers before and after. Answers, samples, text bytes and picture checksums
// go into one flat list of 32-bit words, compared position by position, so every session has to
// make the same calls in the same order. A trap arrives as SIGFPE, and its handler names the call
// under way and ends the process.
constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;
constexpr std::int32_t kBlock = 256;
// The six sticky exception flags of MXCSR; the mask and rounding bits lie above them and stay
// untouched when these are set.
constexpr unsigned int kMxcsrFlags = 0x3fu;

// The state the host's own results depend on.
struct FloatingPointState {
    unsigned int mxcsr;
    std::uint16_t x87Control;
    std::uint16_t x87Flags;
    bool operator==(const FloatingPointState&) const = default;
};

// The fn forms store the x87 words without first checking for pending exceptions, so taking the
// snapshot cannot itself trap.
FloatingPointState currentState() {
    FloatingPointState state{_mm_getcsr(), 0, 0};
    std::uint16_t status;
    __asm__ volatile("fnstcw %0" : "=m"(state.x87Control));
    __asm__ volatile("fnstsw %0" : "=m"(status));
    // Keeps the exception flags and the stack fault bit. The condition codes and the stack top are
    // left out, since ordinary x87 code changes them.
    state.x87Flags = static_cast<std::uint16_t>(status & 0x7fu);
    return state;
}

std::string describe(const FloatingPointState& s) {
    char text[64];
    std::snprintf(text, sizeof text, "mxcsr %04x x87 control %04x flags %02x", s.mxcsr,
                  static_cast<unsigned>(s.x87Control), static_cast<unsigned>(s.x87Flags));
    return text;
}

enum class HostMode { masked, unmaskedFlagsClear, unmaskedFlagsRaised };

// Sets the host's mode before each call. The unmasked host rounds toward zero
// as well; with its flags raised, every SSE flag and the x87 inexact flag are set.
void enterHostMode(HostMode mode) {
    // Masks before anything else, so that neither clearing the flags nor the division further down
    // can trap under a mode left from before.
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    if (mode == HostMode::masked) {
        fesetround(FE_TONEAREST);
        return;
    }
    fesetround(FE_TOWARDZERO);
    if (mode == HostMode::unmaskedFlagsRaised) {
        // A raised x87 flag traps at the next waiting x87 instruction once its exception is
        // unmasked, so only inexact, which stays masked, is raised there. MXCSR flags do not trap
        // by being set, so all six can be.
        volatile long double one = 1.0L;
        volatile long double three = 3.0L;
        volatile long double third = one / three;  // x87 inexact, masked
        (void)third;
        _mm_setcsr(_mm_getcsr() | kMxcsrFlags);
    }
    // Comes after the flag work. Inexact and underflow stay masked, since almost any rounded
    // result raises inexact.
    feenableexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO);
}

// Gives the test code and gtest a masked, round-to-nearest mode. Masking comes first, so flags the
// call left behind cannot trap while they are being cleared.
void leaveHostMode() {
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    fesetround(FE_TONEAREST);
}

// The call that runs when a trap arrives, for the message.
const char* volatile callUnderWay = "";

// Keeps to write, strlen and _exit, because the signal can arrive while stdio or the heap is in
// the middle of an operation. It must not return: the trapping instruction would run again.
void reportTrap(int) {
    const char prefix[] = "floating-point trap in the plug-in during: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, callUnderWay, std::strlen(callUnderWay));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(3);
}

// Results are compared as bits because a NaN never equals itself, and because 0.0 and -0.0 compare
// equal though their bits differ.
std::uint32_t bitsOf(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Input blocks made before any host mode is set.
std::vector<std::vector<float>> hostileBlocks() {
    std::vector<std::vector<float>> blocks;
    // The fixed seed matters: each session builds its blocks anew, and their samples must be
    // identical for the results to be comparable.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> loud(kBlock);
    for (float& x : loud) x = noise(random);
    // The first two positions are relied on elsewhere: blocks[0] is silence and blocks[1] is the
    // noise.
    blocks.emplace_back(kBlock, 0.0f);
    blocks.push_back(loud);
    for (float value : kHostileValues) blocks.emplace_back(kBlock, value);
    std::vector<float> alternating(kBlock);
    // Neighbouring samples are so far apart that their difference overflows a float.
    for (std::int32_t i = 0; i < kBlock; ++i) alternating[i] = i % 2 == 0 ? FLT_MAX : -FLT_MAX;
    blocks.push_back(alternating);
    std::vector<float> sprinkled = loud;
    // Steps of 7 taken modulo 9 give 0, 7, 5, 3, 1, 8, 6, 4, 2, so all nine positions are used.
    // The table must hold at least nine values.
    for (std::int32_t i = 0; i < kBlock; i += 7) sprinkled[i] = kHostileValues[i % 9];
    blocks.push_back(sprinkled);
    return blocks;
}

// One host session: every kind of call, each under the host's mode, its results
// written down and the floating-point state checked after it.
class HostileSession {
public:
    HostileSession(PluginLibrary& library, HostMode mode) : library(library), mode(mode) {}

    std::vector<std::uint32_t> results;
    // Holds register changes and also setup failures, such as a missing effect or editor window,
    // so either kind fails the test.
    std::vector<std::string> stateChanges;
    bool editorRun = false;

    void run() {
        blocks = hostileBlocks();
        input.resize(kBlock);
        out1.resize(kBlock);
        out2.resize(kBlock);
        AEffect* created = nullptr;
        guarded("main", [&] { created = library.entry()(RecordingHost::callback); });
        effect = created;
        if (effect == nullptr) {
            stateChanges.push_back("main answered no effect");
            return;
        }
        dispatch("open", effOpen, 0, 0, nullptr, 0.0f);
        dispatch("resume", effMainsChanged, 0, 1, nullptr, 0.0f);
        everyParameterTakesEveryValue();
        everyBlockRuns();
        everyOpcodeAnswers();
        editorSession();
        // Has to stay last, because effect is not usable after it.
        dispatch("close", effClose, 0, 0, nullptr, 0.0f);
    }

private:
    template <typename Call>
    void guarded(const char* what, Call call) {
        callUnderWay = what;
        enterHostMode(mode);
        // Taken after the mode is set, so the host's own flags belong to the expected state. The
        // second snapshot comes straight after the call, before leaveHostMode wipes the evidence
        // and before any strings are built. Keep the callable down to the library call itself,
        // since everything in it runs with exceptions unmasked.
        const FloatingPointState before = currentState();
        call();
        const FloatingPointState after = currentState();
        leaveHostMode();
        if (!(after == before))
            stateChanges.push_back(std::string(what) + ": " + describe(before) + " became " + describe(after));
    }

    void dispatch(const char* what, std::int32_t opcode, std::int32_t index, VstIntPtr value, void* pointer,
                  float option) {
        VstIntPtr answer = 0;
        guarded(what, [&] { answer = effect->dispatcher(effect, opcode, index, value, pointer, option); });
        // Keeps the low 32 bits of the answer. Whatever the library wrote through pointer is for
        // the caller to record.
        results.push_back(static_cast<std::uint32_t>(answer));
    }

    void setParameter(std::int32_t index, float value) {
        guarded("setParameter", [&] { effect->setParameter(effect, index, value); });
    }

    void getParameter(std::int32_t index) {
        float value = 0.0f;
        guarded("getParameter", [&] { value = effect->getParameter(effect, index); });
        results.push_back(bitsOf(value));
    }

    void process(const std::vector<float>& block, bool replacing) {
        // The library gets a copy, so writing to its input cannot alter the block for later calls.
        input = block;
        // Known nonzero contents, different per channel, help tell a call that adds to the output
        // from one that overwrites it or leaves it alone.
        std::fill(out1.begin(), out1.end(), 0.25f);
        std::fill(out2.begin(), out2.end(), -0.25f);
        float* inputs[] = {input.data()};
        float* outputs[] = {out1.data(), out2.data()};
        if (replacing)
            guarded("processReplacing", [&] { effect->processReplacing(effect, inputs, outputs, kBlock); });
        else
            guarded("process", [&] { effect->process(effect, inputs, outputs, kBlock); });
        for (float x : out1) results.push_back(bitsOf(x));
        for (float x : out2) results.push_back(bitsOf(x));
    }

    void texts(std::int32_t index) {
        for (std::int32_t opcode : {effGetParamLabel, effGetParamDisplay, effGetParamName}) {
            char text[256] = {};
            dispatch("parameter text", opcode, index, 0, text, 0.0f);
            // Records all 256 bytes, not just the string, so stray writes behind the terminator
            // are compared too.
            for (char c : text) results.push_back(static_cast<std::uint8_t>(c));
        }
    }

    // Every parameter (and a few indices outside the table) takes every value,
    // reads back, shows its text and goes through a block.
    void everyParameterTakesEveryValue() {
        // The indices outside the table are -1, numParams and numParams + 1.
        for (std::int32_t index = -1; index <= effect->numParams + 1; ++index) {
            for (float value : kHostileValues) {
                setParameter(index, value);
                getParameter(index);
                texts(index);
                process(blocks[1], false);
            }
        }
        // The loop above leaves the last hostile value in the parameters; these calls put ordinary
        // values in some of them before the blocks run.
        dispatch("program 0", effSetProgram, 0, 0, nullptr, 0.0f);
        for (std::int32_t step = 0; step < 16; ++step) setParameter(step, 1.0f);
        setParameter(54, 250.0f);
    }

    // Past the detector's warm-up, each block several times in both forms.
    void everyBlockRuns() {
        for (const std::vector<float>& block : blocks) {
            // Seven adding calls, one replacing call and one block of silence make nine blocks, or
            // 2304 samples, for each input. The silence lets the state left by the input run on
            // before the level is read.
            for (int repeat = 0; repeat < 7; ++repeat) process(block, false);
            process(block, true);
            process(blocks[0], false);
            dispatch("vu", effGetVu, 0, 0, nullptr, 0.0f);
        }
    }

    void everyOpcodeAnswers() {
        const VstIntPtr values[] = {0, 1, -1, 7, 1 << 20};
        // Covers unknown numbers at both ends. effClose in this loop would destroy the effect
        // under the remaining calls, and effEditOpen would receive the plain byte buffer as its
        // parent window.
        for (std::int32_t opcode = -5; opcode <= 80; ++opcode) {
            // Closing and the editor's window have sessions of their own.
            if (opcode == effClose || opcode == effEditOpen) continue;
            for (VstIntPtr value : values) {
                for (float option : kHostileValues) {
                    // Declared inside the loop, so each call starts from zeros and nothing written
                    // by an earlier opcode is recorded again.
                    alignas(16) char buffer[512] = {};
                    dispatch("dispatcher", opcode, 0, value, buffer, option);
                    // The rectangle's address is the same in every session; its fields are compared.
                    if (opcode == effEditGetRect) continue;
                    for (char c : buffer) results.push_back(static_cast<std::uint8_t>(c));
                }
                dispatch("dispatcher without a buffer", opcode, 3, value, nullptr, 1.0f);
            }
            // A block after each opcode brings out damage that the opcode's own answer does not
            // show.
            process(blocks[1], false);
        }
        // The sweep has sent hostile values to these same opcodes, so the rate, block size and
        // running state are set again before the editor session.
        dispatch("sample rate", effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch("block size", effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        dispatch("resume", effMainsChanged, 0, 1, nullptr, 0.0f);
    }

    void recordFace(HWND host) {
        std::uint32_t sum = 0;
        for (int y = 0; y < kFaceHeight; ++y)
            for (int x = 0; x < kFaceWidth; ++x)
                sum = sum * 31u + static_cast<std::uint32_t>(hooks->windowPixel(host, x, y));
        results.push_back(sum);
    }

    // A press that drags up, then down past the control, and lets go.
    void press(HWND window, int x, int y) {
        const POINT at = hooks->clientToScreen(window, x, y);
        hooks->setPointer({at.x, at.y, 1, 0});
        const PtPointerState moves[] = {
            {at.x, at.y - 7, 1, 0}, {at.x + 5, at.y + 40, 1, 0}, {at.x + 5, at.y + 40, 0, 0}};
        hooks->queuePointer(moves, 3);
        LRESULT answer = 0;
        guarded("press", [&] { answer = services->pressLeft(window, x, y); });
        results.push_back(static_cast<std::uint32_t>(answer));
    }

    void editorSession() {
        if ((effect->flags & effFlagsHasEditor) == 0) return;
        editorRun = true;
        // The window layer the editor paints into is the library's own copy,
        // reached through the table it hands its own hosts.
        services = reinterpret_cast<const PtHostServices*>(
            effect->dispatcher(effect, kHostServicesRequest, kHostServicesKey, kHostServicesVersion, nullptr, 0.0f));
        hooks = testHooksOf(library);
        if (services == nullptr || hooks == nullptr) {
            stateChanges.push_back("the library offers no window services or no test hooks");
            return;
        }
        HWND host = services->createHostWindow(10, 10, kFaceWidth, kFaceHeight);
        dispatch("editor open", effEditOpen, 0, 0, host, 0.0f);
        HWND window = services->childWindowFromPoint(host, POINT{5, 5});
        if (window == nullptr || window == host) {
            stateChanges.push_back("the editor opened no window");
            return;
        }
        guarded("paint", [&] { services->paintWindow(host); });
        recordFace(host);
        for (int y = 3; y < kFaceHeight; y += 19) {
            for (int x = 3; x < kFaceWidth; x += 23) {
                press(window, x, y);
                dispatch("editor idle", effEditIdle, 0, 0, nullptr, 0.0f);
            }
        }
        for (std::int32_t index = 48; index < effect->numParams; ++index) {
            for (float value : kHostileValues) {
                setParameter(index, value);
                dispatch("editor idle", effEditIdle, 0, 0, nullptr, 0.0f);
            }
        }
        guarded("paint", [&] { services->paintWindow(host); });
        recordFace(host);
        dispatch("editor close", effEditClose, 0, 0, nullptr, 0.0f);
        services->destroyWindow(host);
    }

    PluginLibrary& library;
    HostMode mode;
    AEffect* effect = nullptr;
    const PtHostServices* services = nullptr;
    const PtTestHooks* hooks = nullptr;
    std::vector<std::vector<float>> blocks;
    std::vector<float> input, out1, out2;
};

class HostileEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << library.error();
        struct sigaction action {};
        action.sa_handler = reportTrap;
        // No other signals are blocked while the handler runs.
        sigemptyset(&action.sa_mask);
        sigaction(SIGFPE, &action, &previousHandler);
    }
    void TearDown() override {
        // Masks the exceptions while reportTrap is still installed, and only then gives back the
        // earlier handler.
        leaveHostMode();
        sigaction(SIGFPE, &previousHandler, nullptr);
    }

    // With the window layer's test hooks beside it, for the drags of the
    // editor's session (a scripted pointer); otherwise the library as it ships.
    PluginLibrary library{PULSETRAIL_HOOKED_PLUGIN_PATH};
    RecordingHost recordingHost;
    // Zeroed because gtest runs TearDown even when the load check ends SetUp early; restoring it
    // then selects the default action.
    struct sigaction previousHandler {};
};

TEST_F(HostileEnvironment, NoTrapSameResultsAndTheHostsRegistersAsTheyWere) {
    HostileSession masked(library, HostMode::masked);
    masked.run();
    EXPECT_TRUE(masked.editorRun) << "the effect has no editor to drive";
    for (HostMode mode : {HostMode::unmaskedFlagsClear, HostMode::unmaskedFlagsRaised}) {
        SCOPED_TRACE(mode == HostMode::unmaskedFlagsClear ? "flags clear" : "flags raised");
        HostileSession hostile(library, mode);
        hostile.run();
        // Ends the test on a length mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(hostile.results.size(), masked.results.size());
        std::size_t differing = 0, first = 0;
        // Runs backwards so that first ends at the lowest differing index: with differences at 5
        // and 2 it becomes 5, then 2.
        for (std::size_t i = hostile.results.size(); i-- > 0;) {
            if (hostile.results[i] != masked.results[i]) {
                ++differing;
                first = i;
            }
        }
        EXPECT_EQ(differing, 0u) << "first at result " << first << " of " << hostile.results.size();
        // Prints ten changes at most; the count checked after the loop still covers them all.
        for (std::size_t i = 0; i < hostile.stateChanges.size() && i < 10; ++i)
            ADD_FAILURE() << hostile.stateChanges[i];
        EXPECT_EQ(hostile.stateChanges.size(), 0u);
    }
    // The reference session is held to the same rule: masked exceptions do not excuse flags left
    // in the host's registers.
    for (const std::string& change : masked.stateChanges) ADD_FAILURE() << "masked host: " << change;
}

}  // namespace
