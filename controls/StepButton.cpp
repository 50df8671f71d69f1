#include "controls/StepButton.h"

#include "controls/ControlDrawing.h"

namespace {
constexpr int kLensWidth = 28;
constexpr int kLensHeight = 17;
}  // namespace

StepButton::StepButton(ParameterAccess* effect, HBITMAP onImage, HBITMAP offImage, std::int32_t parameter,
                       std::int32_t left, std::int32_t top)
    : state(0), effect(effect), onImage(onImage), offImage(offImage), parameter(parameter), left(left), top(top) {}

std::int32_t StepButton::readStep() { return static_cast<std::int32_t>(effect->readParameter(parameter)); }

void StepButton::draw(HDC dc) {
    const std::int32_t step = readStep();
    state = static_cast<std::int16_t>(step);
    drawMasked(dc, left, top, kLensWidth, kLensHeight, step == 1 ? onImage : offImage, 0, 0, kYellowKey, nullptr);
}

void StepButton::refresh(HDC dc) {
    if (readStep() != state) draw(dc);
}

// The press acts on what the button shows, not on a fresh reading: the value
// written is the opposite of the lens the user clicked.
void StepButton::trackPointer(HDC dc) {
    if (state == 0)
        effect->writeParameterAndTellHost(parameter, 1.0f);
    else if (state == 1)
        effect->writeParameterAndTellHost(parameter, 0.0f);
    draw(dc);
}
