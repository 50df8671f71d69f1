// A window's procedure runs on the thread that created the window: a send from
// another thread waits until that thread takes it, as on Windows, so that a
// refresh sent from a host's other thread cannot touch the controls while the
// window's thread is in a drag.
#include <atomic>
#include <chrono>
#include <thread>

#include "ServicesFixture.h"

namespace {

std::atomic<std::thread::id> ranOn;
std::atomic<int> runs{0};

LRESULT CALLBACK threadNotingProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message != 9999) return DefWindowProcA(window, message, first, second);
    ranOn = std::this_thread::get_id();
    ++runs;
    return 77;
}

using Clock = std::chrono::steady_clock;

class MessageDelivery : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        runs = 0;
        ranOn = std::thread::id();
        WNDCLASSA c{};
        c.lpfnWndProc = threadNotingProcedure;
        c.lpszClassName = "DeliveryTest";
        ASSERT_NE(RegisterClassA(&c), 0);
    }
    static HWND makeWindow() {
        return CreateWindowExA(0, "DeliveryTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    // Takes messages on the calling thread until `stop` (at most 10 s, so that
    // no fault can hang the test).
    static void pumpUntil(const std::atomic<bool>& stop) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!stop && Clock::now() < end) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(MessageDelivery, SendFromAnotherThreadWaitsForTheWindowsThread) {
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> pumping{false}, stop{false};
    std::thread owner([&] {
        window = makeWindow();
        // Busy as in a drag until told to take messages.
        while (!pumping && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pumpUntil(stop);
        DestroyWindow(window);
    });
    while (window == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<LRESULT> answer{0};
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        answer = SendMessageA(window, 9999, 0, 0);
        answered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs, 0) << "the procedure ran while its thread was busy";
    EXPECT_FALSE(answered);

    pumping = true;
    sender.join();
    EXPECT_EQ(answer, 77);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn.load(), owner.get_id());
    stop = true;
    owner.join();
}

TEST_F(MessageDelivery, SendWaitingForAWindowThatGoesAnswersZero) {
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> destroy{false};
    std::thread owner([&] {
        window = makeWindow();
        while (!destroy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DestroyWindow(window);
    });
    while (window == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread sender([&] { EXPECT_EQ(SendMessageA(window, 9999, 0, 0), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    destroy = true;
    sender.join();
    owner.join();
    EXPECT_EQ(runs, 0);
}

// An effect may be closed, and its editor's window destroyed, on another thread
// than the one that opened the editor, while that thread waits for the close.
TEST_F(MessageDelivery, DestroyFromAnotherThreadDoesNotWaitForTheWindowsThread) {
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> release{false}, stop{false}, destroyed{false};
    std::thread owner([&] {
        window = makeWindow();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pumpUntil(stop);  // serves a destruction that waited, so that a fault cannot hang the test
    });
    while (window == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread destroyer([&] {
        DestroyWindow(window);
        destroyed = true;
    });
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (!destroyed && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(destroyed) << "DestroyWindow waited for the window's thread";
    release = true;
    destroyer.join();
    stop = true;
    owner.join();
    EXPECT_FALSE(IsWindow(window));
}

// Once its thread has ended, a window's messages run on whichever thread sends them.
TEST_F(MessageDelivery, WindowOfAnEndedThreadRunsOnTheSender) {
    HWND window = nullptr;
    std::thread([&] { window = makeWindow(); }).join();
    EXPECT_EQ(SendMessageA(window, 9999, 0, 0), 77);
    EXPECT_EQ(ranOn.load(), std::this_thread::get_id());
    DestroyWindow(window);
}

TEST_F(MessageDelivery, PostedMessageIsTakenOnlyOnItsWindowsThread) {
    HWND window = makeWindow();
    ASSERT_TRUE(PostMessageA(window, 9999, 1, 2));
    std::thread([] {
        MSG message;
        EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "another thread took it";
    }).join();
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, 9999u);
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE)) << "PM_NOREMOVE left it there";
    EXPECT_EQ(DispatchMessageA(&message), 77);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(window);
}

}  // namespace
