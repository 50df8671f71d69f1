#include "controls/CornerDisplay.h"

#include "controls/ControlDrawing.h"
#include "controls/PointerTracking.h"
#include "editor/StepDelayEditor.h"
#include "parameters/Parameters.h"

namespace {
constexpr int kBoxWidth = 53;
constexpr int kBoxHeight = 20;
constexpr float kDisplayStep = 0.01f;
}  // namespace

CornerDisplay::CornerDisplay(const DisplayKind& kind, EffectBase* effect, HDC selectedBox, HDC box,
                             std::int32_t parameter, std::int32_t left, std::int32_t top,
                             StepDelayEditor* editor)
    : kind(kind), effect(effect), selectedBox(selectedBox), box(box), left(left), top(top),
      parameter(parameter), editor(editor) {}

// These boxes compare the selection exactly as a float; the effect stores it as
// a whole number, so this agrees with the truncating test of the other controls.
std::int16_t CornerDisplay::selectedNow() {
    return effect->readParameter(kParamSelection) == static_cast<float>(parameter) ? 1 : 0;
}

// Drawing records what it shows, value and frame, so that a refresh compares
// with what is on the screen: one that compared with the value of the last
// refresh would repaint unchanged controls after a paint, and would leave a
// drag's last value standing if the parameter then returned to that older value.
void CornerDisplay::draw(HDC dc) {
    look.selected = selectedNow();
    BitBlt(dc, left, top, kBoxWidth, kBoxHeight, look.selected == 1 ? selectedBox : box, 0, 0,
           SRCCOPY);
    look.value = effect->readParameter(parameter);
    char text[32];
    kind.formatValue(look.value, text, sizeof text);
    drawControlText(dc, left, top, kValueBoxText, text);
}

void CornerDisplay::refresh(HDC dc) {
    if (look.take(effect->readParameter(parameter), selectedNow())) draw(dc);
}

void CornerDisplay::trackPointer(HDC dc) {
    float base = 0.0f;
    followPointer(
        PointerAxis::vertical,
        [&] {
            base = effect->readParameter(parameter);
            look.selected = 1;
            draw(dc);
        },
        [&](int pointerY, int& reference) {
            if (pointerY >= reference - kind.deadZone && pointerY <= reference + kind.deadZone) return;
            if (stepParameter(effect, parameter, base, pointerY > reference, kDisplayStep)) {
                draw(dc);
                editor->refreshLinked(parameter, dc);
            }
            reference = pointerY;
        });
}
