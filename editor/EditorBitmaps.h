// The bitmaps that the editor keeps for its whole life, and the memory device
// contexts ("surfaces") that keep ten of them selected so that painting is
// plain block transfers. Both are tables indexed by bitmap id; a slot of an
// id not made stays null. The four bitmaps drawn with a transparency key are
// held without a surface: the controls select them into scratch contexts.
#pragma once

#include "editor/BitmapIds.h"
#include "platform/WindowServices.h"

class EditorBitmaps {
public:
    EditorBitmaps() = default;
    // Deletes what was made, the surfaces first: a bitmap still selected into
    // a context cannot be deleted.
    ~EditorBitmaps();

    // Loads the bitmaps and makes the surfaces in the editor's fixed order.
    // Each load is checked as it returns; the first that fails ends the
    // making and answers false, and the rest is never loaded.
    bool makeAll();

    HBITMAP bitmap(int id) const { return bitmaps[bitmapSlot(id)]; }
    HDC surface(int id) const { return surfaces[bitmapSlot(id)]; }

    // Bitmap `id` of the library, loaded afresh; the caller deletes it.
    static HBITMAP loadFromLibrary(int id);

    EditorBitmaps(const EditorBitmaps&) = delete;
    EditorBitmaps& operator=(const EditorBitmaps&) = delete;

private:
    HBITMAP bitmaps[kBitmapSlotCount] = {};
    HDC surfaces[kBitmapSlotCount] = {};
};
