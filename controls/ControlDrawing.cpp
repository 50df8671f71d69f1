#include "controls/ControlDrawing.h"

#include <cstring>

void drawMasked(HDC dc, int left, int top, int width, int height, HBITMAP bitmap, int sourceLeft, int sourceTop,
                COLORREF key, HPALETTE palette) {
    HDC maskDc = CreateCompatibleDC(dc);
    HDC colourDc = CreateCompatibleDC(dc);
    HDC sourceDc = CreateCompatibleDC(dc);

    HBITMAP colourBitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ colourDefault = SelectObject(colourDc, colourBitmap);

    if (palette != nullptr && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0) {
        SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
        SelectPalette(colourDc, palette, FALSE);
    }

    HGDIOBJ sourceDefault = SelectObject(sourceDc, bitmap);
    BitBlt(colourDc, 0, 0, width, height, sourceDc, sourceLeft, sourceTop, SRCCOPY);

    // The mask is white where the picture has the key colour, black elsewhere.
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HGDIOBJ maskDefault = SelectObject(maskDc, maskBitmap);
    SetBkColor(colourDc, key);
    BitBlt(maskDc, 0, 0, width, height, colourDc, 0, 0, SRCCOPY);

    // Key-coloured pixels of the picture become black...
    SetBkColor(colourDc, RGB(0, 0, 0));
    SetTextColor(colourDc, RGB(255, 255, 255));
    BitBlt(colourDc, 0, 0, width, height, maskDc, 0, 0, SRCAND);

    // ...the opaque pixels are cut out of the target, and the picture is or-ed in.
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    BitBlt(dc, left, top, width, height, maskDc, 0, 0, SRCAND);
    BitBlt(dc, left, top, width, height, colourDc, 0, 0, SRCPAINT);

    // The owner's bitmap and ours are handed back before the contexts go, so that
    // every bitmap is free of any context when it is deleted.
    SelectObject(sourceDc, sourceDefault);
    SelectObject(colourDc, colourDefault);
    SelectObject(maskDc, maskDefault);
    DeleteDC(maskDc);
    DeleteDC(colourDc);
    DeleteDC(sourceDc);
    DeleteObject(colourBitmap);
    DeleteObject(maskBitmap);
}

void drawControlText(HDC dc, int left, int top, const TextStyle& style, const char* text) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HFONT font = CreateFontA(style.height, 0, 0, 0, style.weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ previousFont = SelectObject(dc, font);
    const int length = static_cast<int>(std::strlen(text));
    SIZE extent{0, 0};
    GetTextExtentPointA(dc, text, length, &extent);
    // Integer division truncates toward zero, as the placement wants.
    TextOutA(dc, left + (style.centringWidth - static_cast<int>(extent.cx)) / 2, top + style.drop, text, length);
    SelectObject(dc, previousFont);
    DeleteObject(font);
}
