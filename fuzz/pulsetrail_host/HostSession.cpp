/*
 * Turns the bytes of an input into host calls on an effect built through `pulsetrailMain`, and
 * checks that the effect keeps its promises while they run. `runSession` wraps the bytes in an
 * `InputReader` and hands them to one `Session`, whose `run` starts an instance, decodes and
 * carries out steps, sweeps the record and parameters between them, and finishes with a count of
 * the window layer's objects. The first failure ends the steps and becomes the answer; an empty
 * string means none. Two sessions kinds keep their instance in process-wide slots from one input
 * to the next, so sessions must not overlap, and `closeReusedInstances` has to release what the
 * slots hold at the end.
 */
#include "fuzz/pulsetrail_host/HostSession.h"

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/Allocation.h"
#include "editor/BitmapIds.h"
#include "editor/EditorRectangle.h"
#include "editor/StepDelayEditor.h"
#include "host/StepDelay.h"
#include "host/EffectBase.h"
#include "host/Entry.h"
#include "parameters/Parameters.h"
#include "parameters/ProgramNameText.h"
#include "platform/testing/TestHooks.h"

namespace hostfuzz {

// ------------------------------------------------------------------ reading

std::uint8_t InputReader::byte() {
    // A used-up input reads as zeros, so a step cut short by the end of the bytes still completes;
    // `run` looks at `empty()` only between steps.
    if (left == 0) return 0;
    --left;
    return *next++;
}

// Low byte first: 34 12 reads as 0x1234. The low byte is read in a statement of its own because
// C++ leaves open which operand of `|` is evaluated first.
std::uint16_t InputReader::word() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
}

// Low word first, again read in its own statement: 78 56 34 12 gives 0x12345678. The cast before
// the shift keeps the high word from being shifted into the sign bit of an int.
std::uint32_t InputReader::longWord() {
    const std::uint32_t low = word();
    return low | (static_cast<std::uint32_t>(word()) << 16);
}

// Both bounds can come out. `highest` must not be below `lowest`: with `highest` one less, the
// span is 0 and the remainder divides by zero. Example: `inRange(-3, 60)` has a span of 64 and
// reads one byte; byte 200 gives 200 % 64 = 8, so the answer is 5.
std::int32_t InputReader::inRange(std::int32_t lowest, std::int32_t highest) {
    // Worked out in 64 bits because the full int32 range has 4294967296 values, one more than 32
    // bits can hold.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(highest) - lowest) + 1;
    // The span decides whether 1, 2 or 4 bytes are consumed. Moving a bound so that the span
    // crosses 256 or 65536 therefore shifts the meaning of the bytes that follow in stored inputs.
    const std::uint64_t raw = span <= 256 ? byte() : span <= 65536 ? word() : longWord();
    return static_cast<std::int32_t>(lowest + static_cast<std::int64_t>(raw % span));
}

namespace {

// Copies the bit pattern, where a conversion would change the number and a pointer cast would
// break the aliasing rules.
float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Comparing and digesting bits rather than values lets a NaN equal itself and tells 0.0 from -0.0.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Values that have broken audio code before, and the edges of every range the
// effect keeps.
const float kAwkwardFloats[] = {
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    fromBits(0x7F800001u),  // a signalling NaN
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    FLT_MAX,
    -FLT_MAX,
    FLT_MIN,
    -FLT_MIN,
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    fromBits(0x007FFFFFu),  // the largest subnormal
    0.0f,
    -0.0f,
    1.0f,
    -1.0f,
    0.5f,
    0.99f,
    0.99999994f,
    1.0000001f,
    2.0f,
    1e10f,
    -1e10f,
    1e30f,
    2147483648.0f,
    -2147483648.0f,
    4294967296.0f,
    16.0f,
    47.0f,
    48.0f,
    49.0f,
    50.0f,
    51.0f,
    54.0f,
    56.0f,
    57.0f,
    58.0f,
    -1.0f,
    250.0f,
    250.1f,
    49.9f,
    300.0f,
    120.0f,
    1e-20f,
};

}  // namespace

// The first byte picks the band: below the table's length (44 entries) a table value, up to 127 a
// byte over 255, up to 191 a word over 65535, up to 223 a whole number from -100 to 300, and from
// 224 raw bits. A used-up input gives kind 0, the quiet NaN. The table has to stay shorter than
// 128 entries, or the byte band disappears.
float InputReader::anyFloat() {
    const std::uint8_t kind = byte();
    constexpr std::uint8_t kAwkward = sizeof kAwkwardFloats / sizeof kAwkwardFloats[0];
    if (kind < kAwkward) return kAwkwardFloats[kind];
    if (kind < 128) return static_cast<float>(byte()) / 255.0f;  // ordinary normalized values
    if (kind < 192) return static_cast<float>(word()) / 65535.0f;
    if (kind < 224) return static_cast<float>(inRange(-100, 300));
    return fromBits(longWord());
}

// The eight cases mix small numbers near the valid ones with the extremes of the type, for
// arguments that an effect might narrow or use as an index.
VstIntPtr InputReader::anyValue() {
    switch (byte() % 8) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return -1;
        case 3:
            return inRange(-4, 12);
        case 4:
            return std::numeric_limits<VstIntPtr>::min();
        case 5:
            return std::numeric_limits<VstIntPtr>::max();
        case 6:
            // Goes through int32 so that the top bit counts as a sign: FF FF FF FF becomes -1, not
            // 4294967295.
            return static_cast<VstIntPtr>(static_cast<std::int32_t>(longWord()));
        default:
            return static_cast<VstIntPtr>((static_cast<std::uint64_t>(longWord()) << 32) | longWord());
    }
}

