/*
 * Drives a plug-in through one fixed host session three times: with floating-point exceptions
 * masked, then twice with some unmasked and rounding toward zero. Each Session sends its calls
 * through guarded, which sets the mode, compares the registers before and after, and returns to
 * the masked mode. Answers, samples and texts are appended to one list, which is compared by
 * position with that of the masked session, so the order of calls must not depend on the mode. An
 * exception that nobody handles ends the process at once.
 */
#include "tests/windows/HostileEnvironment.h"

#include <windows.h>

#include <float.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "parameters/Parameters.h"
#include "tests/support/HostileValues.h"

namespace hostile {
namespace {

constexpr std::int32_t kBlock = 256;
constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;
// The low six bits of MXCSR are its sticky exception flags.
constexpr unsigned int kMxcsrFlags = 0x3fu;

// The state the host's own results depend on.
struct State {
    unsigned int mxcsr;
    std::uint16_t x87Control;
    // Only the six exception flags and the stack fault bit, 0x7f, are kept; condition codes and
    // the stack top are not part of the comparison.
    std::uint16_t x87Flags;
};

bool operator==(const State& a, const State& b) {
    return a.mxcsr == b.mxcsr && a.x87Control == b.x87Control && a.x87Flags == b.x87Flags;
}

State currentState() {
    State state{_mm_getcsr(), 0, 0};
    // The fn forms do not check for pending x87 exceptions, so reading the state cannot itself
    // trap.
    std::uint16_t status;
    __asm__ volatile("fnstcw %0" : "=m"(state.x87Control));
    __asm__ volatile("fnstsw %0" : "=m"(status));
    state.x87Flags = static_cast<std::uint16_t>(status & 0x7fu);
    return state;
}

enum class Mode { masked, unmaskedFlagsClear, unmaskedFlagsRaised };

void loadX87Control(std::uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }

// The host's mode, set before each call. Unmasked: invalid, overflow and
// divide by zero through _controlfp_s, then the SSE register and the x87
// control word directly (the runtime sets only one of them on some systems);
// rounding toward zero on both units.
void enterMode(Mode mode) {
    // Flags go first: an x87 flag still raised when its exception is unmasked would trap at a
    // later x87 instruction.
    __asm__ volatile("fnclex");
    // Both units start with every exception masked and rounding to nearest; MXCSR also has its
    // flags clear. leaveMode relies on this part alone.
    _mm_setcsr(0x1f80u);
    loadX87Control(0x037f);
    if (mode == Mode::masked) return;
    // A set bit masks an exception here, so the three cleared bits are the ones that may trap;
    // denormal, underflow and inexact stay masked.
    const unsigned int unmasked = _MCW_EM & ~(_EM_INVALID | _EM_OVERFLOW | _EM_ZERODIVIDE);
    unsigned int current = 0;
    _controlfp_s(&current, unmasked | _RC_CHOP, _MCW_EM | _MCW_RC);
    // Worked out: 0x1f80 without 0x0680 is 0x1900, and with the rounding bits 0x7900.
    _mm_setcsr((0x1f80u & ~0x0680u) | 0x6000u);  // invalid, divide and overflow unmasked; toward zero
    // The x87 masks sit in the lowest bits: 0x037f without 0x000d is 0x0372, and with rounding
    // toward zero 0x0f72.
    loadX87Control(static_cast<std::uint16_t>((0x037fu & ~0x000du) | 0x0c00u));
    if (mode == Mode::unmaskedFlagsRaised) {
        // volatile keeps the division from being folded at compile time, so that it really runs
        // and raises the flag.
        volatile long double one = 1.0L;
        volatile long double three = 3.0L;
        volatile long double third = one / three;  // x87 inexact, masked
        (void)third;
        // Loading raised flags into MXCSR does not trap, even for unmasked exceptions. As flags
        // are sticky, this mode reveals a call that clears them, while the other reveals one that
        // raises them.
        _mm_setcsr(_mm_getcsr() | kMxcsrFlags);
    }
}

void leaveMode() { enterMode(Mode::masked); }

// The pointer itself is volatile, so the store before each call is really made and reportTrap can
// name the call that was interrupted.
const char* volatile callUnderWay = "";

LONG WINAPI reportTrap(EXCEPTION_POINTERS* exception) {
    std::printf("FAIL: exception %08lx in the plug-in during: %s\n",
                static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode), callUnderWay);
    // Flushed first, so that the message does not depend on buffers being written out at exit.
    std::fflush(stdout);
    ExitProcess(5);
    return EXCEPTION_EXECUTE_HANDLER;
}

LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    return DefWindowProcA(window, message, first, second);
}

