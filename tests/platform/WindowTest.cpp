/*
 * Exercises the window services end to end: class registration, creation and destruction, message
 * delivery, window data, painting, hit testing and reset. Most tests register a class built by
 * windowClass with recordingProcedure, which appends each message it gets to one shared list
 * before answering or passing it on. The test then reads that list whole, when order across
 * windows matters, or through messagesTo for one window. Creation itself sends WM_CREATE, so tests
 * either count that entry or clear the list before the step they measure. The fixture resets the
 * services and empties the list before each test, so handles and class names do not carry over.
 */
#include <string>
#include <vector>

#include "ServicesFixture.h"

namespace {

// One call of the procedure. The user data is read while the message is handled, so it shows what
// a real procedure would have found at that moment, not the value at the time of the check.
struct Received {
    HWND window;
    UINT message;
    WPARAM first;
    LPARAM second;
    LONG_PTR userData;
};

// Global because a window procedure is a plain function and has no other place to put its results.
std::vector<Received> received;

// Records first, so messages that fall through to DefWindowProcA are listed too. The result 77 for
// message 9999 lets a test tell this procedure's own answer from the 0 expected of default
// handling or a dead window.
LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    received.push_back({window, message, first, second, GetWindowLongPtrA(window, GWLP_USERDATA)});
    if (message == 9999) return 77;
    return DefWindowProcA(window, message, first, second);
}

// Answering -1 to WM_CREATE makes CreateWindowExA fail. This procedure records nothing, so tests
// using it check window counts instead of the list.
LRESULT CALLBACK refusingProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_CREATE) return -1;
    return DefWindowProcA(window, message, first, second);
}

// Fields not set here stay zero. The structure holds the name's pointer, not a copy, so the string
// must outlive it; the callers pass literals.
WNDCLASSA windowClass(const char* name, WNDPROC procedure = recordingProcedure, HINSTANCE instance = nullptr) {
    WNDCLASSA c{};
    c.lpfnWndProc = procedure;
    c.hInstance = instance;
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = name;
    return c;
}

// Keeps the order of arrival and skips entries for other windows, so an empty result means the
// window heard nothing since the last clear.
std::vector<UINT> messagesTo(HWND window) {
    std::vector<UINT> out;
    for (const Received& r : received)
        if (r.window == window) out.push_back(r.message);
    return out;
}

}  // namespace

// Adds the message list to the state that each test starts with afresh.
class WindowTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        received.clear();
    }
    // A made-up module handle, used only as an identity to match classes by. The tests never read
    // through it; it just has to differ from the 0x6000 used as a foreign module.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x5000);
};

TEST_F(WindowTest, ASecondRegistrationOfAClassFails) {
    const WNDCLASSA c = windowClass("PulsetrailClass", recordingProcedure, instance);
    EXPECT_NE(RegisterClassA(&c), 0);
    EXPECT_EQ(RegisterClassA(&c), 0);
    // The last error is read straight after the failed call, before another service call can
    // replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    const WNDCLASSA otherCase = windowClass("PULSETRAILCLASS", recordingProcedure, instance);
    EXPECT_EQ(RegisterClassA(&otherCase), 0);  // class names ignore case
    EXPECT_EQ(ptRegisteredClasses(), 1);
    EXPECT_TRUE(UnregisterClassA("PulsetrailClass", instance));
    EXPECT_NE(RegisterClassA(&c), 0);  // and it can be registered again once removed
}

