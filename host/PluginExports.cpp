// The library's exported names. C++ allows no function called `main` with this
// signature, so the entry is defined under another name and exported as `main`
// by a symbol alias (a module-definition file does it on Windows).
#include "host/Entry.h"

extern "C" AEffect* pulsetrailEntry(HostCallback hostCallback) { return pulsetrailMain(hostCallback); }

#if !defined(_WIN32)
extern "C" AEffect* VSTPluginMain(HostCallback hostCallback) __attribute__((alias("pulsetrailEntry")));
__asm__(".globl main\n\t.type main, @function\n\t.set main, pulsetrailEntry");
#endif
