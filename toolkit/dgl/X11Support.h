#pragma once

#include <cstdint>

// Small direct window-system services, kept apart from the DGL headers (whose names
// clash with Xlib's): where the pointer is, which keys are held, and a bare window
// standing in for a host's window. X11Support.cpp serves them through Xlib (one
// connection for the whole process), Win32Support.cpp through Win32 (window ids are
// HWNDs there, and the mask carries the same X11 bits).
namespace qtk::x11 {

// Every user acquires the connection once and releases it once; the last release
// closes it. False when no display can be opened.
bool acquirePointerConnection();
void releasePointerConnection();

// The pointer relative to `window` (pixels) and the X button/modifier mask; false when
// the connection or the window is not there.
bool queryPointer(uintptr_t window, int& x, int& y, unsigned& mask);

// Whether `window` is a window of the display (a bad id is answered false instead of
// ending the process through Xlib's default error handler).
bool windowExists(uintptr_t window);

// Which of Alt, Control and Super (left or right) the X server reports held right now
// (the whole keyboard's state, whatever window has the focus); false when there is no
// connection.
struct HeldKeys {
    bool alt = false;
    bool control = false;
    bool super = false;
};
bool queryHeldKeys(HeldKeys& keys);

// Takes the minimum size out of `window`'s size hints (WM_NORMAL_HINTS), keeping the
// rest. An embedded editor of fixed size states its size as minimum and maximum; the
// GTK wrapper hosts put LV2 X11 editors in (suil) fixes its own requested size at that
// minimum once it is shown, and the host's window then never follows a size the editor
// asks for later. False when the connection or the window is not there.
bool dropMinimumSizeHint(uintptr_t window);

// A plain top-level window titled `title`, mapped, for a child window to live in (the
// way a host hands its window to a plug-in editor); 0 on failure. It takes the
// connection (acquire/release) for as long as it exists.
uintptr_t createHostWindow(unsigned width, unsigned height, const char* title);
void resizeHostWindow(uintptr_t window, unsigned width, unsigned height);
void destroyHostWindow(uintptr_t window);

}  // namespace qtk::x11
