#include "DglFrameBridge.h"

#include <cmath>

#include "Window.hpp"
#include "toolkit/Timer.h"

namespace qtk {

DglFrameBridge* DglFrameBridge::open(Frame* frame, DGL::TopLevelWidget& widget) {
    auto* bridge = new DglFrameBridge(frame, widget);
    frame->open(bridge);
    return bridge;
}

double DglFrameBridge::scale() const {
    const double s = mWidget.getScaleFactor();
    return s > 0.0 ? s : 1.0;
}

Buttons DglFrameBridge::toButtons(unsigned mod, unsigned button) {
    Buttons b = 0;
    if (mod & DGL::kModifierShift) b |= kShift;
    if (mod & DGL::kModifierControl) b |= kControl;
    if (mod & DGL::kModifierAlt) b |= kAlt;
    if (mod & DGL::kModifierSuper) b |= kCommand2;
    if (button == DGL::kMouseButtonLeft) b |= kLButton;
    if (button == DGL::kMouseButtonRight) b |= kRButton;
    if (button == DGL::kMouseButtonMiddle) b |= kMButton;
    return b;
}

void DglFrameBridge::onDisplay(const DGL::GraphicsContext& context) {
    cairo_t* cr = static_cast<const DGL::CairoGraphicsContext&>(context).handle;
    if (!cr) return;
    const double s = scale();
    const Rect window(0, 0, mWidget.getWidth() / s, mWidget.getHeight() / s);
    mFrame->platformDraw(cr, s, window);
}

bool DglFrameBridge::onMouse(const DGL::Widget::MouseEvent& event) {
    const double s = scale();
    mMouse = Point(event.pos.getX() / s, event.pos.getY() / s);
    const Buttons button = toButtons(0, event.button) & kButtonMask;
    const Buttons modifiers = toButtons(event.mod, 0);
    if (event.press) {
        Buttons extra = 0;
        if (button && button == mLastPressButton && event.time - mLastPressTime <= kDoubleClickMs &&
            std::abs(mMouse.x - mLastPressPoint.x) <= kDoubleClickDistance &&
            std::abs(mMouse.y - mLastPressPoint.y) <= kDoubleClickDistance) {
            extra = kDoubleClick;
            mLastPressButton = 0;  // a third press starts afresh
        } else {
            mLastPressButton = button;
            mLastPressTime = event.time;
            mLastPressPoint = mMouse;
        }
        mHeld |= button;
        mInside = true;
        mFrame->platformMouseDown(mMouse, mHeld | modifiers | extra);
    } else {
        mFrame->platformMouseUp(mMouse, mHeld | modifiers);
        mHeld &= ~button;
    }
    return true;
}

bool DglFrameBridge::onMotion(const DGL::Widget::MotionEvent& event) {
    const double s = scale();
    mMouse = Point(event.pos.getX() / s, event.pos.getY() / s);
    const Rect window = mFrame->getWindowRect();
    const bool inside = window.contains(mMouse);
    if (!inside && mInside && !mHeld) {
        mInside = false;
        mFrame->platformMouseExited(mMouse, 0);
        return true;
    }
    mInside = inside || mHeld;
    mFrame->platformMouseMoved(mMouse, mHeld | toButtons(event.mod, 0));
    return true;
}

bool DglFrameBridge::onScroll(const DGL::Widget::ScrollEvent& event) {
    const double s = scale();
    const Point p(event.pos.getX() / s, event.pos.getY() / s);
    return mFrame->platformWheel(p, static_cast<float>(event.delta.getY()), toButtons(event.mod, 0));
}

void DglFrameBridge::syncPointer(const Point& windowPoint, bool insideWindow) {
    if (mHeld) return;  // during a press the events tell everything
    mMouse = windowPoint;
    if (!insideWindow && mInside) {
        mInside = false;
        mFrame->platformMouseExited(mMouse, 0);
    }
}

void DglFrameBridge::onIdle(unsigned pollIntervalMs) {
    runTimers(monotonicMs(), pollIntervalMs);
    mFrame->idle();
}

void DglFrameBridge::invalidRect(const Rect& windowRect) {
    const double s = scale();
    const Rect r(std::floor(windowRect.left * s), std::floor(windowRect.top * s), std::ceil(windowRect.right * s),
                 std::ceil(windowRect.bottom * s));
    if (r.isEmpty()) return;
    mWidget.repaint(DGL::Rectangle<uint>(static_cast<int>(std::max(0.0, r.left)), static_cast<int>(std::max(0.0, r.top)),
                                         static_cast<uint>(r.width()), static_cast<uint>(r.height())));
}

bool DglFrameBridge::getCurrentMousePosition(Point& windowPoint) {
    windowPoint = mMouse;
    return true;
}

bool DglFrameBridge::getCurrentMouseButtons(Buttons& buttons) {
    buttons = mInside ? mHeld : 0;
    return true;
}

void DglFrameBridge::setSize(double width, double height) {
    const double s = scale();
    mWidget.setSize(static_cast<uint>(std::lround(width * s)), static_cast<uint>(std::lround(height * s)));
}

}  // namespace qtk
