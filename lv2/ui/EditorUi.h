// One instance of the LV2 UI: the editor in a child window of the host's X11
// window, reading the UI's own copy of the parameters (ParameterMirror) and
// writing through it to the host, which takes the writes to the plug-in. The
// editor's drags are moved on by the window's pointer messages, so the host's
// GUI thread, which calls `idle`, keeps running while the user drags.
#pragma once

#include <cstdint>

#include "effect/ParameterAccess.h"
#include "lv2/ui/ParameterMirror.h"

class StepDelayEditor;

// The host's port write (LV2UI_Write_Function), with its controller.
struct PortWriter {
    void (*write)(void* controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                  const void* buffer) = nullptr;
    void* controller = nullptr;
};

class EditorUi final : public ParameterAccess {
public:
    explicit EditorUi(PortWriter writer) : writer(writer) {}
    ~EditorUi();
    EditorUi(const EditorUi&) = delete;
    EditorUi& operator=(const EditorUi&) = delete;

    // Makes the editor and opens it in the X11 window `parent`. False when the
    // editor lacks memory or a bitmap, or the window cannot be made there.
    bool open(std::uintptr_t parent);
    // The X11 window of the editor: the UI's widget.
    std::uintptr_t widget() const;

    // A port's value from the host (protocol 0, one float); other ports and
    // protocols are not the editor's.
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* buffer);
    // The host's idle call: the window's events, then the controls whose
    // values changed since the last call.
    void idle();

    float readParameter(std::int32_t index) override { return mirror.read(index); }
    // Both kinds of write go to the plug-in the one way the host offers.
    void writeParameter(std::int32_t index, float value) override { send(mirror.write(index, value)); }
    void writeParameterAndTellHost(std::int32_t index, float value) override { send(mirror.write(index, value)); }

private:
    void send(ParameterMirror::PortWrite write);

    PortWriter writer;
    ParameterMirror mirror;
    StepDelayEditor* editor = nullptr;
};
