// Counts the calls of the global allocation functions (every operator new and
// delete, malloc, calloc, realloc, free and the aligned forms) that a thread
// makes while a counting scope is open on it. The functions are replaced for
// the whole test program; a sanitizer build keeps the sanitizer's own.
#pragma once

namespace allocationcount {

// False when the program was built with a sanitizer that owns the allocator:
// the functions are then not replaced and nothing is counted.
bool available();

// Counts this thread's calls for its lifetime.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    long calls() const;

private:
    long before;
};

}  // namespace allocationcount
