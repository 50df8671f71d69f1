// Held by every function a host can call: for its lifetime the floating-point
// unit runs in this library's own mode, whatever mode the host runs in, and the
// host gets its own mode back exactly on the way out (its masks, its rounding
// mode and its sticky flags, none of the flags raised in between).
//
// Our mode: every exception masked (a host that unmasks invalid or overflow must
// not die of a NaN or an overflow formed here) and round to nearest (the
// results do not depend on the host's rounding). The audio path also flushes
// subnormals to zero: the echo tail decays through the subnormal range, where
// many processors take a slow path on each operation; flushed, the tail ends a
// little sooner and costs nothing extra.
//
// The SSE control/status register is set on every x86 build, and so is the x87
// control word: the 32-bit maths library computes on the x87 unit, and the C
// library's number formatting rounds by the x87 rounding mode. The x87 flags
// raised inside are cleared again on the way out. The 64-bit audio path leaves
// the x87 unit alone: it computes on SSE only (the hostile-host tests check it),
// and reading the x87 status costs more than the rest of the guard.
//
// The guarded work must be an out-of-line call: the compiler may move plain
// arithmetic across the mode switches within one function.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define PULSETRAIL_HAS_MXCSR 1
#endif
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#define PULSETRAIL_HAS_X87_GUARD 1
#endif

class FloatingPointGuard {
public:
    // Audio work flushes subnormals; control work (requests, parameters, the
    // editor) keeps them.
    enum class Work { control, audio };

    // All six exceptions masked, round to nearest; bit 15 flushes results to
    // zero and bit 6 reads subnormal operands as zero.
    static constexpr unsigned int kOwnMxcsr = 0x1f80u;
    static constexpr unsigned int kFlushMxcsr = 0x8040u;
    // All six exceptions masked, 64-bit precision, round to nearest.
    static constexpr std::uint16_t kOwnX87Control = 0x037fu;

    explicit FloatingPointGuard(Work work = Work::control) {
#if defined(PULSETRAIL_HAS_MXCSR) && defined(__GNUC__)
        // Stored and loaded through memory: the host's value is only ever
        // loaded back, and reading it into a general register first waits for
        // the store, about 2 ns of each call.
        __asm__ volatile("stmxcsr %0" : "=m"(savedMxcsr));
        const unsigned int own = work == Work::audio ? kOwnMxcsr | kFlushMxcsr : kOwnMxcsr;
        __asm__ volatile("ldmxcsr %0" : : "m"(own));
#elif defined(PULSETRAIL_HAS_MXCSR)
        savedMxcsr = _mm_getcsr();
        _mm_setcsr(work == Work::audio ? kOwnMxcsr | kFlushMxcsr : kOwnMxcsr);
#endif
#if defined(PULSETRAIL_HAS_X87_GUARD)
#if defined(__x86_64__)
        x87Held = work == Work::control;
        if (!x87Held) return;
#endif
        __asm__ volatile("fnstcw %0" : "=m"(savedX87Control));
        __asm__ volatile("fnstsw %0" : "=m"(savedX87Status));
        if (savedX87Control != kOwnX87Control) loadX87Control(kOwnX87Control);
#else
        (void)work;
#endif
    }

    ~FloatingPointGuard() {
#if defined(PULSETRAIL_HAS_X87_GUARD)
        if (x87Held) restoreX87();
#endif
#if defined(PULSETRAIL_HAS_MXCSR) && defined(__GNUC__)
        __asm__ volatile("ldmxcsr %0" : : "m"(savedMxcsr));
#elif defined(PULSETRAIL_HAS_MXCSR)
        _mm_setcsr(savedMxcsr);
#endif
    }

    FloatingPointGuard(const FloatingPointGuard&) = delete;
    FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

private:
#if defined(PULSETRAIL_HAS_MXCSR)
    unsigned int savedMxcsr;
#endif
#if defined(PULSETRAIL_HAS_X87_GUARD)
    void restoreX87() const {
        std::uint16_t status;
        __asm__ volatile("fnstsw %0" : "=m"(status));
        if (((status ^ savedX87Status) & kX87FlagBits) != 0)
            restoreX87Environment();
        else if (savedX87Control != kOwnX87Control)
            loadX87Control(savedX87Control);
    }

    // The six exception flags, the stack fault bit, the summary bit and busy.
    static constexpr std::uint16_t kX87FlagBits = 0x80ffu;

    static void loadX87Control(std::uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }

    // Only the environment load sets the status word: the current environment
    // is stored, given the host's control word and flags, and loaded again.
    void restoreX87Environment() const {
        struct {
            std::uint16_t control, unused0;
            std::uint16_t status, unused1;
            std::uint32_t rest[5];
        } environment;
        __asm__ volatile("fnstenv %0" : "=m"(environment));
        environment.control = savedX87Control;
        environment.status =
            static_cast<std::uint16_t>((environment.status & ~kX87FlagBits) | (savedX87Status & kX87FlagBits));
        __asm__ volatile("fldenv %0" : : "m"(environment));
    }

    bool x87Held = true;
    std::uint16_t savedX87Control = 0;
    std::uint16_t savedX87Status = 0;
#endif
};
