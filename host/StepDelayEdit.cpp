#include "host/StepDelayEdit.h"

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "editor/StepDelayEditor.h"

StepDelayEdit::StepDelayEdit(HostCallback hostCallback) : StepDelay(hostCallback) {
    // The editor is created here, after the engine, even when the engine's
    // construction failed. It reads and writes the parameters through the
    // effect base's operations, so that its moves reach the host.
    StepDelayEditor* editorObject = allocateObject<StepDelayEditor>(this);
    // Held even when it is incomplete, so that the half-built editor goes
    // with the effect.
    editor = editorObject;
    if (editorObject == nullptr) {
        constructionFailed = 1;
        return;
    }
    // Only an editor with all its resources is announced to the host.
    if (editorObject->isComplete()) registerEditor(editorObject);
}

// The editor goes with the effect base, after the engine.
StepDelayEdit::~StepDelayEdit() = default;