// One instance's life from entry to close in one mode. run is meant to be called once per object,
// since it appends to the lists and closes the instance.
class Session {
public:
    Session(host::MainEntry entry, host::Callback callback, Mode mode) : entry(entry), callback(callback), mode(mode) {}

    // Floats are kept as bit patterns, so a NaN equals itself and the two zeros differ.
    std::vector<std::uint32_t> results;
    std::vector<std::string> stateChanges;

    void run() {
        makeBlocks();
        host::Record* record = nullptr;
        guarded("main", [&] { record = entry(callback); });
        if (record == nullptr) {
            // Reported through stateChanges, so a missing effect fails the check even though no
            // results were gathered.
            stateChanges.push_back("main answered null");
            return;
        }
        plugin = host::Plugin(record);
        dispatch("open", host::effOpen, 0, 0, nullptr, 0.0f);
        dispatch("resume", host::effMainsChanged, 0, 1, nullptr, 0.0f);
        const auto parameters = host::readField<std::int32_t>(record, host::kLayout.numParams);
        // The range goes past both ends: with 20 parameters, 0 to 19, it also tries -1, 20 and 21.
        for (std::int32_t index = -1; index <= parameters + 1; ++index) {
            for (float value : kHostileValues) {
                guarded("setParameter", [&] { plugin.setParameter(index, value); });
                float read = 0.0f;
                guarded("getParameter", [&] { read = plugin.getParameter(index); });
                results.push_back(host::floatBits(read));
                texts(index);
                // A block of noise after each value shows what the setting does to the sound, not
                // only what is read back.
                process(blocks[1], false);
            }
        }
        // Indexes 0 to 15 are set to 1 again, because the loop above left them at the last hostile
        // value.
        for (std::int32_t step = 0; step < 16; ++step)
            guarded("setParameter", [&] { plugin.setParameter(step, 1.0f); });
        // The instance is not reset between blocks, so whatever one block leaves in its state
        // reaches the next.
        for (const std::vector<float>& block : blocks) {
            for (int repeat = 0; repeat < 7; ++repeat) process(block, false);
            process(block, true);
            dispatch("vu", host::effGetVu, 0, 0, nullptr, 0.0f);
        }
        everyOpcode();
        editor();
        // This must stay the last call, since the record is gone after it and plugin still holds
        // the old pointer.
        dispatch("close", host::effClose, 0, 0, nullptr, 0.0f);
    }

private:
    template <typename Call>
    void guarded(const char* what, Call call) {
        // Only the plug-in's call belongs between the two readings, as any arithmetic of the host
        // there could change the flags. The masked mode is restored before the text is formatted,
        // so the host's own work runs with ordinary settings.
        callUnderWay = what;
        enterMode(mode);
        const State before = currentState();
        call();
        const State after = currentState();
        leaveMode();
        if (!(after == before)) {
            char text[160];
            std::snprintf(text, sizeof text, "%s: mxcsr %04x x87 %04x/%02x became %04x x87 %04x/%02x", what,
                          before.mxcsr, before.x87Control, before.x87Flags, after.mxcsr, after.x87Control,
                          after.x87Flags);
            stateChanges.push_back(text);
        }
    }

    void dispatch(const char* what, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* pointer,
                  float option) {
        std::intptr_t answer = 0;
        guarded(what, [&] { answer = plugin.dispatch(opcode, index, value, pointer, option); });
        results.push_back(static_cast<std::uint32_t>(answer));
    }

