// The denormal guard flushes subnormal results for its scope only.
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/DenormalGuard.h"

namespace {

float scaled(float x, float factor) {
    volatile float a = x;  // keeps the product at run time
    volatile float b = factor;
    return a * b;
}

TEST(DenormalGuard, FlushesInsideAndRestoresTheCallersMode) {
    const float subnormal = FLT_MIN / 4.0f;
    ASSERT_NE(scaled(FLT_MIN, 0.25f), 0.0f);
#if defined(PULSETRAIL_HAS_MXCSR)
    const unsigned int before = _mm_getcsr();
    {
        DenormalGuard guard;
        EXPECT_EQ(scaled(FLT_MIN, 0.25f), 0.0f);  // flush to zero
        EXPECT_EQ(scaled(subnormal, 4.0f), 0.0f);  // denormals are zero
        {
            DenormalGuard inner;
            EXPECT_EQ(scaled(FLT_MIN, 0.25f), 0.0f);
        }
        EXPECT_EQ(scaled(FLT_MIN, 0.25f), 0.0f);  // the inner guard gave back the outer mode
    }
    EXPECT_EQ(_mm_getcsr() & 0xffc0u, before & 0xffc0u);  // control bits, not the sticky flags
#else
    { DenormalGuard guard; }
#endif
    EXPECT_EQ(scaled(FLT_MIN, 0.25f), subnormal);
}

}  // namespace
