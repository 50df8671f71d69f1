#include "engine/EchoKernels.h"

#include <bit>
#include <cstring>

#include "engine/ProcessorFeatures.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
// Declares GCC's builtins for the instruction sets this unit's functions are
// compiled for by attribute (the fused multiply-add among them).
#include <immintrin.h>
#endif

// The wide kernels are compiled for AVX2 (and, in their fused form, for AVX2
// and FMA) through a function attribute, while the rest of the build stays at
// the baseline instruction set, and are chosen at run time. On Windows GCC
// cannot align the stack for spilled 32-byte registers (the Windows stack
// guarantees 16 bytes), yet still spills them with aligned moves; the Windows
// builds therefore assemble this unit with every aligned vector move turned
// into an unaligned one (-Wa,-muse-unaligned-vector-move,
// cmake/toolchains/WindowsPlugin.cmake), which cannot fault and costs nothing
// on aligned data.
// PULSETRAIL_BASELINE_KERNELS_ONLY builds the same library on the baseline
// kernels alone, so that tests of a library can run both paths.
// The fused form reaches the instruction through GCC's builtins from code that
// is not itself compiled for FMA (it is inlined into the kernels that are);
// clang refuses that, so its builds (the fuzzing trees) go without it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(PULSETRAIL_BASELINE_KERNELS_ONLY)
#if defined(_WIN32) && !defined(PULSETRAIL_UNALIGNED_VECTOR_MOVES)
#error "the wide kernels on Windows need -Wa,-muse-unaligned-vector-move (PULSETRAIL_UNALIGNED_VECTOR_MOVES)"
#endif
#define PULSETRAIL_WIDE_KERNELS 1
#define PULSETRAIL_WIDE __attribute__((target("avx2")))
#if !defined(__clang__)
#define PULSETRAIL_FUSED_KERNELS 1
#define PULSETRAIL_WIDE_FUSED __attribute__((target("avx2,fma")))
#endif
#endif

namespace {

typedef float Vector4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef double Double2 __attribute__((vector_size(16)));
typedef std::int64_t Bits2 __attribute__((vector_size(16)));
typedef float Vector8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));
typedef double Double4 __attribute__((vector_size(32)));
typedef std::int64_t Bits4 __attribute__((vector_size(32)));
typedef double Double8 __attribute__((vector_size(64)));

// The kernels are written once for any vector width (a plain float included)
// and inlined into each instruction-set variant. Vectors pass by reference
// only, so no function of the baseline build takes or returns a wide vector.
#define PULSETRAIL_INLINE [[gnu::always_inline]] inline

// The double lanes that hold a float vector's values exactly, and those
// lanes in halves of the width the instruction set has (two with SSE2, four
// with AVX): GCC takes comparisons of wider double vectors apart lane by lane,
// while it splits their arithmetic and conversions well.
template <typename V>
struct DoubleLanes;
template <>
struct DoubleLanes<Vector4> {
    using type = Double4;
    using half = Double2;
    using halfBits = Bits2;
    PULSETRAIL_INLINE static void split(const Double4& v, half& lo, half& hi) {
        lo = __builtin_shufflevector(v, v, 0, 1);
        hi = __builtin_shufflevector(v, v, 2, 3);
    }
    PULSETRAIL_INLINE static void join(Double4& v, const half& lo, const half& hi) {
        v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    }
};
template <>
struct DoubleLanes<Vector8> {
    using type = Double8;
    using half = Double4;
    using halfBits = Bits4;
    PULSETRAIL_INLINE static void split(const Double8& v, half& lo, half& hi) {
        lo = __builtin_shufflevector(v, v, 0, 1, 2, 3);
        hi = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    }
    PULSETRAIL_INLINE static void join(Double8& v, const half& lo, const half& hi) {
        v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
    }
};

template <typename V>
PULSETRAIL_INLINE void loadInto(V& v, const float* from) {
    std::memcpy(&v, from, sizeof v);
}

