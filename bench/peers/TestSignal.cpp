#include "bench/peers/TestSignal.h"

#include <cmath>
#include <cstdint>

namespace {

// A fixed-seed generator, so that every run and every machine hears the same noise.
class NoiseSource {
public:
    float next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<float>(static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0));
    }

private:
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
};

}  // namespace

TestSignal::TestSignal() {
    length = burstStart(kBursts - 1) + static_cast<int>((kBurstSeconds + kTailSeconds) * kSampleRate);
    data.assign(static_cast<std::size_t>(length) + 8192, 0.0f);
    NoiseSource noise;
    const int burst = burstFrames();
    for (int b = 0; b < kBursts; ++b) {
        float* out = data.data() + burstStart(b);
        for (int i = 0; i < burst; ++i) {
            // Random sign and a magnitude of 0.5 to 1.0 under a 30 ms decay: loud
            // enough that even a 64-sample block of it is a clear onset for a
            // level detector that sums the block.
            const double envelope = std::exp(-static_cast<double>(i) / (0.03 * kSampleRate));
            const float magnitude = 0.5f + 0.5f * noise.next();
            const float sign = noise.next() < 0.5f ? -1.0f : 1.0f;
            out[i] = static_cast<float>(sign * magnitude * envelope);
        }
    }
}
