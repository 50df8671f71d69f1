/*
 * Draws a still picture of the editor with fixed sample values, without running its controls. The
 * fifteen bitmaps are loaded before a window is made, so a failed load leaves only bitmaps to
 * free. Painting then goes straight to the child window's device context, background first and
 * each part over what lies beneath it, with plain copies for whole rectangles and the masked blit
 * for keyed pictures. The bitmaps are freed on both paths, while the windows stay open for the
 * caller.
 */
#include "FaceComposer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "MaskedBlit.h"
#include "platform/TestHooks.h"
#include "resources/EmbeddedResources.h"

namespace {

// HINSTANCE is not a const type, so the constness of the resources' address must be cast away
// before LoadBitmapA can take it.
HINSTANCE module() { return reinterpret_cast<HINSTANCE>(const_cast<void*>(embeddedResourceModule())); }

constexpr COLORREF kYellow = RGB(255, 255, 0);

// Copies a whole bitmap to (x, y) through a memory context.
void copyBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height) {
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(dc, x, y, width, height, source, 0, 0, SRCCOPY);
    // A bitmap still selected into a context cannot be deleted, so the old one goes back first;
    // composeFace relies on this when it frees its bitmaps.
    SelectObject(source, old);
    DeleteDC(source);
}

// The controls' text rule: white, transparent, centred in N pixels, D below the top.
void text(HDC dc, int left, int top, int height, int weight, int n, int d, const char* s) {
    HFONT font = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SIZE size{};
    const int length = static_cast<int>(std::strlen(s));
    GetTextExtentPointA(dc, s, length, &size);
    // A caption 25 pixels wide with n = 55 starts (55 - 25) / 2 = 15 pixels in.
    TextOutA(dc, left + (n - size.cx) / 2, top + d, s, length);
    SelectObject(dc, old);
    DeleteObject(font);
}

LRESULT CALLBACK faceProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    return DefWindowProcA(window, message, first, second);
}

struct Slider {
    int columnId;
    int x;
    // Share of the handle's travel, 0 at the bottom and 1 at the top. The caption is separate and
    // is not worked out from it.
    float handle;
    const char* value;
};

}  // namespace

ComposedFace composeFace(bool withAbout) {
    const int ids[] = {102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 113, 114, 115, 116, 117};
    // Indexed by resource id, so the size must stay above the highest id, 117.
    HBITMAP bitmaps[118] = {};
    bool complete = true;
    for (int id : ids) {
        bitmaps[id] = LoadBitmapA(module(), MAKEINTRESOURCEA(id));
        complete = complete && bitmaps[id] != nullptr;
    }
    ComposedFace face;
    if (complete) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = faceProcedure;
        windowClass.hInstance = module();
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = "PulsetrailFacePreview";
        RegisterClassA(&windowClass);
        face.host = ptCreateHostWindow(0, 0, 600, 246);
        face.editor = CreateWindowExA(0, "PulsetrailFacePreview", "Window", WS_CHILD | WS_VISIBLE, 0, 0, 600, 246,
                                      face.host, nullptr, module(), nullptr);
        HDC dc = GetDC(face.editor);
        copyBitmap(dc, bitmaps[102], 0, 0, 600, 246);

        const Slider sliders[] = {{106, 76, 0.35f, "120.0"}, {117, 172, 0.25f, "2.075s"},
                                  {112, 375, 0.5f, "50%"},    {113, 473, 0.3f, "30"}};
        for (const Slider& s : sliders) {
            copyBitmap(dc, bitmaps[s.columnId], s.x, 29, 53, 160);
            // The product is cut to whole pixels: for 0.35, 139 * 0.35 = 48.65 becomes 48 and the
            // top is 173 - 48 = 125. The ends of the travel are 173 and 34.
            const int handleTop = 29 + 144 - static_cast<int>(139.0f * s.handle);
            maskedBlit(dc, s.x, handleTop, 53, 13, bitmaps[105], kYellow);
            copyBitmap(dc, bitmaps[110], s.x, 4, 53, 20);
            text(dc, s.x, 4, 16, 700, 55, 2, s.value);
        }
        const int selectedStep = 2;  // the VOL cell of step 2 is the selection
        for (int i = 0; i < 16; ++i) {
            const int x = 76 + 30 * i;
            const bool on = i % 4 == 0 || i == 6 || i == 11;
            maskedBlit(dc, x, 193, 28, 17, bitmaps[on ? 103 : 104], kYellow);
            // Volumes rise along the row: step 2 gets 0.39, and 99 * 0.39 = 38.61 is shown as 39.
            const float volume = 0.3f + 0.045f * static_cast<float>(i);
            copyBitmap(dc, bitmaps[i == selectedStep ? 107 : 108], x, 213, 28, 13);
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%2.0f", 99.0 * volume);
            text(dc, x, 213, 12, 800, 29, 0, buffer);
            // Pan runs from 0 at step 0, shown as L99, to 1 at step 15, shown as R99. Step 7 gives
            // 0.467, and its 6.6 is padded to "L 7".
            const float pan = static_cast<float>(i) / 15.0f;
            if (pan < 0.51f && pan > 0.49f) {
                std::snprintf(buffer, sizeof buffer, "C");
            } else if (pan < 0.5f) {
                std::snprintf(buffer, sizeof buffer, "L%2.0f", static_cast<double>((0.5f - pan) * 198.0f));
            } else {
                std::snprintf(buffer, sizeof buffer, "R%2.0f", static_cast<double>((pan - 0.5f) * 198.0f));
            }
            copyBitmap(dc, bitmaps[108], x, 229, 28, 13);
            text(dc, x, 229, 12, 700, 29, 0, buffer);
        }
        copyBitmap(dc, bitmaps[115], 255, 79, 89, 87);
        const float value = 0.3f + 0.045f * selectedStep;
        // A rising value lowers the angle, which turns the light clockwise from lower left to
        // lower right, as y grows downwards.
        const float angle = 5.105f + 5.4096632f * (1.0f - value);
        // For value 0.39 the angle is about 8.405, cosine -0.523 and sine 0.852. The left edge is
        // 284 - 3 = 281 and the top 99 - 2 = 97, each cast cutting towards zero.
        const int lightLeft = static_cast<int>(299 + 27 * std::cos(static_cast<double>(angle))) - 3;
        const int lightTop = static_cast<int>(123 - 27 * std::sin(static_cast<double>(angle))) +
                             static_cast<int>(-3 * std::sin(static_cast<double>(angle)));
        maskedBlit(dc, lightLeft, lightTop, 8, 8, bitmaps[114], RGB(0, 0, 0));
        copyBitmap(dc, bitmaps[110], 10, 4, 53, 20);
        text(dc, 10, 4, 16, 700, 55, 2, "20%");
        copyBitmap(dc, bitmaps[109], 539, 4, 53, 20);  // shown framed, as a selected box looks
        text(dc, 539, 4, 16, 700, 55, 2, " 4/16.");
        // Must come last, since it covers the dial and whatever else was painted in the middle.
        if (withAbout) copyBitmap(dc, bitmaps[116], 225, 0, 150, 246);
        ReleaseDC(face.editor, dc);
    }
    for (int id : ids)
        if (bitmaps[id] != nullptr) DeleteObject(bitmaps[id]);
    return face;
}