    void makeBlocks() {
        // The fixed seed gives every session the same noise. The top 24 bits less 2^23, divided by
        // 2^24, lie from -0.5 to just below 0.5.
        std::uint32_t seed = 11;
        std::vector<float> loud(kBlock);
        for (float& x : loud) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(static_cast<std::int32_t>(seed >> 8) - (1 << 23)) / 16777216.0f;
        }
        // The order matters: silence is block 0 and noise block 1, which other methods pick by
        // index.
        blocks.emplace_back(kBlock, 0.0f);
        blocks.push_back(loud);
        for (float value : kHostileValues) blocks.emplace_back(kBlock, value);
        std::vector<float> sprinkled = loud;
        // Every seventh sample is replaced. As 7 and 9 share no factor, the picks 0, 7, 5, 3 and
        // so on reach all nine entries used, so the table needs at least nine.
        for (std::int32_t i = 0; i < kBlock; i += 7) sprinkled[i] = kHostileValues[i % 9];
        blocks.push_back(sprinkled);
        input.resize(kBlock);
        out1.resize(kBlock);
        out2.resize(kBlock);
    }

    void process(const std::vector<float>& block, bool replacing) {
        // The plug-in gets a copy, so a write to its input cannot alter the block for later calls.
        input = block;
        for (std::int32_t i = 0; i < kBlock; ++i) {
            // Known, different levels in the two outputs make the starting point of an adding call
            // the same in every session.
            out1[i] = 0.25f;
            out2[i] = -0.25f;
        }
        float* inputs[] = {input.data()};
        float* outputs[] = {out1.data(), out2.data()};
        host::Record* record = plugin.get();
        const auto function =
            host::readField<host::Process>(record, replacing ? host::kLayout.processReplacing : host::kLayout.process);
        guarded(replacing ? "processReplacing" : "process", [&] { function(record, inputs, outputs, kBlock); });
        for (float x : out1) results.push_back(host::floatBits(x));
        for (float x : out2) results.push_back(host::floatBits(x));
    }

    void texts(std::int32_t index) {
        for (std::int32_t opcode : {host::effGetParamLabel, host::effGetParamDisplay, host::effGetParamName}) {
            // All 256 bytes are compared, including those after the terminator, so the buffer must
            // start zeroed.
            char text[256] = {};
            dispatch("parameter text", opcode, index, 0, text, 0.0f);
            for (char c : text) results.push_back(static_cast<std::uint8_t>(c));
        }
    }

    void everyOpcode() {
        const std::intptr_t values[] = {0, 1, -1, 7, 1 << 20};
        for (std::int32_t opcode = -5; opcode <= 80; ++opcode) {
            // Closing would end the instance in mid-loop, and opening the editor needs a real
            // window where this loop passes a plain buffer; editor() does that.
            if (opcode == host::effClose || opcode == host::effEditOpen) continue;
            for (std::intptr_t value : values) {
                for (float option : kHostileValues) {
                    alignas(16) char buffer[512] = {};
                    dispatch("dispatcher", opcode, 0, value, buffer, option);
                    // The address may differ between sessions; the numeric answer has already been
                    // recorded by dispatch.
                    if (opcode == host::effEditGetRect) continue;  // an address, compared below
                    for (char c : buffer) results.push_back(static_cast<std::uint8_t>(c));
                }
            }
            process(blocks[1], false);
        }
        host::EditorRect* rectangle = nullptr;
        dispatch("rectangle", host::effEditGetRect, 0, 0, &rectangle, 0.0f);
        // Both edges are packed into one result: right 600 and bottom 246 would give 600 * 65536 +
        // 246 = 39321846.
        if (rectangle != nullptr)
            results.push_back(static_cast<std::uint32_t>(rectangle->right * 65536 + rectangle->bottom));
        // The loop also sent these opcodes with odd rates and sizes, so ordinary ones are put back
        // before the editor is tried.
        dispatch("sample rate", host::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch("block size", host::effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        dispatch("resume", host::effMainsChanged, 0, 1, nullptr, 0.0f);
    }

    // The host's message loop for a moment, in the host's mode: it must not
    // trap, but its registers are not compared, since the system's own message
    // calls may change them (under Wine the 64-bit ones clear the x87 flags).
    void pump(const char* what) {
        callUnderWay = what;
        enterMode(mode);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        leaveMode();
    }

    // A paint message handed to the editor's window procedure as the message
    // loop hands it over, so that the registers seen are the procedure's alone.
    void paint(HWND window) {
        // Without an invalid area, a paint message sent by hand would find nothing to redraw.
        InvalidateRect(window, nullptr, FALSE);
        // The value may be a handle instead of a plain address, which is why it is called through
        // CallWindowProcA.
        const auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
        LRESULT answer = 0;
        guarded("paint", [&] { answer = CallWindowProcA(procedure, window, WM_PAINT, 0, 0); });
        results.push_back(static_cast<std::uint32_t>(answer));
    }

    void editor() {
        HWND hostWindow =
            CreateWindowExA(0, "PulsetrailHostileHost", "hostile host", WS_POPUP | WS_VISIBLE, 0, 0, kFaceWidth,
                            kFaceHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (hostWindow == nullptr) {
            stateChanges.push_back("cannot create the host window");
            return;
        }
        dispatch("editor open", host::effEditOpen, 0, 0, hostWindow, 0.0f);
        // The editor's window is looked up by class name among the children, so the check does not
        // depend on what the open call answered.
        HWND window = FindWindowExA(hostWindow, nullptr, "PulsetrailClass", nullptr);
        if (window == nullptr) {
            stateChanges.push_back("the editor opened no window");
        } else {
            paint(window);
            pump("messages after the paint");
            // Rows 3 to 231 and columns 3 to 578 make 13 * 26 = 338 presses across the face, each
            // followed by an idle call.
            for (int y = 3; y < kFaceHeight; y += 19) {
                for (int x = 3; x < kFaceWidth; x += 23) {
                    LRESULT answer = 0;
                    guarded("press",
                            [&] { answer = SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); });
                    results.push_back(static_cast<std::uint32_t>(answer));
                    dispatch("editor idle", host::effEditIdle, 0, 0, nullptr, 0.0f);
                }
            }
            for (std::int32_t index = kParamValue; index < kParameterCount; ++index) {
                for (float value : kHostileValues) {
                    guarded("setParameter", [&] { plugin.setParameter(index, value); });
                    dispatch("editor idle", host::effEditIdle, 0, 0, nullptr, 0.0f);
                }
            }
            paint(window);
        }
        // Sent even when no editor window was found, and before the parent goes, because
        // destroying a parent destroys its children too.
        dispatch("editor close", host::effEditClose, 0, 0, nullptr, 0.0f);
        DestroyWindow(hostWindow);
        pump("messages after the close");
    }

    host::MainEntry entry;
    host::Callback callback;
    Mode mode;
    host::Plugin plugin{nullptr};
    std::vector<std::vector<float>> blocks;
    std::vector<float> input, out1, out2;
};

}  // namespace

