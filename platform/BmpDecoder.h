// Reads the bitmap files that modules embed.
#pragma once

#include <cstddef>

#include "platform/Surface.h"

namespace services {

// Decodes a 24-bit uncompressed BMP, either a whole file (starting "BM") or a
// packed device-independent bitmap (starting with its 40-byte header, as
// Windows keeps bitmap resources), rows bottom-up or, with a negative height,
// top-down. Answers false, leaving `surface` alone, for anything else or for
// data that does not hold every row it claims.
bool decodeBmp(const unsigned char* data, std::size_t size, Surface& surface);

}  // namespace services
