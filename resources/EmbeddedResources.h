#pragma once

// On systems without Windows resources, the bitmaps are embedded in the library
// and found through this table; its address is the module instance handle.
const void* embeddedResourceModule();