template <typename V>
PULSETRAIL_INLINE void storeFrom(float* to, const V& v) {
    std::memcpy(to, &v, sizeof v);
}

template <typename V>
constexpr std::int32_t kWidth = sizeof(V) / sizeof(float);

// sum += factor × t on the side a pan scales, rounded once from the exact sum,
// without a fused multiply-add: by rounding to odd in double first.
//
// The product of two floats (24 significant bits each) is exact in double (53
// bits); the sum is not, in general, but its rounding error is found exactly
// (TwoSum: s = a + p rounded, and e with s + e = a + p exactly, for any two
// doubles when nothing overflows). No value here comes near overflow or the
// double subnormals: every one is a multiple of 2^-298 (the last bit of the
// smallest product of two floats) and below 2^260 in magnitude, so the
// products e × s and e × e below are exact in sign.
//
// Rounding to odd, RO(x): x where a double holds it, otherwise, of the two
// consecutive doubles around x, the one whose last significand bit is 1. As s
// is the nearest double to x = a + p, x lies between s and its neighbour on
// e's side. Truncating x toward zero gives s where e has the sign of s and the
// double just below s in magnitude where it has the other sign (the bit
// pattern minus one, in either sign); setting the last bit where e is not 0
// then picks the odd one of the pair, and leaves an exact x alone.
//
// Why that rounds to single precision as the exact sum would: the floats and
// the midpoints between them need at most 25 significant bits, so as doubles
// their last bit is 0. An inexact x and RO(x) lie strictly between the same
// two consecutive doubles or on the odd one of them, never on an even double,
// so no float and no midpoint lies between them or on RO(x): they are on the
// same side of each. Rounding to the nearest float asks no more than on which
// side of the midpoints (and, at a tie, on which float) a value lies, so
// RN(RO(x)) = RN(x). An exact x is rounded once, ties to even as the rule
// says. (Rounding to odd with at least two bits more than the target is the
// known method; here there are 29.) The same holds where the result is a
// subnormal float, whose grid is coarser still, and for the flush of tiny
// results in the audio path's mode, which x86 decides from the value rounded
// to 24 bits with an unbounded exponent, again the same for x and RO(x). A
// subnormal operand there reads as zero in the conversion as it does in a
// fused multiply-add.
PULSETRAIL_INLINE void addScaledRoundedToOdd(float& sum, const float& t, float factor) {
    const double a = static_cast<double>(sum);
    const double p = static_cast<double>(factor) * static_cast<double>(t);
    const double s = a + p;
    const double pPart = s - a;
    const double e = (a - (s - pPart)) + (p - pPart);
    auto bits = std::bit_cast<std::int64_t>(s);
    bits -= e * s < 0.0 ? 1 : 0;
    bits |= e * e > 0.0 ? 1 : 0;
    sum = static_cast<float>(std::bit_cast<double>(bits));
}

// The last step of rounding to odd on one half of the lanes: s and its
// error e in, RO(s + e) out (by reference: no function may take or return a
// wide vector by value).
template <typename D, typename B>
PULSETRAIL_INLINE void roundToOdd(D& s, const D& e) {
    const D zero = {};
    // Comparisons answer −1 in the lanes where they hold: added, that is the
    // step toward zero.
    const B towardZero = e * s < zero;
    const B inexact = e * e > zero;
    // (The builtin, not std::bit_cast, for the same reason.)
    s = __builtin_bit_cast(D, (__builtin_bit_cast(B, s) + towardZero) | (inexact & 1));
}

template <typename V>
PULSETRAIL_INLINE void addScaledRoundedToOdd(V& sum, const V& t, float factor) {
    using L = DoubleLanes<V>;
    using D = typename L::type;
    // The factor in every lane by way of a float vector (x − 0 is x, a −0.0
    // included): a double vector made from the scalar goes through memory.
    const V factors = factor - V{};
    const D a = __builtin_convertvector(sum, D);
    const D p = __builtin_convertvector(factors, D) * __builtin_convertvector(t, D);
    const D s = a + p;
    const D pPart = s - a;
    const D e = (a - (s - pPart)) + (p - pPart);
    typename L::half low, high, lowError, highError;
    L::split(s, low, high);
    L::split(e, lowError, highError);
    roundToOdd<typename L::half, typename L::halfBits>(low, lowError);
    roundToOdd<typename L::half, typename L::halfBits>(high, highError);
    D odd;
    L::join(odd, low, high);
    sum = __builtin_convertvector(odd, V);
}

