// The floating-point guard runs its scope in the library's own mode and gives
// the caller back its mode exactly, sticky flags included.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>

#include "base/FloatingPointGuard.h"

namespace {

#if defined(PULSETRAIL_HAS_MXCSR)
float scaled(float x, float factor) {
    volatile float a = x;  // keeps the product at run time
    volatile float b = factor;
    return a * b;
}

constexpr unsigned int kMasks = 0x1f80u;
constexpr unsigned int kFlags = 0x3fu;
constexpr unsigned int kRoundTowardZero = 0x6000u;

// Restores the test's own mode whatever a case leaves behind.
class FloatingPointGuardTest : public ::testing::Test {
protected:
    void TearDown() override { _mm_setcsr(kMasks); }
};

TEST_F(FloatingPointGuardTest, FlushesOnlyWhenAskedAndRestoresTheCallersMode) {
    const float subnormal = FLT_MIN / 4.0f;
    ASSERT_NE(scaled(FLT_MIN, 0.25f), 0.0f);
    const unsigned int before = _mm_getcsr();
    {
        const FloatingPointGuard guard(FloatingPointGuard::Work::audio);
        EXPECT_EQ(scaled(FLT_MIN, 0.25f), 0.0f);   // flush to zero
        EXPECT_EQ(scaled(subnormal, 4.0f), 0.0f);  // denormals are zero
        {
            const FloatingPointGuard inner(FloatingPointGuard::Work::audio);
            EXPECT_EQ(scaled(FLT_MIN, 0.25f), 0.0f);
        }
        EXPECT_EQ(scaled(FLT_MIN, 0.25f), 0.0f);  // the inner guard gave back the outer mode
        {
            const FloatingPointGuard kept;
            EXPECT_EQ(scaled(FLT_MIN, 0.25f), subnormal);
        }
        EXPECT_EQ(scaled(FLT_MIN, 0.25f), 0.0f);
    }
    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_EQ(scaled(FLT_MIN, 0.25f), subnormal);
}

// A caller with every exception unmasked, rounding toward zero, flushing, and
// flags of its own: inside, all is masked and rounded to nearest; afterwards
// the register holds the caller's value bit for bit, without the flags the
// guarded code raised.
TEST_F(FloatingPointGuardTest, MasksAndRoundsToNearestInsideAndGivesBackEveryBit) {
    for (const unsigned int flags : {0u, 0x20u /* inexact */, 0x01u /* invalid */, kFlags}) {
        const unsigned int hostile = kRoundTowardZero | 0x8040u | flags;
        _mm_setcsr(hostile);
        {
            const FloatingPointGuard guard;
            EXPECT_EQ(_mm_getcsr() & ~kFlags, FloatingPointGuard::kOwnMxcsr);
            volatile float zero = 0.0f;
            volatile float huge = FLT_MAX;
            EXPECT_NE(zero / zero, zero / zero);  // invalid, masked
            EXPECT_EQ(huge * 2.0f, huge * 4.0f);  // overflow, masked
            EXPECT_EQ(1.0f / zero, huge * 2.0f);  // divide by zero, masked
            volatile float one = 1.0f;
            volatile float threeQuartersOfAStep = 0.75f * FLT_EPSILON;
            EXPECT_EQ(one + threeQuartersOfAStep, 1.0f + FLT_EPSILON);  // to nearest, not toward zero
        }
        const unsigned int after = _mm_getcsr();
        _mm_setcsr(kMasks);
        EXPECT_EQ(after, hostile) << std::hex << "flags " << flags;
    }
}
#endif

#if defined(PULSETRAIL_HAS_X87_GUARD)
std::uint16_t x87Control() {
    std::uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}

std::uint16_t x87Status() {
    std::uint16_t status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    return status;
}

TEST(FloatingPointGuardX87, MasksInsideAndGivesBackTheControlWordAndFlags) {
    const std::uint16_t control = x87Control();
    const std::uint16_t hostile = static_cast<std::uint16_t>((control & ~0x3fu) | 0x3au | 0x0c00u);
    __asm__ volatile("fldcw %0" : : "m"(hostile));
    {
        const FloatingPointGuard guard;
        EXPECT_EQ(x87Control(), FloatingPointGuard::kOwnX87Control);
        volatile long double zero = 0.0L;
        volatile long double quotient = 1.0L / zero;  // divide by zero on the x87 unit, masked
        (void)quotient;
    }
    EXPECT_EQ(x87Control(), hostile);
    EXPECT_EQ(x87Status() & 0x3fu, 0u);
    __asm__ volatile("fldcw %0" : : "m"(control));
}
#endif

}  // namespace
