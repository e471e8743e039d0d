#pragma once

// Frames in real windows: a DGL window (X11, Cairo) per frame, top-level or a child of
// a window the host hands over by its id. The window's own timer pumps the process's
// qtk timers and asks the window system where the pointer is.
#include <cstdint>
#include <memory>
#include <string>

#include "Application.hpp"
#include "Window.hpp"
#include "toolkit/PlatformFactory.h"

namespace qtk {

class DglFrameBridge;

class DglWindow : public IPlatformFrame, public INativeWindow {
public:
    // A window of `width` x `height` window points; `parent` 0 makes a top-level window
    // (shown by show()), any other value a child of that X11 window (shown at once).
    DglWindow(DGL::Application& app, Frame* frame, uintptr_t parent, double width, double height);
    ~DglWindow() override;
    DglWindow(const DglWindow&) = delete;
    DglWindow& operator=(const DglWindow&) = delete;

    bool isValid() const;
    bool isEmbedded() const { return mParent != 0; }
    void show();
    void setTitle(const std::string& title);

    // IPlatformFrame
    void invalidRect(const Rect& windowRect) override;
    bool getCurrentMousePosition(Point& windowPoint) override;
    bool getCurrentMouseButtons(Buttons& buttons) override;
    void setSize(double windowWidth, double windowHeight) override;
    bool getClipboardText(std::string& text) override;
    bool setClipboardText(const std::string& text) override;

    // INativeWindow
    uintptr_t getNativeWindowHandle() const override;

    // How often the window wakes to run the timers (ms).
    static constexpr unsigned kPumpIntervalMs = 33;

private:
    class Widget;
    void pump();

    Frame* mFrame;
    uintptr_t mParent;
    std::unique_ptr<DGL::Window> mWindow;
    std::unique_ptr<Widget> mWidget;
    std::unique_ptr<DglFrameBridge> mBridge;
    bool mHasPointer = false;
};

// From here on, frames opened through createPlatformFrame() show in DGL windows of
// `app` (top-level ones titled `title`). `app` must outlive every such frame.
void installDglBackend(DGL::Application& app, const std::string& title);

}  // namespace qtk
