// The plug-in in a host that unmasks the invalid, overflow and divide-by-zero
// exceptions (with _controlfp_s, the SSE register and, on 32-bit, the x87
// control word), rounds toward zero and keeps flags of its own: every call must
// return without a trap, answer as in a host that masks them, and leave the
// host's floating-point registers bit for bit as they were.
#pragma once

#include "tests/windows/HostChecks.h"
#include "tests/windows/HostInterface.h"

namespace hostile {

void checkHostileEnvironment(HostChecks& checks, host::MainEntry entry, host::Callback callback);

}  // namespace hostile
