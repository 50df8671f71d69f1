// Paints the editor's face from the embedded bitmaps, each at its place, the
// keyed ones with the masked blit and the values as the controls write them,
// into a 600 x 246 child of a host window; for looking at the artwork.
#pragma once

#include "platform/WindowServices.h"

struct ComposedFace {
    HWND host = nullptr;    // the host window, 600 x 246, with the face as its child
    HWND editor = nullptr;  // the face itself
};

// Null windows when a bitmap could not be loaded. With `withAbout` the about
// panel covers the middle as the editor shows it.
ComposedFace composeFace(bool withAbout);
