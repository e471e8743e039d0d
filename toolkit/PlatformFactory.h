#pragma once

#include <cstdint>

#include "toolkit/Frame.h"

namespace qtk {

// How a frame is shown: the window backend registers a factory that makes the platform
// frame (a window of its own, or a child of a window the host hands over). Without a
// backend frames open headless.
enum PlatformType : int32_t {
    // A top-level window when no parent is given, else a child of the parent window.
    kPlatformDefault = 0,
    // The parent is an X11 window id (cast to a pointer).
    kPlatformX11WindowID = 1,
    // No window at all, whatever the backend.
    kPlatformHeadless = 2,
};

// Makes the platform frame for `frame`, or null when it cannot (the frame then stays
// closed).
using PlatformFrameFactory = IPlatformFrame* (*)(Frame* frame, void* parent, int32_t type);

// Null restores the headless default.
void setPlatformFrameFactory(PlatformFrameFactory factory);
IPlatformFrame* createPlatformFrame(Frame* frame, void* parent, int32_t type);

// A platform frame that shows a native window can say which.
class INativeWindow {
public:
    virtual ~INativeWindow() = default;
    virtual uintptr_t getNativeWindowHandle() const = 0;
};

}  // namespace qtk
