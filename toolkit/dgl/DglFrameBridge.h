#pragma once

// Shows a qtk::Frame in a DGL (DPF) top-level widget with the Cairo backend: the widget
// forwards its display, mouse, motion, scroll and idle calls here. The same bridge serves
// a standalone window and a plug-in UI embedded in a host window.
#include "Cairo.hpp"
#include "TopLevelWidget.hpp"
#include "toolkit/Frame.h"

namespace qtk {

class DglFrameBridge : public IPlatformFrame {
public:
    // Opens `frame` on this bridge (the frame owns the bridge from here on).
    static DglFrameBridge* open(Frame* frame, DGL::TopLevelWidget& widget);
    // A bridge that only translates events; whoever owns it opens the frame on its own
    // platform frame and forwards the IPlatformFrame calls here.
    DglFrameBridge(Frame* frame, DGL::TopLevelWidget& widget) : mFrame(frame), mWidget(widget) {}
    ~DglFrameBridge() override;
    DglFrameBridge(const DglFrameBridge&) = delete;
    DglFrameBridge& operator=(const DglFrameBridge&) = delete;

    void onDisplay(const DGL::GraphicsContext& context);
    bool onMouse(const DGL::Widget::MouseEvent& event);
    bool onMotion(const DGL::Widget::MotionEvent& event);
    bool onScroll(const DGL::Widget::ScrollEvent& event);
    // Keys: special keys from the key events, typed characters from the text events.
    bool onKeyboard(const DGL::Widget::KeyboardEvent& event);
    bool onCharacterInput(const DGL::Widget::CharacterInputEvent& event);
    // Call often (the widget's idle callback, every `pollIntervalMs`, 0 when irregular):
    // fires the process's timers and repaints what became dirty.
    void onIdle(unsigned pollIntervalMs = 0);

    // IPlatformFrame
    void invalidRect(const Rect& windowRect) override;
    bool getCurrentMousePosition(Point& windowPoint) override;
    bool getCurrentMouseButtons(Buttons& buttons) override;
    void setSize(double width, double height) override;
    bool getClipboardText(std::string& text) override;
    bool setClipboardText(const std::string& text) override;

    // The pointer as the window system reports it when asked (X11 sends no event when
    // it leaves a window without a button held): updates the position and, when it left
    // the window with no button down, tells the frame.
    void syncPointer(const Point& windowPoint, bool insideWindow);

    // DGL's modifier bits and button number as our button mask.
    static Buttons toButtons(unsigned mod, unsigned button);

    // Two presses of the same button this close in time (ms) and place (window points)
    // make a double click.
    static constexpr unsigned kDoubleClickMs = 400;
    static constexpr double kDoubleClickDistance = 4.0;

private:
    double scale() const;

    Frame* mFrame;
    DGL::TopLevelWidget& mWidget;
    Point mMouse{-1, -1};
    Buttons mHeld = 0;
    bool mInside = false;
    // The last press, for double clicks.
    Buttons mLastPressButton = 0;
    unsigned mLastPressTime = 0;
    Point mLastPressPoint{-100, -100};
    // The frame is drawn here and the result copied to the window: see onDisplay.
    cairo_surface_t* mCanvas = nullptr;
};

}  // namespace qtk
