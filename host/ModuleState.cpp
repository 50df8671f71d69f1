/*
 * Defines the module-wide state, initially no failure and no handle.
 */
#include "host/ModuleState.h"

std::int16_t constructionFailed = 0;
void* moduleInstance = nullptr;
