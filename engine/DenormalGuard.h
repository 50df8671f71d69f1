// Holds the floating-point unit in flush-to-zero and denormals-are-zero mode
// for its lifetime and gives the caller back its own mode afterwards. The echo
// tail decays through the subnormal range, where many processors take a slow
// path on each operation; flushed, the tail ends a little sooner and costs
// nothing extra. On targets without SSE control it does nothing.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <pmmintrin.h>
#include <xmmintrin.h>
#define PULSETRAIL_HAS_MXCSR 1
#endif

class DenormalGuard {
public:
#if defined(PULSETRAIL_HAS_MXCSR)
    DenormalGuard() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
    }
    ~DenormalGuard() { _mm_setcsr(saved); }
#else
    DenormalGuard() = default;
    ~DenormalGuard() = default;
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

#if defined(PULSETRAIL_HAS_MXCSR)
private:
    unsigned int saved;
#endif
};
