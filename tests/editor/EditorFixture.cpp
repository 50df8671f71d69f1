/*
 * Builds a live effect with its editor open in a host window, feeds it scripted pointer input and
 * compares the face with resource pictures. SetUp fills the record and window handles that the
 * other methods rely on, and TearDown releases them. A press queues its pointer states first, then
 * sends the button message. The picture checks and the cover check both read the window back
 * through pixel().
 */
#include "tests/editor/EditorFixture.h"

#include "base/ModuleState.h"
#include "host/EffectBase.h"
#include "host/Entry.h"

namespace {
constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;
}  // namespace

// A resource that fails to load gives a picture of width 0, which shows() and showsWhole() reject,
// so a missing picture cannot match by having no pixels to compare. Pixels are stored row by row,
// the order Picture::at indexes.
Picture loadPicture(int id) {
    Picture picture;
    HBITMAP bitmap = LoadBitmapA(static_cast<HINSTANCE>(moduleInstance), MAKEINTRESOURCEA(id));
    if (bitmap == nullptr) return picture;
    SIZE size{0, 0};
    ptBitmapSize(bitmap, &size);
    HDC surface = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(surface, bitmap);
    picture.width = size.cx;
    picture.height = size.cy;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) picture.pixels.push_back(ptContextPixel(surface, x, y));
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(surface, previous);
    DeleteDC(surface);
    DeleteObject(bitmap);
    return picture;
}

void EditorTest::SetUp() {
    ptResetServices();
    record = pulsetrailMain(RecordingHost::callback);
    ASSERT_NE(record, nullptr);
    hostWindow = ptCreateHostWindow(kHostLeft, kHostTop, kFaceWidth, kFaceHeight);
    ASSERT_EQ(request(effEditOpen, 0, 0, hostWindow), 1);
    editor = static_cast<StepDelayEditor*>(EffectBase::fromRecord(record)->editor);
    window = editor->editorWindow();
    ASSERT_TRUE(IsWindow(window));
    ptPaintWindow(hostWindow);
    // Drops the calls made while opening, so a test sees only those it causes.
    host.calls.clear();
}

void EditorTest::TearDown() {
    // As a host does it: the editor is closed, the host's window goes (and the
    // editor's with it), then the effect.
    if (record != nullptr) {
        request(effEditClose);
        if (hostWindow != nullptr) DestroyWindow(hostWindow);
        request(effClose);
    }
    ptResetServices();
}

void scriptPressPath(HWND window, int x, int y, const std::vector<PointerMove>& moves) {
    const POINT start = ptClientToScreen(window, x, y);
    ptSetPointer({start.x, start.y, 1, 0});
    std::vector<PtPointerState> states;
    for (const PointerMove& move : moves)
        states.push_back({start.x + move.dx, start.y + move.dy, move.left ? 1 : 0, move.right ? 1 : 0});
    // The release repeats the last offset, so letting go adds no movement. Offsets count from the
    // press, not from each other: {0, -10}, {0, -5} ends 5 pixels above it.
    const PointerMove last = moves.empty() ? PointerMove{0, 0} : moves.back();
    states.push_back({start.x + last.dx, start.y + last.dy, 0, 0});
    ptQueuePointer(states.data(), static_cast<int>(states.size()));
}

int EditorTest::press(int x, int y, const std::vector<PointerMove>& moves) {
    scriptPressPath(window, x, y, moves);
    const int pollsBefore = ptPointerPolls();
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    EXPECT_EQ(ptPointerOverran(), 0) << "the press did not end when the buttons were released";
    return ptPointerPolls() - pollsBefore;
}

bool EditorTest::shows(const Picture& picture, int left, int top, COLORREF key) const {
    if (picture.width == 0) return false;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y) != key && pixel(left + x, top + y) != picture.at(x, y)) return false;
    return true;
}

bool EditorTest::showsWhole(const Picture& picture, int left, int top) const {
    if (picture.width == 0) return false;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (pixel(left + x, top + y) != picture.at(x, y)) return false;
    return true;
}

void EditorTest::coverFace() {
    HDC windowDc = GetDC(window);
    HDC cover = CreateCompatibleDC(windowDc);
    // Made from the window's context because a new memory context holds a monochrome bitmap.
    HBITMAP coverBitmap = CreateCompatibleBitmap(windowDc, kFaceWidth, kFaceHeight);
    HGDIOBJ previous = SelectObject(cover, coverBitmap);
    coverColour = ptContextPixel(cover, 0, 0);
    BitBlt(windowDc, 0, 0, kFaceWidth, kFaceHeight, cover, 0, 0, SRCCOPY);
    SelectObject(cover, previous);
    DeleteDC(cover);
    DeleteObject(coverBitmap);
    ReleaseDC(window, windowDc);
    // Opposite corners, (0, 0) and (599, 245), show that the blit spanned the face.
    ASSERT_EQ(pixel(0, 0), coverColour);
    ASSERT_EQ(pixel(kFaceWidth - 1, kFaceHeight - 1), coverColour);
}

bool EditorTest::faceStillCovered() const {
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x)
            if (pixel(x, y) != coverColour) return false;
    return true;
}