TEST_F(WindowTest, AClassWithLiveWindowsCannotBeUnregistered) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND host = ptCreateHostWindow(0, 0, 100, 100);
    HWND window =
        CreateWindowExA(0, "Editor", "Window", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, host, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClassA("Editor", instance));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    // The class is held by the child, not by the host, so the unregistration below succeeds only
    // if destroying the parent removed the child as well.
    EXPECT_TRUE(DestroyWindow(host));  // takes the child with it
    EXPECT_TRUE(UnregisterClassA("Editor", instance));
    EXPECT_FALSE(UnregisterClassA("Editor", instance));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(WindowTest, WindowsAreFoundOnlyThroughTheirModulesClass) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND host = ptCreateHostWindow(0, 0, 100, 100);
    // The class name exists, but under module 0x5000; asking with 0x6000 must not find it.
    EXPECT_EQ(CreateWindowExA(0, "Editor", "", WS_CHILD, 0, 0, 5, 5, host, nullptr, reinterpret_cast<HINSTANCE>(0x6000),
                              nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_EQ(CreateWindowExA(0, "Editor", "", WS_CHILD, 0, 0, 5, 5, nullptr, nullptr, instance, nullptr),
              nullptr);  // a child needs a parent
    // Only the host is left: neither failed creation may leave a window behind.
    EXPECT_EQ(ptLiveWindows(), 1);
}

TEST_F(WindowTest, SendMessageReachesTheProcedureWithTheUserData) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND host = ptCreateHostWindow(0, 0, 100, 100);
    HWND window =
        CreateWindowExA(0, "Editor", "Window", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, host, nullptr, instance, nullptr);
    // Pins down the list's first entry, which the index 1 used below relies on.
    ASSERT_EQ(messagesTo(window), std::vector<UINT>{WM_CREATE});
    int editor = 0;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&editor));
    EXPECT_EQ(SendMessageA(window, 9999, 1, 0), 77);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].message, 9999u);
    EXPECT_EQ(received[1].first, 1u);
    EXPECT_EQ(received[1].second, 0);
    EXPECT_EQ(received[1].userData, reinterpret_cast<LONG_PTR>(&editor));
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);  // passed on to DefWindowProcA
    DestroyWindow(window);
    EXPECT_EQ(SendMessageA(window, 9999, 1, 0), 0);  // a destroyed window hears nothing
    // The four are WM_CREATE, 9999, WM_USER and WM_DESTROY. The second 9999 would make five.
    EXPECT_EQ(received.size(), 4u);                  // WM_USER and WM_DESTROY came, nothing after
}

