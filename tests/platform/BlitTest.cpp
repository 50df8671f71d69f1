/*
 * Checks block transfers pixel by pixel, then the rules for selecting and deleting the objects
 * they work on. Small helpers turn lists of bits or colours into bitmaps and read a context back
 * in the same row order, so a result compares directly with a list. Each test builds its own
 * surfaces and releases them itself. Contexts usually go before their bitmaps, because a bitmap
 * still selected into a context refuses deletion. Several tests also compare live object counts to
 * find anything left behind.
 */
#include <cstdint>
#include <vector>

#include "MaskedBlit.h"
#include "ServicesFixture.h"

namespace {

// A monochrome bitmap from a row-major list of 0/1 bits (rows of up to 16 bits).
HBITMAP monoBitmap(int width, int height, const std::vector<int>& bits) {
    // Rows of a CreateBitmap source are padded to 16 bits: a width of 4 takes (4 + 15) / 16 * 2 =
    // 2 bytes. The buffer starts at zero, so the loop needs to set the 1 bits alone.
    std::vector<unsigned char> data(static_cast<std::size_t>((width + 15) / 16 * 2 * height), 0);
    const int stride = (width + 15) / 16 * 2;
    // The leftmost pixel is the highest bit of its byte. The row {0, 1, 0, 1} sets 0x40 and 0x10,
    // giving 0x50.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bits[static_cast<std::size_t>(y * width + x)] != 0)
                data[static_cast<std::size_t>(y * stride + x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    return CreateBitmap(width, height, 1, 1, data.data());
}

// A colour bitmap from a row-major list of colours.
HBITMAP colourBitmap(int width, int height, const std::vector<COLORREF>& colours) {
    // At four bytes a pixel a row is already a multiple of 4, so the rounding changes nothing:
    // width 3 gives 12.
    const int stride = (width * 4 + 3) / 4 * 4;
    std::vector<unsigned char> data(static_cast<std::size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colours[static_cast<std::size_t>(y * width + x)];
            unsigned char* p = &data[static_cast<std::size_t>(y * stride + x * 4)];
            // Bytes are stored blue first, the reverse of the RGB arguments, and the fourth stays
            // 0. RGB(1, 2, 3) becomes 3, 2, 1, 0.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    return CreateBitmap(width, height, 1, 32, data.data());
}

// Reads row by row, so pixel (x, y) lands at index y * width + x, the order the bitmap helpers
// take.
std::vector<COLORREF> pixels(HDC dc, int width, int height) {
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(ptContextPixel(dc, x, y));
    return out;
}

constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

}  // namespace

using BlitTest = ServicesTest;

TEST_F(BlitTest, RasterOperationsCombineColourPixelsBitwise) {
    // The values make each operation give a different result. For red, 0xC0 AND 0xA0 is 0x80 and
    // OR is 0xE0; for blue, 0x50 AND 0x31 is 0x10 and OR is 0x71.
    const COLORREF target = RGB(0xC0, 0xA0, 0x50);
    const COLORREF source = RGB(0xA0, 0x50, 0x31);
    struct Case {
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {SRCCOPY, RGB(0xA0, 0x50, 0x31)},
        {SRCAND, RGB(0x80, 0x00, 0x10)},
        {SRCPAINT, RGB(0xE0, 0xF0, 0x71)},
    };
    for (const Case& c : cases) {
        // A transfer overwrites its target, so each case starts with a new pair.
        HDC to = colourSurface(1, 1, target);
        HDC from = colourSurface(1, 1, source);
        EXPECT_TRUE(BitBlt(to, 0, 0, 1, 1, from, 0, 0, c.rop));
        EXPECT_EQ(ptContextPixel(to, 0, 0), c.expected) << std::hex << c.rop;
        DeleteDC(to);
        DeleteDC(from);
    }
}

TEST_F(BlitTest, RasterOperationTruthTablesOnMonochromeBits) {
    // Target bits 0 0 1 1 against source bits 0 1 0 1.
    struct Case {
        DWORD rop;
        std::vector<COLORREF> expected;
    } cases[] = {
        {SRCCOPY, {kBlack, kWhite, kBlack, kWhite}},
        {SRCAND, {kBlack, kBlack, kBlack, kWhite}},
        {SRCPAINT, {kBlack, kWhite, kWhite, kWhite}},
    };
    for (const Case& c : cases) {
        HDC to = CreateCompatibleDC(nullptr);
        HDC from = CreateCompatibleDC(nullptr);
        HBITMAP target = monoBitmap(4, 1, {0, 0, 1, 1});
        HBITMAP source = monoBitmap(4, 1, {0, 1, 0, 1});
        SelectObject(to, target);
        SelectObject(from, source);
        EXPECT_TRUE(BitBlt(to, 0, 0, 4, 1, from, 0, 0, c.rop));
        // Monochrome bits read back as colours, 0 as black and 1 as white. SRCAND is therefore
        // white in the last column alone, where both bits are 1.
        EXPECT_EQ(pixels(to, 4, 1), c.expected) << std::hex << c.rop;
        DeleteDC(to);
        DeleteDC(from);
        // The contexts are gone by now, so the bitmaps are no longer selected and can be deleted.
        DeleteObject(target);
        DeleteObject(source);
    }
}

TEST_F(BlitTest, ColourToMonochromeIsWhiteExactlyWhereTheSourceHasItsBackgroundColour) {
    HDC from = CreateCompatibleDC(nullptr);
    // The second colour differs from the first by one step of blue, which rules out a loose match.
    // The white pixel rules out a conversion by brightness, since it must turn black.
    HBITMAP source = colourBitmap(4, 1, {RGB(1, 2, 3), RGB(1, 2, 4), kWhite, kBlack});
    SelectObject(from, source);
    SetBkColor(from, RGB(1, 2, 3));
    HDC to = CreateCompatibleDC(nullptr);
    // Needs no starting bits, because SRCCOPY writes each of its four pixels.
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
    SelectObject(to, mask);
    // The target's own colours play no part in this direction.
    SetBkColor(to, RGB(1, 2, 4));
    // These are chosen to give a wrong answer if used: matching against the target's background
    // would turn the second pixel white instead of the first.
    SetTextColor(to, RGB(1, 2, 3));
    EXPECT_TRUE(BitBlt(to, 0, 0, 4, 1, from, 0, 0, SRCCOPY));
    // The set bit reads as pure white although another background colour is set on this context,
    // so reading back does not apply the context's colours.
    EXPECT_EQ(pixels(to, 4, 1), (std::vector<COLORREF>{kWhite, kBlack, kBlack, kBlack}));
    DeleteDC(to);
    DeleteDC(from);
    DeleteObject(mask);
    DeleteObject(source);
}

TEST_F(BlitTest, MonochromeToColourPaintsTheTargetsTextColourForBlackAndBackgroundForWhite) {
    HDC from = CreateCompatibleDC(nullptr);
    HBITMAP bits = monoBitmap(2, 1, {0, 1});
    SelectObject(from, bits);
    SetTextColor(from, RGB(9, 9, 9));  // the source's colours play no part
    SetBkColor(from, RGB(8, 8, 8));
    HDC to = colourSurface(2, 1, RGB(0x0F, 0xF0, 0x3C));
    SetTextColor(to, RGB(10, 20, 30));
    SetBkColor(to, RGB(200, 100, 50));
    EXPECT_TRUE(BitBlt(to, 0, 0, 2, 1, from, 0, 0, SRCCOPY));
    // Bit 0 takes the text colour and bit 1 the background colour, both from the target context.
    EXPECT_EQ(pixels(to, 2, 1), (std::vector<COLORREF>{RGB(10, 20, 30), RGB(200, 100, 50)}));

    // Combined with SRCAND, as the keyed blit cuts its mask into the target.
    fill(to, 2, 1, RGB(0x0F, 0xF0, 0x3C));
    // With black for 0 and white for 1 the AND becomes a stencil: black clears the pixel, and
    // white keeps it, as 0x0F AND 0xFF is 0x0F. The refill above is needed because the first
    // transfer replaced the ground colour.
    SetTextColor(to, kBlack);
    SetBkColor(to, kWhite);
    EXPECT_TRUE(BitBlt(to, 0, 0, 2, 1, from, 0, 0, SRCAND));
    EXPECT_EQ(pixels(to, 2, 1), (std::vector<COLORREF>{kBlack, RGB(0x0F, 0xF0, 0x3C)}));
    DeleteDC(to);
    DeleteDC(from);
    DeleteObject(bits);
}

TEST_F(BlitTest, KeyedBlitLeavesTheTargetUnderKeyPixelsAndCopiesTheRest) {
    const COLORREF ground = RGB(0x20, 0x40, 0x90);
    struct Case {
        COLORREF key;
        std::vector<COLORREF> picture;
        // Covers the 3 x 2 picture area alone, row by row. Key pixels are listed as the ground
        // colour because the target must show through there.
        std::vector<COLORREF> expected;
    } cases[] = {
        // Only the exact key is transparent; a near-key colour is copied.
        {kYellow,
         {kYellow, RGB(220, 0, 0), RGB(254, 255, 0), kBlack, kWhite, kYellow},
         {ground, RGB(220, 0, 0), RGB(254, 255, 0), kBlack, kWhite, ground}},
        {kBlack,
         {kBlack, RGB(255, 120, 140), RGB(1, 0, 0), kYellow, kBlack, kWhite},
         {ground, RGB(255, 120, 140), RGB(1, 0, 0), kYellow, ground, kWhite}},
    };
    for (const Case& c : cases) {
        HBITMAP picture = colourBitmap(3, 2, c.picture);
        HBITMAP targetBitmap = nullptr;
        // Larger than the picture on each side, so a pixel written outside the rectangle is
        // noticed.
        HDC target = colourSurface(7, 5, ground, &targetBitmap);
        // Counted after the test has made its own objects, so a difference afterwards can only
        // come from what maskedBlit leaves behind.
        const int before = ptLiveGdiObjects();
        const int contextsBefore = ptLiveDeviceContexts();
        maskedBlit(target, 2, 1, 3, 2, picture, c.key);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                // Shifts target coordinates back into the picture placed at (2, 1). The last
                // pixel, x = 4 and y = 2, gives (2 - 1) * 3 + 4 - 2 = 5.
                const COLORREF want = inside ? c.expected[static_cast<std::size_t>((y - 1) * 3 + x - 2)] : ground;
                EXPECT_EQ(ptContextPixel(target, x, y), want) << x << "," << y;
            }
        }
        EXPECT_EQ(ptLiveGdiObjects(), before);
        EXPECT_EQ(ptLiveDeviceContexts(), contextsBefore);
        // The target context must go first, since its bitmap is still selected into it.
        DeleteDC(target);
        DeleteObject(targetBitmap);
        DeleteObject(picture);
    }
}

TEST_F(BlitTest, KeyedBlitIntoAWindowContext) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "KeyedTarget";
    // This brush gives the colour expected below where the key pixel leaves the window untouched.
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND host = ptCreateHostWindow(0, 0, 10, 10);
    HWND window =
        CreateWindowExA(0, "KeyedTarget", "", WS_CHILD | WS_VISIBLE, 1, 1, 4, 4, host, nullptr, nullptr, nullptr);
    HDC dc = GetDC(window);
    HBITMAP picture = colourBitmap(2, 1, {kYellow, RGB(200, 0, 0)});
    // The yellow pixel falls on (1, 1) of the window and the red one on (2, 1).
    maskedBlit(dc, 1, 1, 2, 1, picture, kYellow);
    ReleaseDC(window, dc);
    EXPECT_EQ(ptWindowPixel(window, 1, 1), RGB(240, 240, 240));
    EXPECT_EQ(ptWindowPixel(window, 2, 1), RGB(200, 0, 0));
    // The child sits at (1, 1) in its host, so its pixel (2, 1) is the host's (3, 2). The transfer
    // must be visible through both windows.
    EXPECT_EQ(ptWindowPixel(host, 3, 2), RGB(200, 0, 0));
    DeleteObject(picture);
}

