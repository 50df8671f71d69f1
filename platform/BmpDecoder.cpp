/*
 * Turns BMP bytes into a surface of 0x00RRGGBB pixels. The headers are checked first, then that
 * the rows lie within the data, and only then are pixels allocated and converted. The surface is
 * filled in last, so a refused input leaves it as it was.
 */
#include "platform/BmpDecoder.h"

#include <cstdint>
#include <new>

namespace services {

namespace {

// Builds the value byte by byte, lowest first, so neither alignment nor the machine's byte order
// matters.
std::uint32_t read32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

}  // namespace

bool decodeBmp(const unsigned char* data, std::size_t size, Surface& surface) {
    if (data == nullptr) return false;
    std::size_t info = 0;
    std::size_t pixelsAt = 0;
    const bool wholeFile = size >= 2 && data[0] == 'B' && data[1] == 'M';
    if (wholeFile) {
        if (size < kFileHeaderSize + kInfoHeaderSize) return false;
        info = kFileHeaderSize;
        pixelsAt = read32(data + 10);
    }
    // For packed data `info` is 0 and this is the first length check; the header reads below rely
    // on it.
    if (size < info + kInfoHeaderSize) return false;
    const std::uint32_t headerSize = read32(data + info);
    // `size - info` cannot wrap, because the check above has already run.
    if (headerSize < kInfoHeaderSize || headerSize > size - info) return false;
    const auto width = static_cast<std::int32_t>(read32(data + info + 4));
    const auto rawHeight = static_cast<std::int32_t>(read32(data + info + 8));
    const std::uint16_t planes = read16(data + info + 12);
    const std::uint16_t bitCount = read16(data + info + 14);
    const std::uint32_t compression = read32(data + info + 16);
    if (planes != 1 || bitCount != 24 || compression != 0) return false;
    // Bounding the height here also keeps the negation below from overflowing.
    if (width <= 0 || width > kMaximumSide || rawHeight == 0 || rawHeight < -kMaximumSide || rawHeight > kMaximumSide)
        return false;
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    if (!wholeFile) pixelsAt = info + headerSize;  // no colour table at 24 bits per pixel

    // Rows are padded to four bytes: 5 pixels take 15 bytes, stored as 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // The last row needs only its pixels, not its padding.
    const std::size_t needed = stride * (height - 1) + static_cast<std::size_t>(width) * 3;
    // Subtracting instead of adding keeps a huge `pixelsAt` from wrapping past the check.
    if (pixelsAt > size || size - pixelsAt < needed) return false;

    std::vector<std::uint32_t> pixels;
    try {
        pixels.resize(static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const int fileRow = bottomUp ? height - 1 - y : y;
        const unsigned char* row = data + pixelsAt + stride * fileRow;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + static_cast<std::size_t>(x) * 3;  // blue, green, red
            pixels[static_cast<std::size_t>(y) * width + x] =
                (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
    }
    surface.width = width;
    surface.height = height;
    surface.monochrome = false;
    surface.pixels = std::move(pixels);
    return true;
}

}  // namespace services
