#pragma once

#include "host/AEffect.h"

// The plug-in's entry: builds one effect and answers its host record, or null.
// The library exports it as `main` and `VSTPluginMain`.
extern "C" AEffect* pulsetrailMain(HostCallback hostCallback);
