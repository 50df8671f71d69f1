// The controls' colour-keyed blit, as the tests and the face composer call it:
// the services are tested on exactly the sequence the controls perform.
#pragma once

#include "controls/ControlDrawing.h"

inline void maskedBlit(HDC dc, int left, int top, int width, int height, HBITMAP bitmap, COLORREF key) {
    drawMasked(dc, left, top, width, height, bitmap, 0, 0, key, nullptr);
}
