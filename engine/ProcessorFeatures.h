// What the processor and the operating system let the wide kernels use: the
// processor's own report (CPUID) that it has AVX and AVX2, and the system's
// (XGETBV) that it saves and restores the 256-bit registers on a thread switch.
// Without the second, the first AVX instruction faults.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define PULSETRAIL_HAS_CPUID 1
#endif

namespace processorfeatures {

inline bool avx2Usable() {
#if defined(PULSETRAIL_HAS_CPUID)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned int osxsave = 1u << 27;
    constexpr unsigned int avx = 1u << 28;
    if ((ecx & osxsave) == 0 || (ecx & avx) == 0) return false;
    // XGETBV with ECX = 0 reads XCR0; bits 1 and 2 are the SSE and AVX state.
    unsigned int xcr0 = 0, xcr0High = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 0x6u) != 0x6u) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned int avx2 = 1u << 5;
    return (ebx & avx2) != 0;
#else
    return false;
#endif
}

}  // namespace processorfeatures
