// What the processor and the operating system let the wide kernels use: the
// processor's own report (CPUID) that it has AVX and AVX2, and fused
// multiply-add, and the system's (XGETBV) that it saves and restores the
// 256-bit registers on a thread switch. Without the last, the first AVX
// instruction faults. AVX2 does not imply fused multiply-add (nor the reverse:
// processors and virtual machines report them apart), so each has its own bit.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define PULSETRAIL_HAS_CPUID 1
#endif

namespace processorfeatures {

#if defined(PULSETRAIL_HAS_CPUID)
namespace detail {
// CPUID leaf 1 ECX: the processor has AVX and the system uses XSAVE, and the
// system (XCR0 bits 1 and 2) saves the SSE and AVX state.
inline bool avxStateSaved(unsigned int leafOneEcx) {
    constexpr unsigned int osxsave = 1u << 27;
    constexpr unsigned int avx = 1u << 28;
    if ((leafOneEcx & osxsave) == 0 || (leafOneEcx & avx) == 0) return false;
    // XGETBV with ECX = 0 reads XCR0.
    unsigned int xcr0 = 0, xcr0High = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    return (xcr0 & 0x6u) == 0x6u;
}
}  // namespace detail
#endif

inline bool avx2Usable() {
#if defined(PULSETRAIL_HAS_CPUID)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || !detail::avxStateSaved(ecx)) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned int avx2 = 1u << 5;
    return (ebx & avx2) != 0;
#else
    return false;
#endif
}

// The three-operand fused multiply-add (CPUID leaf 1 ECX bit 12), which uses
// the AVX registers and so needs their state saved as well.
inline bool fmaUsable() {
#if defined(PULSETRAIL_HAS_CPUID)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || !detail::avxStateSaved(ecx)) return false;
    constexpr unsigned int fma = 1u << 12;
    return (ecx & fma) != 0;
#else
    return false;
#endif
}

}  // namespace processorfeatures
