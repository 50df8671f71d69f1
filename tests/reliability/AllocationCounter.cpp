/*
 * Puts counting wrappers in front of glibc's allocator and the global operators new and delete,
 * then forwards each request to glibc's internal entry points. Every wrapper goes through count(),
 * which adds to a thread-local total only while that thread has a Scope open, and a Scope reports
 * how far the total has moved since it was built. The operators forward to the __libc_ functions
 * rather than to malloc and free, so one new counts once, not twice. In a sanitizer build the
 * wrappers drop out while Scope still compiles, and its count stays at 0.
 */
#include "tests/reliability/AllocationCounter.h"

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// This one macro decides both what available() answers and whether the replacements exist, so the
// two cannot disagree. GCC announces sanitizers through the __SANITIZE_ macros and Clang through
// __has_feature, which gets its own nested #if because a preprocessor lacking it could not parse
// the call.
#define PULSETRAIL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PULSETRAIL_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {
// Initial-exec thread-locals of the executable itself: reading them never
// allocates, so the allocation functions can use them.
__attribute__((tls_model("initial-exec"))) thread_local int countingDepth = 0;
// Never set back to 0; scopes work with differences, so nested ones do not disturb each other.
__attribute__((tls_model("initial-exec"))) thread_local long countedCalls = 0;

// The depth is a number rather than a flag, so closing an inner scope leaves the outer one
// counting.
inline void count() {
    if (countingDepth > 0) ++countedCalls;
}
}  // namespace

namespace allocationcount {

#if defined(PULSETRAIL_SANITIZER_ALLOCATOR)
bool available() { return false; }
#else
bool available() { return true; }
#endif

// Both variables belong to the current thread, so a scope must be closed and read on the thread
// that opened it.
Scope::Scope() : before(countedCalls) { ++countingDepth; }
Scope::~Scope() { --countingDepth; }
// Counts calls, not live blocks: with a start of 40, one new and its delete bring the total to 42
// and the answer to 2. It can be read while the scope is still open.
long Scope::calls() const { return countedCalls - before; }

}  // namespace allocationcount

#if !defined(PULSETRAIL_SANITIZER_ALLOCATOR)

// glibc's own allocator under its internal names, which the replacements
// below forward to.
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void __libc_free(void* block) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void* __libc_valloc(std::size_t size) noexcept;
void* __libc_pvalloc(std::size_t size) noexcept;

// Must forward to the internal name: calling malloc here would recurse without end.
void* malloc(std::size_t size) noexcept {
    count();
    return __libc_malloc(size);
}
// Both factors are passed on unmultiplied, which leaves the overflow check to glibc.
void* calloc(std::size_t n, std::size_t size) noexcept {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* block, std::size_t size) noexcept {
    count();
    return __libc_realloc(block, size);
}
void free(void* block) noexcept {
    // Freeing null does no work in the allocator, so it is not counted; release() follows the same
    // rule.
    if (block != nullptr) count();
    __libc_free(block);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    count();
    // Errors are returned, not set in errno, and the out pointer is written only on success. With
    // 8-byte pointers, 4 is too small, and 24 fails because 24 & 23 is 16, while 32 & 31 is 0.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return 12;  // ENOMEM
    *out = block;
    return 0;
}
void* valloc(std::size_t size) noexcept {
    count();
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) noexcept {
    count();
    return __libc_pvalloc(size);
}
}

namespace {

// A request for 0 bytes becomes 1, since operator new must return a non-null pointer even then.
// The call is counted before the outcome is known, so a failed one counts too.
void* allocate(std::size_t size) {
    count();
    void* block = __libc_malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    count();
    void* block = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

// Serves the aligned forms as well, because glibc's free takes blocks from memalign and malloc
// alike.
void release(void* block) {
    if (block == nullptr) return;
    count();
    __libc_free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Goes to glibc directly instead of through allocate(), whose bad_alloc would end the program on
// leaving a noexcept function; null reports the failure here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    count();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    count();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    count();
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    count();
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

// Every form of delete ends in release(). The size and alignment arguments are dropped because
// glibc needs only the block's address.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }

#endif
