/*
 * Serves the x11 helpers through one Xlib display for the whole process, counted in gUsers: the
 * first acquire opens it and the last release closes it. queryPointer, dropMinimumSizeHint and
 * resizeHostWindow work only while someone already holds the connection. queryHeldKeys and
 * windowExists take and release it around their own query. createHostWindow keeps a reference
 * until destroyHostWindow gives it back. windowExists swaps in a recording error handler so that a
 * bad window id does not end the process.
 */
#include "X11Support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace qtk::x11 {

namespace {
Display* gDisplay = nullptr;
int gUsers = 0;
}  // namespace

bool acquirePointerConnection() {
    // A failed open leaves gDisplay null and the count unchanged, so the next call tries again.
    if (!gDisplay) gDisplay = XOpenDisplay(nullptr);
    if (!gDisplay) return false;
    ++gUsers;
    return true;
}

void releasePointerConnection() {
    // Once the count is zero, an unmatched release does nothing.
    if (gUsers > 0 && --gUsers == 0 && gDisplay) {
        XCloseDisplay(gDisplay);
        gDisplay = nullptr;
    }
}

bool queryPointer(uintptr_t window, int& x, int& y, unsigned& mask) {
    if (!gDisplay || !window) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    // XQueryPointer returns False when the pointer is on another screen than the window; the x and
    // y it fills are relative to the window.
    return XQueryPointer(gDisplay, static_cast<::Window>(window), &root, &child, &rootX, &rootY, &x, &y, &mask) != 0;
}

bool queryHeldKeys(HeldKeys& keys) {
    keys = {};
    // Takes its own reference so it works with no other user; the release below closes the display
    // again if it was the only one.
    if (!acquirePointerConnection()) return false;
    char map[32] = {};
    XQueryKeymap(gDisplay, map);
    auto held = [&](KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(gDisplay, symbol);
        // XQueryKeymap fills 256 bits, one per keycode: keycode 50 is bit 2 of byte 6. Code 0
        // means no key carries that keysym.
        return code != 0 && (map[code / 8] & (1 << (code % 8))) != 0;
    };
    keys.alt = held(XK_Alt_L) || held(XK_Alt_R);
    keys.control = held(XK_Control_L) || held(XK_Control_R);
    keys.super = held(XK_Super_L) || held(XK_Super_R);
    releasePointerConnection();
    return true;
}

namespace {
bool gBadWindow = false;
// Only records the error and returns; Xlib's default handler would end the process.
int noteError(Display*, XErrorEvent*) {
    gBadWindow = true;
    return 0;
}
}  // namespace

bool windowExists(uintptr_t window) {
    if (!window || !acquirePointerConnection()) return false;
    // The first sync keeps errors from earlier requests from being charged to this query; the
    // second makes this query's error arrive before the old handler is restored.
    XSync(gDisplay, False);
    gBadWindow = false;
    XErrorHandler previous = XSetErrorHandler(&noteError);
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(gDisplay, static_cast<::Window>(window), &attributes);
    XSync(gDisplay, False);
    XSetErrorHandler(previous);
    releasePointerConnection();
    return status != 0 && !gBadWindow;
}

bool dropMinimumSizeHint(uintptr_t window) {
    if (!gDisplay || !window) return false;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(gDisplay, static_cast<::Window>(window), &hints, &supplied)) return false;
    // No minimum in the hints means nothing to change, which still counts as success.
    if (!(hints.flags & PMinSize)) return true;
    hints.flags &= ~PMinSize;
    XSetWMNormalHints(gDisplay, static_cast<::Window>(window), &hints);
    XFlush(gDisplay);
    return true;
}

uintptr_t createHostWindow(unsigned width, unsigned height, const char* title) {
    // This reference stays held for the window's lifetime and is given back by destroyHostWindow;
    // only the failure path below releases it here.
    if (!acquirePointerConnection()) return 0;
    const int screen = DefaultScreen(gDisplay);
    const ::Window w = XCreateSimpleWindow(gDisplay, RootWindow(gDisplay, screen), 0, 0, width, height, 0,
                                           BlackPixel(gDisplay, screen), BlackPixel(gDisplay, screen));
    if (!w) {
        releasePointerConnection();
        return 0;
    }
    if (title) XStoreName(gDisplay, w, title);
    XMapWindow(gDisplay, w);
    // Synced so the window exists on the server before its id is handed to a child window.
    XSync(gDisplay, False);
    return static_cast<uintptr_t>(w);
}

void resizeHostWindow(uintptr_t window, unsigned width, unsigned height) {
    if (!gDisplay || !window) return;
    XResizeWindow(gDisplay, static_cast<::Window>(window), width, height);
    XFlush(gDisplay);
}

void destroyHostWindow(uintptr_t window) {
    if (!gDisplay || !window) return;
    XDestroyWindow(gDisplay, static_cast<::Window>(window));
    XSync(gDisplay, False);
    releasePointerConnection();
}

}  // namespace qtk::x11
