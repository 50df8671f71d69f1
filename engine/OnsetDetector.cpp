#include "engine/OnsetDetector.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

typedef float Vector4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef std::int16_t Short8 __attribute__((vector_size(16)));

// A non-finite sample counts as silence: one bad sample must neither fire the
// detector nor hold it triggered. Told apart by its bits, since an ordered
// comparison with a NaN raises the invalid exception.
inline float finiteMagnitude(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7fffffffu;
    return bits < 0x7f800000u ? std::fabs(x) : 0.0f;
}

// Half-way between the largest float and 2^128: a float sum whose exact value
// reaches it rounds to infinity. Two non-negative floats are added in double
// closely enough to tell.
constexpr double kFloatOverflowBound = 0x1.ffffffp127;

// The block's level as the judgement defines it: a running single-precision
// sum, one sample after the other. The addition that would overflow is not
// made (it would raise the overflow exception): the sum is infinity from there
// on, as the float sum would be.
float runningLevel(const float* input, std::int32_t n) {
    float level = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        const float magnitude = finiteMagnitude(input[i]);
        if (static_cast<double>(level) + static_cast<double>(magnitude) >= kFloatOverflowBound)
            return std::numeric_limits<float>::infinity();
        level += magnitude;
    }
    return level;
}

// The lanes hold magnitudes below 2^101, far beyond any signal, so that no
// lane sum can overflow. A sample at 2^100 or above, or one that is not
// finite, is held at 2^100 or a little more: the upper sixteen bits of each
// magnitude go no higher than those of 2^100 (a signed 16-bit minimum, which
// leaves the lower sixteen bits as they are). That puts the lane sum at the
// bound below, where only the running sum decides (and counts non-finite
// samples as 0). Below 2^100 every magnitude is taken exactly.
constexpr std::int32_t kLaneHoldBits = 0x71807fff;  // upper half: 2^100's; lower: no limit
constexpr double kLaneSumBound = 0x1p99;

inline Vector4 boundedMagnitudes(const float* from) {
    Int4 bits;
    std::memcpy(&bits, from, sizeof bits);
    bits &= 0x7fffffff;
    Short8 halves;
    std::memcpy(&halves, &bits, sizeof halves);
    const Int4 holdBits = {kLaneHoldBits, kLaneHoldBits, kLaneHoldBits, kLaneHoldBits};
    Short8 hold;
    std::memcpy(&hold, &holdBits, sizeof hold);
    halves = halves < hold ? halves : hold;
    Vector4 v;
    std::memcpy(&v, &halves, sizeof v);
    return v;
}

typedef double Double2 __attribute__((vector_size(16)));

inline Double2 widenLower(const Vector4& v) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), Double2);
}

inline Double2 widenUpper(const Vector4& v) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), Double2);
}

// The same sum formed in sixteen independent lanes, which the processor can
// run side by side instead of waiting on each addition. Negative when the sum
// reaches the lanes' bound: then only the running sum can tell.
double laneLevel(const float* input, std::int32_t n) {
    Vector4 a = {}, b = {}, c = {}, d = {};
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a += boundedMagnitudes(input + i);
        b += boundedMagnitudes(input + i + 4);
        c += boundedMagnitudes(input + i + 8);
        d += boundedMagnitudes(input + i + 12);
    }
    // The sixteen lanes are added in double as a tree, two lanes to a vector,
    // rather than one after the other: on small blocks the level took a
    // seventh of the block, most of it that chain of sixteen dependent
    // additions. The order does not matter to the judgement: each double
    // addition is off by at most 2^-53 of the total, far inside the margin
    // that Level allows for.
    const Double2 lower = (widenLower(a) + widenLower(b)) + (widenLower(c) + widenLower(d));
    const Double2 upper = (widenUpper(a) + widenUpper(b)) + (widenUpper(c) + widenUpper(d));
    const Double2 pairs = lower + upper;
    double sum = pairs[0] + pairs[1];
    if (sum >= kLaneSumBound) return -1.0;
    for (; i < n; ++i) sum += finiteMagnitude(input[i]);
    return sum;
}

// Decides `runningLevel(input, n) >= threshold` exactly. The lane sum and the
// running sum both add non-negative terms, each rounding costing at most one
// unit in 2^24 of the total, so they differ by less than (n + 32) x 2^-23 of
// it; only a level within that band of the threshold needs the running sum.
class Level {
public:
    Level(const float* in, std::int32_t count) : input(in), n(count) {}

    bool atLeast(float threshold) {
        if (n <= 0) return 0.0f >= threshold;
        if (n > kLongestEstimated) return runningLevel(input, n) >= threshold;
        if (!estimated) {
            estimate = laneLevel(input, n);
            margin = estimate * (static_cast<double>(n) + 32.0) * 0x1p-23;
            estimated = true;
        }
        if (estimate < 0.0) return runningLevel(input, n) >= threshold;
        const double t = threshold;
        if (estimate - margin >= t) return true;
        if (estimate + margin < t) return false;
        return runningLevel(input, n) >= threshold;  // also for a threshold that is not a number
    }

private:
    // Beyond this the bound on the running sum's rounding no longer holds.
    static constexpr std::int32_t kLongestEstimated = 1 << 20;

    const float* input;
    std::int32_t n;
    bool estimated = false;
    double estimate = 0.0;
    double margin = 0.0;
};

}  // namespace

OnsetDetector::OnsetDetector() = default;

std::int16_t OnsetDetector::detect(const float* input, std::int32_t n) {
    // The judgement only compares the level with a threshold, so the level is
    // worked out only as far as a comparison needs it, and not at all while
    // warming up.
    Level level(input, n);
    if (warmUp < kWarmUpBlocks) {
        ++warmUp;
        return 0;
    }
    if (isTriggered == 0) {
        if (level.atLeast(arm.load(relaxed))) {
            isTriggered = 1;
            return 1;
        }
        return 0;
    }
    if (!level.atLeast(release.load(relaxed))) {
        warmUp = 0;
        isTriggered = 0;
    }
    return 0;
}

void OnsetDetector::setSensitivity(float sensitivity) {
    release.store(kOnsetReleaseLevel, relaxed);
    arm.store(onsetArmLevel(sensitivity), relaxed);
}

float OnsetDetector::blockLevel(const float* input, std::int32_t n) { return runningLevel(input, n); }
