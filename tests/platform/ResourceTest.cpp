/*
 * Tests the bitmap loader against both the embedded artwork and small BMP files built in memory.
 * The artwork tests check sizes, key colours and the masked blit by reading pixels back through a
 * memory context. The loader test wraps handmade files in a resource table and passes its address
 * as the module handle, so good and damaged files go through the same LoadBitmapA call as the real
 * ones. Bitmaps are deleted by the test that loaded them, and two of the tests confirm this with
 * the live object count.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MaskedBlit.h"
#include "ServicesFixture.h"
#include "platform/ResourceTable.h"
#include "resources/EmbeddedResources.h"

namespace {

HINSTANCE embeddedModule() { return reinterpret_cast<HINSTANCE>(const_cast<void*>(embeddedResourceModule())); }

// The caller owns the bitmap and must delete it; null means that the load failed.
HBITMAP load(HINSTANCE module, int id) { return LoadBitmapA(module, MAKEINTRESOURCEA(id)); }

struct Picture {
    int id;
    int width;
    int height;
};

// The sizes the artwork must keep, since the face is composed with the same numbers. Id 111 is
// left out on purpose and has its own check.
const Picture kPictures[] = {
    {102, 600, 246}, {103, 28, 17}, {104, 28, 17}, {105, 53, 13},   {106, 53, 160},
    {107, 28, 13},   {108, 28, 13}, {109, 53, 20}, {110, 53, 20},   {112, 53, 160},
    {113, 53, 160},  {114, 8, 8},   {115, 89, 87}, {116, 150, 246}, {117, 53, 160},
};

// Reads every pixel of a bitmap through a memory context.
std::vector<COLORREF> pixelsOf(HBITMAP bitmap, int width, int height) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Filled row by row from the top, so pixel (x, y) is at y * width + x; the tests index the
    // result that way.
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(ptContextPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

// The largest difference in one channel, not a sum: (250, 240, 30) against yellow differs by 5, 15
// and 30, so the distance is 30.
int distance(COLORREF a, COLORREF b) {
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

// A 24-bit BMP file of the given rows (top row first), written bottom-up with padding.
std::vector<unsigned char> bmpFile(int width, const std::vector<std::vector<COLORREF>>& rows, bool topDown = false) {
    const int height = static_cast<int>(rows.size());
    // Rows are rounded up to a multiple of four bytes: 3 pixels take 9 bytes, and (9 + 3) / 4 * 4
    // = 12.
    const int stride = (width * 3 + 3) / 4 * 4;
    // The 54 bytes are the 14 of the file header and the 40 of the info header. Zero filling also
    // supplies the row padding and the header fields not set below, among them a compression of 0.
    std::vector<unsigned char> file(54 + static_cast<std::size_t>(stride) * height, 0);
    // BMP numbers are little-endian, so the lowest byte is written first whatever the machine's
    // own order.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    // A negative height marks a file whose first stored row is the top one.
    put32(22, static_cast<std::uint32_t>(topDown ? -height : height));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < height; ++y) {
        // With two rows stored bottom-up, picture row 0 goes to file row 1 and row 1 to file row
        // 0.
        const int fileRow = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &file[54 + static_cast<std::size_t>(fileRow) * stride + x * 3];
            const COLORREF c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // BMP stores the channels as blue, green, red, the reverse of RGB's argument order.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    return file;
}

constexpr COLORREF kYellow = RGB(255, 255, 0);

}  // namespace

using ResourceTest = ServicesTest;

TEST_F(ResourceTest, EveryBitmapLoadsAtItsSizeAndThereIsNo111) {
    for (const Picture& p : kPictures) {
        HBITMAP bitmap = load(embeddedModule(), p.id);
        ASSERT_NE(bitmap, nullptr) << p.id;
        SIZE size{};
        ASSERT_TRUE(ptBitmapSize(bitmap, &size));
        EXPECT_EQ(size.cx, p.width) << p.id;
        EXPECT_EQ(size.cy, p.height) << p.id;
        EXPECT_EQ(ptBitmapIsMonochrome(bitmap), 0) << p.id;
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    // A missing id must give both null and the matching error code, so that it can be told from a
    // damaged bitmap.
    EXPECT_EQ(load(embeddedModule(), 111), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(ptLiveGdiObjects(), 0);
}

TEST_F(ResourceTest, KeyedPicturesHaveExactSurroundsAndNoNearKeyFringe) {
    // Most keyed pictures fill most of their rectangle; the slider handle
    // leaves the column's label strip to the key, about half of its width.
    struct Keyed {
        int id, width, height;
        COLORREF key;
        // Upper limit for the share of key pixels, in percent.
        int keyPercentBelow;
    } keyed[] = {{103, 28, 17, kYellow, 50},
                 {104, 28, 17, kYellow, 50},
                 {105, 53, 13, kYellow, 75},
                 {114, 8, 8, RGB(0, 0, 0), 50}};
    for (const Keyed& k : keyed) {
        HBITMAP bitmap = load(embeddedModule(), k.id);
        ASSERT_NE(bitmap, nullptr);
        const std::vector<COLORREF> pixels = pixelsOf(bitmap, k.width, k.height);
        auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * k.width + x)]; };
        // The corners must match the key exactly, because a surround that is off by one shade
        // would be painted as part of the picture.
        EXPECT_EQ(at(0, 0), k.key) << k.id;
        EXPECT_EQ(at(k.width - 1, 0), k.key) << k.id;
        EXPECT_EQ(at(0, k.height - 1), k.key) << k.id;
        EXPECT_EQ(at(k.width - 1, k.height - 1), k.key) << k.id;
        int keyPixels = 0;
        for (COLORREF c : pixels) {
            if (c == k.key) {
                ++keyPixels;
                continue;
            }
            // A pixel close to the key but not equal to it would survive the blit and show as a
            // coloured fringe. At least one channel must therefore differ by 40.
            EXPECT_GE(distance(c, k.key), 40) << k.id << " has a near-key pixel " << std::hex << c;
        }
        // The picture is neither all key nor without a surround.
        EXPECT_GT(keyPixels, 4) << k.id;
        // Whole-number limits: 476 pixels at 50 percent allow fewer than 238, and the handle's 689
        // at 75 percent fewer than 516.
        EXPECT_LT(keyPixels, k.width * k.height * k.keyPercentBelow / 100) << k.id;
        DeleteObject(bitmap);
    }
}

TEST_F(ResourceTest, TheKeyedLensKeepsTheFaceAroundItAndShowsItselfInside) {
    HBITMAP face = load(embeddedModule(), 102);
    HBITMAP lens = load(embeddedModule(), 103);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(lens, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, face);
    // Taken before the blit. The lens has the key in this corner, so the face's own colour must
    // still be there afterwards.
    const COLORREF corner = ptContextPixel(dc, 76, 193);
    const std::vector<COLORREF> lensPixels = pixelsOf(lens, 28, 17);
    // Draws into the face bitmap itself, since that is what the context holds; no window is
    // needed.
    maskedBlit(dc, 76, 193, 28, 17, lens, kYellow);
    EXPECT_EQ(ptContextPixel(dc, 76, 193), corner);
    EXPECT_EQ(ptContextPixel(dc, 76 + 14, 193 + 8), lensPixels[8 * 28 + 14]);
    // The index is turned back into a position, so 238 is column 14 of row 8. Key pixels are
    // passed over because the face shows there.
    for (int i = 0; i < 28 * 17; ++i) {
        if (lensPixels[static_cast<std::size_t>(i)] != kYellow) {
            EXPECT_EQ(ptContextPixel(dc, 76 + i % 28, 193 + i / 28), lensPixels[static_cast<std::size_t>(i)]);
        }
    }
    // Both bitmaps can only be deleted once the context has let go of the face.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(face);
    DeleteObject(lens);
}

TEST_F(ResourceTest, AChosenLoadFailsUntilTheFailuresAreCleared) {
    // Two ids are marked to show that a second failure adds to the first instead of replacing it,
    // while 104 still loads.
    ptFailBitmapLoad(105);
    ptFailBitmapLoad(115);
    EXPECT_EQ(load(embeddedModule(), 105), nullptr);
    EXPECT_EQ(load(embeddedModule(), 115), nullptr);
    HBITMAP other = load(embeddedModule(), 104);
    EXPECT_NE(other, nullptr);
    DeleteObject(other);
    ptClearBitmapLoadFailures();
    HBITMAP again = load(embeddedModule(), 105);
    EXPECT_NE(again, nullptr);
    DeleteObject(again);
    // Marked again to show that a full reset clears the failures too, not just the call made for
    // it.
    ptFailBitmapLoad(102);
    ptResetServices();
    HBITMAP afterReset = load(embeddedModule(), 102);
    EXPECT_NE(afterReset, nullptr);
    DeleteObject(afterReset);
}

TEST_F(ResourceTest, BitmapFilesAreReadBottomUpWithPaddedRows) {
    // Three pixels a row (nine bytes, padded to twelve), two rows.
    const std::vector<std::vector<COLORREF>> rows = {
        {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)},
        {RGB(10, 11, 12), RGB(13, 14, 15), RGB(16, 17, 18)},
    };
    const std::vector<unsigned char> bottomUp = bmpFile(3, rows);
    const std::vector<unsigned char> topDown = bmpFile(3, rows, true);
    std::vector<unsigned char> truncated = bottomUp;
    // Four bytes are the three of padding and one of the last pixel, so real picture data is
    // missing.
    truncated.resize(truncated.size() - 4);
    std::vector<unsigned char> thirtyTwoBit = bottomUp;
    // Only the header's bit depth changes; the pixel data stays as it was for 24 bits.
    thirtyTwoBit[28] = 32;
    std::vector<unsigned char> compressed = bottomUp;
    // Byte 30 starts the compression field, where anything but 0 means that the rows are not plain
    // pixels.
    compressed[30] = 1;
    std::vector<unsigned char> lastRowUnpadded = bottomUp;
    lastRowUnpadded.resize(lastRowUnpadded.size() - 3);  // only the padding of the last row missing

    // The entries only point into the vectors above, so those must not be resized or destroyed
    // while the table is in use. The last entry gives 20 bytes of a good file, which ends inside
    // the header.
    const ResourceEntry entries[] = {
        {1, bottomUp.data(), bottomUp.size()},
        {2, topDown.data(), topDown.size()},
        {3, truncated.data(), truncated.size()},
        {4, thirtyTwoBit.data(), thirtyTwoBit.size()},
        {5, compressed.data(), compressed.size()},
        {6, lastRowUnpadded.data(), lastRowUnpadded.size()},
        {7, bottomUp.data(), 20},
    };
    const ResourceTable table{kResourceTableMagic, 7, entries};
    HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<ResourceTable*>(&table));
    // All three must give the same pixels in top-first order, whichever way the rows were stored
    // and with or without the final padding.
    for (int id : {1, 2, 6}) {
        HBITMAP bitmap = load(module, id);
        ASSERT_NE(bitmap, nullptr) << id;
        EXPECT_EQ(pixelsOf(bitmap, 3, 2),
                  (std::vector<COLORREF>{rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1], rows[1][2]}))
            << id;
        DeleteObject(bitmap);
    }
    for (int id : {3, 4, 5, 7}) {
        EXPECT_EQ(load(module, id), nullptr) << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << id;
    }
    // The entries are valid and only the first field is wrong, so a null here comes from the check
    // of the table itself.
    const ResourceTable notATable{0x12345678, 7, entries};
    EXPECT_EQ(load(reinterpret_cast<HINSTANCE>(const_cast<ResourceTable*>(&notATable)), 1), nullptr);
    EXPECT_EQ(load(nullptr, 1), nullptr);
    // A name given as text instead of an integer id finds nothing in a table keyed by number.
    EXPECT_EQ(LoadBitmapA(module, "NAMED"), nullptr);
    EXPECT_EQ(ptLiveGdiObjects(), 0);
}
