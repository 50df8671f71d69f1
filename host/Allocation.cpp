/*
 * Numbers allocation attempts from 1 and refuses the one whose number was armed, while 0 refuses
 * none. Later attempts pass again.
 */
#include "host/Allocation.h"

#include <atomic>

namespace allocation {
namespace {
std::atomic<long> attempts{0};
std::atomic<long> failAt{0};
}  // namespace

bool permitAllocation() {
    const long attempt = attempts.fetch_add(1, std::memory_order_relaxed) + 1;
    const long target = failAt.load(std::memory_order_relaxed);
    return target == 0 || attempt != target;
}

void failAllocationAt(long n) {
    attempts.store(0, std::memory_order_relaxed);
    failAt.store(n, std::memory_order_relaxed);
}

long attemptCount() { return attempts.load(std::memory_order_relaxed); }

// The armed number stays, so the count runs towards it afresh.
void resetAttemptCount() { attempts.store(0, std::memory_order_relaxed); }

}  // namespace allocation
