/*
 * Holds the module's shared state; each thread's flag starts clear, the handle null.
 */
#include "base/ModuleState.h"

thread_local std::int16_t constructionFailed = 0;
void* moduleInstance = nullptr;