#if defined(PULSETRAIL_FUSED_KERNELS)
// The same sum in one instruction, for the kernels compiled for FMA only.
// (The 256-bit builtin returns a wide vector in code not compiled for AVX,
// which GCC warns of; it is only ever inlined into the fused kernels.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
PULSETRAIL_INLINE void addScaledFused(Vector8& sum, const Vector8& t, float factor) {
    sum = __builtin_ia32_vfmaddps256(factor - Vector8{}, t, sum);
}
#pragma GCC diagnostic pop

PULSETRAIL_INLINE void addScaledFused(Vector4& sum, const Vector4& t, float factor) {
    sum = __builtin_ia32_vfmaddps(factor - Vector4{}, t, sum);
}

PULSETRAIL_INLINE void addScaledFused(float& sum, const float& t, float factor) {
    sum = __builtin_fmaf(factor, t, sum);
}
#endif

template <bool Fused, typename V>
PULSETRAIL_INLINE void addScaled(V& sum, const V& t, float factor) {
#if defined(PULSETRAIL_FUSED_KERNELS)
    if constexpr (Fused) {
        addScaledFused(sum, t, factor);
        return;
    }
#else
    static_assert(!Fused, "this build has no fused kernels");
#endif
    addScaledRoundedToOdd(sum, t, factor);
}

// The rest of mixOut's step at i once the current samples a1, a2 are in hand
// (read from the lines, or still in registers after the taps were added):
// the delayed samples times the feedback are read and their slots cleared,
// both sums go to the outputs and back into the current slots.
template <typename V>
PULSETRAIL_INLINE void mixCurrentAt(const V& a1, const V& a2, float* __restrict current1, float* __restrict current2,
                                    float* __restrict delayed1, float* __restrict delayed2, float* __restrict out1,
                                    float* __restrict out2, std::int32_t i, float feedback) {
    V w1, w2, o1, o2;
    loadInto(w1, delayed1 + i);
    loadInto(w2, delayed2 + i);
    w1 = feedback * w1;
    w2 = feedback * w2;
    const V zero = {};
    storeFrom(delayed1 + i, zero);
    storeFrom(delayed2 + i, zero);
    loadInto(o1, out1 + i);
    loadInto(o2, out2 + i);
    storeFrom(out2 + i, V((o2 + a2) + w2));
    storeFrom(out1 + i, V((o1 + a1) + w1));
    storeFrom(current1 + i, V(a1 + w1));
    storeFrom(current2 + i, V(a2 + w2));
}

