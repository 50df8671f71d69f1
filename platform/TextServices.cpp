// Fonts, text extents and text output (GDI32), drawn with FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/FontCache.h"
#include "platform/ServiceState.h"
#include "platform/WindowServices.h"

using namespace services;

namespace {

// The characters of an 8-bit string are Windows-1252; only 0x80..0x9F differ
// from the first 256 Unicode code points (0 marks the five unused codes).
unsigned long unicodeOf(unsigned char c) {
    // Indexed by the code less 0x80, so 0x80 gives entry 0 (0x20AC), 0x93 gives entry 19 (0x201C)
    // and 0x99 gives entry 25 (0x2122).
    static const unsigned short high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // The argument must be unsigned: a plain char holding 0x80 or more may be negative and would
    // miss this range, which is why the callers cast each character first.
    if (c >= 0x80 && c <= 0x9F) return high[c - 0x80];
    return c;
}

// A face set to the size a GDI font asks for, with GDI's cell metrics.
struct SizedFace {
    FT_Face face = nullptr;
    int ascent = 0;
    int descent = 0;
};

// Turns the height, width and weight of a GDI font into a pixel size set on a face, and fills
// `sized` only on success. Measuring and drawing both go through here, so they work with the same
// metrics.
bool prepareFace(const FontAttributes& font, SizedFace& sized) {
    // Weight is the only attribute that chooses the face; FW_SEMIBOLD and heavier take the bold
    // one.
    FT_Face face = fontCache().face(font.weight >= FW_SEMIBOLD);
    if (face == nullptr) {
        setError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    const double unitsPerEm = face->units_per_EM;
    double winAscent = face->ascender;
    // FreeType gives the descender as a negative distance below the baseline, while the OS/2 table
    // gives a positive one; the sign is turned here so that both sources mean the same.
    double winDescent = -face->descender;
    double averageWidth = unitsPerEm / 2;
    // The Windows metrics of the OS/2 table replace the face's general ones when the table exists,
    // since GDI's cell is built from them. The values set above serve fonts without the table.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
        if (os2->xAvgCharWidth > 0) averageWidth = os2->xAvgCharWidth;
    }
    // A positive height is the cell (ascent plus descent), a negative one the
    // character height (the em); 0 asks for the default. The em is a whole
    // number of pixels, as GDI's rasteriser has it.
    int height = font.height != 0 ? font.height : 16;
    // With 2048 units per em, ascent 1900 and descent 500, height 16 gives 16 * 2048 / 2400 =
    // 13.65, so an em of 14; height -16 gives an em of 16 directly. The height is widened before
    // its sign is changed, so that the most negative int does not overflow where long is wider.
    long em = height < 0 ? -static_cast<long>(height) : std::lround(height * unitsPerEm / (winAscent + winDescent));
    em = std::clamp(em, 1L, 2048L);
    long width = 0;  // 0 keeps the face's own proportions
    // A GDI width is the average character width, so it is scaled up to the em width FreeType
    // expects: width 8 with an average of 1024 in 2048 units asks for 16 pixels.
    if (font.width > 0) width = std::clamp(std::lround(font.width * unitsPerEm / averageWidth), 1L, 4096L);
    // The size belongs to the face itself, so a later call for the same face replaces it. Callers
    // hold the services lock from here until their last glyph is loaded.
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(em)) != 0) return false;
    sized.face = face;
    // Computed from the rounded em, not from the requested height, so the cell fits the glyphs
    // really drawn. In the example above, 1900 * 14 / 2048 rounds to 13 and 500 * 14 / 2048 to 3,
    // a cell of 16.
    sized.ascent = static_cast<int>(std::lround(winAscent * em / unitsPerEm));
    sized.descent = static_cast<int>(std::lround(winDescent * em / unitsPerEm));
    return true;
}

// The hinted advance of a character in whole pixels; GDI neither kerns nor
// places glyphs at fractions of a pixel.
int advanceOf(FT_Face face, unsigned char c) {
    if (FT_Load_Char(face, unicodeOf(c), FT_LOAD_DEFAULT) != 0) return 0;
    // FreeType advances are in 64ths of a pixel; adding 32 rounds to the nearest pixel, so 480
    // (7.5 pixels) becomes 8 and 474 becomes 7. A character that cannot be loaded counts as 0
    // wide, matching TextOutA, which does not move its pen for one.
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

const FontAttributes* selectedFont(ServiceState& services, const Context& context) {
    const Font* font = services.find<Font>(context.font, ObjectKind::font);
    return font != nullptr ? &font->attributes : nullptr;
}

// Mixes the three 8-bit channels separately; `coverage` must lie in 0..255. Coverage 0 returns the
// old channel and 255 the new one exactly, and 127 makes the division round to nearest: 200 under
// 0 at coverage 128 gives (25400 + 127) / 255 = 100. The top byte of the result is 0.
std::uint32_t blend(std::uint32_t under, std::uint32_t colour, unsigned coverage) {
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned a = (under >> shift) & 0xFFu;
        const unsigned b = (colour >> shift) & 0xFFu;
        result |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    }
    return result;
}

// Decides which of the two monochrome values a colour becomes. The channel sum must reach 384, so
// (128, 128, 128) is bright and (255, 128, 0), with 383, is not.
bool brightColour(COLORREF colour) { return (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) >= 3 * 128; }

}  // namespace

