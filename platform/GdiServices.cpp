// Device contexts, bitmaps, selection and block transfers (the GDI32 part).
#include <algorithm>
#include <new>
#include <utility>

#include "platform/ServiceState.h"
#include "platform/WindowServices.h"

using namespace services;

namespace {

// Zero-sized requests get the stock 1 x 1 monochrome bitmap, as on Windows.
bool validSize(int width, int height) {
    // Must pass before `makeBitmap`, which converts both sides to unsigned sizes without looking
    // at their sign. Zero passes.
    if (width < 0 || height < 0 || width > kMaximumSide || height > kMaximumSide) {
        setError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Expects the caller to hold the services lock and to have checked the size. Colour pixels are
// 0x00RRGGBB and monochrome ones 0 or 1; both kinds start at 0, which is black. Answers null only
// when memory runs out.
HBITMAP makeBitmap(int width, int height, bool monochrome) {
    ServiceState& services = state();
    if (width == 0 || height == 0) return makeHandle<HBITMAP>(services.defaultBitmap);
    try {
        auto bitmap = std::make_unique<Bitmap>();
        bitmap->surface.width = width;
        bitmap->surface.height = height;
        bitmap->surface.monochrome = monochrome;
        bitmap->surface.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        return makeHandle<HBITMAP>(services.addObject(std::move(bitmap)));
    } catch (const std::bad_alloc&) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Anything else must be refused before `combine`, which treats an unknown operation as a plain
// copy.
bool supportedRop(DWORD rop) { return rop == SRCCOPY || rop == SRCAND || rop == SRCPAINT; }

// Works bitwise on the whole pixel, so one function serves both formats. In colour, SRCAND with a
// white source (0xFFFFFF) keeps the target and with a black one clears it; SRCPAINT with a black
// source keeps the target.
std::uint32_t combine(DWORD rop, std::uint32_t target, std::uint32_t source) {
    if (rop == SRCAND) return target & source;
    if (rop == SRCPAINT) return target | source;
    return source;
}

}  // namespace

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC reference) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    // A null reference is accepted. A given one only has to exist; nothing is copied from it.
    if (reference != nullptr && services.findContext(handleNumber(reference)) == nullptr) {
        setError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    try {
        auto context = std::make_unique<Context>();
        context->type = ContextType::memory;
        // Until another bitmap is selected, the context has just this shared 1 x 1 bitmap to draw
        // on.
        context->bitmap = services.defaultBitmap;
        context->font = services.systemFont;
        context->brush = services.whiteBrush;
        context->palette = services.defaultPalette;
        // The defaults count as selections like any other, because SelectObject and SelectPalette
        // take one off the old object when they replace it.
        for (std::uintptr_t handle : {context->bitmap, context->font, context->brush, context->palette})
            ++services.findObject(handle)->selections;
        return makeHandle<HDC>(services.addObject(std::move(context)));
    } catch (const std::bad_alloc&) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL WINAPI DeleteDC(HDC dc) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    // Window contexts go back through ReleaseDC or EndPaint, never DeleteDC.
    if (context == nullptr || context->type != ContextType::memory) {
        setError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Must come before the removal, which ends the life of the object `context` points to.
    services.releaseSelections(*context);
    services.removeObject(handleNumber(dc));
    return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    if (context == nullptr) {
        setError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!validSize(width, height)) return nullptr;
    // A memory context makes bitmaps like the one selected into it: a fresh one
    // holds the 1 x 1 monochrome bitmap, so its compatible bitmaps are monochrome.
    bool monochrome = false;
    // For a window context the flag stays false, so its compatible bitmaps are in colour.
    if (context->type == ContextType::memory) {
        const Bitmap* selected = services.findBitmap(context->bitmap);
        monochrome = selected != nullptr && selected->surface.monochrome;
    }
    return makeBitmap(width, height, monochrome);
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    if (!validSize(width, height)) return nullptr;
    // These are the depths the loop below can read; the surface itself keeps only monochrome or
    // colour, so 24 and 32 bits end up alike.
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        setError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP handle = makeBitmap(width, height, bitsPerPixel == 1);
    Bitmap* bitmap = services.findBitmap(handleNumber(handle));
    // Without bits the pixels stay 0. A zero-sized request came back as the shared stock bitmap,
    // which must not be written to.
    if (bits == nullptr || bitmap == nullptr || bitmap->stock) return handle;
    // Rows run top to bottom, each padded to a whole number of 16-bit words.
    const auto* bytes = static_cast<const unsigned char*>(bits);
    // For example, 10 pixels at 1 bit take 2 bytes, and 3 pixels at 24 bits take 9 bytes padded to
    // 10. A BMP file would pad that row to 12, so its rows cannot be passed here unchanged.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bitsPerPixel + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = bytes + stride * y;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            if (bitsPerPixel == 1) {
                // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
                pixel = (row[x / 8] >> (7 - x % 8)) & 1u;
            } else {
                // Bytes run blue, green, red; at 32 bits the fourth is skipped.
                const unsigned char* p = row + static_cast<std::size_t>(x) * (bitsPerPixel / 8);
                pixel = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
            }
            bitmap->surface.at(x, y) = pixel;
        }
    }
    return handle;
}