// K vectors of both lines from sample i stay in registers while every tap of
// the list adds into them, so each sample sees the products and sums of one
// tap after the other in list order.
// With Mix, the sums then take mixOut's step in place of the store (see
// mixCurrentAt for the order of work), so the lines' slots are not read again.
// Fused: the scaled side's sums by fused multiply-add (the kernels compiled
// for FMA), else rounded to odd first.
template <typename V, int K, bool Mix, bool Fused>
PULSETRAIL_INLINE void addTapsAt(float* __restrict to1, float* __restrict to2, std::int32_t i, const ActiveTap* taps,
                                 const TapRun* runs, int runCount, const MixTarget& mix) {
    constexpr std::int32_t w = kWidth<V>;
    V a[K], b[K];
#pragma GCC unroll 8
    for (int j = 0; j < K; ++j) {
        loadInto(a[j], to1 + i + j * w);
        loadInto(b[j], to2 + i + j * w);
    }
    const ActiveTap* tap = taps;
    for (int r = 0; r < runCount; ++r) {
        const ActiveTap* const runEnd = tap + runs[r].count;
        const PanKind kind = runs[r].kind;
        if (kind == PanKind::bothFull) {
            for (; tap < runEnd; ++tap) {
#pragma GCC unroll 8
                for (int j = 0; j < K; ++j) {
                    V t;
                    loadInto(t, tap->from + i + j * w);
                    t *= tap->gain;
                    a[j] += t;
                    b[j] += t;
                }
            }
        } else if (kind == PanKind::lineOneScaled) {
            for (; tap < runEnd; ++tap) {
#pragma GCC unroll 8
                for (int j = 0; j < K; ++j) {
                    V t;
                    loadInto(t, tap->from + i + j * w);
                    t *= tap->gain;
                    addScaled<Fused>(a[j], t, tap->factor);
                    b[j] += t;
                }
            }
        } else {
            for (; tap < runEnd; ++tap) {
#pragma GCC unroll 8
                for (int j = 0; j < K; ++j) {
                    V t;
                    loadInto(t, tap->from + i + j * w);
                    t *= tap->gain;
                    a[j] += t;
                    addScaled<Fused>(b[j], t, tap->factor);
                }
            }
        }
    }
    if constexpr (Mix) {
        float* __restrict delayed1 = mix.delayed1;
        float* __restrict delayed2 = mix.delayed2;
        float* __restrict out1 = mix.out1;
        float* __restrict out2 = mix.out2;
        const float feedback = mix.feedback;
#pragma GCC unroll 8
        for (int j = 0; j < K; ++j)
            mixCurrentAt<V>(a[j], b[j], to1, to2, delayed1, delayed2, out1, out2, i + j * w, feedback);
    } else {
#pragma GCC unroll 8
        for (int j = 0; j < K; ++j) {
            storeFrom(to1 + i + j * w, a[j]);
            storeFrom(to2 + i + j * w, b[j]);
        }
    }
}

// Several vectors of each line at a time, then single vectors, then single
// samples. Sixteen vector registers (x86-64) hold four of each line (eight
// registers of sums, the rest for the taps' products); eight (32-bit x86) hold
// two, so that the sums are not spilled at every tap.
#if defined(__i386__)
constexpr int kRows = 2;
#else
constexpr int kRows = 4;
#endif

template <typename V, bool Fused, bool Mix = false>
PULSETRAIL_INLINE void addTapsWith(float* to1, float* to2, std::int32_t n, const ActiveTap* taps, const TapRun* runs,
                                   int runCount, const MixTarget& mixTarget = {}) {
#if defined(__i386__)
    // With six general registers the mix pointers live on the stack; from a
    // copy of our own, which no store to the outputs can reach, they are read
    // without first reading the caller's record again after each vector's
    // stores (3 % of the 32-bit figure; on x86-64 the copy costs more than it saves).
    const MixTarget mix = mixTarget;
#else
    const MixTarget& mix = mixTarget;
#endif
    constexpr std::int32_t w = kWidth<V>;
    std::int32_t i = 0;
    for (; i + kRows * w <= n; i += kRows * w) addTapsAt<V, kRows, Mix, Fused>(to1, to2, i, taps, runs, runCount, mix);
    for (; i + w <= n; i += w) addTapsAt<V, 1, Mix, Fused>(to1, to2, i, taps, runs, runCount, mix);
    if constexpr (w > 4) {
        for (; i + 4 <= n; i += 4) addTapsAt<Vector4, 1, Mix, Fused>(to1, to2, i, taps, runs, runCount, mix);
    }
    for (; i < n; ++i) addTapsAt<float, 1, Mix, Fused>(to1, to2, i, taps, runs, runCount, mix);
}

