// The library's load entry: keeps the module instance handle.
#include "base/ModuleState.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    moduleInstance = instance;
    return TRUE;
}
#else
#include "resources/EmbeddedResources.h"

namespace {
// Runs when the library (or a program that links the module statically) loads.
__attribute__((constructor)) void onModuleLoad() { moduleInstance = const_cast<void*>(embeddedResourceModule()); }
}  // namespace
#endif