namespace {

// Fills a text buffer before the effect sees it, and `checkText` and `unchanged` then look for it.
// It must not be zero: `checkText` searches for the terminator, and a zero filling would pass for
// one that the effect forgot.
constexpr unsigned char kCanary = 0xA5;
// Much larger than the space any text is allowed, so that an overrun of moderate size lands in
// bytes that are checked afterwards.
constexpr std::size_t kTextBufferSize = 512;
constexpr std::size_t kProgramNameSpace = kProgramNameSize;
constexpr std::size_t kParameterTextSpace = 9;  // 8 characters and the terminator
// Also the capacity of the host buffers in `process`. The block lengths listed or drawn there must
// not exceed it, since the buffers are not resized later.
constexpr std::int32_t kLongestBlock = 16384;
constexpr std::int32_t kGuardSamples = 64;
constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;
// A finite value no effect writes by chance, in the samples around each buffer.
const float kGuardValue = fromBits(0x4B3C2D1Eu);

// The callback for each instance built here, the second one and the trial constructions included.
// Apart from the version question it answers 0, so the effect gets no help from its host.
VstIntPtr PULSETRAIL_CALLBACK quietHost(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

bool sameBits(float a, float b) { return bitsOf(a) == bitsOf(b); }

// The environment is read once per process; setting the variable after the first note has no
// effect.
bool traceWanted() {
    static const bool wanted = std::getenv("PULSETRAIL_FUZZ_TRACE") != nullptr;
    return wanted;
}

// What the window layer holds; all of it must be gone once the instances are.
struct ServiceCounts {
    int windows, objects, contexts, classes;
    // The counts take no instance as argument: they cover the whole process, so an instance that a
    // session keeps, or a second one still open, shows up in them.
    static ServiceCounts now() {
        return {ptLiveWindows(), ptLiveGdiObjects(), ptLiveDeviceContexts(), ptRegisteredClasses()};
    }
    // Exact equality, used for the final count of a session, where a class that has gone counts as
    // a difference too.
    bool operator==(const ServiceCounts&) const = default;
    // Nothing added since `earlier`. A class may have gone: the editor of a
    // failed construction removes the class that a closed editor could not
    // remove while the host still had its window.
    bool addsNothingTo(const ServiceCounts& earlier) const {
        // Windows, objects and contexts must match exactly, while classes may drop: 1 to 0 classes
        // passes, 1 to 0 windows does not.
        return windows == earlier.windows && objects == earlier.objects && contexts == earlier.contexts &&
               classes <= earlier.classes;
    }
};

// An instance kept from one input to the next, with what the window layer
// holds without it and with it.
struct ReusedInstance {
    // Null while a session has the instance or when there is none. A session that fails closes its
    // instance and leaves this null, so the next input of the kind builds a new one.
    AEffect* effect = nullptr;
    HWND hostWindow = nullptr;
    // Counted just before the instance was built; what the final count must return to when the
    // instance is closed instead of kept.
    ServiceCounts without{};
    // Counted with the instance built and, for the editor's kind, its editor open and painted;
    // what the final count must equal when the instance is kept.
    ServiceCounts with{};
};

// Both slots outlive the sessions. `start` empties a slot and `finish` fills it again only after a
// session without a failure.
ReusedInstance reusedForHostCalls;
ReusedInstance reusedForEditor;

// What every program of a new instance reads, taken once from the first new
// instance of the process; a reused instance is put back to it.
struct FactoryPrograms {
    // Set once and not reset, even when the reused instances are closed; later instances are put
    // back to the values of the first.
    bool taken = false;
    float values[kProgramCount][kParameterCount] = {};
    char names[kProgramCount][kProgramNameSpace] = {};
};

FactoryPrograms factory;

// The sample rate and block size a new instance starts with.
constexpr float kFirstSampleRate = 44100.0f;
constexpr VstIntPtr kFirstBlockSize = 1024;

// Input bytes reach these through the tables below, not through the enumerators' own values.
// Changing the length or order of a table gives stored inputs another meaning; reordering the
// enumerators does not.
enum class Step {
    write,
    read,
    dispatch,
    program,
    rename,
    announce,
    process,
    editor,
    lifecycle,
    press,
    editorIdle,
    editorPaint,
    editorWrites,
    editorRect,
};

// The step an operation byte stands for, per kind of session: the byte is
// taken modulo the table's length.
constexpr Step kMixedSteps[] = {Step::write,    Step::write,   Step::read,   Step::dispatch,
                                Step::dispatch, Step::program, Step::rename, Step::announce,
                                Step::process,  Step::process, Step::editor, Step::lifecycle};
// Three of ten entries are dispatches, so byte 13 (13 % 10 = 3) is one. Audio, editor and life
// cycle steps are left out, as the instance has to survive the input to be kept.
constexpr Step kHostCallSteps[] = {Step::write,    Step::write,   Step::read,   Step::dispatch, Step::dispatch,
                                   Step::dispatch, Step::program, Step::rename, Step::announce, Step::read};
// This kind builds a new instance for each input, so echo left by one input cannot reach the next.
// Four of nine entries are blocks; byte 13 gives 13 % 9 = 4, a parameter write.
constexpr Step kProcessingSteps[] = {Step::process, Step::process, Step::process, Step::process, Step::write,
                                     Step::write,   Step::write,   Step::program, Step::announce};
// Nothing here closes the editor or destroys the host's window: `finish` keeps the instance only
// while both are there.
constexpr Step kEditorSteps[] = {Step::press,        Step::press,       Step::press,   Step::press, Step::editorIdle,
                                 Step::editorWrites, Step::editorPaint, Step::program, Step::write, Step::editorRect};

// One object serves one input, and `run` is called once. It owns the effect, the second instance
// and their windows until they are closed or handed to a reuse slot. There is no destructor to
// release them, so each way through `run` has to pass `finish`.
class Session {
public:
    Session(const SessionLimits& sessionLimits, SessionKind sessionKind)
        : limits(sessionLimits),
          kind(sessionKind),
          reused(sessionKind == SessionKind::hostCalls ? &reusedForHostCalls
                 : sessionKind == SessionKind::editor  ? &reusedForEditor
                                                       : nullptr),
          samplesLeft(sessionKind == SessionKind::processing
                          ? std::min<std::int64_t>(sessionLimits.sampleBudget, 1 << 16)
                          : sessionLimits.sampleBudget) {
        // Taken before anything is built. The kinds with a reuse slot replace it in `run`, because
        // their instance may already be alive at this point.
        before = ServiceCounts::now();
    }

    // Complete only after `run`, which restarts the digest once the instance is ready and goes on
    // mixing through `finish`.
    std::uint64_t answersDigest() const { return digest; }

    std::string run(InputReader& in) {
        // A failed build leaves `effect` null, and the `&&` then skips the sweep that would read
        // through it. The first sweep also marks the current program as touched.
        if (start() && checkAll()) {
            // What the start did is not the input's: a reused and a new
            // instance give the same digest from here on.
            digest = kDigestStart;
            bool checked = true;
            // Each step takes at least its operation byte, so the loop ends with the input; the
            // limit of 4096 bounds long inputs of cheap steps.
            for (int steps = 0; !in.empty() && steps < 4096; ++steps) {
                if (!step(in)) break;
                // Reads and renames change no parameter, and a parameter write
                // followed by another is swept once after the last of them.
                const bool waits = lastStep == Step::read || lastStep == Step::rename ||
                                   (lastStep == Step::write && !in.empty() && stepOf(in.peek()) == Step::write);
                // Parameters that do not exist are asked for after the calls
                // that reach the effect's whole state.
                checked = waits ? false : checkAll(lastStep == Step::dispatch || lastStep == Step::lifecycle);
                // `checked` is also false when the sweep was put off, so only a recorded failure
                // ends the loop here.
                if (!checked && !failure.empty()) break;
            }
            // Makes up for a sweep that the last step put off and adds the missing parameters. It
            // is skipped after a failure, when `effect` may be null because a rebuild failed.
            if (failure.empty()) checkAll(true);
        }
        // Runs after a failure as well, so that the windows and instances of this input do not
        // linger into the next one.
        finish();
        if (failure.empty()) {
            // Three expectations: a kept instance still holds its share (`with`), a reused kind
            // whose instance was closed goes back to `without`, and the other kinds go back to the
            // count from the constructor.
            const ServiceCounts after = ServiceCounts::now();
            if (kept)
                before = reused->with;
            else if (reused != nullptr)
                before = reused->without;
            if (!(after == before)) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "the window layer kept windows %d -> %d, objects %d -> %d, contexts %d -> %d, "
                              "classes %d -> %d after every instance was closed",
                              before.windows, after.windows, before.objects, after.objects, before.contexts,
                              after.contexts, before.classes, after.classes);
                fail(text);
            }
        }
        // Makes a failing session's digest differ in most cases from a passing one's. Even a
        // length of 0 changes the digest, since `mix` multiplies as well.
        mix(failure.size());
        if (failure.empty()) return std::string();
        std::string report = failure + "\n  the last steps:\n";
        // Walks the ring from the oldest step to the newest. After step 14 it starts with k = 11
        // at slot 3 (step 3) and ends at slot 14 % 12 = 2. With fewer than 12 steps, the negative
        // numbers are passed over and slot 0 is still empty.
        for (int k = kRecentSteps - 1; k >= 0; --k)
            if (stepNumber - k >= 0) report += recentSteps[(stepNumber - k) % kRecentSteps];
        return report;
    }

private:
    // ------------------------------------------------------------ plumbing

    bool fail(const std::string& what) {
        // Keeps the first failure, since later ones are often its consequence. The answer is
        // always false, so `return fail(...)` records the text and stops the caller in one go.
        if (failure.empty()) failure = what;
        return false;
    }