// The kind of the object decides which slot of the context it takes. The handle it replaces is
// returned, so that the caller can select it back before deleting its own object.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    GdiObject* selected = services.findObject(handleNumber(object));
    if (context == nullptr || selected == nullptr) {
        setError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::uintptr_t* slot = nullptr;
    switch (selected->kind) {
        case ObjectKind::bitmap:
            // Only memory contexts hold bitmaps, and a bitmap lives in one context at a time.
            if (context->type != ContextType::memory) return nullptr;
            // Selecting a bitmap again into the context that already holds it is allowed, and the
            // stock bitmap may sit in many contexts at once.
            if (!selected->stock && selected->selections > 0 && context->bitmap != handleNumber(object)) return nullptr;
            slot = &context->bitmap;
            break;
        case ObjectKind::font:
            slot = &context->font;
            break;
        case ObjectKind::brush:
            slot = &context->brush;
            break;
        case ObjectKind::palette:  // palettes go through SelectPalette, as on Windows
        case ObjectKind::context:
            setError(ERROR_INVALID_HANDLE);
            return nullptr;
    }
    // The old object loses a selection before the new one gains it, so selecting the same object
    // twice leaves its count unchanged. DeleteObject relies on these counts.
    const std::uintptr_t previous = *slot;
    if (GdiObject* old = services.findObject(previous)) --old->selections;
    *slot = handleNumber(object);
    ++selected->selections;
    return makeHandle<HGDIOBJ>(previous);
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    GdiObject* found = services.findObject(handleNumber(object));
    // Contexts share the object table but must go through DeleteDC, which gives back their
    // selections first.
    if (found == nullptr || found->kind == ObjectKind::context) {
        setError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock objects report success but stay, since new contexts start with them.
    if (found->stock) return TRUE;
    // An object still selected into a context cannot go.
    if (found->selections > 0) return FALSE;
    services.removeObject(handleNumber(object));
    return TRUE;
}

BOOL WINAPI BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* to = services.findContext(handleNumber(target));
    Context* from = services.findContext(handleNumber(source));
    if (to == nullptr || from == nullptr) {
        setError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!supportedRop(rop)) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Surface* out = services.surfaceOf(*to);
    const Surface* in = services.surfaceOf(*from);
    // Having nothing to draw on or an empty area counts as success. Negative sizes are not
    // mirrored.
    if (out == nullptr || in == nullptr || width <= 0 || height <= 0) return TRUE;

    // Clip to both surfaces: only pixels that exist on both sides move. The
    // arithmetic is done in 64 bits so that no position can overflow.
    const long long dx = static_cast<long long>(sourceX) - x;
    // Adding `dx` and `dy` to a target position gives the source position.
    const long long dy = static_cast<long long>(sourceY) - y;
    // Each edge is in target coordinates. With x = 10, sourceX = 0, width = 50 and a source 20
    // wide, dx is -10, left is 10 and right is min(60, target width, 30), so at most 20 columns
    // move.
    const long long left = std::max({static_cast<long long>(x), 0LL, -dx});
    const long long top = std::max({static_cast<long long>(y), 0LL, -dy});
    const long long right =
        std::min({static_cast<long long>(x) + width, static_cast<long long>(out->width), in->width - dx});
    const long long bottom =
        std::min({static_cast<long long>(y) + height, static_cast<long long>(out->height), in->height - dy});
    if (left >= right || top >= bottom) return TRUE;

    // Narrowing is harmless, as clipping has kept both within the surfaces' own sizes.
    const int w = static_cast<int>(right - left);
    const int h = static_cast<int>(bottom - top);
    // GDI's conversions between colour and monochrome: a colour source turns
    // white where it equals the source context's background colour and black
    // elsewhere; a monochrome source paints the target's text colour for black
    // and its background colour for white.
    const std::uint32_t sourceKey = pixelFromColour(from->background & 0x00FFFFFFu);
    // The mask keeps the three colour bytes; SetTextColor and SetBkColor store whatever they were
    // given.
    const std::uint32_t forBlack = pixelFromColour(to->text & 0x00FFFFFFu);
    const std::uint32_t forWhite = pixelFromColour(to->background & 0x00FFFFFFu);
    std::vector<std::uint32_t> converted(static_cast<std::size_t>(w) * h);  // source and target may overlap
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            std::uint32_t pixel = in->at(static_cast<int>(left + dx) + column, static_cast<int>(top + dy) + row);
            // Surfaces of the same format skip both branches and move their pixels unchanged.
            if (in->monochrome && !out->monochrome) {
                pixel = pixel != 0 ? forWhite : forBlack;
            } else if (!in->monochrome && out->monochrome) {
                // The match is exact: with a white background colour, 0xFFFFFF becomes 1 and
                // 0xFFFFFE becomes 0.
                pixel = pixel == sourceKey ? 1u : 0u;
            }
            converted[static_cast<std::size_t>(row) * w + column] = pixel;
        }
    }
    // The operation is applied only now, when the source pixels are already in the target's
    // format.
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            std::uint32_t& pixel = out->at(static_cast<int>(left) + column, static_cast<int>(top) + row);
            pixel = combine(rop, pixel, converted[static_cast<std::size_t>(row) * w + column]);
        }
    }
    // Right and bottom are one past the last pixel written.
    out->markDrawn(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
    return TRUE;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    if (context == nullptr) return CLR_INVALID;
    // The colour is stored unmasked, so the next call returns exactly what was set here.
    return std::exchange(context->background, colour);
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    if (context == nullptr) return CLR_INVALID;
    return std::exchange(context->text, colour);
}

