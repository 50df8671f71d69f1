// Instances built on several threads at once, as hosts that scan or open
// plug-ins on worker threads do, while the constructions on one thread run out
// of memory. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "host/Entry.h"
#include "tests/support/RecordingHost.h"

namespace {

// One thread builds effects with a chosen allocation made to fail while two others build with none
// failing, and the outcomes are counted. A construction is first run alone to learn how many
// allocations it makes. The threads only raise atomic counters; the expectations are checked after
// the joins, on the test's own thread. They can hold only if an armed failure stays with the
// thread that armed it.
TEST(ConcurrentConstruction, AFailureOnOneThreadFailsNoConstructionOnAnother) {
    // How many allocations one whole construction makes, to fail each in turn.
    long attempts = 0;
    {
        RecordingHost host;
        allocation::failAllocationAt(0);
        allocation::resetAttemptCount();
        AEffect* whole = pulsetrailMain(RecordingHost::callback);
        ASSERT_NE(whole, nullptr);
        // Read before effClose, so that only the construction is counted.
        attempts = allocation::attemptCount();
        whole->dispatcher(whole, effClose, 0, 0, nullptr, 0.0f);
    }
    // Also keeps the remainder by attempts below from dividing by zero.
    ASSERT_GT(attempts, 0);

    constexpr int kRounds = 24;
    constexpr int kBuilders = 2;
    std::atomic<int> ready{0};
    std::atomic<int> failedBuilds{0};
    std::atomic<int> builtDespiteFailure{0};
    std::atomic<int> flagLeftSet{0};
    // Holds the threads until all three have arrived, so that the constructions overlap.
    auto startTogether = [&ready] {
        ++ready;
        while (ready.load() < kBuilders + 1) std::this_thread::yield();
    };

    std::thread failing([&] {
        RecordingHost host;
        startTogether();
        for (int round = 0; round < kRounds; ++round) {
            // Runs from 1 up to attempts and starts over: with 5 allocations, round 4 fails the
            // fifth and round 5 the first again. Zero would fail none.
            allocation::failAllocationAt(1 + round % attempts);
            AEffect* effect = pulsetrailMain(RecordingHost::callback);
            if (effect != nullptr) {
                ++builtDespiteFailure;
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            }
            if (constructionFailed != 0) ++flagLeftSet;
        }
        allocation::failAllocationAt(0);
    });
    std::vector<std::thread> builders;
    for (int b = 0; b < kBuilders; ++b)
        builders.emplace_back([&] {
            RecordingHost host;
            startTogether();
            for (int round = 0; round < kRounds; ++round) {
                AEffect* effect = pulsetrailMain(RecordingHost::callback);
                if (effect == nullptr) {
                    ++failedBuilds;
                    continue;
                }
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            }
        });
    failing.join();
    for (std::thread& builder : builders) builder.join();

    EXPECT_EQ(failedBuilds.load(), 0) << "constructions failed on threads whose allocations all succeed";
    EXPECT_EQ(builtDespiteFailure.load(), 0) << "a construction with a failed allocation was handed out";
    EXPECT_EQ(flagLeftSet.load(), 0) << "main left the failure flag set for the thread's next build";
    EXPECT_EQ(constructionFailed, 0);
}

}  // namespace
