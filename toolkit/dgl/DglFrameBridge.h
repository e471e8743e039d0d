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

    void onDisplay(const DGL::GraphicsContext& context);
    bool onMouse(const DGL::Widget::MouseEvent& event);
    bool onMotion(const DGL::Widget::MotionEvent& event);
    bool onScroll(const DGL::Widget::ScrollEvent& event);
    // Call often (the widget's idle callback): fires the process's timers and repaints
    // what became dirty.
    void onIdle();

    // IPlatformFrame
    void invalidRect(const Rect& windowRect) override;
    bool getCurrentMousePosition(Point& windowPoint) override;
    bool getCurrentMouseButtons(Buttons& buttons) override;
    void setSize(double width, double height) override;

    // DGL's modifier bits and button number as our button mask.
    static Buttons toButtons(unsigned mod, unsigned button);

private:
    DglFrameBridge(Frame* frame, DGL::TopLevelWidget& widget) : mFrame(frame), mWidget(widget) {}
    double scale() const;

    Frame* mFrame;
    DGL::TopLevelWidget& mWidget;
    Point mMouse{-1, -1};
    Buttons mHeld = 0;
    bool mInside = false;
};

}  // namespace qtk
