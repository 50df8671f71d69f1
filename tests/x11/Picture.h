// A picture as 0x00RRGGBB pixels, read from a PNG or from an X11 window, and
// the comparison of two of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Empty when the file cannot be read.
Picture readPng(const std::string& path);
// Empty on an error. `window` is an X11 window id; `display` a Display*.
Picture grabWindow(void* display, unsigned long window, int width, int height);

// "" when the two are the same; otherwise what differs, for a test message.
std::string pictureDifference(const Picture& shown, const Picture& expected);
