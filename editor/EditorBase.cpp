#include "editor/EditorBase.h"

EditorBase::EditorBase(ParameterAccess* effect) : effect(effect), parentWindow(nullptr), updatePending(0) {}

EditorBase::~EditorBase() = default;

std::int32_t EditorBase::getRectangle(EditorRectangle** out) {
    if (out != nullptr) *out = nullptr;
    return 0;
}

std::int32_t EditorBase::open(void* parent) {
    parentWindow = parent;
    return 0;
}

void EditorBase::close() {}

// At most one update per call: the flag is cleared before the update runs, so a
// request that arrives during the update is served by the next idle.
void EditorBase::idle() {
    if (updatePending.exchange(0, std::memory_order_relaxed) != 0) update();
}

void EditorBase::update() {}

void EditorBase::requestUpdate() { updatePending.store(1, std::memory_order_relaxed); }
