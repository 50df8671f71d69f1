#include "base/Allocation.h"

namespace allocation {
namespace {
// Per thread, like the construction flag: constructions on other threads
// neither count towards nor meet a failure set on this one.
thread_local long attempts = 0;
thread_local long failAt = 0;
}  // namespace

bool permitAllocation() {
    const long attempt = ++attempts;
    return failAt == 0 || attempt != failAt;
}

void failAllocationAt(long n) {
    attempts = 0;
    failAt = n;
}

long attemptCount() { return attempts; }

void resetAttemptCount() { attempts = 0; }

}  // namespace allocation
