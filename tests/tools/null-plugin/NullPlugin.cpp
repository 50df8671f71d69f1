// A plug-in library whose entry builds nothing and answers null.
#include "host/AEffect.h"

extern "C" AEffect* nullPluginEntry(HostCallback) { return nullptr; }

__asm__(".globl main\n\t.type main, @function\n\t.set main, nullPluginEntry");
