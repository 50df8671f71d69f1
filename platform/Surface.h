// A rectangle of pixels that bitmaps and windows draw into.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WindowServices.h"

namespace services {

// Colour surfaces keep 0x00RRGGBB per pixel (the byte order of a 32-bit
// device-independent bitmap); monochrome surfaces keep 0 (black) or 1 (white).
struct Surface {
    int width = 0;
    int height = 0;
    bool monochrome = false;
    std::vector<std::uint32_t> pixels;
    // The rectangle drawn since the last takeDrawn, so that a window shown on
    // a display copies only what changed.
    int drawnLeft = 0, drawnTop = 0, drawnRight = 0, drawnBottom = 0;

    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Adds a rectangle (right and bottom exclusive, already clipped) to what was drawn.
    void markDrawn(int left, int top, int right, int bottom) {
        if (left >= right || top >= bottom) return;
        if (drawnLeft >= drawnRight || drawnTop >= drawnBottom) {
            drawnLeft = left, drawnTop = top, drawnRight = right, drawnBottom = bottom;
            return;
        }
        if (left < drawnLeft) drawnLeft = left;
        if (top < drawnTop) drawnTop = top;
        if (right > drawnRight) drawnRight = right;
        if (bottom > drawnBottom) drawnBottom = bottom;
    }
    void markAllDrawn() { markDrawn(0, 0, width, height); }
    bool anythingDrawn() const { return drawnLeft < drawnRight && drawnTop < drawnBottom; }
    void clearDrawn() { drawnLeft = drawnTop = drawnRight = drawnBottom = 0; }
};

// The largest bitmap or window side we make; keeps every pixel count in range.
constexpr int kMaximumSide = 16384;

inline std::uint32_t pixelFromColour(COLORREF colour) {
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

inline COLORREF colourFromPixel(std::uint32_t pixel) {
    return ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}

// What a pixel of the surface looks like as a Windows colour value.
inline COLORREF visibleColour(const Surface& surface, int x, int y) {
    const std::uint32_t pixel = surface.at(x, y);
    if (surface.monochrome) return pixel != 0 ? 0x00FFFFFFu : 0u;
    return colourFromPixel(pixel);
}

}  // namespace services
