// The services of X11Support.h on Windows: the pointer and held keys through Win32, and
// a plain top-level window standing in for a host's window. No connection to open, so
// acquiring always succeeds; the count is kept only to pair the calls as on X11.
#include "X11Support.h"

#include <windows.h>

#include <string>

namespace qtk::x11 {

namespace {
int gUsers = 0;

// X11's button and modifier bits, which the callers read (ShiftMask, ControlMask,
// Mod1Mask for Alt, Button1..3Mask).
constexpr unsigned kShift = 1u << 0, kControl = 1u << 2, kAlt = 1u << 3;
constexpr unsigned kButton1 = 1u << 8, kButton2 = 1u << 9, kButton3 = 1u << 10;

bool down(int key) { return (::GetAsyncKeyState(key) & 0x8000) != 0; }

constexpr wchar_t kHostClass[] = L"QRTVelmoraHostWindow";

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_ERASEBKGND) {
        RECT r;
        ::GetClientRect(window, &r);
        ::FillRect(reinterpret_cast<HDC>(w), &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        return 1;
    }
    return ::DefWindowProcW(window, message, w, l);
}
}  // namespace

bool acquirePointerConnection() {
    ++gUsers;
    return true;
}

void releasePointerConnection() {
    if (gUsers > 0) --gUsers;
}

bool queryPointer(uintptr_t window, int& x, int& y, unsigned& mask) {
    const HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd || !::IsWindow(hwnd)) return false;
    POINT p{};
    if (!::GetCursorPos(&p) || !::ScreenToClient(hwnd, &p)) return false;
    x = p.x;
    y = p.y;
    // Swapped mouse buttons: the primary button is what the user presses as "left".
    const bool swapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
    mask = 0;
    if (down(swapped ? VK_RBUTTON : VK_LBUTTON)) mask |= kButton1;
    if (down(VK_MBUTTON)) mask |= kButton2;
    if (down(swapped ? VK_LBUTTON : VK_RBUTTON)) mask |= kButton3;
    if (down(VK_SHIFT)) mask |= kShift;
    if (down(VK_CONTROL)) mask |= kControl;
    if (down(VK_MENU)) mask |= kAlt;
    return true;
}

bool windowExists(uintptr_t window) { return window && ::IsWindow(reinterpret_cast<HWND>(window)); }

bool queryHeldKeys(HeldKeys& keys) {
    keys.alt = down(VK_MENU);
    keys.control = down(VK_CONTROL);
    keys.super = down(VK_LWIN) || down(VK_RWIN);
    return true;
}

uintptr_t createHostWindow(unsigned width, unsigned height, const char* title) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &hostProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kHostClass;
    ::RegisterClassExW(&windowClass);  // fails harmlessly when already registered
    // The client area gets the asked size; the frame comes on top.
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    ::AdjustWindowRectEx(&r, style, FALSE, 0);
    std::wstring wideTitle;
    if (title && *title) {
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, title, -1, nullptr, 0);
        wideTitle.resize(static_cast<size_t>(n > 0 ? n : 1));
        ::MultiByteToWideChar(CP_UTF8, 0, title, -1, wideTitle.data(), n);
    }
    const HWND window = ::CreateWindowExW(0, kHostClass, wideTitle.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                          r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 0;
    acquirePointerConnection();
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);
    return reinterpret_cast<uintptr_t>(window);
}

// Windows has no size hints for a child window: the host sizes its frame from what the
// editor asks through the plug-in format, so there is nothing to drop.
bool dropMinimumSizeHint(uintptr_t window) { return windowExists(window); }

void resizeHostWindow(uintptr_t window, unsigned width, unsigned height) {
    const HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd) return;
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    ::SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void destroyHostWindow(uintptr_t window) {
    const HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd) return;
    ::DestroyWindow(hwnd);
    releasePointerConnection();
}

}  // namespace qtk::x11