// mixOut's step for one vector (or sample) at i, in the order of work of the
// plain loop; the slots do not overlap, so the order between lanes is free.
template <typename V>
PULSETRAIL_INLINE void mixAt(float* __restrict current1, float* __restrict current2, float* __restrict delayed1,
                             float* __restrict delayed2, float* __restrict out1, float* __restrict out2, std::int32_t i,
                             float feedback) {
    V a1, a2;
    loadInto(a1, current1 + i);
    loadInto(a2, current2 + i);
    mixCurrentAt<V>(a1, a2, current1, current2, delayed1, delayed2, out1, out2, i, feedback);
}

template <typename V>
PULSETRAIL_INLINE void mixInPlaceAt(float* __restrict line1, float* __restrict line2, float* __restrict out1,
                                    float* __restrict out2, std::int32_t i, float feedback) {
    V a1, a2, o1, o2;
    loadInto(a1, line1 + i);
    loadInto(a2, line2 + i);
    const V w1 = feedback * a1;
    const V w2 = feedback * a2;
    loadInto(o1, out1 + i);
    loadInto(o2, out2 + i);
    storeFrom(out2 + i, V((o2 + a2) + w2));
    storeFrom(out1 + i, V((o1 + a1) + w1));
    storeFrom(line1 + i, V(a1 + w1));
    storeFrom(line2 + i, V(a2 + w2));
}

template <typename V>
PULSETRAIL_INLINE void mixWith(float* current1, float* current2, float* delayed1, float* delayed2, float* out1,
                               float* out2, std::int32_t n, float feedback) {
    constexpr std::int32_t w = kWidth<V>;
    std::int32_t i = 0;
    for (; i + w <= n; i += w) mixAt<V>(current1, current2, delayed1, delayed2, out1, out2, i, feedback);
    for (; i < n; ++i) mixAt<float>(current1, current2, delayed1, delayed2, out1, out2, i, feedback);
}

template <typename V>
PULSETRAIL_INLINE void mixInPlaceWith(float* line1, float* line2, float* out1, float* out2, std::int32_t n,
                                      float feedback) {
    constexpr std::int32_t w = kWidth<V>;
    std::int32_t i = 0;
    for (; i + w <= n; i += w) mixInPlaceAt<V>(line1, line2, out1, out2, i, feedback);
    for (; i < n; ++i) mixInPlaceAt<float>(line1, line2, out1, out2, i, feedback);
}

// A sample whose magnitude bits are at most those of the largest captured
// magnitude is kept; the others (NaN and infinities among them) become +0.0,
// as the plain `fabs(x) <= kLargestCapturedMagnitude ? x : 0.0f` does. For
// non-negative floats the order of the bit patterns is the order of the values.
template <typename V, typename I>
PULSETRAIL_INLINE void copyFiniteWith(float* __restrict to, const float* __restrict from, std::int32_t n) {
    constexpr std::int32_t w = kWidth<V>;
    const std::uint32_t limit = std::bit_cast<std::uint32_t>(echokernels::kLargestCapturedMagnitude);
    const std::int32_t signedLimit = static_cast<std::int32_t>(limit);
    std::int32_t i = 0;
    for (; i + w <= n; i += w) {
        I bits;
        std::memcpy(&bits, from + i, sizeof bits);
        bits &= (bits & 0x7fffffff) <= signedLimit;
        std::memcpy(to + i, &bits, sizeof bits);
    }
    for (; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, from + i, sizeof bits);
        if ((bits & 0x7fffffffu) > limit) bits = 0;
        std::memcpy(to + i, &bits, sizeof bits);
    }
}

void addTapsBaseline(float* to1, float* to2, std::int32_t n, const ActiveTap* taps, const TapRun* runs, int runCount) {
    addTapsWith<Vector4, false>(to1, to2, n, taps, runs, runCount);
}

void addTapsAndMixBaseline(float* to1, float* to2, std::int32_t n, const ActiveTap* taps, const TapRun* runs,
                           int runCount, const MixTarget& mix) {
    addTapsWith<Vector4, false, true>(to1, to2, n, taps, runs, runCount, mix);
}

