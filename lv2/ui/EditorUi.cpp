#include "lv2/ui/EditorUi.h"

#include <cstring>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "editor/StepDelayEditor.h"
#include "platform/X11Display.h"

EditorUi::~EditorUi() {
    if (editor == nullptr) return;
    editor->close();
    // Its window goes with it.
    releaseObject(editor);
}

bool EditorUi::open(std::uintptr_t parent) {
    if (editor != nullptr || parent == 0) return false;
    constructionFailed = 0;
    editor = allocateObject<StepDelayEditor>(this);
    if (editor == nullptr || constructionFailed != 0 || !editor->isComplete()) {
        constructionFailed = 0;
        return false;
    }
    editor->followDragsByMessages();
    return editor->open(reinterpret_cast<void*>(parent)) == 1;
}

std::uintptr_t EditorUi::widget() const {
    return editor != nullptr ? services::displayWindowOf(editor->editorWindow()) : 0;
}

void EditorUi::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* buffer) {
    if (protocol != 0 || size != sizeof(float) || buffer == nullptr) return;
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof value);
    // The controls repaint at the next idle, all changes of a burst of events
    // (a host sends every port at the start, and after a preset) in one go.
    if (mirror.receive(port, value) && editor != nullptr) editor->requestUpdate();
}

void EditorUi::idle() {
    if (editor != nullptr) editor->idle();
}

void EditorUi::send(ParameterMirror::PortWrite write) {
    if (!write.made() || writer.write == nullptr) return;
    writer.write(writer.controller, write.port, sizeof write.value, 0, &write.value);
}
