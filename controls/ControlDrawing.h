// Drawing shared by every control: the colour-keyed blit and the centred text.
#pragma once

#include <cstdint>

#include "platform/WindowServices.h"

// Transparency keys of the keyed pictures, as Windows colour values.
constexpr COLORREF kYellowKey = 0x0000FFFF;  // step lenses and slider handle
constexpr COLORREF kBlackKey = 0x00000000;   // knob light

// Copies width x height pixels of `bitmap` from (sourceLeft, sourceTop) onto `dc`
// at (left, top), leaving the pixels of `key` transparent. The bitmap stays
// with its owner; `palette` is used only on palette devices and may be null.
void drawMasked(HDC dc, int left, int top, int width, int height, HBITMAP bitmap, int sourceLeft, int sourceTop,
                COLORREF key, HPALETTE palette);

// The font and placement of a control's text.
struct TextStyle {
    int height;
    int weight;
    int centringWidth;  // N: the text is centred in a field this wide...
    int drop;           // D: ...and written this far below the rectangle's top
};

constexpr TextStyle kValueBoxText{16, 700, 55, 2};
constexpr TextStyle kVolumeCellText{12, 800, 29, 0};
constexpr TextStyle kPanCellText{12, 700, 29, 0};

// Writes `text` in white on a transparent background, centred as the style says
// in the rectangle whose top-left corner is (left, top). The font is made for
// this one call and deleted again.
void drawControlText(HDC dc, int left, int top, const TextStyle& style, const char* text);
