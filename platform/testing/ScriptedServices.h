// The pointer a test scripts and the bitmaps it makes fail, in the window
// layer's place for them (services::ServiceOverrides).
#pragma once

#include "platform/ServiceState.h"

namespace services {

// Puts the script in place; the layer's lock is held.
void useScriptedServices(ServiceState& services);
// Back to a pointer at the origin with both buttons up, no queue, no polls,
// and no bitmap failing; the layer's lock is held.
void clearScript();

}  // namespace services