TEST_F(BlitTest, TransfersAreClippedToBothSurfaces) {
    HDC from = colourSurface(4, 4, RGB(200, 0, 0));
    const COLORREF ground = RGB(0, 0, 100);
    struct Case {
        int x, y, sourceX, sourceY;
        // Right and bottom are exclusive. In the last case the transfer covers target columns 1 to
        // 4, but its first source column is -1, so red starts at 2 and ends before 5.
        int left, top, right, bottom;  // the target pixels expected red
    } cases[] = {
        {-2, -2, 0, 0, 0, 0, 2, 2},  // target off the top-left
        {4, 4, 0, 0, 4, 4, 6, 6},    // target off the bottom-right (6 x 6 target)
        {0, 0, 3, 2, 0, 0, 1, 2},    // source runs out after one column and two rows
        {1, 1, -1, -1, 2, 2, 5, 5},  // source starts before its surface
    };
    for (const Case& c : cases) {
        HDC to = colourSurface(6, 6, ground);
        // A transfer that is partly cut off still counts as a success.
        EXPECT_TRUE(BitBlt(to, c.x, c.y, 4, 4, from, c.sourceX, c.sourceY, SRCCOPY));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool red = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                EXPECT_EQ(ptContextPixel(to, x, y), red ? RGB(200, 0, 0) : ground)
                    << "case " << c.x << "," << c.y << " pixel " << x << "," << y;
            }
        DeleteDC(to);
    }
    // The source is only read, so one surface serves the whole table.
    DeleteDC(from);
}