    // Called before the effect is, so that the trace shows the call that crashed. The format is
    // argument 2 for the compiler's check because `this` counts as argument 1. A second note
    // within one step would replace the first in the report.
    void note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[240];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        if (traceWanted()) std::fprintf(stderr, "step %d: %s\n", stepNumber, text);
        // The last steps before a failure, for the report.
        char line[260];
        std::snprintf(line, sizeof line, "  step %d: %s\n", stepNumber, text);
        recentSteps[stepNumber % kRecentSteps] = line;
    }

    // For the session's own instance, which must exist. The opcode and the answer enter the
    // digest, but what the effect writes through `pointer` does not; callers add texts with
    // `mixText`.
    VstIntPtr request(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr,
                      float option = 0.0f) {
        const VstIntPtr answer = effect->dispatcher(effect, opcode, index, value, pointer, option);
        mix(static_cast<std::uint64_t>(opcode));
        mix(static_cast<std::uint64_t>(answer));
        return answer;
    }

    // Reads that are to count in the digest go through here; the checks that call `getParameter`
    // directly leave it alone.
    float readBack(std::int32_t index) {
        const float value = effect->getParameter(effect, index);
        mix(bitsOf(value));
        return value;
    }

    // Each value is folded in before the multiplication, so the digest depends on the order of the
    // values as well as on the values themselves.
    void mix(std::uint64_t value) { digest = (digest ^ value) * 0x100000001B3ull; }

    // Stops at the terminator, or at `space` when there is none, so the filling behind a text does
    // not count.
    void mixText(const unsigned char* text, std::size_t space) {
        for (std::size_t i = 0; i < space && text[i] != 0; ++i) mix(text[i]);
    }

    // Every pixel of the host's window with the editor in it.
    void mixFace() {
        // Costs 600 x 246 = 147600 pixel reads, which is why `finish` asks for it only when the
        // limits want it.
        if (hostWindow == nullptr) return;
        for (int y = 0; y < kFaceHeight; ++y)
            for (int x = 0; x < kFaceWidth; ++x) mix(ptWindowPixel(hostWindow, x, y));
    }

    bool hasEditor() const { return effect != nullptr && (effect->flags & effFlagsHasEditor) != 0; }

    // Needs an instance with an editor: callers go through `hasEditor()` or `editorOpen` first, or
    // belong to the editor's kind, where `start` has checked it.
    StepDelayEditor* editorObject() const {
        return static_cast<StepDelayEditor*>(EffectBase::fromRecord(effect)->editor);
    }

    // Opening an editor again uses the same window; a new one is made only at first need or after
    // `destroyHostWindow`.
    HWND ensureHostWindow() {
        if (hostWindow == nullptr) hostWindow = ptCreateHostWindow(100, 80, kFaceWidth, kFaceHeight);
        return hostWindow;
    }

    // Leaves `editorOpen` as it is. After the host has destroyed its window, the flag and the
    // window disagree until the editor is told, so code that needs the window checks both.
    void destroyHostWindow() {
        if (hostWindow != nullptr) DestroyWindow(hostWindow);
        hostWindow = nullptr;
    }

    // Overwrites `effect`, so the previous instance must have been closed or handed over before.
    // The host's window is left alone.
    bool build() {
        effect = pulsetrailMain(quietHost);
        if (effect == nullptr) return fail("main answered null for an ordinary host");
        editorOpen = false;
        // A new instance's programs are as they came.
        for (bool& changed : programTouched) changed = false;
        return true;
    }

    // The instance the input starts on: the one kept from the last input of
    // this kind, or a new one (with its editor open, for the editor's kind).
    bool start() {
        if (reused == nullptr) return build();
        // Takes the instance out of the slot. If this session fails and closes it, the slot is
        // already empty and the next input cannot pick up a closed instance.
        if (reused->effect != nullptr) {
            effect = reused->effect;
            hostWindow = reused->hostWindow;
            // An instance of the editor's kind is kept only with its editor open, so the kind
            // alone tells the state.
            editorOpen = kind == SessionKind::editor;
            reused->effect = nullptr;
            reused->hostWindow = nullptr;
            return true;
        }
        reused->without = ServiceCounts::now();
        if (!build()) return false;
        // Has to come before the input's first step, while the programs still read as the
        // constructor left them.
        if (!factory.taken) takeFactoryPrograms();
        if (kind == SessionKind::editor) {
            if (!hasEditor()) return fail("a new instance has no editor");
            if (request(effEditOpen, 0, 0, ensureHostWindow()) != 1) return fail("effEditOpen did not answer 1");
            editorOpen = true;
            request(effEditIdle);
            ptPaintWindow(hostWindow);
        }
        // Counted after the first idle and paint, so that whatever those two create belongs to the
        // instance and is not reported as left behind later.
        reused->with = ServiceCounts::now();
        return true;
    }

    // Selects each program in turn, because parameters and names are read from the current one,
    // and ends with program 0 current.
    void takeFactoryPrograms() {
        for (std::int32_t p = 0; p < kProgramCount; ++p) {
            request(effSetProgram, 0, p);
            for (std::int32_t i = 0; i < kParameterCount; ++i) factory.values[p][i] = effect->getParameter(effect, i);
            char name[kTextBufferSize] = {};
            request(effGetProgramName, 0, 0, name);
            // Copies one byte less than the space; the last byte stays zero from the
            // initialization and ends even a name that fills the rest.
            std::memcpy(factory.names[p], name, kProgramNameSpace - 1);
        }
        request(effSetProgram, 0, 0);
        factory.taken = true;
    }

    // The input is over: a reusable instance is put back as a new one reads
    // and kept for the next input; anything else is closed.
    void finish() {
        // `process` restores and checks only the front of the buffers, so the part from
        // `usedExtent` on must still be as it was first filled. After a last block of 64 frames
        // that part starts at 64 + 2 x 64 = 192. Without any block the buffers are empty and
        // nothing is checked.
        if (failure.empty())
            for (const std::vector<float>* buffer : {&input, &output1, &output2})
                for (std::size_t i = usedExtent; i < buffer->size(); ++i)
                    if (!sameBits((*buffer)[i], kGuardValue)) {
                        fail("process wrote far past the frames it was given");
                        break;
                    }
        // Before `putBack`, which redraws the face and would hide what the input had drawn.
        if (limits.digestFace && editorOpen) mixFace();
        // An instance that took part in a failure is not kept, whatever its kind. The editor's
        // kind also needs its editor and window, since the next `start` assumes both.
        const bool keep = reused != nullptr && failure.empty() && effect != nullptr &&
                          (kind != SessionKind::editor || (editorOpen && hostWindow != nullptr));
        if (keep) {
            putBack();
            reused->effect = effect;
            reused->hostWindow = hostWindow;
            // The slot owns the instance and window now; with these members null,
            // `closeEverything` passes them by.
            effect = nullptr;
            hostWindow = nullptr;
            editorOpen = false;
            kept = true;
        }
        closeEverything();
    }

    // What the input can have changed, as a new instance has it: the about
    // panel dismissed, the first rate (in the engine too) and block size, every program it
    // touched (values and name), program 0 current, the face redrawn.
    void putBack() {
        // A panel left open would take the next input's first press. The pointer is set with both
        // buttons up beforehand, so that this press ends at once instead of following a drag.
        if (kind == SessionKind::editor && editorObject()->aboutPanelShown()) {
            HWND window = editorObject()->editorWindow();
            const POINT at = ptClientToScreen(window, 1, 1);
            ptSetPointer({at.x, at.y, 0, 0});
            ptPressLeft(window, 1, 1);
        }
        request(effSetSampleRate, 0, 0, nullptr, kFirstSampleRate);
        request(effSetBlockSize, 0, kFirstBlockSize);
        // The engine takes the rate at a resume.
        request(effMainsChanged, 0, 1);
        // Leaves the effect switched off, whichever way the input's last `effMainsChanged` went.
        request(effMainsChanged, 0, 0);
        for (std::int32_t p = 0; p < kProgramCount; ++p) {
            // Untouched programs are skipped to keep the reset short. That is sound because steps
            // that can change the current program are swept at once, and the sweep marks the
            // program before a later write or rename reaches it.
            if (!programTouched[p]) continue;
            // The program must be current first: both the parameter writes and the new name go to
            // the current program.
            request(effSetProgram, 0, p);
            for (std::int32_t i = 0; i < kParameterCount; ++i) {
                // The value knob forwards, the selection is set by the program
                // change, the normalized tempo follows the tempo.
                if (i == kParamValue || i == kParamSelection || i == kParamTempoNorm || i == kParamSelected) continue;
                effect->setParameter(effect, i, factory.values[p][i]);
            }
            request(effSetProgramName, 0, 0, factory.names[p]);
            programTouched[p] = false;
        }
        // The loop leaves the last touched program current. Going back to 0 also sets the
        // selection again, which the loop did not write.
        request(effSetProgram, 0, 0);
        // The idle brings the face up to date (a paint would only copy it again).
        if (kind == SessionKind::editor) request(effEditIdle);
    }

    // The orderly way out: editor closed, the host's window gone, then the effect.
    void closeEverything() {
        // Can run again without harm: each pointer is set to null once its object is gone, and a
        // null one is passed over.
        if (effect != nullptr) {
            // `editorOpen` can still be true after the host destroyed its window, and the editor
            // is then told to close late, as some hosts do.
            if (editorOpen) request(effEditClose);
            editorOpen = false;
            destroyHostWindow();
            request(effClose);
            effect = nullptr;
        }
        // Reached with a window left only when there is no effect, for example after a failed
        // rebuild.
        destroyHostWindow();
        // Called directly rather than through `request`, which would use the session's own
        // instance and mix the answers into the digest.
        if (companion != nullptr) {
            companion->dispatcher(companion, effEditClose, 0, 0, nullptr, 0.0f);
            companion->dispatcher(companion, effClose, 0, 0, nullptr, 0.0f);
            companion = nullptr;
        }
        if (companionWindow != nullptr) DestroyWindow(companionWindow);
        companionWindow = nullptr;
    }

    // ------------------------------------------------------------ invariants

    bool checkAll(bool missingParametersToo = true) { return checkRecord() && checkParameters(missingParametersToo); }

    // Comes before the parameters, since those checks call through the record. Besides judging, it
    // marks the current program for `putBack`.
    bool checkRecord() {
        if (effect->magic != kEffectMagic) return fail("the record's magic changed");
        if (effect->numPrograms != kProgramCount || effect->numParams != kParameterCount)
            return fail("the record's program or parameter count changed");
        if (effect->numInputs != 1 || effect->numOutputs != 2) return fail("the record's channel counts changed");
        // Tests for flags beyond the offered ones only: an effect without an editor passes, one
        // that sets an unexpected bit does not.
        const std::int32_t offered = effFlagsHasEditor | (kAnnounceReplacing ? effFlagsCanReplacing : 0);
        if ((effect->flags & ~offered) != 0) return fail("the record announces abilities it lacks");
        if (effect->object == nullptr) return fail("the record lost its object");
        const VstIntPtr program = request(effGetProgram);
        if (program < 0 || program >= kProgramCount)
            return fail("effGetProgram answered a program that does not exist");
        // Writes go to the current program; this one is put back after the input.
        programTouched[program] = true;
        return true;
    }

    // Reads everything first and judges afterwards, because the value parameter can be compared
    // only once the selection is known. With `missingParametersToo` false, the indices outside the
    // table are left out.
    bool checkParameters(bool missingParametersToo) {
        float values[kParameterCount];
        char text[160];
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            values[i] = readBack(i);
            // Has to precede the range checks: further down the selection is converted to an
            // integer, which is undefined for a NaN or an infinity.
            if (!std::isfinite(values[i])) {
                std::snprintf(text, sizeof text, "parameter %d reads %g", static_cast<int>(i),
                              static_cast<double>(values[i]));
                return fail(text);
            }
        }
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            const float v = values[i];
            bool inRange;
            if (i < kParamStepVolume) {
                // The parameters before the step volumes are switches, and no value in between may
                // be read back.
                inRange = v == 0.0f || v == 1.0f;
            } else if (i == kParamValue) {
                continue;  // below, once the selection is known
            } else if (i == kParamSelection) {
                // A whole number that an integer holds: the editor converts it.
                inRange = v == std::trunc(v) && v >= -2147483648.0f && v < 2147483648.0f;
            } else if (i == kParamTempo) {
                inRange = v >= 50.0f && v <= 250.0f;
            } else if (i == kParamSelected) {
                inRange = v == 0.0f;
            } else {
                // Whatever has no branch above counts as normalized. A new parameter with another
                // range needs a branch of its own.
                inRange = v >= 0.0f && v <= 1.0f;
            }
            if (!inRange) {
                std::snprintf(text, sizeof text, "parameter %d reads %.9g, outside its range", static_cast<int>(i),
                              static_cast<double>(v));
                return fail(text);
            }
        }
        // The value parameter reads what the selected parameter reads; the
        // sliders' parameters, which the knob does not edit, read as 0.
        const float selection = values[kParamSelection];
        // Keeps the conversion to int32 defined. The one value that passes the range check but not
        // this test is -2147483648, for which the comparison is skipped.
        if (std::fabs(selection) < 2147483648.0f) {
            const auto selected = static_cast<std::int32_t>(selection);
            const bool slider = selected >= kParamSampleTime && selected <= kParamTempo;
            const float expected = slider ? 0.0f : effect->getParameter(effect, selected);
            // Bits must agree, except that 0.0 and -0.0 count as the same. A value knob reading
            // 0.5 while the selected parameter reads 0.50000006 is a failure.
            if (!sameBits(values[kParamValue], expected) && !(values[kParamValue] == 0.0f && expected == 0.0f)) {
                std::snprintf(text, sizeof text, "parameter 48 reads %.9g with parameter %d selected, which reads %.9g",
                              static_cast<double>(values[kParamValue]), static_cast<int>(selected),
                              static_cast<double>(expected));
                return fail(text);
            }
        }
        if (!missingParametersToo) return true;
        // The neighbours of the table on both sides and the extremes of the type. The 58 is
        // written out, so a table that grows past 58 parameters needs these numbers moved along.
        for (std::int32_t outside : {-3, -2, -1, 58, 59, 60, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()}) {
            // Written as `!=` so that a NaN is caught too, as it compares unequal to 0.
            const float v = effect->getParameter(effect, outside);
            if (v != 0.0f) {
                std::snprintf(text, sizeof text, "parameter %d, which does not exist, reads %g",
                              static_cast<int>(outside), static_cast<double>(v));
                return fail(text);
            }
        }
        return true;
    }

    // ------------------------------------------------------------ steps

    template <std::size_t count>
    static Step pick(const Step (&table)[count], std::uint8_t byte) {
        // The length comes from the array's type, so a table can grow without a count to maintain;
        // each entry's share of the bytes is its share of the table.
        return table[byte % count];
    }

    // `run` also calls it on a peeked byte to see whether another write follows, so it must decode
    // without consuming or changing anything.
    Step stepOf(std::uint8_t byte) const {
        switch (kind) {
            case SessionKind::mixed:
                return pick(kMixedSteps, byte);
            case SessionKind::hostCalls:
                return pick(kHostCallSteps, byte);
            case SessionKind::processing:
                return pick(kProcessingSteps, byte);
            case SessionKind::editor:
                return pick(kEditorSteps, byte);
        }
        return Step::write;
    }

    // Answers false only with a failure recorded. The number goes up before the step, so notes
    // start at 1, and `lastStep` is set for `run` to decide on the sweep.
    bool step(InputReader& in) {
        ++stepNumber;
        const Step next = stepOf(in.byte());
        lastStep = next;
        switch (next) {
            case Step::write:
                return writeParameter(in);
            case Step::read:
                return readParameter(in);
            case Step::dispatch:
                return dispatch(in);
            case Step::program:
                return changeProgram(in);
            case Step::rename:
                return renameProgram(in);
            case Step::announce:
                return announce(in);
            case Step::process:
                return process(in);
            case Step::editor:
                return editorStep(in);
            case Step::lifecycle:
                return lifecycleStep(in);
            case Step::press:
                return press(in);
            case Step::editorIdle:
                return editorIdle();
            case Step::editorPaint:
                return hostPaints();
            case Step::editorWrites:
                return writesThenIdle(in);
            case Step::editorRect:
                return editorRectangle();
        }
        return true;
    }

    // 240 of 256 first bytes choose an index close to the table, up to three below it and a few
    // above; the others take any 32-bit number. The value goes in unfiltered, NaN included, and
    // the sweep in `run` judges what the effect made of it.
    bool writeParameter(InputReader& in) {
        const std::int32_t index = in.byte() < 240 ? in.inRange(-3, 60) : static_cast<std::int32_t>(in.longWord());
        const float value = in.anyFloat();
        note("setParameter(%d, %.9g [%08" PRIx32 "])", static_cast<int>(index), static_cast<double>(value),
             bitsOf(value));
        effect->setParameter(effect, index, value);
        return true;
    }

    // Indices outside the table are asked for as well, and for those the answer must be finite
    // too.
    bool readParameter(InputReader& in) {
        const std::int32_t index = in.byte() < 200 ? in.inRange(-3, 60) : static_cast<std::int32_t>(in.longWord());
        note("getParameter(%d)", static_cast<int>(index));
        const float value = readBack(index);
        if (!std::isfinite(value)) return fail("getParameter answered a value that is not finite");
        return true;
    }

    bool changeProgram(InputReader& in) {
        const VstIntPtr program = in.byte() < 200 ? in.inRange(-1, 8) : in.anyValue();
        note("effSetProgram(%" PRIdPTR ")", program);
        const VstIntPtr before = request(effGetProgram);
        request(effSetProgram, 0, program);
        const VstIntPtr after = request(effGetProgram);
        const bool valid = program >= 0 && program < kProgramCount;
        // A number that is not a program must leave the current one in place: with program 3
        // current, asking for -1 has to answer 3 afterwards. The comparison is in the full width
        // of the argument, so a large number cut down to a valid one is noticed.
        if (after != (valid ? program : before)) return fail("effSetProgram left the wrong program current");
        // A program change makes step 0's volume the value knob's selection.
        if (valid && effect->getParameter(effect, kParamSelection) != 16.0f)
            return fail("a program change did not select parameter 16");
        return true;
    }

    // A zero-terminated name of any length; the name read back is its first
    // 23 bytes, or fewer where the cut would split a UTF-8 character.
    bool renameProgram(InputReader& in) {
        // Half the time 0 to 39 bytes, around the length at which names are cut; otherwise up to
        // 1023, far past it.
        const std::size_t length = in.byte() < 128 ? in.byte() % 40 : in.word() % 1024;
        // Exactly as long as the name and its terminator, so that a memory checker can see a read
        // beyond it.
        std::vector<char> name(length + 1);
        for (std::size_t i = 0; i < length; ++i) {
            // A zero would end the name early and make `length` wrong. A used-up input reads as
            // zeros and so yields a name of x's.
            const auto c = static_cast<char>(in.byte());
            name[i] = c == '\0' ? 'x' : c;
        }
        name[length] = '\0';
        // The effect receives a writable pointer, so a copy is needed to tell whether it changed
        // the host's text.
        const std::vector<char> sent = name;
        note("effSetProgramName(%zu characters)", length);
        request(effSetProgramName, 0, 0, name.data());
        if (name != sent) return fail("effSetProgramName wrote into the host's name");

        unsigned char readBack[kTextBufferSize];
        std::memset(readBack, kCanary, sizeof readBack);
        request(effGetProgramName, 0, 0, readBack);
        if (!checkText(readBack, kProgramNameSpace, "effGetProgramName")) return false;
        const std::size_t kept = keptNameLength(sent.data());
        // `strlen` is allowed here only because `checkText` has just found a terminator within the
        // space.
        if (std::strlen(reinterpret_cast<char*>(readBack)) != kept || std::memcmp(readBack, sent.data(), kept) != 0)
            return fail("the program name read back is not the start of the name given, cut as names are cut");
        return true;
    }

    // A text the effect wrote into a host buffer: terminated within `space`
    // bytes, nothing written after it.
    bool checkText(const unsigned char* buffer, std::size_t space, const char* what) {
        // Expects a buffer of `kTextBufferSize` bytes filled with `kCanary` before the call. Bytes
        // between the terminator and `space` are free for the effect to use.
        mixText(buffer, space);
        if (std::memchr(buffer, '\0', space) == nullptr)
            return fail(std::string(what) + " left its text without a terminator in the space it has");
        for (std::size_t i = space; i < kTextBufferSize; ++i)
            if (buffer[i] != kCanary) {
                char text[120];
                std::snprintf(text, sizeof text, "%s wrote byte %zu of the host's buffer, past its %zu bytes", what, i,
                              space);
                return fail(text);
            }
        return true;
    }

    bool announce(InputReader& in) {
        switch (in.byte() % 4) {
            case 0: {
                static const float kRates[] = {22050.0f, 32000.0f,  44100.0f,  48000.0f, 88200.0f,
                                               96000.0f, 176400.0f, 192000.0f, 8000.0f,  384000.0f};
                const std::uint8_t pick = in.byte();
                // The ten listed rates take 200 of 256 bytes; the rest give any float, so zero,
                // negative and NaN rates reach the effect as well.
                const float rate = pick < 200 ? kRates[pick % 10] : in.anyFloat();
                note("effSetSampleRate(%.9g)", static_cast<double>(rate));
                request(effSetSampleRate, 0, 0, nullptr, rate);
                return true;
            }
            case 1: {
                // Mostly sizes the buffers here could hold, now and then any integer. The size
                // announced does not limit the blocks that `process` sends later.
                const VstIntPtr size = in.byte() < 200 ? in.inRange(0, kLongestBlock) : in.anyValue();
                note("effSetBlockSize(%" PRIdPTR ")", size);
                request(effSetBlockSize, 0, size);
                return true;
            }
            case 2: {
                const VstIntPtr on = in.byte() % 2;
                note("effMainsChanged(%d)", static_cast<int>(on));
                request(effMainsChanged, 0, on);
                return true;
            }
            default: {
                // A host's whole restart: suspend, new rate and block size, resume.
                const float rate = static_cast<float>(in.inRange(8000, 192000));
                const VstIntPtr size = in.inRange(1, kLongestBlock);
                note("restart at %.0f Hz, blocks of %" PRIdPTR, static_cast<double>(rate), size);
                request(effMainsChanged, 0, 0);
                request(effSetSampleRate, 0, 0, nullptr, rate);
                request(effSetBlockSize, 0, size);
                request(effMainsChanged, 0, 1);
                return true;
            }
        }
    }

    // Any opcode, with a pointer of the kind the interface gives for it.
    bool dispatch(InputReader& in) {
        // Reaches past both ends of the handled opcodes, so that unknown ones are tried too. About
        // one call in eight passes a null pointer.
        const std::int32_t opcode = in.inRange(-5, 80);
        const std::int32_t index = in.byte() < 200 ? in.inRange(-3, 60) : static_cast<std::int32_t>(in.longWord());
        const VstIntPtr value = in.anyValue();
        const float option = in.anyFloat();
        const bool nullPointer = in.byte() < 32;
        note("dispatcher(%d, %d, %" PRIdPTR ", %s, %.9g)", static_cast<int>(opcode), static_cast<int>(index), value,
             nullPointer ? "null" : "buffer", static_cast<double>(option));
        // The host-call kind keeps its instance and its editor closed: closing
        // the instance and opening the editor are the mixed kind's.
        if (kind == SessionKind::hostCalls && (opcode == effClose || opcode == effEditOpen)) return true;

        // Kept apart from the general path because the record must not be touched after this call.
        // The sweep that follows the step then looks at the new instance.
        if (opcode == effClose) {
            // The host is done with this instance; the session goes on with a new one.
            if (editorOpen) request(effEditClose);
            editorOpen = false;
            if (request(effClose, index, value, nullptr, option) != 1) return fail("effClose did not answer 1");
            effect = nullptr;
            destroyHostWindow();
            return build();
        }
        // Kept apart because the pointer is a window here, not a buffer. With a null parent the
        // answer is not judged as long as the effect has an editor.
        if (opcode == effEditOpen) {
            void* parent = nullptr;
            if (!nullPointer) parent = ensureHostWindow();
            const VstIntPtr answer = request(effEditOpen, index, value, parent, option);
            if (hasEditor() && parent != nullptr) {
                if (answer != 1) return fail("effEditOpen with a parent window did not answer 1");
                editorOpen = true;
                if (!IsWindow(editorObject()->editorWindow())) return fail("effEditOpen answered 1 but made no window");
            }
            if (!hasEditor() && answer != 0) return fail("effEditOpen without an editor answered non-zero");
            return true;
        }

        unsigned char buffer[kTextBufferSize];
        std::memset(buffer, kCanary, sizeof buffer);
        std::vector<char> name;
        void* pointer = nullPointer ? nullptr : buffer;
        // This opcode reads its buffer. The canary filling holds no terminator, so the effect gets
        // a proper text of 0 to 63 letters instead.
        if (opcode == effSetProgramName && !nullPointer) {
            name.assign(in.byte() % 64 + 1, 'n');
            name.back() = '\0';
            pointer = name.data();
        }
        const VstIntPtr answer = request(opcode, index, value, pointer, option);
        // Follows whatever the answer was, so that `press` no longer uses a window that has been
        // closed.
        if (opcode == effEditClose) editorOpen = false;

        switch (opcode) {
            case effGetProgram:
                if (answer < 0 || answer >= kProgramCount) return fail("effGetProgram answered no program");
                return true;
            case effSetProgramName:
                return true;
            case effGetProgramName:
                // Without a buffer there is nothing to compare; surviving the call is then the
                // whole test.
                return nullPointer || checkText(buffer, kProgramNameSpace, "effGetProgramName");
            case effGetParamLabel:
            case effGetParamDisplay:
            case effGetParamName:
                return nullPointer || checkText(buffer, kParameterTextSpace, "a parameter text request");
            case effCanBeAutomated: {
                // `isParameter` stands first so that the table is not asked about an index it does
                // not have.
                const bool automatable = isParameter(index) && describeParameter(index).has(kAutomatable);
                if (answer != (automatable ? 1 : 0))
                    return fail("effCanBeAutomated did not answer what the parameter table says");
                return nullPointer || unchanged(buffer, 0, "effCanBeAutomated");
            }
            case effGetEffectName:
            case effGetVendorString:
            case effGetProductString: {
                if (nullPointer) return answer == 0 || fail("a name request without a buffer answered non-zero");
                if (answer != 1) return fail("a name request did not answer 1");
                const std::size_t space = opcode == effGetEffectName ? kEffectNameBytes : kVendorStringBytes;
                return checkText(buffer, space, "a name request");
            }
            case effEditGetRect: {
                if (nullPointer) return true;
                // An answer of 0 is accepted, but then the effect must not have written a pointer
                // either.
                if (answer == 0) return unchanged(buffer, 0, "effEditGetRect without an editor");
                EditorRectangle* rectangle;
                // The effect answers by writing a pointer to its rectangle into the buffer. It is
                // copied out because a byte array need not be aligned for a pointer.
                std::memcpy(&rectangle, buffer, sizeof rectangle);
                if (rectangle == nullptr || rectangle->top != 0 || rectangle->left != 0 ||
                    rectangle->bottom != kFaceHeight || rectangle->right != kFaceWidth)
                    return fail("effEditGetRect answered a rectangle other than (0, 0, 246, 600)");
                return unchanged(buffer, sizeof rectangle, "effEditGetRect");
            }
            case effIdentify:
                if (answer != kEffectIdentify) return fail("effIdentify answered something other than 'NvEf'");
                return nullPointer || unchanged(buffer, 0, "effIdentify");
            default:
                // Opcodes with a case of their own do not get here. Of the rest, negative ones,
                // those from 23 on and the editor requests from draw to sleep other than idle must
                // answer 0; for the remaining ones the answer is left open.
                if ((opcode >= 23 && opcode != effCanBeAutomated && opcode != effGetEffectName &&
                     opcode != effGetVendorString && opcode != effGetProductString) ||
                    opcode < 0 || (opcode >= effEditDraw && opcode <= effEditSleep && opcode != effEditIdle)) {
                    if (answer != 0) return fail("an opcode the effect does not handle answered non-zero");
                }
                return nullPointer || unchanged(buffer, 0, "an opcode that takes no buffer");
        }
    }

    // `from` is the number of leading bytes the effect was allowed to write; 0 means it had to
    // leave the whole buffer alone.
    bool unchanged(const unsigned char* buffer, std::size_t from, const char* what) {
        for (std::size_t i = from; i < kTextBufferSize; ++i)
            if (buffer[i] != kCanary) return fail(std::string(what) + " wrote into the host's buffer");
        return true;
    }

    // ------------------------------------------------------------ audio

    enum class Layout { separate, sharedOutputs, inPlace };

    // Answers the kind of input made, for the trace.
    const char* fillInput(InputReader& in, float* samples, std::int32_t frames, bool finiteOnly) {
        // Indexed by the kind drawn below, so it needs as many entries as that remainder allows.
        // The last two are alike on purpose: kinds 9 and 10 both sprinkle awkward samples, which
        // doubles their share.
        static const char* const kKinds[] = {"silence",
                                             "a kick",
                                             "noise",
                                             "a constant level",
                                             "NaN",
                                             "infinities",
                                             "+-FLT_MAX",
                                             "subnormal",
                                             "1e30 noise",
                                             "noise with awkward samples",
                                             "noise with awkward samples"};
        const std::uint8_t kind = in.byte() % 11;
        const float level = static_cast<float>(in.byte()) / 64.0f;  // 0 to about 4
        // The generator below would stay at 0 for good if it started there; setting the lowest bit
        // rules that out.
        std::uint32_t seed = in.longWord() | 1u;
        // Repeatable noise from -1 up to just below 1. The top 24 bits of the seed fit a float
        // exactly: 12582912 / 8388608 - 1 gives 0.5.
        auto noise = [&seed] {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        };
        for (std::int32_t i = 0; i < frames; ++i) {
            float x = 0.0f;
            switch (kind) {
                case 0:
                    x = 0.0f;
                    break;
                case 1:
                    // A cosine with a period of about 739 samples that falls to 1/e after 900.
                    x = level * static_cast<float>(std::exp(-i / 900.0) * std::cos(i * 0.0085));
                    break;  // a kick
                case 2:
                    x = level * noise();
                    break;
                case 3:
                    x = level;
                    break;
                case 4:
                    x = std::numeric_limits<float>::quiet_NaN();
                    break;
                case 5:
                    x = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
                    break;
                case 6:
                    x = (i % 2 == 0 ? FLT_MAX : -FLT_MAX);
                    break;
                case 7:
                    // From 0 to 99 times the smallest subnormal, repeating, so the block holds no
                    // normal number at all.
                    x = std::numeric_limits<float>::denorm_min() * static_cast<float>(i % 100);
                    break;
                case 8:
                    x = 1e30f * noise();
                    break;
                default:
                    x = level * noise();
                    break;
            }
            samples[i] = x;
        }
        // Awkward samples sprinkled over an otherwise ordinary block.
        if (kind >= 9) {
            const int count = in.byte() % 16;
            // The test on `frames` protects `inRange`, which cannot take the empty range of a
            // block without samples.
            for (int k = 0; k < count && frames > 0; ++k) {
                const std::int32_t at = in.inRange(0, frames - 1);
                samples[at] = in.anyFloat();
            }
        }
        // In place, these samples are also what the first output holds when the call begins. A NaN
        // there would survive any addition, and the check for finite output would blame the effect
        // for the host's value.
        if (finiteOnly)
            for (std::int32_t i = 0; i < frames; ++i)
                if (!std::isfinite(samples[i])) samples[i] = 0.0f;
        return kKinds[kind];
    }

    bool process(InputReader& in) {
        static const std::int32_t kLengths[] = {0,   1,   2,    3,    63,   64,   65,    127,   128,   256,
                                                511, 512, 1024, 2048, 4096, 8192, 16383, 16384, 16384, 4096};
        // Short blocks for the processing kind: many settings, little audio each.
        static const std::int32_t kShortLengths[] = {0,  1,  2,  3,   4,   7,   8,   15,  16,  31,
                                                     32, 63, 64, 100, 127, 128, 255, 256, 512, 1024};
        const bool shortBlocks = kind == SessionKind::processing;
        const std::uint8_t pick = in.byte();
        std::int32_t frames;
        // Bytes below 200 pick from the table, 200 to 249 draw a length, 250 sends -1 and the rest
        // the smallest integer.
        if (pick < 200)
            frames = shortBlocks ? kShortLengths[pick % 20] : kLengths[pick % 20];
        else if (pick < 250)
            frames = in.inRange(0, shortBlocks ? 1024 : kLongestBlock);
        else
            frames = pick == 250 ? -1 : std::numeric_limits<std::int32_t>::min();
        const Layout layout = static_cast<Layout>(in.byte() % 3);
        // From -2 to just under 2: what the host left in the output buffers, which the effect
        // finds there when it is called.
        const float leftover = static_cast<float>(static_cast<int>(in.byte()) - 128) / 64.0f;
        const bool replacing = in.byte() < 16;

        // `frames` is what the effect is told, `n` how many samples really belong to it. For a
        // negative count `n` is 0, and a single sample written is a failure.
        std::int32_t n = std::max(frames, 0);
        // Cuts the block to what is left of the budget: with 100 left, 256 frames become 100, and
        // later blocks have 0. Negative counts cost nothing and stay as drawn.
        if (n > samplesLeft) {
            n = static_cast<std::int32_t>(std::max<std::int64_t>(samplesLeft, 0));
            if (frames > 0) frames = n;
        }
        samplesLeft -= n;

        // Host buffers with guard samples on both sides, made at the first block.
        // Only the samples that the last block may have left changed are put
        // back to the guard value and checked, so that short blocks stay
        // cheap; the rest is checked once the input is over.
        if (input.empty()) {
            input.resize(kLongestBlock + 2 * kGuardSamples, kGuardValue);
            output1.resize(kLongestBlock + 2 * kGuardSamples, kGuardValue);
            output2.resize(kLongestBlock + 2 * kGuardSamples, kGuardValue);
        }
        // The frames and the guards on both sides: 64 frames span 192 samples.
        const std::size_t span = static_cast<std::size_t>(n) + 2 * kGuardSamples;
        // A short block after a long one must also cover what the long one used. After 1024 frames
        // (1152 samples), a block of 64 resets and checks all 1152, and `usedExtent` shrinks to
        // 192 afterwards.
        const std::size_t guarded = std::max(usedExtent, span);
        for (std::vector<float>* buffer : {&input, &output1, &output2})
            std::fill(buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t>(guarded), kGuardValue);
        float* const out1 = output1.data() + kGuardSamples;
        // Some hosts pass one buffer for both channels or reuse the input as output; the layouts
        // alias the pointers accordingly.
        float* const out2 = layout == Layout::sharedOutputs ? out1 : output2.data() + kGuardSamples;
        float* const in1 = layout == Layout::inPlace ? out1 : input.data() + kGuardSamples;
        std::fill(out1, out1 + n, leftover);
        std::fill(out2, out2 + n, leftover);
        // Has to follow the filling of the outputs: in place, the input is the first output, and
        // the leftover value would wipe it out.
        const char* kind = fillInput(in, in1, n, layout == Layout::inPlace);
        const std::vector<float> inputBefore(in1, in1 + n);

        float* inputs[1] = {in1};
        float* outputs[2] = {out1, out2};
        static const char* const kLayoutNames[] = {"separate", "shared outputs", "in place"};
        note("%s(%d frames of %s, %s, host left %g)", replacing ? "processReplacing" : "process",
             static_cast<int>(frames), kind, kLayoutNames[static_cast<int>(layout)], static_cast<double>(leftover));
        if (replacing)
            effect->processReplacing(effect, inputs, outputs, frames);
        else
            effect->process(effect, inputs, outputs, frames);

        // Compared by bits over the guard in front and everything behind the frames up to
        // `guarded`, in all three buffers, so a write through the wrong pointer is noticed as
        // well.
        for (const std::vector<float>* buffer : {&input, &output1, &output2}) {
            for (std::int32_t i = 0; i < kGuardSamples; ++i)
                if (!sameBits((*buffer)[static_cast<std::size_t>(i)], kGuardValue))
                    return fail("process wrote before the start of a host buffer");
            for (std::size_t i = kGuardSamples + static_cast<std::size_t>(n); i < guarded; ++i)
                if (!sameBits((*buffer)[i], kGuardValue)) return fail("process wrote past the frames it was given");
        }
        // Set only after the checks have passed. From here to the end of the buffers the guard
        // value is known to be intact.
        usedExtent = span;
        // In place the input is meant to be overwritten, so the comparison applies to the other
        // two layouts. Bits are compared because the input may hold NaN.
        if (layout != Layout::inPlace)
            for (std::int32_t i = 0; i < n; ++i)
                if (!sameBits(in1[i], inputBefore[static_cast<std::size_t>(i)]))
                    return fail("process wrote into the input buffer");
        for (std::int32_t i = 0; i < n; ++i) {
            mix(bitsOf(out1[i]));
            mix(bitsOf(out2[i]));
        }
        // Holds for whatever went in, NaN and infinities included: the effect has to keep them
        // from its outputs.
        for (std::int32_t i = 0; i < n; ++i)
            if (!std::isfinite(out1[i]) || !std::isfinite(out2[i])) {
                char text[120];
                std::snprintf(text, sizeof text, "output sample %d of %d is %g / %g", static_cast<int>(i),
                              static_cast<int>(n), static_cast<double>(out1[i]), static_cast<double>(out2[i]));
                return fail(text);
            }
        return true;
    }

    // ------------------------------------------------------------ editor

    bool editorStep(InputReader& in) {
        const std::uint8_t what = in.byte() % 9;
        // Returns without reading further bytes, so the next byte is taken as a new operation.
        if (!hasEditor()) {
            note("editor step %d skipped: no editor", what);
            return true;
        }
        switch (what) {
            case 0: {
                note("effEditOpen in the host's window");
                if (request(effEditOpen, 0, 0, ensureHostWindow()) != 1) return fail("effEditOpen did not answer 1");
                editorOpen = true;
                if (!IsWindow(editorObject()->editorWindow())) return fail("effEditOpen answered 1 but made no window");
                return true;
            }
            case 1:
                return editorIdle();
            case 2:
                note("effEditClose");
                // Sent even when no editor is open, as the effect has to bear an unmatched close.
                request(effEditClose);
                editorOpen = false;
                return true;
            case 3:
                return hostPaints();
            case 4:
                return press(in);
            case 5:
                // The host closes its frame first and tells the editor afterwards.
                note("the host destroys its window");
                // `editorOpen` stays true: later idles and the close reach an editor whose window
                // went with its parent.
                destroyHostWindow();
                return true;
            case 6:
                return editorRectangle();
            case 7:
                return companionStep(in);
            default:
                return writesThenIdle(in);
        }
    }

    bool editorIdle() {
        note("effEditIdle");
        request(effEditIdle);
        return true;
    }

    bool hostPaints() {
        note("the host paints its window");
        if (hostWindow != nullptr) ptPaintWindow(hostWindow);
        return true;
    }

    bool editorRectangle() {
        note("effEditGetRect");
        EditorRectangle* rectangle = nullptr;
        // Stricter than the same request in `dispatch`, which accepts a refusal: here the effect
        // is known to have an editor.
        if (request(effEditGetRect, 0, 0, &rectangle) != 1 || rectangle == nullptr ||
            rectangle->bottom != kFaceHeight || rectangle->right != kFaceWidth)
            return fail("effEditGetRect did not give the editor's rectangle");
        return true;
    }

    // Parameter writes while the editor shows them, then the idle that brings
    // the face up to date.
    bool writesThenIdle(InputReader& in) {
        const int count = in.byte() % 8 + 1;
        note("%d parameter writes, then effEditIdle", count);
        for (int k = 0; k < count; ++k) effect->setParameter(effect, in.inRange(-3, 60), in.anyFloat());
        // Several writes share one idle, so the editor has to catch up with changes that it was
        // not given time to show one by one.
        request(effEditIdle);
        return true;
    }

    // A press on the editor's face at any point, then a drag through a few
    // pointer positions, then both buttons up.
    bool press(InputReader& in) {
        const int x = in.inRange(-10, kFaceWidth + 10);
        const int y = in.inRange(-10, kFaceHeight + 10);
        const int moves = in.byte() % 8;
        note("press at (%d, %d) with %d moves", x, y, moves);
        // Needs both, since the host's window may have been destroyed under an editor that has not
        // been told yet.
        if (!editorOpen || hostWindow == nullptr) return true;
        HWND window = editorObject()->editorWindow();
        if (!IsWindow(window)) return true;
        const POINT start = ptClientToScreen(window, x, y);
        // Screen coordinates, then the left and right button. The left one is down before the
        // press is sent, so that the drag does not look finished at its start.
        ptSetPointer({start.x, start.y, 1, 0});
        // Room for the longest drag: up to 7 moves and the release.
        PtPointerState states[9];
        int count = 0;
        int dx = 0, dy = 0;
        for (; count < moves; ++count) {
            // Moves add up, each at most 40 pixels per axis, so the pointer can end up 280 away
            // from the press and well outside the face.
            dx += in.inRange(-40, 40);
            dy += in.inRange(-40, 40);
            states[count] = {start.x + dx, start.y + dy, 1, in.byte() < 32 ? 1 : 0};
        }
        // The release must be the last state, or the drag would have nothing to end it. The whole
        // drag is queued before the press because the very next check expects it to be over.
        states[count++] = {start.x + dx, start.y + dy, 0, 0};
        ptQueuePointer(states, count);
        ptPressLeft(window, x, y);
        if (ptPointerOverran() != 0) return fail("a press did not end when the buttons were released");
        return true;
    }

    // A second instance whose editor opens and closes beside this one's: the
    // window class is shared by every editor of the process.
    bool companionStep(InputReader& in) {
        switch (in.byte() % 3) {
            case 0:
                note("a second instance opens its editor");
                if (companion == nullptr) companion = pulsetrailMain(quietHost);
                if (companion == nullptr) return fail("main answered null for a second instance");
                if (companionWindow == nullptr) companionWindow = ptCreateHostWindow(40, 400, kFaceWidth, kFaceHeight);
                // The answers are not judged or mixed into the digest; what this instance is here
                // for is its effect on the shared window class and on the final count.
                companion->dispatcher(companion, effEditOpen, 0, 0, companionWindow, 0.0f);
                companion->dispatcher(companion, effEditIdle, 0, 0, nullptr, 0.0f);
                return true;
            case 1:
                note("the second instance closes its editor and goes");
                if (companion != nullptr) {
                    companion->dispatcher(companion, effEditClose, 0, 0, nullptr, 0.0f);
                    if (companionWindow != nullptr) DestroyWindow(companionWindow);
                    companionWindow = nullptr;
                    companion->dispatcher(companion, effClose, 0, 0, nullptr, 0.0f);
                    companion = nullptr;
                }
                return true;
            default:
                note("the second instance goes with its editor open");
                if (companion != nullptr) {
                    // No `effEditClose` first: the effect has to take its open editor down itself.
                    // The window is then painted once more, when nothing may refer to the instance
                    // any longer.
                    companion->dispatcher(companion, effClose, 0, 0, nullptr, 0.0f);
                    companion = nullptr;
                }
                if (companionWindow != nullptr) {
                    ptPaintWindow(companionWindow);
                    DestroyWindow(companionWindow);
                }
                companionWindow = nullptr;
                return true;
        }
    }

    // ------------------------------------------------------------ life cycle

    bool lifecycleStep(InputReader& in) {
        switch (in.byte() % 4) {
            case 0:
                note("close and build again (warm)");
                // Takes the second instance along as well, so the new one is built after both have
                // gone.
                closeEverything();
                return build();
            case 1: {
                // The effect goes while its editor is open; the host repaints and
                // destroys its window afterwards.
                note("effClose with the editor %s, then the host's window goes", editorOpen ? "open" : "closed");
                // Sent without closing the editor first. The paint that follows reaches the host's
                // window after its editor's owner is gone.
                request(effClose);
                effect = nullptr;
                editorOpen = false;
                if (hostWindow != nullptr) ptPaintWindow(hostWindow);
                destroyHostWindow();
                return build();
            }
            case 2: {
                // A construction that runs out of memory at one of its allocations.
                const long failing = in.inRange(1, 96);
                note("main with allocation %ld failing", failing);
                // Counted with the session's own instance alive, so only what the trial
                // construction leaves behind can make a difference.
                const ServiceCounts counts = ServiceCounts::now();
                // Armed after the note, whose strings allocate too, and disarmed right after the
                // construction; otherwise a countdown not yet used up could strike in the code
                // here.
                allocation::failAllocationAt(failing);
                AEffect* other = pulsetrailMain(quietHost);
                allocation::failAllocationAt(0);
                // An instance does come out when the construction needs fewer allocations than the
                // number drawn. It is closed before the count, so both outcomes are held to the
                // same measure.
                if (other != nullptr) other->dispatcher(other, effClose, 0, 0, nullptr, 0.0f);
                if (!ServiceCounts::now().addsNothingTo(counts))
                    return fail("a failed construction left window objects behind");
                return true;
            }
            default: {
                const int id = in.inRange(100, 118);
                note("main with bitmap %d missing", id);
                const ServiceCounts counts = ServiceCounts::now();
                ptFailBitmapLoad(id);
                AEffect* other = pulsetrailMain(quietHost);
                // Cleared before anything else is built, as the failure is set for the process and
                // not for one instance.
                ptClearBitmapLoadFailures();
                if (other != nullptr) {
                    // The about panel is loaded only when it is shown.
                    if (id >= kBitmapBackground && id <= kBitmapColumnSampleTime && id != 111 && id != kBitmapAbout)
                        return fail("main built an effect although one of its bitmaps is missing");
                    other->dispatcher(other, effClose, 0, 0, nullptr, 0.0f);
                }
                if (!ServiceCounts::now().addsNothingTo(counts))
                    return fail("a failed construction left window objects behind");
                return true;
            }
        }
    }

    static constexpr std::uint64_t kDigestStart = 0xCBF29CE484222325ull;

    SessionLimits limits;
    SessionKind kind;
    // Null for the mixed and the processing kind, which close their instance at the end of each
    // input.
    ReusedInstance* reused;
    bool kept = false;  // the instance was put back for the next input
    bool programTouched[kProgramCount] = {};
    std::uint64_t digest = kDigestStart;
    Step lastStep = Step::write;
    std::size_t usedExtent = 0;  // samples of each host buffer that may differ from the guard value
    AEffect* effect = nullptr;
    AEffect* companion = nullptr;
    HWND hostWindow = nullptr;
    HWND companionWindow = nullptr;
    bool editorOpen = false;
    // Lowered by each block; spent, it leaves blocks of 0 frames while the other steps go on.
    std::int64_t samplesLeft;
    std::vector<float> input, output1, output2;
    ServiceCounts before{};
    // 0 until the first step, which makes it 1.
    int stepNumber = 0;
    std::string failure;
    static constexpr int kRecentSteps = 12;
    // A ring: step s is stored at s % 12 and replaces step s - 12.
    std::string recentSteps[kRecentSteps];
};

}  // namespace