extern "C" {

HFONT WINAPI CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD,
                         DWORD, DWORD, LPCSTR faceName) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    try {
        auto font = std::make_unique<Font>();
        font->attributes.height = height;
        font->attributes.width = width;
        font->attributes.weight = weight;
        font->attributes.italic = italic != 0;
        // A face name holds at most 31 characters (LF_FACESIZE less its terminator).
        font->attributes.face = faceName != nullptr ? std::string(faceName, strnlen(faceName, 31)) : "";
        return makeHandle<HFONT>(services.addObject(std::move(font)));
    } catch (const std::bad_alloc&) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Adds up the same rounded advances that TextOutA moves its pen by, so a measured width matches
// the drawn one. `size` is written only on success.
BOOL WINAPI GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    if (context == nullptr || size == nullptr || length < 0 || (text == nullptr && length > 0)) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const FontAttributes* font = selectedFont(services, *context);
    SizedFace sized;
    if (font == nullptr || !prepareFace(*font, sized)) return FALSE;
    long width = 0;
    for (int i = 0; i < length; ++i) width += advanceOf(sized.face, static_cast<unsigned char>(text[i]));
    size->cx = static_cast<LONG>(std::min(width, 0x7FFFFFFFL));
    // The height comes from the font alone: an empty string measures 0 wide but still one full
    // cell high.
    size->cy = sized.ascent + sized.descent;
    return TRUE;
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    if (context == nullptr || length < 0 || (text == nullptr && length > 0)) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const FontAttributes* font = selectedFont(services, *context);
    SizedFace sized;
    if (font == nullptr || !prepareFace(*font, sized)) return FALSE;
    Surface* surface = services.surfaceOf(*context);
    // Having nowhere to draw, or nothing to draw, counts as success once the arguments and the
    // font have proved usable.
    if (surface == nullptr || length == 0) return TRUE;

    const std::uint32_t ink = pixelFromColour(context->text & 0x00FFFFFFu);
    // The cell is filled before any glyph is drawn, because partly covered glyph edges blend with
    // whatever lies beneath them.
    if (context->backgroundMode == OPAQUE) {
        long right = x;
        // The width needs a pass of its own: each character load overwrites the face's single
        // glyph slot, so it cannot be gathered from glyphs still waiting to be drawn.
        for (int i = 0; i < length; ++i) right += advanceOf(sized.face, static_cast<unsigned char>(text[i]));
        // A monochrome surface stores 0 or 1 in each pixel, so the background is reduced to one of
        // those.
        const std::uint32_t paper = surface->monochrome ? (brightColour(context->background) ? 1u : 0u)
                                                        : pixelFromColour(context->background & 0x00FFFFFFu);
        const long bottom = static_cast<long>(y) + sized.ascent + sized.descent;
        // Only the loop bounds are clipped; the text origin stays as given, so text starting left
        // of or above the surface shows its remaining part in the right place.
        const long top = std::max(0L, static_cast<long>(y));
        const long left = std::max(0L, static_cast<long>(x));
        const long clippedBottom = std::min(bottom, static_cast<long>(surface->height));
        const long clippedRight = std::min(right, static_cast<long>(surface->width));
        for (long py = top; py < clippedBottom; ++py)
            for (long px = left; px < clippedRight; ++px)
                surface->at(static_cast<int>(px), static_cast<int>(py)) = paper;
        surface->markDrawn(static_cast<int>(left), static_cast<int>(top), static_cast<int>(clippedRight),
                           static_cast<int>(clippedBottom));
    }

    // Glyphs are placed on whole pixels from the cell's top-left corner (the
    // default text alignment), each drawn with 256 levels of coverage.
    long penX = x;
    const long baseline = static_cast<long>(y) + sized.ascent;
    const bool inkBright = brightColour(context->text);
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A character that fails to load is skipped without moving the pen. The glyph and its
        // bitmap are valid only until the next load, so they are used up within this pass.
        if (FT_Load_Char(sized.face, unicodeOf(c), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = sized.face->glyph;
        const FT_Bitmap& coverage = glyph->bitmap;
        if (coverage.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (unsigned row = 0; row < coverage.rows; ++row) {
                // `bitmap_top` counts upwards from the baseline to the first row: with the
                // baseline at 13 and a top of 10, row 0 lands on y = 3.
                const long py = baseline - glyph->bitmap_top + row;
                if (py < 0 || py >= surface->height) continue;
                // Rows are stepped by the bitmap's pitch, which can differ from its width because
                // of padding.
                const unsigned char* line = coverage.buffer + static_cast<long>(row) * coverage.pitch;
                for (unsigned column = 0; column < coverage.width; ++column) {
                    const long px = penX + glyph->bitmap_left + column;
                    const unsigned level = line[column];
                    // Uncovered pixels are left out before anything is marked, so the drawn area
                    // grows only by pixels the glyph touches.
                    if (px < 0 || px >= surface->width || level == 0) continue;
                    surface->markDrawn(static_cast<int>(px), static_cast<int>(py), static_cast<int>(px) + 1,
                                       static_cast<int>(py) + 1);
                    std::uint32_t& pixel = surface->at(static_cast<int>(px), static_cast<int>(py));
                    if (surface->monochrome) {
                        // One bit cannot hold partial coverage, so pixels at least half covered
                        // take the ink and the others keep what they had.
                        if (level >= 128) pixel = inkBright ? 1u : 0u;
                    } else {
                        pixel = blend(pixel, ink, level);
                    }
                }
            }
        }
        // Moved even when the glyph has no pixels, as for a space, with the rounding used in
        // advanceOf.
        penX += (glyph->advance.x + 32) >> 6;
    }
    return TRUE;
}

}  // extern "C"