TEST_F(BlitTest, OverlappingTransferWithinOneSurfaceReadsTheSourceFirst) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP strip = colourBitmap(4, 1, {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0)});
    SelectObject(dc, strip);
    // Columns 0 to 2 move to 1 to 3. Copying left to right in place would read pixels already
    // overwritten and spread the first colour over the strip: 1, 1, 1, 1 instead of 1, 1, 2, 3.
    BitBlt(dc, 1, 0, 3, 1, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(pixels(dc, 4, 1), (std::vector<COLORREF>{RGB(1, 0, 0), RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)}));
    DeleteDC(dc);
    DeleteObject(strip);
}

TEST_F(BlitTest, UnsupportedRasterOperationAndBadHandlesFail) {
    HDC a = colourSurface(1, 1, kWhite);
    HDC b = colourSurface(1, 1, kBlack);
    EXPECT_FALSE(BitBlt(a, 0, 0, 1, 1, b, 0, 0, 0x00330008));  // NOTSRCCOPY
    // Read straight after the failing call, before another call can replace the error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(BitBlt(a, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    // Neither failed transfer may have touched the target, which would otherwise be black.
    EXPECT_EQ(ptContextPixel(a, 0, 0), kWhite);
    DeleteDC(b);
    EXPECT_FALSE(BitBlt(a, 0, 0, 1, 1, b, 0, 0, SRCCOPY));  // a deleted context is no context
    DeleteDC(a);
}