TEST_F(WindowTest, WindowDataKeepsPointersInThePtrFormsAndThirtyTwoBitsInTheOthers) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND window = CreateWindowExA(0, "Editor", "", WS_VISIBLE, 0, 0, 5, 5, nullptr, nullptr, instance, nullptr);
    EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, 0x1234), 0);
    // The setter returns the previous value, so 0 is ambiguous by itself and the last error has to
    // tell success from failure.
    EXPECT_EQ(GetLastError(), 0u);  // a previous value of 0 is no failure
    // The 32-bit setter returns the old value, and what it writes replaces the whole slot: the
    // pointer-sized read below gives -5, not a mix with old upper bits.
    EXPECT_EQ(SetWindowLongA(window, GWL_USERDATA, -5), 0x1234);
    EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), -5);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), -5);  // sign-extended, as on Windows
    // Only a 64-bit LONG_PTR can hold this value. Its low 32 bits are 0x34567890, and the 32-bit
    // read loses the leading 0x12.
    if (sizeof(LONG_PTR) == 8) {
        const LONG_PTR wide = static_cast<LONG_PTR>(0x1234567890LL);
        SetWindowLongPtrA(window, GWLP_USERDATA, wide);
        EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), wide);
        EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), 0x34567890);  // the 32-bit form cuts a pointer
    }
    // A bad index and a bad handle both read as 0, and only the error code separates them.
    EXPECT_EQ(GetWindowLongA(window, 400), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(GetWindowLongPtrA(reinterpret_cast<HWND>(0x12345), GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, DestroyWindowTellsTheWindowThenItsChildrenAndRemovesThemAll) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND outer = CreateWindowExA(0, "Editor", "", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, instance, nullptr);
    HWND middle =
        CreateWindowExA(0, "Editor", "", WS_CHILD | WS_VISIBLE, 1, 1, 30, 30, outer, nullptr, instance, nullptr);
    HWND inner = CreateWindowExA(0, "Editor", "", WS_CHILD, 1, 1, 10, 10, middle, nullptr, instance, nullptr);
    // Drops the three WM_CREATE entries, so that the indexes below count destruction messages
    // only.
    received.clear();
    EXPECT_TRUE(DestroyWindow(outer));
    ASSERT_EQ(received.size(), 3u);
    // Parents hear before their children, so a procedure handling WM_DESTROY can still expect its
    // children's own WM_DESTROY to follow.
    EXPECT_EQ(received[0].window, outer);
    EXPECT_EQ(received[1].window, middle);
    EXPECT_EQ(received[2].window, inner);
    for (const Received& r : received) EXPECT_EQ(r.message, static_cast<UINT>(WM_DESTROY));
    for (HWND w : {outer, middle, inner}) EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(DestroyWindow(outer));
    EXPECT_EQ(ptLiveWindows(), 0);
}

TEST_F(WindowTest, ACreateRefusedByTheProcedureMakesNoWindow) {
    const WNDCLASSA c = windowClass("Refusing", refusingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    EXPECT_EQ(CreateWindowExA(0, "Refusing", "", WS_VISIBLE, 0, 0, 5, 5, nullptr, nullptr, instance, nullptr), nullptr);
    EXPECT_EQ(ptLiveWindows(), 0);
    // Unregistering fails while a class has windows, so success here also shows that the refused
    // window no longer counts against its class.
    EXPECT_TRUE(UnregisterClassA("Refusing", instance));
}

TEST_F(WindowTest, AChildsPixelsShowInItsParentAtItsPlace) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    // The host sits at (100, 50) on the screen and the child at (20, 10) inside it. The child is
    // 30 by 20, so it covers host columns 20 to 49 and rows 10 to 29; the pixels checked below lie
    // on and just past those edges.
    HWND host = ptCreateHostWindow(100, 50, 80, 60);
    HWND child =
        CreateWindowExA(0, "Editor", "", WS_CHILD | WS_VISIBLE, 20, 10, 30, 20, host, nullptr, instance, nullptr);
    HWND hidden = CreateWindowExA(0, "Editor", "", WS_CHILD, 0, 0, 10, 10, host, nullptr, instance, nullptr);
    HDC dc = GetDC(child);
    // Drawn in the child's own coordinates, from (0, 0); the offset to the host is applied by the
    // services.
    fill(dc, 30, 20, RGB(200, 10, 10));
    EXPECT_EQ(ReleaseDC(child, dc), 1);
    EXPECT_EQ(ptWindowPixel(child, 0, 0), RGB(200, 10, 10));
    EXPECT_EQ(ptWindowPixel(host, 20, 10), RGB(200, 10, 10));
    EXPECT_EQ(ptWindowPixel(host, 49, 29), RGB(200, 10, 10));
    EXPECT_EQ(ptWindowPixel(host, 50, 29), RGB(240, 240, 240));  // the host's own face colour
    EXPECT_EQ(ptWindowPixel(host, 19, 10), RGB(240, 240, 240));
    EXPECT_EQ(ptWindowPixel(host, 5, 5), RGB(240, 240, 240));  // a hidden child does not show
    // Columns run from 0 to 79, so 80 is the first one outside the host.
    EXPECT_EQ(ptWindowPixel(host, 80, 0), CLR_INVALID);
    // The offsets add up through the parent: 100 + 20 = 120 and 50 + 10 = 60.
    const POINT origin = ptClientToScreen(child, 0, 0);
    EXPECT_EQ(origin.x, 120);
    EXPECT_EQ(origin.y, 60);
    (void)hidden;
}

TEST_F(WindowTest, APressArrivesWithSignedSixteenBitClientCoordinates) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND window = CreateWindowExA(0, "Editor", "", WS_VISIBLE, 0, 0, 600, 246, nullptr, nullptr, instance, nullptr);
    received.clear();
    struct Case {
        int x, y;
    } cases[] = {{77, 230}, {0, 0}, {-3, 5}, {599, -1}, {-32768, 32767}};
    // Each coordinate takes one 16-bit half of the second parameter, x low and y high. For (-3, 5)
    // that is 0x0005FFFD, and reading the low word as a SHORT gives -3 again; without the cast it
    // would read as 65533.
    for (const Case& p : cases) {
        received.clear();
        ptPressLeft(window, p.x, p.y);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
        EXPECT_EQ(received[0].first, static_cast<WPARAM>(MK_LBUTTON));
        EXPECT_EQ(static_cast<SHORT>(LOWORD(received[0].second)), p.x);
        EXPECT_EQ(static_cast<SHORT>(HIWORD(received[0].second)), p.y);
        // For (599, -1) the packed value is 0xFFFF0257. Its top bit is set, so widening it as a
        // signed number would fill the upper half of a 64-bit LPARAM; this check catches that.
        EXPECT_EQ(received[0].second & ~static_cast<LPARAM>(0xFFFFFFFF), 0);  // nothing above 32 bits
    }
}

