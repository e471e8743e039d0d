// The editor's window-system services on Windows (pointer, held keys, a stand-in host
// window), run under Wine on a virtual display.
#include <windows.h>

#include <gtest/gtest.h>

#include "X11Support.h"

namespace x11 = qtk::x11;

namespace {
// Injects a single keyboard event; a release is marked with KEYEVENTF_KEYUP.
void press(WORD key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    ::SendInput(1, &input, sizeof input);
}
// Twenty rounds of draining the queue and sleeping 10 ms, about 200 ms in all, give injected input
// and cursor moves time to reach the state the queries read.
void pump() {
    MSG message;
    for (int i = 0; i < 20; ++i) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::Sleep(10);
    }
}
}  // namespace

TEST(WindowsWindowSystem, HostWindowPointerAndHeldKeys) {
    ASSERT_TRUE(x11::acquirePointerConnection());
    // The returned handle is used as an HWND by the Win32 calls below.
    const uintptr_t host = x11::createHostWindow(400, 327, "host \u00E9");
    ASSERT_NE(host, 0u);
    EXPECT_TRUE(x11::windowExists(host));
    RECT client{};
    ASSERT_TRUE(::GetClientRect(reinterpret_cast<HWND>(host), &client));
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 327);
    x11::resizeHostWindow(host, 800, 654);
    ASSERT_TRUE(::GetClientRect(reinterpret_cast<HWND>(host), &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 654);

    // The pointer, put in the window's client area, reads back in its coordinates.
    POINT origin{0, 0};
    ::ClientToScreen(reinterpret_cast<HWND>(host), &origin);
    // Screen coordinates are the client origin plus (37, 21), which should read back as (37, 21)
    // relative to the window.
    ASSERT_TRUE(::SetCursorPos(origin.x + 37, origin.y + 21));
    pump();
    int x = -1, y = -1;
    // The mask is seeded with 99 so a call that never writes it cannot pass the zero check.
    unsigned mask = 99;
    ASSERT_TRUE(x11::queryPointer(host, x, y, mask));
    EXPECT_EQ(x, 37);
    EXPECT_EQ(y, 21);
    EXPECT_EQ(mask, 0u);

    press(VK_CONTROL, true);
    pump();
    x11::HeldKeys keys;
    ASSERT_TRUE(x11::queryHeldKeys(keys));
    EXPECT_TRUE(keys.control);
    EXPECT_FALSE(keys.alt);
    ASSERT_TRUE(x11::queryPointer(host, x, y, mask));
    // 1 << 2 is 4.
    EXPECT_EQ(mask, 1u << 2) << "Control as X11's ControlMask";
    press(VK_CONTROL, false);
    pump();
    ASSERT_TRUE(x11::queryHeldKeys(keys));
    EXPECT_FALSE(keys.control);

    // After destruction, both existence and pointer queries fail, and handle 0 never counts as a
    // window.
    x11::destroyHostWindow(host);
    EXPECT_FALSE(x11::windowExists(host));
    EXPECT_FALSE(x11::queryPointer(host, x, y, mask));
    EXPECT_FALSE(x11::windowExists(0));
    x11::releasePointerConnection();
}
