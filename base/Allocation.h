// The one seam through which every object and buffer of an effect is allocated.
// Allocation never throws: a failure answers null, and the caller sets
// `constructionFailed`. Tests can make the Nth allocation from now fail, so that
// every failure path of a construction can be walked. The count and the failure
// belong to the calling thread.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace allocation {

// Counts this thread's allocation attempts; answers false when this attempt is to fail.
bool permitAllocation();

// Make this thread's allocation attempt `n` (1 = the next one) fail; 0 turns
// failure off.
void failAllocationAt(long n);

// Number of attempts this thread made since its counter was last reset.
long attemptCount();
void resetAttemptCount();

}  // namespace allocation

template <class T, class... Args>
T* allocateObject(Args&&... args) {
    if (!allocation::permitAllocation()) return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// Value-initialised (zeroed for arithmetic types) array of `count` elements.
template <class T>
T* allocateArray(std::size_t count) {
    if (!allocation::permitAllocation()) return nullptr;
    return new (std::nothrow) T[count]();
}

template <class T>
void releaseObject(T* object) {
    delete object;
}

template <class T>
void releaseArray(T* array) {
    delete[] array;
}