void mixBaseline(float* current1, float* current2, float* delayed1, float* delayed2, float* out1, float* out2,
                 std::int32_t n, float feedback) {
    mixWith<Vector4>(current1, current2, delayed1, delayed2, out1, out2, n, feedback);
}

void mixInPlaceBaseline(float* line1, float* line2, float* out1, float* out2, std::int32_t n, float feedback) {
    mixInPlaceWith<Vector4>(line1, line2, out1, out2, n, feedback);
}

void copyFiniteBaseline(float* to, const float* from, std::int32_t n) { copyFiniteWith<Vector4, Int4>(to, from, n); }

constexpr EchoKernels kBaseline = {addTapsBaseline, addTapsAndMixBaseline, mixBaseline, mixInPlaceBaseline,
                                   copyFiniteBaseline};

#if defined(PULSETRAIL_WIDE_KERNELS)
PULSETRAIL_WIDE void addTapsWide(float* to1, float* to2, std::int32_t n, const ActiveTap* taps, const TapRun* runs,
                                 int runCount) {
    addTapsWith<Vector8, false>(to1, to2, n, taps, runs, runCount);
}

PULSETRAIL_WIDE void addTapsAndMixWide(float* to1, float* to2, std::int32_t n, const ActiveTap* taps,
                                       const TapRun* runs, int runCount, const MixTarget& mix) {
    addTapsWith<Vector8, false, true>(to1, to2, n, taps, runs, runCount, mix);
}

PULSETRAIL_WIDE void mixWide(float* current1, float* current2, float* delayed1, float* delayed2, float* out1,
                             float* out2, std::int32_t n, float feedback) {
    mixWith<Vector8>(current1, current2, delayed1, delayed2, out1, out2, n, feedback);
}

PULSETRAIL_WIDE void mixInPlaceWide(float* line1, float* line2, float* out1, float* out2, std::int32_t n,
                                    float feedback) {
    mixInPlaceWith<Vector8>(line1, line2, out1, out2, n, feedback);
}

PULSETRAIL_WIDE void copyFiniteWide(float* to, const float* from, std::int32_t n) {
    copyFiniteWith<Vector8, Int8>(to, from, n);
}

constexpr EchoKernels kWide = {addTapsWide, addTapsAndMixWide, mixWide, mixInPlaceWide, copyFiniteWide};
#endif

#if defined(PULSETRAIL_FUSED_KERNELS)
// Only the tap passes differ from the AVX2 kernels; the mix and the copy have
// no product to fuse and are shared.
PULSETRAIL_WIDE_FUSED void addTapsWideFused(float* to1, float* to2, std::int32_t n, const ActiveTap* taps,
                                            const TapRun* runs, int runCount) {
    addTapsWith<Vector8, true>(to1, to2, n, taps, runs, runCount);
}

PULSETRAIL_WIDE_FUSED void addTapsAndMixWideFused(float* to1, float* to2, std::int32_t n, const ActiveTap* taps,
                                                  const TapRun* runs, int runCount, const MixTarget& mix) {
    addTapsWith<Vector8, true, true>(to1, to2, n, taps, runs, runCount, mix);
}

constexpr EchoKernels kWideFused = {addTapsWideFused, addTapsAndMixWideFused, mixWide, mixInPlaceWide,
                                    copyFiniteWide};
#endif

}  // namespace

namespace echokernels {

const EchoKernels& baseline() { return kBaseline; }

const EchoKernels* wide() {
#if defined(PULSETRAIL_WIDE_KERNELS)
    if (processorfeatures::avx2Usable()) return &kWide;
#endif
    return nullptr;
}

const EchoKernels* wideFused() {
#if defined(PULSETRAIL_FUSED_KERNELS)
    if (processorfeatures::avx2Usable() && processorfeatures::fmaUsable()) return &kWideFused;
#endif
    return nullptr;
}

const EchoKernels& fastest() {
    if (const EchoKernels* fused = wideFused()) return *fused;
    if (const EchoKernels* avx2 = wide()) return *avx2;
    return kBaseline;
}

}  // namespace echokernels
