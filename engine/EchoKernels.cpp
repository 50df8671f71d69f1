#include "engine/EchoKernels.h"

#include <bit>
#include <cstring>

#include "engine/ProcessorFeatures.h"

// The wide kernels are compiled for AVX2 through a function attribute, while
// the rest of the build stays at the baseline instruction set, and are chosen
// at run time. On Windows GCC cannot align the stack for spilled 32-byte
// registers (the Windows stack guarantees 16 bytes), yet still spills them with
// aligned moves; the Windows builds therefore assemble this unit with every
// aligned vector move turned into an unaligned one
// (-Wa,-muse-unaligned-vector-move, cmake/toolchains/WindowsPlugin.cmake),
// which cannot fault and costs nothing on aligned data.
// PULSETRAIL_BASELINE_KERNELS_ONLY builds the same library on the baseline
// kernels alone, so that tests of a library can run both paths.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(PULSETRAIL_BASELINE_KERNELS_ONLY)
#if defined(_WIN32) && !defined(PULSETRAIL_UNALIGNED_VECTOR_MOVES)
#error "the wide kernels on Windows need -Wa,-muse-unaligned-vector-move (PULSETRAIL_UNALIGNED_VECTOR_MOVES)"
#endif
#define PULSETRAIL_WIDE_KERNELS 1
#define PULSETRAIL_WIDE __attribute__((target("avx2")))
#endif

namespace {

typedef float Vector4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef float Vector8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));
typedef double Double8 __attribute__((vector_size(64)));

// The double lanes that hold a float vector's values exactly.
template <typename V>
struct DoubleLanes;
template <>
struct DoubleLanes<Vector4> {
    using type = Double4;
};
template <>
struct DoubleLanes<Vector8> {
    using type = Double8;
};

// The kernels are written once for any vector width (a plain float included)
// and inlined into each instruction-set variant. Vectors pass by reference
// only, so no function of the baseline build takes or returns a wide vector.
#define PULSETRAIL_INLINE [[gnu::always_inline]] inline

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

// sum += factor × t on the side a pan scales: the product of two floats is
// exact in double, and the sum is formed in double and rounded once, when it
// goes back to single precision.
PULSETRAIL_INLINE void addScaled(float& sum, const float& t, float factor) {
    sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(factor) * static_cast<double>(t));
}

template <typename V>
PULSETRAIL_INLINE void addScaled(V& sum, const V& t, float factor) {
    using D = typename DoubleLanes<V>::type;
    // The factor in every lane by way of a float vector (x − 0 is x, a −0.0
    // included): a double vector made from the scalar goes through memory.
    const V factors = factor - V{};
    const D product = __builtin_convertvector(factors, D) * __builtin_convertvector(t, D);
    sum = __builtin_convertvector(__builtin_convertvector(sum, D) + product, V);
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
template <typename V, int K, bool Mix>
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
                    addScaled(a[j], t, tap->factor);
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
                    addScaled(b[j], t, tap->factor);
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

template <typename V, bool Mix = false>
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
    for (; i + kRows * w <= n; i += kRows * w) addTapsAt<V, kRows, Mix>(to1, to2, i, taps, runs, runCount, mix);
    for (; i + w <= n; i += w) addTapsAt<V, 1, Mix>(to1, to2, i, taps, runs, runCount, mix);
    if constexpr (w > 4) {
        for (; i + 4 <= n; i += 4) addTapsAt<Vector4, 1, Mix>(to1, to2, i, taps, runs, runCount, mix);
    }
    for (; i < n; ++i) addTapsAt<float, 1, Mix>(to1, to2, i, taps, runs, runCount, mix);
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
    addTapsWith<Vector4>(to1, to2, n, taps, runs, runCount);
}

void addTapsAndMixBaseline(float* to1, float* to2, std::int32_t n, const ActiveTap* taps, const TapRun* runs,
                           int runCount, const MixTarget& mix) {
    addTapsWith<Vector4, true>(to1, to2, n, taps, runs, runCount, mix);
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
    addTapsWith<Vector8>(to1, to2, n, taps, runs, runCount);
}

PULSETRAIL_WIDE void addTapsAndMixWide(float* to1, float* to2, std::int32_t n, const ActiveTap* taps,
                                       const TapRun* runs, int runCount, const MixTarget& mix) {
    addTapsWith<Vector8, true>(to1, to2, n, taps, runs, runCount, mix);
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

}  // namespace

namespace echokernels {

const EchoKernels& baseline() { return kBaseline; }

const EchoKernels& fastest() {
#if defined(PULSETRAIL_WIDE_KERNELS)
    if (processorfeatures::avx2Usable()) return kWide;
#endif
    return kBaseline;
}

}  // namespace echokernels
