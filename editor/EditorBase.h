// The base class of every editor: the interface through which the effect and the
// host's editor requests reach an editor.
#pragma once

#include <atomic>
#include <cstdint>

#include "editor/EditorRectangle.h"

class ParameterAccess;

class EditorBase {
public:
    explicit EditorBase(ParameterAccess* effect);

    virtual ~EditorBase();
    virtual std::int32_t getRectangle(EditorRectangle** out);
    virtual std::int32_t open(void* parent);
    virtual void close();
    virtual void idle();
    virtual void update();
    virtual void requestUpdate();

    EditorBase(const EditorBase&) = delete;
    EditorBase& operator=(const EditorBase&) = delete;

protected:
    ParameterAccess* effect;
    void* parentWindow;
    // Written by whichever thread writes a parameter, read and cleared by the
    // window thread in idle.
    std::atomic<std::int32_t> updatePending;
};
