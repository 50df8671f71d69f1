#include "effect/StepDelayEdit.h"

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "editor/StepDelayEditor.h"

StepDelayEdit::StepDelayEdit(HostCallback hostCallback) : StepDelay(hostCallback) {
    // The editor is created here, after the engine, even when the engine's
    // construction failed; it registers itself once it has all its resources.
    StepDelayEditor* editorObject = allocateObject<StepDelayEditor>(this);
    // Held even when it did not register, so that the half-built editor goes
    // with the effect.
    editor = editorObject;
    if (editorObject == nullptr) constructionFailed = 1;
}

// The editor goes with the effect base, after the engine.
StepDelayEdit::~StepDelayEdit() = default;
