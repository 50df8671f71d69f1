// Every platform test starts from clean services and leaves them clean.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/TestHooks.h"
#include "platform/WindowServices.h"

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { ptResetServices(); }
    void TearDown() override { ptResetServices(); }

    // A memory context holding a new colour bitmap filled with `colour`.
    static HDC colourSurface(int width, int height, COLORREF colour, HBITMAP* made = nullptr) {
        HDC dc = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        SelectObject(dc, bitmap);
        fill(dc, width, height, colour);
        if (made != nullptr) *made = bitmap;
        return dc;
    }

    // Fills a colour context through an all-white monochrome source, whose
    // bits paint the target's background colour.
    static void fill(HDC dc, int width, int height, COLORREF colour) {
        HDC ones = CreateCompatibleDC(nullptr);
        const std::vector<unsigned char> white(static_cast<std::size_t>((width + 15) / 16 * 2 * height), 0xFF);
        HBITMAP all = CreateBitmap(width, height, 1, 1, white.data());
        HGDIOBJ old = SelectObject(ones, all);
        const COLORREF previous = SetBkColor(dc, colour);
        BitBlt(dc, 0, 0, width, height, ones, 0, 0, SRCCOPY);
        SetBkColor(dc, previous);
        SelectObject(ones, old);
        DeleteDC(ones);
        DeleteObject(all);
    }
};
