// The values a hostile host hands the plug-in, through every parameter and as
// whole input blocks: not-a-number of both signs, the infinities, the largest
// and subnormal floats, zeros of both signs, and values beyond 0..1. Shared by
// the Linux and the Windows hostile-host tests.
#pragma once

#include <cfloat>
#include <limits>

inline constexpr float kHostileValues[] = {
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    FLT_MAX,
    -FLT_MAX,
    FLT_MIN / 4.0f,  // subnormal
    -FLT_MIN / 4.0f,
    std::numeric_limits<float>::denorm_min(),
    0.0f,
    -0.0f,
    1.0f,
    16.0f,
    120.0f,
    1e30f,
};
