// Saves a surface as a picture file.
#pragma once

#include "platform/Surface.h"

namespace services {

// Writes an 8-bit RGB PNG. The file is written beside `path` under another
// name and moved into place only when complete, so a failure leaves no file.
bool writePng(const Surface& surface, const char* path);

}  // namespace services
