#include <cstring>
#include <string>

#include "ServicesFixture.h"

namespace {

HFONT arial(int height, int weight) {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

SIZE extent(int height, int weight, const char* text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = arial(height, weight);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPointA(dc, text, static_cast<int>(std::strlen(text)), &size));
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    return size;
}

}  // namespace

using TextTest = ServicesTest;

TEST_F(TextTest, ExtentGrowsWithTheTextAndTheFontAndBoldIsWider) {
    EXPECT_EQ(extent(16, FW_BOLD, "").cx, 0);
    EXPECT_LT(extent(16, FW_BOLD, "1").cx, extent(16, FW_BOLD, "10").cx);
    EXPECT_LT(extent(16, FW_BOLD, "10").cx, extent(16, FW_BOLD, "100").cx);
    EXPECT_LT(extent(12, FW_BOLD, "120.0").cx, extent(16, FW_BOLD, "120.0").cx);
    EXPECT_LT(extent(16, FW_NORMAL, "FEEDBACK").cx, extent(16, FW_BOLD, "FEEDBACK").cx);
    // Weights from 600 are bold; 800 draws as 700 does.
    EXPECT_EQ(extent(12, 800, "L99").cx, extent(12, FW_BOLD, "L99").cx);
    EXPECT_EQ(extent(12, 600, "L99").cx, extent(12, FW_BOLD, "L99").cx);
    EXPECT_LT(extent(12, 599, "L99").cx, extent(12, FW_BOLD, "L99").cx);
}

TEST_F(TextTest, PositiveHeightIsTheCellAndNegativeTheCharacterHeight) {
    EXPECT_EQ(extent(16, FW_BOLD, "8").cy, 16);
    EXPECT_EQ(extent(12, 800, "8").cy, 12);
    // A 16-pixel character needs a taller cell for its ascent and descent.
    EXPECT_GT(extent(-16, FW_BOLD, "8").cy, 16);
    EXPECT_GT(extent(-16, FW_BOLD, "88").cx, extent(16, FW_BOLD, "88").cx);
    // Digits of Arial (and its metric twin) are all one width.
    EXPECT_EQ(extent(16, FW_BOLD, "10").cx, extent(16, FW_BOLD, "88").cx);
}

TEST_F(TextTest, TransparentTextIsDrawnInTheTextColourWithinItsExtentOnly) {
    const COLORREF ground = RGB(0, 40, 120);
    HDC dc = colourSurface(60, 24, ground);
    HFONT font = arial(16, FW_BOLD);
    HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, RGB(255, 0, 0));  // must not show in transparent mode
    SetTextColor(dc, RGB(255, 255, 255));
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPointA(dc, "50%", 3, &size));
    ASSERT_TRUE(TextOutA(dc, 10, 4, "50%", 3));

    int full = 0;
    int partial = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 60; ++x) {
            const COLORREF c = ptContextPixel(dc, x, y);
            // A glyph's ink may overhang its advance by a pixel or two, as with GDI;
            // nothing lies above or below the cell.
            const bool inCell = x >= 10 - 2 && x < 10 + size.cx + 2 && y >= 4 && y < 4 + size.cy;
            if (!inCell) {
                EXPECT_EQ(c, ground) << x << "," << y;
                continue;
            }
            // Each channel lies between the ground and white: a blend, never the background colour.
            EXPECT_GE(GetRValue(c), GetRValue(ground));
            EXPECT_GE(GetBValue(c), GetBValue(ground));
            EXPECT_EQ(GetRValue(c) == 0, c == ground) << x << "," << y;
            if (c == RGB(255, 255, 255))
                ++full;
            else if (c != ground)
                ++partial;
        }
    }
    EXPECT_GT(full, 20);     // the strokes are solid...
    EXPECT_GT(partial, 10);  // ...with smoothed edges
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(TextTest, OpaqueTextFillsItsCellWithTheBackgroundColour) {
    HDC dc = colourSurface(40, 20, RGB(0, 0, 0));
    HFONT font = arial(12, FW_BOLD);
    HGDIOBJ previous = SelectObject(dc, font);
    SetBkColor(dc, RGB(0, 200, 0));
    SetTextColor(dc, RGB(255, 255, 255));
    SIZE size{};
    GetTextExtentPointA(dc, "C", 1, &size);
    ASSERT_TRUE(TextOutA(dc, 5, 5, "C", 1));
    EXPECT_EQ(ptContextPixel(dc, 5, 5), RGB(0, 200, 0));
    EXPECT_EQ(ptContextPixel(dc, 5 + size.cx - 1, 5 + size.cy - 1), RGB(0, 200, 0));
    EXPECT_EQ(ptContextPixel(dc, 5 + size.cx, 5), RGB(0, 0, 0));
    EXPECT_EQ(ptContextPixel(dc, 4, 5), RGB(0, 0, 0));
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(TextTest, TextIsClippedAtTheSurfaceEdges) {
    HDC dc = colourSurface(8, 8, RGB(0, 0, 0));
    HFONT font = arial(16, FW_BOLD);
    HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    EXPECT_TRUE(TextOutA(dc, -6, -5, "WWW", 3));
    EXPECT_TRUE(TextOutA(dc, 30000, 30000, "W", 1));
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(TextTest, BadArgumentsFailWithoutDrawing) {
    HDC dc = colourSurface(4, 4, RGB(0, 0, 0));
    SIZE size{};
    EXPECT_FALSE(GetTextExtentPointA(dc, "x", -1, &size));
    EXPECT_FALSE(GetTextExtentPointA(dc, nullptr, 2, &size));
    EXPECT_FALSE(GetTextExtentPointA(dc, "x", 1, nullptr));
    EXPECT_FALSE(TextOutA(dc, 0, 0, nullptr, 1));
    EXPECT_FALSE(TextOutA(nullptr, 0, 0, "x", 1));
    // A fresh context has the system font selected, so measuring works without a font of ours.
    EXPECT_TRUE(GetTextExtentPointA(dc, "x", 1, &size));
    EXPECT_GT(size.cx, 0);
    DeleteDC(dc);
}