// The same session with the digest dropped. Note that the last two arguments change places between
// the two functions.
std::string runSession(const std::uint8_t* data, std::size_t size, const SessionLimits& limits, SessionKind kind) {
    return runSessionWithDigest(data, size, kind, limits).failure;
}

SessionResult runSessionWithDigest(const std::uint8_t* data, std::size_t size, SessionKind kind,
                                   const SessionLimits& limits) {
    // Reads straight from the caller's bytes, which have to stay in place until the session is
    // over.
    InputReader in(data, size);
    Session session(limits, kind);
    SessionResult result;
    result.failure = session.run(in);
    result.digest = session.answersDigest();
    return result;
}

// For the end of the process or before a count of leftovers. The slots are empty afterwards, so a
// later session simply builds a new instance; the factory programs stay as they were taken.
void closeReusedInstances() {
    for (ReusedInstance* reused : {&reusedForHostCalls, &reusedForEditor}) {
        if (reused->effect != nullptr) {
            // Also sent to the host-call instance, whose editor the sessions do not open. The
            // order is that of `closeEverything`: editor, window, effect.
            reused->effect->dispatcher(reused->effect, effEditClose, 0, 0, nullptr, 0.0f);
            if (reused->hostWindow != nullptr) DestroyWindow(reused->hostWindow);
            reused->effect->dispatcher(reused->effect, effClose, 0, 0, nullptr, 0.0f);
        } else if (reused->hostWindow != nullptr) {
            DestroyWindow(reused->hostWindow);
        }
        reused->effect = nullptr;
        reused->hostWindow = nullptr;
    }
}

}  // namespace hostfuzz
