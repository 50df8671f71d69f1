// Construction through the entry, with every allocation made to fail in turn.
#include <gtest/gtest.h>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "host/Entry.h"
#include "tests/support/RecordingHost.h"

namespace {

TEST(Construction, EveryFailedAllocationGivesTheHostNothingAndLeaksNothing) {
    RecordingHost host;
    allocation::failAllocationAt(0);
    allocation::resetAttemptCount();
    AEffect* whole = pulsetrailMain(RecordingHost::callback);
    ASSERT_NE(whole, nullptr);
    const long attempts = allocation::attemptCount();
    whole->dispatcher(whole, effClose, 0, 0, nullptr, 0.0f);
    // The effect, the pattern, the scheduler, its pool, the echo buffers with
    // their three buffers and the programs at the least.
    EXPECT_GE(attempts, 8);

    for (long failing = 1; failing <= attempts; ++failing) {
        allocation::failAllocationAt(failing);
        EXPECT_EQ(pulsetrailMain(RecordingHost::callback), nullptr) << "allocation " << failing;
    }
    allocation::failAllocationAt(0);
    // A failure does not stick: the next construction succeeds.
    AEffect* again = pulsetrailMain(RecordingHost::callback);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(constructionFailed, 0);
    again->dispatcher(again, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