TEST_F(BlitTest, FreshMemoryContextHoldsTheDefaultMonochromeBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mine = CreateBitmap(2, 2, 1, 32, nullptr);
    // SelectObject returns what was selected before, which is how the context's built-in bitmap is
    // reached.
    auto original = static_cast<HBITMAP>(SelectObject(dc, mine));
    SIZE size{};
    ASSERT_TRUE(ptBitmapSize(original, &size));
    EXPECT_EQ(size.cx, 1);
    EXPECT_EQ(size.cy, 1);
    EXPECT_EQ(ptBitmapIsMonochrome(original), 1);
    // Putting the default bitmap back hands ours back.
    EXPECT_EQ(SelectObject(dc, original), static_cast<HGDIOBJ>(mine));
    DeleteDC(dc);
    // Succeeds because putting the original back has released this bitmap.
    EXPECT_TRUE(DeleteObject(mine));
}

TEST_F(BlitTest, CompatibleBitmapFollowsTheBitmapSelectedIntoAMemoryContext) {
    HDC fresh = CreateCompatibleDC(nullptr);
    HBITMAP fromFresh = CreateCompatibleBitmap(fresh, 3, 3);
    EXPECT_EQ(ptBitmapIsMonochrome(fromFresh), 1);  // the classic trap: a fresh context is monochrome

    HBITMAP colour = CreateBitmap(2, 2, 1, 32, nullptr);
    // The same context now holds a colour bitmap, so the next compatible bitmap must be colour
    // too. The kind follows the current selection, not the context itself.
    SelectObject(fresh, colour);
    HBITMAP fromColour = CreateCompatibleBitmap(fresh, 3, 3);
    EXPECT_EQ(ptBitmapIsMonochrome(fromColour), 0);

    HDC screen = GetDC(nullptr);
    HBITMAP fromScreen = CreateCompatibleBitmap(screen, 3, 3);
    EXPECT_EQ(ptBitmapIsMonochrome(fromScreen), 0);
    // A context from GetDC is given back with ReleaseDC, while one from CreateCompatibleDC is
    // ended with DeleteDC.
    ReleaseDC(nullptr, screen);

    // Comes before the deletions because the colour bitmap is still selected into it.
    DeleteDC(fresh);
    for (HBITMAP b : {fromFresh, colour, fromColour, fromScreen}) EXPECT_TRUE(DeleteObject(b));
    // Absolute zeros: the four bitmaps and both contexts are gone, and the built-in bitmap must
    // not remain counted either.
    EXPECT_EQ(ptLiveGdiObjects(), 0);
    EXPECT_EQ(ptLiveDeviceContexts(), 0);
}

