// Sums of the pan law that are hard to round once: line + factor × t, the
// product exact and the sum rounded once to single precision (std::fmaf),
// where the exact sum lies on a midpoint between two floats or nearer to one
// than a double can tell, so that rounding the double sum would land on the
// midpoint and then round to even; a product on a midpoint whose tie the line
// breaks by far less than a double holds; signed zeros; products and sums in
// the subnormal range. And the rule in the audio path's mode (subnormals
// flushed), derived from std::fmaf.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

struct ScaledSum {
    float factor, t, line;
};

namespace hardrounding {

inline float stepped(float x, int steps) {
    const float toward = steps > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    for (int k = 0; k < (steps > 0 ? steps : -steps); ++k) x = std::nextafter(x, toward);
    return x;
}

// Products factor × t that lie within a double's resolution of `offset` from
// the line, so that line + product in double is the midpoint line + offset
// exactly: `wanted` above it and `wanted` below it (each way one of them
// rounds differently from the double sum), and the exact tie where a power of
// two gives one. The factors come from a fixed sequence over (1/4, 1), scaled
// down where t would otherwise be subnormal.
inline void addNearMidpoint(std::vector<ScaledSum>& cases, float line, double offset, int wanted) {
    const double midpoint = static_cast<double>(line) + offset;  // exact: a float and half its step
    const float scale = std::fabs(offset) < 0x1p-100 ? 0x1p-30f : 1.0f;
    int above = 0, below = 0;
    for (std::uint32_t k = 1; k < 40000 && (above < wanted || below < wanted); ++k) {
        const float spread = static_cast<float>((k * 2654435761u) >> 8) * 0x1p-24f;
        const float factor = (0.25f + 0.75f * spread) * scale;
        const float nearest = static_cast<float>(offset / static_cast<double>(factor));
        for (int steps = -2; steps <= 2; ++steps) {
            const float t = stepped(nearest, steps);
            const double product = static_cast<double>(factor) * static_cast<double>(t);
            if (product == offset || static_cast<double>(line) + product != midpoint) continue;
            int& count = (product > offset) == (offset > 0.0) ? above : below;
            if (count < wanted) {
                cases.push_back({factor, t, line});
                ++count;
            }
        }
    }
    for (const float factor : {0.5f, 0.125f}) {
        const auto t = static_cast<float>(offset / static_cast<double>(factor));
        if (static_cast<double>(t) * factor == offset) cases.push_back({factor, t, line});
    }
}

// Odd 25-bit numbers that are the product of two numbers of at most 24 bits:
// as factor × t they are exactly a midpoint between two floats.
inline std::vector<ScaledSum> productsOnAMidpoint(int wanted) {
    std::vector<ScaledSum> found;
    for (std::uint32_t n = (1u << 24) + 1; found.size() < static_cast<std::size_t>(wanted); n += 2) {
        for (std::uint32_t d = 3; d * d <= n; d += 2) {
            if (n % d != 0 || n / d >= (1u << 24)) continue;
            // factor = d scaled into [1/2, 1), t = n / d scaled to match: factor × t = n × 2^-24.
            const int dBits = static_cast<int>(std::ceil(std::log2(static_cast<double>(d))));
            const float factor = std::ldexp(static_cast<float>(d), -dBits);
            const float t = std::ldexp(static_cast<float>(n / d), dBits - 24);
            found.push_back({factor, t, 0.0f});
            break;
        }
    }
    return found;
}

inline std::vector<ScaledSum> hardRoundingCases() {
    std::vector<ScaledSum> cases;
    // Lines with an even and an odd last bit, at the edges of a binade, large,
    // small, next to the smallest normal, and subnormal (even and odd).
    const float lines[] = {1.0f,      1.00000012f, 1.5f,       1.99999988f, 0.75f,       3.0e5f,
                           1e-30f,    0x1p-125f,   0x1p-126f,  1e30f,       0x1p-127f,   0x1.000004p-127f,
                           0x1p-140f, 0x1.8p-149f};
    for (const float magnitude : lines) {
        for (const float line : {magnitude, -magnitude}) {
            for (const bool up : {true, false}) {
                const float next = std::nextafter(line, up ? 1e38f : -1e38f);
                addNearMidpoint(cases, line, (static_cast<double>(next) - static_cast<double>(line)) / 2.0, 3);
            }
        }
    }
    // A product on a midpoint; the line breaks the tie (or, at 0, leaves it).
    for (const ScaledSum& product : productsOnAMidpoint(6)) {
        const double p = static_cast<double>(product.factor) * static_cast<double>(product.t);
        for (const double shift : {0.0, 0x1p-40, 0x1p-60, -0x1p-40, -0x1p-60}) {
            for (const float sign : {1.0f, -1.0f}) {
                cases.push_back({product.factor, sign * product.t, static_cast<float>(p * shift)});
            }
        }
    }
    // Signed zeros, and sums that cancel exactly.
    for (const float factor : {0.0f, 0.5f, 0.3f}) {
        for (const float t : {0.0f, -0.0f, 0.25f, -0.25f}) {
            for (const float line : {0.0f, -0.0f, 0.125f, -0.125f}) cases.push_back({factor, t, line});
        }
    }
    cases.push_back({0.5f, 0.75f, -0.375f});
    cases.push_back({0.5f, -0.75f, 0.375f});
    cases.push_back({0.25f, 1e-3f, -0.25f * 1e-3f});
    // Products in the subnormal range, of normal operands: ties of the
    // subnormal grid, and near the smallest normal.
    const ScaledSum tiny[] = {
        {0x1p-75f, 0x1p-75f, 0.0f},               // 2^-150: a tie between 0 and the smallest subnormal
        {0x1.8p-75f, 0x1p-75f, 0.0f},             // 3 × 2^-150: a tie, to 2^-148
        {0x1.8p-75f, -0x1p-75f, 0.0f},            // the same, negative
        {0x1.000002p-75f, 0x1p-75f, 0.0f},        // just above the first tie
        {0x1.fffffep-76f, 0x1p-75f, 0.0f},        // just below it
        {0x1.fffffep-64f, 0x1p-63f, 0.0f},        // 2^-126 − 2^-150: a subnormal tie that rounds up to the
                                                  // smallest normal, yet tiny with the exponent unbounded
        {0x1.fffffep-64f, -0x1p-63f, 0.0f},       // the same, negative
        {0x1.fffffcp-64f, 0x1.000002p-63f, 0.0f}, // 2^-126 − 2^-172: the smallest normal either way
        {0x1p-70f, 0x1.3p-70f, 1.0f},             // a tiny product on a normal line
        {0x1p-70f, -0x1.3p-70f, 0x1p-126f},       // just below the smallest normal
        {0x1p-70f, 0x1.3p-70f, -0x1p-126f},
        {0x1p-100f, 0x1p-49f, 0x1p-126f},         // 2^-149 on the smallest normal
        {0x1.0p-60f, 0x1.4p-60f, -0x1.4p-120f},   // cancels to exactly 0
    };
    cases.insert(cases.end(), std::begin(tiny), std::end(tiny));
    return cases;
}

// What the rule gives in the audio path's mode (flush to zero and subnormal
// operands read as zero): a subnormal operand is a zero of its sign, and a
// result whose once-rounded value, with the exponent unbounded, is below the
// smallest normal is a zero with the sign of the exact sum. Call it outside
// that mode: it uses std::fmaf as it works there.
inline float flushedRule(float factor, float t, float line) {
    const auto operand = [](float x) { return std::fpclassify(x) == FP_SUBNORMAL ? std::copysign(0.0f, x) : x; };
    factor = operand(factor);
    t = operand(t);
    line = operand(line);
    const float rounded = std::fmaf(factor, t, line);
    if (!(std::fabs(rounded) <= 0x1p-126f)) return rounded;
    // The same sum scaled by 2^64 (exactly: the operands here are far from
    // overflow): its value rounded to 24 bits as if the exponent had no lower
    // bound, and the sign of the exact sum.
    const float scaled = std::fmaf(factor * 0x1p32f, t * 0x1p32f, line * 0x1p64f);
    if (scaled == 0.0f) return rounded;  // an exact zero, signed as fmaf signs it
    return std::fabs(scaled) < 0x1p-62f ? std::copysign(0.0f, scaled) : rounded;
}

}  // namespace hardrounding
