/*
 * Loads the editor's bitmaps from the module's resources and selects some of them into memory
 * device contexts for copying. makeAll follows one ordered table and stores both kinds of handle
 * under the same slot number; the destructor releases them.
 */
#include "editor/EditorBitmaps.h"

#include "base/ModuleState.h"

namespace {

enum class Making { load, surface };

struct MakingStep {
    Making what;
    int bitmapId;
};

// A surface is made only after its bitmap was loaded.
constexpr MakingStep kMakingOrder[] = {
    {Making::load, kBitmapBackground},
    {Making::surface, kBitmapBackground},
    {Making::load, kBitmapStepOn},
    {Making::load, kBitmapStepOff},
    {Making::load, kBitmapSliderHandle},
    {Making::load, kBitmapColumnTempo},
    {Making::surface, kBitmapColumnTempo},
    {Making::load, kBitmapColumnSampleTime},
    {Making::surface, kBitmapColumnSampleTime},
    {Making::load, kBitmapColumnFeedback},
    {Making::surface, kBitmapColumnFeedback},
    {Making::load, kBitmapColumnSensitivity},
    {Making::surface, kBitmapColumnSensitivity},
    {Making::load, kBitmapBoxSelected},
    {Making::load, kBitmapBox},
    {Making::surface, kBitmapBoxSelected},
    {Making::surface, kBitmapBox},
    {Making::load, kBitmapCellSelected},
    {Making::load, kBitmapCell},
    {Making::surface, kBitmapCellSelected},
    {Making::surface, kBitmapCell},
    {Making::load, kBitmapKnobLight},
    {Making::load, kBitmapKnob},
    {Making::surface, kBitmapKnob},
};

}  // namespace

// Stops at the first bitmap that fails to load and leaves the earlier handles in place for the
// destructor.
bool EditorBitmaps::makeAll() {
    for (const MakingStep& step : kMakingOrder) {
        // Ids become indexes from zero, so 102 uses slot 0 and 117 slot 15.
        const int slot = bitmapSlot(step.bitmapId);
        if (step.what == Making::load) {
            bitmaps[slot] = loadFromLibrary(step.bitmapId);
            if (bitmaps[slot] == nullptr) return false;
        } else {
            surfaces[slot] = CreateCompatibleDC(nullptr);
            SelectObject(surfaces[slot], bitmaps[slot]);
        }
    }
    return true;
}

// The contexts go first because GDI does not delete a bitmap while it is selected into one.
EditorBitmaps::~EditorBitmaps() {
    for (HDC surface : surfaces)
        if (surface != nullptr) DeleteDC(surface);
    for (HBITMAP bitmap : bitmaps)
        if (bitmap != nullptr) DeleteObject(bitmap);
}

HBITMAP EditorBitmaps::loadFromLibrary(int id) {
    return LoadBitmapA(static_cast<HINSTANCE>(moduleInstance), MAKEINTRESOURCEA(id));
}
