// Sums of the pan law whose exact value lies within 2^-53 of a midpoint
// between two floats: rounded once they go one way; rounded in double first
// they land on the midpoint and go to the even float. In each, a centred tap
// leaves `first` in both lines (1.0, or 1.00000012 whose last bit is odd),
// then a tap at `pan` adds factor × t on its scaled side, which must then hold
// `rounded`; the other side holds first + t.
#pragma once

#include <cstdint>

struct MidpointSum {
    const char* what;
    float pan, t, first, rounded;
};

inline constexpr MidpointSum kMidpointSums[] = {
    // factor 0.60002774 (2 × pan) × t is 2^-24 and less than 2^-53 more.
    {"line 2, just above the midpoint", 0.30001387f, 9.93364822e-08f, 1.0f, 1.00000012f},
    // factor 0.59995234 (2 × (1 − pan)) × t, the same on line 1.
    {"line 1, just above the midpoint", 0.70002383f, 9.93489664e-08f, 1.0f, 1.00000012f},
    // factor × t is 2^-24 less less than 2^-53, on the odd line.
    {"line 2, just below the midpoint", 0.200000286f, 1.49011399e-07f, 1.00000012f, 1.00000012f},
    {"line 1, just below the midpoint", 0.800000191f, 1.49011754e-07f, 1.00000012f, 1.00000012f},
};
inline constexpr int kMidpointSumCount = sizeof kMidpointSums / sizeof kMidpointSums[0];

// The sums through a whole effect at 120 BPM with shuffle 0 and steps 1 to 8
// on at full volume (every other step off), the onset at the start of a
// block: sum k is played by step 2k + 1 at its pan and step 2k + 2 at the
// centre, which sound 5513 samples apart (trunc(j × 5512.5) after the onset).
// The input holds `first` at capturedAt(k) samples after the onset and `t`
// 5513 samples later; the panned step adds its t where the centred one adds
// its first, landsAt(k) samples after the onset, after it in the list of taps
// (a pattern books its steps from the last down). No other tap reaches those
// samples.
namespace midpointpattern {
inline constexpr std::int32_t kApart = 5513;
constexpr int pannedStep(int k) { return 2 * k + 1; }
constexpr int centredStep(int k) { return 2 * k + 2; }
constexpr std::int32_t capturedAt(int k) { return 1000 * (k + 1); }
constexpr std::int32_t landsAt(int k) { return 11025 * (k + 1) + capturedAt(k); }
}  // namespace midpointpattern
