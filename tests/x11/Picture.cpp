/*
 * Turns PNG files and live X11 windows into the same pixel layout, so that a comparison can go
 * value by value. Both readers set the size only once the source has been read, which leaves a
 * failed read as a 0 by 0 picture. The comparison checks sizes before pixels and reports the first
 * mismatch in row order.
 */
#include "tests/x11/Picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>

Picture readPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    // Three bytes per pixel, red first: 12 34 56 in hex becomes 0x123456.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] =
            (std::uint32_t{bytes[3 * i]} << 16) | (std::uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
    return picture;
}

namespace {
// Counts the zero bits below a channel's mask: 0xFF0000 gives 16. A mask of 0 gives 0; without
// that test the loop would never end.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
}  // namespace

Picture grabWindow(void* displayPointer, unsigned long window, int width, int height) {
    Picture picture;
    Display* display = static_cast<Display*>(displayPointer);
    // For a window, the image includes the visible child windows inside the rectangle, so grabbing
    // a host's window also captures an editor embedded in it.
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    // The masks tell where the server keeps each channel. Values are moved but not scaled, so the
    // result is 0x00RRGGBB for channels eight bits wide.
    const int red = shiftOf(image->red_mask), green = shiftOf(image->green_mask), blue = shiftOf(image->blue_mask);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            picture.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint32_t>(
                ((value & image->red_mask) >> red) << 16 | ((value & image->green_mask) >> green) << 8 |
                ((value & image->blue_mask) >> blue));
        }
    }
    XDestroyImage(image);
    return picture;
}

std::string pictureDifference(const Picture& shown, const Picture& expected) {
    // at() indexes by each picture's own width, so equal sizes must be settled before the loops
    // use one pair of coordinates for both.
    if (shown.width != expected.width || shown.height != expected.height) {
        return "sizes differ: " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + " against " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    }
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            if (shown.at(x, y) == expected.at(x, y)) continue;
            if (differing++ == 0) firstX = x, firstY = y;
        }
    }
    if (differing == 0) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%ld pixels differ, the first at (%d, %d): shown %06X, expected %06X", differing,
                  firstX, firstY, static_cast<unsigned>(shown.at(firstX, firstY)),
                  static_cast<unsigned>(expected.at(firstX, firstY)));
    return text;
}
