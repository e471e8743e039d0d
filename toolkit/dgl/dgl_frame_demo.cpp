// Opens a real window (X11, Cairo) showing a small view tree through the DGL bridge,
// runs its event loop for a while and exits: proof that the window backend works,
// usable under Xvfb in CI. Usage: qtk_dgl_demo [SECONDS]
#include <cstdio>
#include <cstdlib>

#include "Application.hpp"
#include "StandaloneWindow.hpp"
#include "toolkit/dgl/DglFrameBridge.h"
#include "toolkit/Timer.h"

namespace {

// Each press flips the value between 0 and 1; above 0.5 it draws gold, otherwise in its own
// colour.
class Swatch : public qtk::Control {
public:
    Swatch(const qtk::Rect& r, qtk::Color c) : qtk::Control(r, nullptr, 1), colour(c) {}
    void draw(qtk::DrawContext& ctx) override {
        ctx.setFillColor(getValue() > 0.5f ? qtk::Color{240, 200, 90, 255} : colour);
        ctx.drawRect(getViewSize(), qtk::kDrawFilled);
    }
    qtk::MouseResult onMouseDown(qtk::Point&, qtk::Buttons) override {
        setValue(1.0f - getValue());
        // Marks the view dirty so the bridge repaints it on its next idle call.
        invalid();
        return qtk::kMouseHandledDone;
    }
    qtk::Color colour;
};

class DemoWindow : public DGL::StandaloneWindow, public DGL::IdleCallback {
public:
    DemoWindow(DGL::Application& app, double seconds) : DGL::StandaloneWindow(app), mApp(app), mSeconds(seconds) {
        setSize(400, 275);
        setTitle("qtk on DGL");
        mFrame = new qtk::Frame(qtk::Rect(0, 0, 400, 275));
        mFrame->setBackgroundColor({30, 30, 30, 255});
        mFrame->addView(new Swatch(qtk::Rect(50, 50, 150, 150), {60, 120, 200, 255}));
        // From here on the frame owns the bridge, so this class never deletes mBridge.
        mBridge = qtk::DglFrameBridge::open(mFrame, *this);
        // The 33 ms interval must match the value passed to onIdle in idleCallback.
        addIdleCallback(this, 33);
        mStart = qtk::monotonicMs();
        done();
    }
    ~DemoWindow() override {
        // Removed before the frame closes, so no idle tick reaches the bridge afterwards.
        removeIdleCallback(this);
        mFrame->close();
        mFrame->forget();
    }
    void onDisplay() override { mBridge->onDisplay(getGraphicsContext()); }
    bool onMouse(const MouseEvent& e) override { return mBridge->onMouse(e); }
    bool onMotion(const MotionEvent& e) override { return mBridge->onMotion(e); }
    bool onScroll(const ScrollEvent& e) override { return mBridge->onScroll(e); }
    void idleCallback() override {
        mBridge->onIdle(33);  // polled every 33 ms (above)
        ++mTicks;
        // Quits once the elapsed time reaches the requested seconds: 2.5 gives 2500 ms.
        if (qtk::monotonicMs() - mStart >= static_cast<uint64_t>(mSeconds * 1000)) mApp.quit();
    }
    int ticks() const { return mTicks; }

private:
    DGL::Application& mApp;
    double mSeconds;
    qtk::Frame* mFrame;
    qtk::DglFrameBridge* mBridge;
    uint64_t mStart = 0;
    int mTicks = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument parses as 0, so the loop quits on its first idle tick.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    DGL::Application app;
    DemoWindow window(app, seconds);
    window.show();
    app.exec(10);
    std::printf("idle ticks: %d\n", window.ticks());
    // Exit status 1 when the idle callback never ran, the failure this demo exists to detect.
    return window.ticks() > 0 ? 0 : 1;
}
