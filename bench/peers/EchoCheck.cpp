#include "bench/peers/EchoCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/peers/TestSignal.h"

namespace {

// Well above the floor of a dry path left at -70 dB, well below any echo of the bursts.
constexpr float kAudible = 1e-3f;
// The first echo of a full-scale burst, at any sensible echo level, is well above this;
// the early leakage some delays make while their times settle after start is not.
constexpr float kFirstEcho = 0.05f;
// A stable echo of these bursts stays far below this; a runaway feedback does not.
constexpr float kRunaway = 16.0f;

std::string seconds(double frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", frames / TestSignal::kSampleRate);
    return text;
}

}  // namespace

EchoVerdict checkEchoes(const std::vector<float>& peaks, int blockLength) {
    EchoVerdict verdict;
    const int blocks = static_cast<int>(peaks.size());
    for (int i = 0; i < blocks; ++i) {
        if (!(peaks[i] < kRunaway)) {
            verdict.ok = false;
            verdict.problem = std::isfinite(peaks[i]) ? "output ran away (peak " + std::to_string(peaks[i]) + ")"
                                                      : "output not finite";
            verdict.problem += " at " + seconds(static_cast<double>(i) * blockLength);
            return verdict;
        }
    }
    const int firstBurst = TestSignal::burstStart(0);
    for (int i = firstBurst / blockLength; i < blocks; ++i) {
        if (peaks[i] > kFirstEcho) {
            verdict.firstEchoMs = 1000.0 * std::max(0, i * blockLength - firstBurst) / TestSignal::kSampleRate;
            break;
        }
    }
    // After each burst has died away and before the next one starts, something must sound.
    for (int burst = 0; burst < TestSignal::kBursts; ++burst) {
        const double from = TestSignal::burstStart(burst) + TestSignal::burstFrames() + 0.02 * TestSignal::kSampleRate;
        const double to = TestSignal::burstStart(burst) + 0.95 * TestSignal::kSampleRate;
        float loudest = 0.0f;
        bool judged = false;
        for (int i = static_cast<int>(std::ceil(from / blockLength)); i < blocks; ++i) {
            if (static_cast<double>(i + 1) * blockLength > to) break;
            loudest = std::fmax(loudest, peaks[i]);
            judged = true;
        }
        if (judged && loudest <= kAudible) {
            verdict.ok = false;
            verdict.problem = "no echo after the burst at " + seconds(TestSignal::burstStart(burst));
            return verdict;
        }
    }
    return verdict;
}
