// Every set of echo kernels this build has and this processor runs, for tests
// that hold them against each other and against the plain rule.
#pragma once

#include <vector>

#include "engine/EchoKernels.h"

struct KernelVariant {
    const char* name;
    const EchoKernels* kernels;
};

inline std::vector<KernelVariant> kernelVariants() {
    std::vector<KernelVariant> variants = {{"baseline", &echokernels::baseline()}};
    if (const EchoKernels* wide = echokernels::wide()) variants.push_back({"avx2", wide});
    if (const EchoKernels* fused = echokernels::wideFused()) variants.push_back({"avx2+fma", fused});
    return variants;
}
