// State shared by the whole module (one per loaded library).
#pragma once

#include <cstdint>

// Set to 1 by any constructor that cannot obtain memory or a bitmap; `main`
// reads it after building an effect and clears it before building the next.
// One flag per thread: a host may build instances on several threads at once,
// and a failure on one must not fail a construction on another.
extern thread_local std::int16_t constructionFailed;

// The module instance handle: the library's HINSTANCE on Windows. On other
// systems it is the address of the library's embedded resource table, set when
// the library loads; bitmaps and the window class are found through it.
extern void* moduleInstance;
