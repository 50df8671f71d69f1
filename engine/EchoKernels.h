// The per-sample loops of the echo buffers, in a baseline form (four-float
// vectors, any x86-64 or other target) and, where the build and the processor
// allow, wide forms (eight-float AVX2 vectors, with fused multiply-add where
// the processor has it). All of them do the same products and sums in the
// same order for every sample, each rounded the same way, so their results are
// bit for bit the same; only the number of samples per instruction and the
// instructions that round differ.
//
// How a tap adds into a line: t = sample × gain, rounded to single precision;
// then line + factor × t, the exact sum (the product is not rounded on its
// own), rounded once to single precision, to nearest with ties to even: what
// std::fmaf(factor, t, line) gives. Where the factor is exactly 1.0 that is
// the plain single-precision addition line + t. Under the audio path's
// floating-point mode (subnormals flushed, base/FloatingPointGuard.h) a
// subnormal operand counts as a zero of its sign, and a result whose once-
// rounded value (rounded as if the exponent had no lower bound) is below the
// smallest normal float becomes a zero with the sign of the exact sum. A tiny
// product itself is never flushed: 1.0 + 1e-40 × 1e-5 is 1.0 as the rule
// says, not because the product was dropped. Every kernel follows that mode
// alike (the x86 units judge tininess after rounding in every instruction used
// here).
#pragma once

#include <cstdint>

// How a tap's pan splits it between the lines. With the pan law one factor is
// always 1.0, whose product is exact and is therefore skipped; at pan 0.5 both
// are.
enum class PanKind : std::int32_t {
    bothFull,       // both factors 1.0
    lineOneScaled,  // line 1 gets `factor`, line 2 the full tap
    lineTwoScaled,  // line 1 gets the full tap, line 2 `factor`
};

// One tap within a stretch where the set of taps does not change.
struct ActiveTap {
    const float* from;
    float gain;
    float factor;
};

// A run of consecutive taps of the active list that share one pan kind. The
// kernel branches once per run, not once per tap, so that a pattern of mixed
// pans costs no mispredicted branches and keeps the batch order.
struct TapRun {
    PanKind kind;
    std::int32_t count;
};

// Where `addTapsAndMix` sends the lines' samples once the taps are in: the
// delayed slots (apart from the current ones) and two distinct outputs.
struct MixTarget {
    float* delayed1;
    float* delayed2;
    float* out1;
    float* out2;
    float feedback;
};

struct EchoKernels {
    // Adds the taps, run by run and in list order, into n samples of both lines.
    void (*addTaps)(float* to1, float* to2, std::int32_t n, const ActiveTap* taps, const TapRun* runs, int runCount);
    // addTaps followed by `mix` over the same n samples, in one pass: each line
    // slot is loaded and stored once. The same conditions as for `mix` hold.
    void (*addTapsAndMix)(float* to1, float* to2, std::int32_t n, const ActiveTap* taps, const TapRun* runs,
                          int runCount, const MixTarget& mix);
    // One stretch of mixOut whose current and delayed slots do not overlap and
    // whose outputs are distinct and apart from the lines.
    void (*mix)(float* current1, float* current2, float* delayed1, float* delayed2, float* out1, float* out2,
                std::int32_t n, float feedback);
    // The same with a delay distance of 0: the delayed slot is the current one.
    void (*mixInPlace)(float* line1, float* line2, float* out1, float* out2, std::int32_t n, float feedback);
    // Copies n samples; one that is not finite or beyond the largest captured
    // magnitude is copied as 0.0.
    void (*copyFinite)(float* to, const float* from, std::int32_t n);
};

namespace echokernels {
// Input is captured up to this magnitude and read as silence beyond it, as a
// non-finite sample is: a huge finite sample replayed by overlapping taps
// would overflow the echo lines to infinity, which the feedback then keeps.
// With gains of at most 1, at most 100 taps and feedback of at most 1 the
// lines stay far from overflow below it.
inline constexpr float kLargestCapturedMagnitude = 1e20f;

const EchoKernels& baseline();
// The AVX2 kernels that round the pan law's sums as the baseline does, and
// those that use fused multiply-add for them, where this build has them and
// the processor and system run them; otherwise null.
const EchoKernels* wide();
const EchoKernels* wideFused();
// The fastest of the three this processor runs: the fused kernels, else the
// AVX2 ones, else the baseline.
const EchoKernels& fastest();
}  // namespace echokernels
