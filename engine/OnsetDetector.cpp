#include "engine/OnsetDetector.h"

#include <cmath>

namespace {
constexpr auto relaxed = std::memory_order_relaxed;
}

OnsetDetector::OnsetDetector() = default;

std::int16_t OnsetDetector::detect(const float* input, std::int32_t n) {
    // A non-finite sample counts as silence: one bad sample must not hold the
    // detector triggered or fire it.
    float sum = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        const float magnitude = std::fabs(input[i]);
        sum += magnitude <= 3.40282347e38f ? magnitude : 0.0f;
    }
    blockLevel = sum;

    if (warmUp < kWarmUpBlocks) {
        ++warmUp;
        return 0;
    }
    if (isTriggered == 0) {
        if (blockLevel >= arm.load(relaxed)) {
            isTriggered = 1;
            return 1;
        }
        return 0;
    }
    if (blockLevel < release.load(relaxed)) {
        warmUp = 0;
        isTriggered = 0;
    }
    return 0;
}

void OnsetDetector::setSensitivity(float sensitivity) {
    release.store(28.0f, relaxed);
    arm.store(static_cast<float>(28.0 + 400.0 * static_cast<double>(sensitivity)), relaxed);
}