TEST_F(WindowTest, WindowContextsComeBackThroughReleaseAndEndPaintOnly) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND window = CreateWindowExA(0, "Editor", "", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    HWND other = CreateWindowExA(0, "Editor", "", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    HDC dc = GetDC(window);
    EXPECT_EQ(ptLiveDeviceContexts(), 1);
    // A window's context is refused by DeleteDC and by a release naming another window. Both
    // refusals must leave it alive, or the proper release that follows would not return 1.
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(ReleaseDC(other, dc), 0);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(ReleaseDC(window, dc), 0);
    PAINTSTRUCT paint{};
    HDC painting = BeginPaint(window, &paint);
    ASSERT_NE(painting, nullptr);
    EXPECT_EQ(paint.hdc, painting);
    // The paint rectangle is the whole 10 by 10 client area.
    EXPECT_EQ(paint.rcPaint.right, 10);
    EXPECT_EQ(paint.rcPaint.bottom, 10);
    EXPECT_TRUE(EndPaint(window, &paint));
    EXPECT_EQ(ptLiveDeviceContexts(), 0);
    HDC memory = CreateCompatibleDC(nullptr);
    // The reverse rule: a memory context does not belong to a window, so ReleaseDC refuses it and
    // DeleteDC ends it.
    EXPECT_EQ(ReleaseDC(window, memory), 0);
    DeleteDC(memory);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x777)), nullptr);
}

TEST_F(WindowTest, PaintingAWindowPaintsItThenItsVisibleChildren) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND host = ptCreateHostWindow(0, 0, 100, 100);
    HWND first = CreateWindowExA(0, "Editor", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, host, nullptr, instance, nullptr);
    HWND hidden = CreateWindowExA(0, "Editor", "", WS_CHILD, 0, 0, 5, 5, host, nullptr, instance, nullptr);
    received.clear();
    ptPaintWindow(host);
    EXPECT_EQ(messagesTo(first), std::vector<UINT>{WM_PAINT});
    EXPECT_TRUE(messagesTo(hidden).empty());
    EXPECT_EQ(ptLiveDeviceContexts(), 0);  // DefWindowProcA's paint gave its context back
}

TEST_F(WindowTest, SystemColourBrushesAreStockObjects) {
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, GetSysColorBrush(COLOR_BTNFACE));
    // The call reports success yet leaves the brush in place, as the next lookup shows by
    // returning the same handle.
    EXPECT_TRUE(DeleteObject(face));  // harmless, as for every stock object
    EXPECT_EQ(face, GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(GetSysColorBrush(99), nullptr);
    // Stock brushes are left out of the count, so code that fetches them does not look like a
    // leak.
    EXPECT_EQ(ptLiveGdiObjects(), 0);
    InitCommonControls();
}

TEST_F(WindowTest, ResetRemovesWindowsClassesAndObjectsWithoutCallingAnyProcedure) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND window = CreateWindowExA(0, "Editor", "", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    HDC dc = GetDC(window);
    // This bitmap, the memory context below and the window's context above are deliberately left
    // open, to give the reset one of each kind to remove.
    CreateBitmap(3, 3, 1, 1, nullptr);
    CreateCompatibleDC(dc);
    received.clear();
    ptResetServices();
    // Destroying the window in the usual way would have sent WM_DESTROY to the procedure; the
    // reset must not, since a test's objects behind the user data may be gone by then.
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(ptLiveWindows(), 0);
    EXPECT_EQ(ptLiveGdiObjects(), 0);
    EXPECT_EQ(ptLiveDeviceContexts(), 0);
    EXPECT_EQ(ptRegisteredClasses(), 0);
    EXPECT_NE(RegisterClassA(&c), 0);
}

TEST_F(WindowTest, ChildWindowFromPointFindsTheTopmostChildUnderThePoint) {
    const WNDCLASSA c = windowClass("Editor", recordingProcedure, instance);
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND host = ptCreateHostWindow(0, 0, 100, 100);
    HWND lower =
        CreateWindowExA(0, "Editor", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, host, nullptr, instance, nullptr);
    HWND upper =
        CreateWindowExA(0, "Editor", "", WS_CHILD | WS_VISIBLE, 30, 30, 40, 40, host, nullptr, instance, nullptr);
    // The lower child covers 10 to 49 both ways and the upper one 30 to 69. Point 35 lies in both
    // and goes to the one created later; 69 is the last pixel of the upper child.
    EXPECT_EQ(ChildWindowFromPoint(host, POINT{15, 15}), lower);
    EXPECT_EQ(ChildWindowFromPoint(host, POINT{35, 35}), upper);
    EXPECT_EQ(ChildWindowFromPoint(host, POINT{69, 69}), upper);
    // Inside the host but over no child, the host itself is the answer; outside its 0 to 99 range
    // the answer is null.
    EXPECT_EQ(ChildWindowFromPoint(host, POINT{90, 5}), host);
    EXPECT_EQ(ChildWindowFromPoint(host, POINT{100, 5}), nullptr);
    EXPECT_EQ(ChildWindowFromPoint(host, POINT{-1, 5}), nullptr);
}
