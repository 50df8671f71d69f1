// An effect built through `main` with its editor open in a host window of the
// window layer, driven as a user drives it: presses sent to the editor's window
// with a scripted pointer, and what the face shows read back pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editor/StepDelayEditor.h"
#include "host/AEffect.h"
#include "platform/testing/TestHooks.h"
#include "tests/support/RecordingHost.h"

// A picture of the library's resources, read pixel by pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Picture loadPicture(int id);

// A pointer state relative to the press's screen position.
struct PointerMove {
    int dx;
    int dy;
    bool left = true;
    bool right = false;
};

// Scripts the pointer for a press at client (x, y) of `window`: the press's
// position with the left button down, then `moves`, then both buttons up.
void scriptPressPath(HWND window, int x, int y, const std::vector<PointerMove>& moves);

class EditorTest : public ::testing::Test {
protected:
    static constexpr int kHostLeft = 120;
    static constexpr int kHostTop = 80;

    void SetUp() override;
    void TearDown() override;

    VstIntPtr request(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr) {
        return record->dispatcher(record, opcode, index, value, pointer, 0.0f);
    }
    void set(std::int32_t index, float value) { record->setParameter(record, index, value); }
    float get(std::int32_t index) { return record->getParameter(record, index); }

    // A left-button press at client (x, y) that then goes through `moves` and
    // ends with both buttons up. Answers the number of polls the press took.
    int press(int x, int y, const std::vector<PointerMove>& moves = {});
    // The host's idle call, which brings the face up to date.
    void idle() { request(effEditIdle); }

    COLORREF pixel(int x, int y) const { return ptWindowPixel(window, x, y); }
    // Whether every pixel of `picture` that is not `key` shows at (left, top).
    bool shows(const Picture& picture, int left, int top, COLORREF key) const;
    // Whether the face shows `picture` whole at (left, top).
    bool showsWhole(const Picture& picture, int left, int top) const;

    // Covers the whole face with one colour, to see later whether anything
    // painted over it.
    void coverFace();
    bool faceStillCovered() const;

    std::vector<HostCall> automations() const { return host.automations(); }

    RecordingHost host;
    AEffect* record = nullptr;
    StepDelayEditor* editor = nullptr;
    HWND hostWindow = nullptr;
    HWND window = nullptr;
    COLORREF coverColour = 0;
};
