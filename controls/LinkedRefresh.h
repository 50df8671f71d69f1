// How a control that changed its parameter has the other control showing the
// same value repaint: a plain function and its context, handed in by the
// editor, so that the controls know nothing of the editor.
#pragma once

#include <cstdint>

#include "platform/WindowServices.h"

struct LinkedRefresh {
    void (*refresh)(void* context, std::int32_t parameter, HDC dc) = nullptr;
    void* context = nullptr;

    // After `parameter` was changed from a control; nothing without a function.
    void operator()(std::int32_t parameter, HDC dc) const {
        if (refresh != nullptr) refresh(context, parameter, dc);
    }
};