void checkHostileEnvironment(HostChecks& checks, host::MainEntry entry, host::Callback callback) {
    // The window class must be registered before a session runs, as editor() creates its host
    // window from it.
    checks.section("hostile floating-point environment");
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "PulsetrailHostileHost";
    RegisterClassA(&windowClass);
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(reportTrap);

    // The masked session runs first, as its results are the reference for the other two.
    Session masked(entry, callback, Mode::masked);
    masked.run();
    for (const std::string& change : masked.stateChanges) checks.expect(false, "masked host: %s", change.c_str());
    for (Mode mode : {Mode::unmaskedFlagsClear, Mode::unmaskedFlagsRaised}) {
        const char* name = mode == Mode::unmaskedFlagsClear ? "flags clear" : "flags raised";
        Session hostile(entry, callback, mode);
        hostile.run();
        std::size_t differing = 0, first = 0;
        // Only the common length is compared, so a shorter list cannot be read past its end; the
        // lengths have a check of their own.
        const std::size_t count =
            hostile.results.size() < masked.results.size() ? hostile.results.size() : masked.results.size();
        // Walking backwards leaves the lowest differing position in first: differences at 40 and 7
        // are met in that order and end with 7.
        for (std::size_t i = count; i-- > 0;) {
            if (hostile.results[i] != masked.results[i]) {
                ++differing;
                first = i;
            }
        }
        checks.expect(hostile.results.size() == masked.results.size(), "%s: %zu results, the masked host had %zu", name,
                      hostile.results.size(), masked.results.size());
        checks.expect(differing == 0, "%s: %zu of %zu results differ from the masked host's, the first at %zu", name,
                      differing, count, first);
        // At most ten changes are printed in full for each mode; the check after the loop gives
        // the whole number.
        for (std::size_t i = 0; i < hostile.stateChanges.size() && i < 10; ++i)
            checks.expect(false, "%s: %s", name, hostile.stateChanges[i].c_str());
        checks.expect(hostile.stateChanges.empty(), "%s: %zu calls changed the host's registers", name,
                      hostile.stateChanges.size());
    }
    SetUnhandledExceptionFilter(previous);
    UnregisterClassA("PulsetrailHostileHost", GetModuleHandleA(nullptr));
}

}  // namespace hostile