TEST_F(BlitTest, SelectedBitmapCannotBeDeletedNorSelectedTwice) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    // Kept so that the bitmap can be released later by selecting the original back.
    HGDIOBJ original = SelectObject(first, bitmap);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);  // one context at a time
    SelectObject(first, original);
    // The same call that failed above now works, because the first context no longer holds the
    // bitmap.
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    DeleteDC(second);  // deleting the context lets go of the bitmap
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));  // and it is gone
    DeleteDC(first);
    EXPECT_EQ(ptLiveGdiObjects(), 0);
    EXPECT_EQ(ptLiveDeviceContexts(), 0);
}

TEST_F(BlitTest, SelectedFontCannotBeDeletedUntilReplaced) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ previous = SelectObject(dc, font);
    // A fresh context already has a font selected, so there is one to put back.
    ASSERT_NE(previous, nullptr);
    EXPECT_FALSE(DeleteObject(font));
    // Getting the font back shows that the refused deletion left it selected and valid.
    EXPECT_EQ(SelectObject(dc, previous), static_cast<HGDIOBJ>(font));
    EXPECT_TRUE(DeleteObject(font));
    DeleteDC(dc);
}

TEST_F(BlitTest, NoPaletteDeviceAndColoursAnswerTheirPreviousValues) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Without the palette capability, selecting a palette returns nothing and realizing one
    // changes 0 entries, as checked below.
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT, 0);
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), kWhite);  // the defaults: white background, black text
    // Each setter returns the value it replaces, so this call checks the one before it and the
    // order of the lines matters.
    EXPECT_EQ(SetBkColor(dc, kYellow), RGB(1, 2, 3));
    EXPECT_EQ(SetTextColor(dc, kWhite), kBlack);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SelectPalette(dc, nullptr, FALSE), nullptr);
    EXPECT_EQ(RealizePalette(dc), 0u);
    DeleteDC(dc);
    // A deleted context has no previous colour to return, so the answer is the failure value.
    EXPECT_EQ(SetBkColor(dc, kWhite), CLR_INVALID);
}
