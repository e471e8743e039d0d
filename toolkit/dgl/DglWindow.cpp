/*
 * Implements the DGL window backend. installDglBackend stores the application and title and
 * registers makeDglWindow as the platform-frame factory. That factory builds one DglWindow per
 * frame and discards it when no native window came up. Each DglWindow owns a DGL window, a Widget
 * that forwards display and input events to a DglFrameBridge, and the bridge, which also receives
 * the IPlatformFrame calls. The widget's idle callback runs pump every kPumpIntervalMs; pump polls
 * the pointer through x11 and then lets the bridge run timers and repaint. Order matters: the
 * widget is built before the bridge, and the bridge is released before the window closes.
 */
#include "DglWindow.h"

#include <cmath>

#include "DglFrameBridge.h"
#include "TopLevelWidget.hpp"
#include "Window.hpp"
#include "toolkit/Timer.h"
#include "X11Support.h"

namespace qtk {

namespace {

// Null until installDglBackend runs; until then makeDglWindow returns nullptr, so frames opened
// earlier get no window.
DGL::Application* gApp = nullptr;
std::string gTitle;

IPlatformFrame* makeDglWindow(Frame* frame, void* parent, int32_t type) {
    if (!gApp) return nullptr;
    // A headless request always gets parent 0, a top-level window, whatever pointer came with it;
    // otherwise the pointer is taken as the host window's native id.
    const uintptr_t parentId = type == kPlatformHeadless ? 0 : reinterpret_cast<uintptr_t>(parent);
    const Rect window = frame->getWindowRect();
    auto* w = new DglWindow(*gApp, frame, parentId, window.width(), window.height());
    // Invalid when the native window could not be made, since the constructor then returns before
    // creating the widget and bridge.
    if (!w->isValid()) {
        delete w;
        return nullptr;
    }
    // A top-level window shows once its owner has sized it (show()); a child window is
    // shown by its parent.
    if (!w->isEmbedded()) w->setTitle(gTitle);
    return w;
}

}  // namespace

// Every handler checks mBridge: the widget exists before the bridge is made and after it is reset,
// and events in those gaps report unhandled.
class DglWindow::Widget : public DGL::TopLevelWidget, public DGL::IdleCallback {
public:
    Widget(DGL::Window& window, DglWindow& owner) : DGL::TopLevelWidget(window), mOwner(owner) {}

    void onDisplay() override {
        if (mOwner.mBridge) mOwner.mBridge->onDisplay(getGraphicsContext());
    }
    bool onMouse(const MouseEvent& e) override { return mOwner.mBridge && mOwner.mBridge->onMouse(e); }
    bool onMotion(const MotionEvent& e) override { return mOwner.mBridge && mOwner.mBridge->onMotion(e); }
    bool onScroll(const ScrollEvent& e) override { return mOwner.mBridge && mOwner.mBridge->onScroll(e); }
    bool onKeyboard(const KeyboardEvent& e) override { return mOwner.mBridge && mOwner.mBridge->onKeyboard(e); }
    bool onCharacterInput(const CharacterInputEvent& e) override {
        return mOwner.mBridge && mOwner.mBridge->onCharacterInput(e);
    }
    void idleCallback() override { mOwner.pump(); }

private:
    DglWindow& mOwner;
};

DglWindow::DglWindow(DGL::Application& app, Frame* frame, uintptr_t parent, double width, double height)
    : mFrame(frame), mParent(parent) {
    // Floored and raised to at least 2 so DGL never gets a zero size: a 0.7 x 300.9 rect gives a 2
    // x 300 window.
    const auto w = static_cast<uint>(std::max(2.0, std::floor(width)));
    const auto h = static_cast<uint>(std::max(2.0, std::floor(height)));
    mWindow = std::make_unique<DGL::Window>(app, parent, w, h, 1.0, false);
    if (!mWindow->getNativeWindowHandle()) return;
    {
        // The widget is built with the window's graphics context made current; done() ends that
        // before the scope closes.
        DGL::Window::ScopedGraphicsContext context(*mWindow);
        mWidget = std::make_unique<Widget>(*mWindow, *this);
        context.done();
    }
    mBridge = std::make_unique<DglFrameBridge>(frame, *mWidget);
    // Recorded so the destructor releases only a connection it acquired; without it pump skips
    // pointer polling.
    mHasPointer = x11::acquirePointerConnection();
    // Registered last, so pump never runs before the bridge exists.
    mWindow->addIdleCallback(mWidget.get(), kPumpIntervalMs);
}

// Removing the idle callback first stops pump running on a half-destroyed object; only a top-level
// window is closed here, and the widget goes before the window it lives in.
DglWindow::~DglWindow() {
    if (mWidget) mWindow->removeIdleCallback(mWidget.get());
    if (mHasPointer) x11::releasePointerConnection();
    mBridge.reset();
    if (mWindow && !mParent) mWindow->close();
    mWidget.reset();
    mWindow.reset();
}

bool DglWindow::isValid() const { return mWidget && mBridge; }

void DglWindow::show() {
    if (mWindow) mWindow->show();
}

void DglWindow::setTitle(const std::string& title) {
    // An empty title is ignored, keeping the window's current one.
    if (mWindow && !title.empty()) mWindow->setTitle(title.c_str());
}

void DglWindow::pump() {
    if (!mBridge) return;
    if (mHasPointer) {
        int x = 0, y = 0;
        unsigned mask = 0;
        // Pixel coordinates are turned into window points by the widget's scale factor (1 when not
        // positive): x = 300 at scale 2 gives 150. The inside test compares the raw coordinates
        // with the widget's width and height.
        if (x11::queryPointer(getNativeWindowHandle(), x, y, mask)) {
            const double s = mWidget->getScaleFactor() > 0.0 ? mWidget->getScaleFactor() : 1.0;
            const Point p(x / s, y / s);
            const bool inside =
                x >= 0 && y >= 0 && x < static_cast<int>(mWidget->getWidth()) && y < static_cast<int>(mWidget->getHeight());
            mBridge->syncPointer(p, inside);
        }
    }
    // Runs after the pointer update, so timers and repaints in this pass see the new pointer
    // state.
    mBridge->onIdle(kPumpIntervalMs);
}

void DglWindow::invalidRect(const Rect& windowRect) {
    if (mBridge) mBridge->invalidRect(windowRect);
}

bool DglWindow::getCurrentMousePosition(Point& windowPoint) {
    return mBridge && mBridge->getCurrentMousePosition(windowPoint);
}

bool DglWindow::getCurrentMouseButtons(Buttons& buttons) { return mBridge && mBridge->getCurrentMouseButtons(buttons); }

void DglWindow::setSize(double windowWidth, double windowHeight) {
    if (mBridge) mBridge->setSize(windowWidth, windowHeight);
}

bool DglWindow::getClipboardText(std::string& text) { return mBridge && mBridge->getClipboardText(text); }

bool DglWindow::setClipboardText(const std::string& text) { return mBridge && mBridge->setClipboardText(text); }

uintptr_t DglWindow::getNativeWindowHandle() const { return mWindow ? mWindow->getNativeWindowHandle() : 0; }

// The factory reads gApp and gTitle at each window creation, so only windows opened after this
// call use these values.
void installDglBackend(DGL::Application& app, const std::string& title) {
    gApp = &app;
    gTitle = title;
    setPlatformFrameFactory(&makeDglWindow);
}

}  // namespace qtk
