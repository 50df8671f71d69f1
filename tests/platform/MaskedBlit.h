// The colour-keyed blit as the controls perform it, written out call by call
// so that the tests show what the services make of exactly that sequence.
#pragma once

#include "platform/WindowServices.h"

inline void maskedBlit(HDC dc, int left, int top, int width, int height, HBITMAP bitmap, COLORREF key) {
    HDC maskDc = CreateCompatibleDC(dc);
    HDC colourDc = CreateCompatibleDC(dc);
    HDC sourceDc = CreateCompatibleDC(dc);
    HBITMAP colourBitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ colourDefault = SelectObject(colourDc, colourBitmap);
    HGDIOBJ sourceDefault = SelectObject(sourceDc, bitmap);
    BitBlt(colourDc, 0, 0, width, height, sourceDc, 0, 0, SRCCOPY);
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HGDIOBJ maskDefault = SelectObject(maskDc, maskBitmap);
    SetBkColor(colourDc, key);
    BitBlt(maskDc, 0, 0, width, height, colourDc, 0, 0, SRCCOPY);
    SetBkColor(colourDc, RGB(0, 0, 0));
    SetTextColor(colourDc, RGB(255, 255, 255));
    BitBlt(colourDc, 0, 0, width, height, maskDc, 0, 0, SRCAND);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    BitBlt(dc, left, top, width, height, maskDc, 0, 0, SRCAND);
    BitBlt(dc, left, top, width, height, colourDc, 0, 0, SRCPAINT);
    SelectObject(colourDc, colourDefault);
    SelectObject(sourceDc, sourceDefault);
    SelectObject(maskDc, maskDefault);
    DeleteDC(maskDc);
    DeleteDC(colourDc);
    DeleteDC(sourceDc);
    DeleteObject(colourBitmap);
    DeleteObject(maskBitmap);
}
