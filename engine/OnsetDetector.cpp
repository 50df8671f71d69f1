#include "engine/OnsetDetector.h"

#include <cmath>
#include <cstring>

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

typedef float Vector4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

// A non-finite sample counts as silence: one bad sample must neither fire the
// detector nor hold it triggered.
inline float finiteMagnitude(float x) {
    const float magnitude = std::fabs(x);
    return magnitude <= 3.40282347e38f ? magnitude : 0.0f;
}

// The block's level as the judgement defines it: a running single-precision
// sum, one sample after the other.
float runningLevel(const float* input, std::int32_t n) {
    float level = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) level += finiteMagnitude(input[i]);
    return level;
}

inline Vector4 finiteMagnitudes(const float* from) {
    Int4 bits;
    std::memcpy(&bits, from, sizeof bits);
    bits &= 0x7fffffff;
    bits &= bits < 0x7f800000;  // all ones where finite
    Vector4 v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The same sum formed in sixteen independent lanes, which the processor can
// run side by side instead of waiting on each addition.
double laneLevel(const float* input, std::int32_t n) {
    Vector4 a = {}, b = {}, c = {}, d = {};
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a += finiteMagnitudes(input + i);
        b += finiteMagnitudes(input + i + 4);
        c += finiteMagnitudes(input + i + 8);
        d += finiteMagnitudes(input + i + 12);
    }
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        sum += static_cast<double>(a[k]) + static_cast<double>(b[k]);
        sum += static_cast<double>(c[k]) + static_cast<double>(d[k]);
    }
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