int WINAPI SetBkMode(HDC dc, int mode) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    // 0 is neither of the two modes, so as an answer it can only mean failure.
    if (context == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(context->backgroundMode, mode);
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    // The handle only has to exist; memory and window contexts get the same answers.
    if (services.findContext(handleNumber(dc)) == nullptr) return 0;
    // A 32-bit true-colour display of 1920 x 1080 at 96 pixels per inch: no palette.
    switch (index) {
        case HORZRES:
            return 1920;
        case VERTRES:
            return 1080;
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            // Windows answers -1 for displays of more than 8 bits per pixel.
            return -1;
        case RASTERCAPS:
            // RC_PALETTE is left out, which tells callers that they need not manage a palette.
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        case SIZEPALETTE:
            return 0;
        default:
            return 0;
    }
}

// There is no palette device here; selecting and realising answer as Windows
// does on a true-colour display and change nothing that is drawn.
HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    // The lookup asks for the palette kind, so a handle to a font or brush is refused like an
    // unknown one.
    Palette* chosen = services.find<Palette>(handleNumber(palette), ObjectKind::palette);
    if (context == nullptr || chosen == nullptr) {
        setError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::uintptr_t previous = context->palette;
    // Counted as in SelectObject, so a palette in use cannot be deleted.
    if (GdiObject* old = services.findObject(previous)) --old->selections;
    context->palette = handleNumber(palette);
    ++chosen->selections;
    return makeHandle<HPALETTE>(previous);
}

UINT WINAPI RealizePalette(HDC dc) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    if (services.findContext(handleNumber(dc)) == nullptr) return 0xFFFFFFFFu;  // GDI_ERROR
    // No palette entries were remapped.
    return 0;
}

}  // extern "C"
