// The frame and the editor wrappers without a display: bounded zoom, the size lock, the
// 52-point band, mouse positions at every zoom, the hint state machine, and the one
// idle timer that serves every open editor.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "EditorTestSupport.h"
#include "QRTResources.h"
#include "QRTSettingsStore.h"
#include "QRTShell.h"
#include "VelmoraParameters.h"
#include "toolkit/Timer.h"

using editortest::Host;

namespace {

// Settings come from a registry folder of our own, so the user's stay untouched.
class SettingsInTempFolder : public ::testing::Environment {
public:
    void SetUp() override {
        char dir[] = "/tmp/qrt-editor-settings-XXXXXX";
        if (::mkdtemp(dir)) mDir = dir;
        ::setenv("XDG_CONFIG_HOME", mDir.c_str(), 1);
        QRTSettingsStore::loadProcessSettings();
    }
    void TearDown() override {
        if (!mDir.empty()) std::system(("rm -rf '" + mDir + "'").c_str());
        QRTReleaseGuiResources();
    }

private:
    std::string mDir;
};
[[maybe_unused]] ::testing::Environment* const gSettings = ::testing::AddGlobalTestEnvironment(new SettingsInTempFolder);

TEST(Frame, ZoomIsBoundedAndZeroChangesNothing) {
    Vantreel::QRTFrame frame(qtk::Rect(0, 0, 400, 327));
    struct Case {
        double factor;
        bool accepted;
        double applied;
    };
    const Case cases[] = {{1.5, true, 1.5}, {0.0, false, 1.5},  {0.005, true, 1.0}, {0.5, true, 0.7},
                          {5.0, true, 4.0}, {1.25, true, 1.25}, {-3.0, true, 1.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(frame.setZoom(c.factor), c.accepted) << c.factor;
        EXPECT_DOUBLE_EQ(frame.getZoomFactor(), c.applied) << c.factor;
        EXPECT_DOUBLE_EQ(frame.getZoom(), c.applied) << c.factor;
    }
    // The frame keeps its size in unzoomed points.
    EXPECT_EQ(frame.getViewSize(), qtk::Rect(0, 0, 400, 327));
    EXPECT_EQ(frame.getUnzoomedSize(), qtk::Rect(0, 0, 400, 327));
}

TEST(Frame, V2FrameHasTheBandAboveTheEditor) {
    Host host;
    ASSERT_TRUE(host.openHeadless());
    Vantreel::QRTFrame* frame = host.getFrame();
    EXPECT_EQ(frame->getViewSize(), qtk::Rect(0, 0, 400, 327));
    ASSERT_EQ(frame->getChildren().size(), 1u);
    EXPECT_EQ(frame->getChildren()[0]->getViewSize(), qtk::Rect(0, 52, 400, 327));
    frame->setZoom(2.0);
    EXPECT_EQ(frame->getWindowRect(), qtk::Rect(0, 0, 800, 654));
    // Nothing of the editor lies in the band.
    frame->setZoom(1.0);
    EXPECT_EQ(frame->getViewAt(qtk::Point(200, 25), true), nullptr);
    host.platform().mouseDown(qtk::Point(200, 25), qtk::kLButton | qtk::kControl);
    EXPECT_TRUE(host.sent.empty());
}

// Alpha and red (straight) of one pixel of an ARGB32 surface.
int pixelAlpha(cairo_surface_t* s, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    return static_cast<int>(*reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4) >> 24);
}
int pixelRed(cairo_surface_t* s, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
    const uint32_t a = p >> 24;
    return a ? static_cast<int>((((p >> 16) & 0xFF) * 255 + a / 2) / a) : 0;
}

// Zooms the way the preset bar does: the window is trunc(size x f) points, and the
// views scale by trunc(height x f) / height.
void zoomLikeTheBar(Vantreel::QRTFrame* frame, double f) {
    const qtk::Rect size = frame->getViewSize();
    const double w = std::trunc(size.width() * f), h = std::trunc(size.height() * f);
    frame->setZoom(h / size.height());
    frame->setWindowSize(w, h);
}

TEST(Frame, EveryWindowPixelIsPaintedAtFractionalZooms) {
    // At these zooms the scaled views end a fraction of a pixel short of the window's
    // right edge (1.25, 1.5), or the bounded zoom overshoots the window (0.7).
    for (double f : {0.7, 1.25, 1.5, 3.3}) {
        Host host;
        ASSERT_TRUE(host.openHeadless());
        zoomLikeTheBar(host.getFrame(), f);
        cairo_surface_t* s = qtk::renderFrame(host.getFrame());
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        EXPECT_EQ(w, static_cast<int>(400 * f)) << f;
        EXPECT_EQ(h, static_cast<int>(327 * f)) << f;
        int transparent = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) transparent += pixelAlpha(s, x, y) != 255;
        EXPECT_EQ(transparent, 0) << "zoom " << f;
        cairo_surface_destroy(s);
    }
}

TEST(Frame, TooltipScalesWithTheZoomAndStaysInsideTheWindow) {
    const std::string processHint = "Engages compression (Valve / Clear) or disengages (Off) plug-in's processing";
    const std::string twoHints = processHint + " and controls the amount of gain reduction by adjusting the threshold";
    for (double f : {0.7, 1.0, 2.0}) {
        for (const std::string& hint : {processHint, twoHints}) {
            Host host;
            ASSERT_TRUE(host.openHeadless());
            Vantreel::QRTFrame* frame = host.getFrame();
            zoomLikeTheBar(frame, f);
            // Near the right edge and the bottom: the box must turn inward and upward.
            frame->showTooltip(qtk::Rect(380, 310, 405, 325), hint);
            const qtk::Rect box = frame->getTooltipBox();
            const qtk::Rect window = frame->getWindowRect();
            const double z = frame->getZoom();
            EXPECT_GE(box.left * z, 0.0) << f;
            EXPECT_GE(box.top * z, 0.0) << f;
            EXPECT_LE(box.right * z, window.right) << f;
            EXPECT_LE(box.bottom * z, window.bottom) << f;
            EXPECT_LE(box.bottom, 310.0) << "above the mouse rect when there is no room below";
            // Laid out in frame points: a long text wraps, and nothing is lost.
            const size_t lines = frame->getTooltipLines().size();
            EXPECT_EQ(lines, hint == twoHints ? 2u : 1u) << f;
            std::string joined;
            for (const std::string& line : frame->getTooltipLines()) joined += (joined.empty() ? "" : " ") + line;
            EXPECT_EQ(joined, hint);
            // Drawn as light paper, as high as its lines at this zoom (11-point text).
            EXPECT_NEAR(box.height() * z, (13.0 * static_cast<double>(lines) + 4.0) * z, 1e-9);
            cairo_surface_t* s = qtk::renderFrame(frame);
            const int cx = static_cast<int>((box.left + 3) * z);
            const int cy = static_cast<int>((box.top + box.height() / 2) * z);
            EXPECT_GT(pixelRed(s, cx, cy), 200) << f;
            cairo_surface_destroy(s);
        }
    }
}

class SizeLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.openHeadless()); }
    Host host;
};

TEST_F(SizeLock, RecordsWhileLockedAndAppliesTheLastRequestOnUnlock) {
    host.setSizeLock(true);
    host.resizeEditor(500, 500);
    host.resizeEditor(420, 415);
    EXPECT_TRUE(host.resizes.empty());
    EXPECT_EQ(host.getRecordedSize(), (QRTRect{0, 0, 420, 415}));
    host.setSizeLock(false);
    ASSERT_EQ(host.resizes.size(), 1u);
    EXPECT_EQ(host.resizes[0].tag, 420);
    EXPECT_EQ(host.resizes[0].value, 415);
}

TEST_F(SizeLock, UnlockingWithNothingRecordedRequestsNothing) {
    host.resizeEditor(420, 415);  // unlocked: passed on, not recorded
    host.resizes.clear();
    host.setSizeLock(true);
    host.setSizeLock(false);
    EXPECT_TRUE(host.resizes.empty());
    // A request without a positive size is recorded but not applied.
    host.setSizeLock(true);
    host.resizeEditor(0, 100);
    host.setSizeLock(false);
    EXPECT_TRUE(host.resizes.empty());
}

TEST_F(SizeLock, HidesHintsAndMouseWhileLocked) {
    host.platform().mouseMoved(host.window(85, 200), 0);
    for (int i = 0; i < 40; ++i) host.idle();
    ASSERT_TRUE(host.getFrame()->isTooltipShown());
    host.setSizeLock(true);
    host.idle();
    EXPECT_FALSE(host.getFrame()->isTooltipShown());
    EXPECT_EQ(host.getMouseButtons(), 0);
    for (int i = 0; i < 40; ++i) host.idle();
    EXPECT_FALSE(host.getFrame()->isTooltipShown());
}

TEST(FrameMouse, PositionsAreUnzoomedAtEveryZoomAndDragsKeepTheirRange) {
    for (double zoom : {1.0, 2.0, 0.7, 1.25, 4.0}) {
        Host host;
        ASSERT_TRUE(host.openHeadless());
        host.getFrame()->setZoom(zoom);
        host.updateParameter(Velmora::Compression, 0.3);
        // Compression's centre, then 150 points right: 0.5 more on its 300-point range.
        const qtk::Point start = host.window(200, 200);
        host.platform().mouseMoved(start, 0);
        host.idle();
        const QRTPoint p = host.getMousePosition();
        EXPECT_NEAR(p.x, 200, 1e-9) << zoom;
        EXPECT_NEAR(p.y, 252, 1e-9) << zoom;
        host.platform().mouseDown(start, qtk::kLButton);
        host.platform().mouseMoved(qtk::Point(start.x + 150 * zoom, start.y), qtk::kLButton);
        host.idle();
        EXPECT_EQ(host.getMouseButtons(), QRTMouse::kLeft) << zoom;
        host.platform().mouseUp(qtk::Point(start.x + 150 * zoom, start.y), qtk::kLButton);
        ASSERT_FALSE(host.sent.empty());
        EXPECT_EQ(host.sent.back().tag, Velmora::Compression);
        EXPECT_NEAR(host.sent.back().value, 0.8, 1e-6) << zoom;
        host.platform().mouseExited();
        host.idle();
        EXPECT_EQ(host.getMouseButtons(), 0) << "outside the frame no buttons count";
    }
}

class Hints : public ::testing::Test {
protected:
    void SetUp() override {
        QRTSettingsStore::setProcessHints(1.0);
        ASSERT_TRUE(host.openHeadless());
    }
    void TearDown() override { QRTSettingsStore::setProcessHints(1.0); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) host.idle();
    }
    bool shown() const { return host.getFrame()->isTooltipShown(); }
    std::string text() const { return host.getFrame()->getTooltipText(); }
    Host host;
};

constexpr const char* kTimeHint = "Sets up the combined attack and release time";

TEST_F(Hints, RestingOnOneViewShowsItsHintAfter29Ticks) {
    host.platform().mouseMoved(host.window(85, 200), 0);
    ticks(1);  // this tick sees the move
    ticks(28);
    EXPECT_FALSE(shown());
    ticks(1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(text(), kTimeHint);
    // Placed at the mouse, in frame points.
    EXPECT_EQ(host.getFrame()->getTooltipRect(), qtk::Rect(85, 252, 110, 267));
    ticks(50);
    EXPECT_TRUE(shown());
}

TEST_F(Hints, MovementHidesTheHintAndRestartsTheCount) {
    host.platform().mouseMoved(host.window(85, 200), 0);
    ticks(30);
    ASSERT_TRUE(shown());
    host.platform().mouseMoved(host.window(86, 200), 0);  // one point: still resting
    ticks(1);
    EXPECT_TRUE(shown());
    host.platform().mouseMoved(host.window(88, 200), 0);  // two points
    ticks(1);
    EXPECT_FALSE(shown());
    ticks(28);
    EXPECT_FALSE(shown());
    ticks(1);
    EXPECT_TRUE(shown());
}

TEST_F(Hints, ChangingViewOrHoldingAButtonKeepsHintsAway) {
    // Moving onto another view in small steps: the view change restarts the count.
    host.platform().mouseMoved(host.window(140, 200), 0);  // Time (28..142)
    ticks(20);
    host.platform().mouseMoved(host.window(141, 200), 0);
    ticks(1);
    host.platform().mouseMoved(host.window(142, 200), 0);
    ticks(1);
    host.platform().mouseMoved(host.window(143, 200), 0);  // Compression starts here
    ticks(1);                                                // sees the new view
    ticks(28);
    EXPECT_FALSE(shown());
    ticks(1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(text(), "Controls the amount of gain reduction by adjusting the threshold point");

    // The left button held over a knob: never a hint.
    host.platform().mouseMoved(host.window(320, 200), 0);
    host.platform().setMouse(host.window(320, 200), qtk::kLButton);
    ticks(60);
    EXPECT_FALSE(shown());
    // Shift with the left button still counts as the left button alone.
    host.platform().setMouse(host.window(320, 200), qtk::kLButton | qtk::kShift);
    ticks(60);
    EXPECT_FALSE(shown());
}

TEST_F(Hints, LeavingTheFrameOrSwitchingHintsOffHidesThem) {
    host.platform().mouseMoved(host.window(85, 200), 0);
    ticks(30);
    ASSERT_TRUE(shown());
    host.platform().mouseExited();
    ticks(1);
    EXPECT_FALSE(shown());

    host.platform().mouseMoved(host.window(85, 200), 0);
    ticks(30);
    ASSERT_TRUE(shown());
    QRTSettingsStore::setProcessHints(0.0);
    ticks(1);
    EXPECT_FALSE(shown());
    EXPECT_EQ(host.getHintsEnabled(), 0);
    ticks(60);
    EXPECT_FALSE(shown());
    QRTSettingsStore::setProcessHints(1.0);
    ticks(1);
    EXPECT_EQ(host.getHintsEnabled(), 1);
    ticks(30);
    EXPECT_TRUE(shown());
}

TEST_F(Hints, ViewsWithoutHintTextShowNothing) {
    host.platform().mouseMoved(host.window(200, 90), 0);  // the meter has no hint
    ticks(100);
    EXPECT_FALSE(shown());
    host.platform().mouseMoved(host.window(10, 10), 0);  // bare panel
    ticks(100);
    EXPECT_FALSE(shown());
}

// An editor that only counts its idle ticks, into a log shared by all of them.
class CountingEditor : public QRTBaseEditor {
public:
    CountingEditor(QRTMasterGraphicalEngine* engine, std::vector<int>* log, int id)
        : QRTBaseEditor(engine), mLog(log), mId(id) {}
    bool open() override { return true; }
    void close() override {}
    void updateDisplay(int32_t, double) override {}
    void controlChanged(int32_t, double) override {}
    void onIdle() override {
        mLog->push_back(mId);
        if (onTick) onTick();
    }
    std::function<void()> onTick;

private:
    std::vector<int>* mLog;
    int mId;
};

struct Counted {
    Counted(std::vector<int>* log, int id)
        : wrapper([log, id](QRTMasterGraphicalEngine* e) { return new CountingEditor(e, log, id); }) {}
    CountingEditor* editor() { return static_cast<CountingEditor*>(wrapper.getEditor()); }
    Vantreel::QRTVSTGUIEditorWrapperV2 wrapper;
};

TEST(IdleTimer, OneTimerServesEveryOpenEditorInOrder) {
    auto* handler = Vantreel::IdleUpdate_QRT_Handler::get();
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->isTypeOf("IdleUpdate_QRT_Handler"));
    EXPECT_TRUE(handler->isTypeOf("FObject"));
    EXPECT_FALSE(handler->isTypeOf("FObject", false));

    std::vector<int> log;
    Counted a(&log, 1), b(&log, 2), c(&log, 3);
    EXPECT_EQ(Vantreel::IdleUpdate_QRT_Handler::get(), handler) << "one handler for the process";
    ASSERT_TRUE(b.wrapper.open(nullptr, qtk::kPlatformHeadless));
    ASSERT_TRUE(a.wrapper.open(nullptr, qtk::kPlatformHeadless));
    EXPECT_TRUE(handler->hasTimer());

    uint64_t now = 5000;
    qtk::runTimers(now);  // starts the clock
    for (int i = 0; i < 3; ++i) qtk::runTimers(now += 33);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 2, 1, 2, 1})) << "open editors only, in the order they opened";

    // Closing one stops only its ticks.
    log.clear();
    b.wrapper.close();
    for (int i = 0; i < 2; ++i) qtk::runTimers(now += 33);
    EXPECT_EQ(log, (std::vector<int>{1, 1}));

    // An editor that closes during its own tick does not rob the next one of its tick.
    ASSERT_TRUE(c.wrapper.open(nullptr, qtk::kPlatformHeadless));
    a.editor()->onTick = [&] { a.wrapper.close(); };
    log.clear();
    qtk::runTimers(now += 33);
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    log.clear();
    qtk::runTimers(now += 33);
    EXPECT_EQ(log, (std::vector<int>{3}));
    c.wrapper.close();
    EXPECT_TRUE(handler->openEditors().empty());
}

TEST(IdleTimer, DestroyingAnOpenEditorLeavesTheList) {
    std::vector<int> log;
    {
        Counted a(&log, 7);
        ASSERT_TRUE(a.wrapper.open(nullptr, qtk::kPlatformHeadless));
        EXPECT_EQ(Vantreel::IdleUpdate_QRT_Handler::get()->openEditors().size(), 1u);
    }
    EXPECT_TRUE(Vantreel::IdleUpdate_QRT_Handler::get()->openEditors().empty());
    uint64_t now = 90000;
    qtk::runTimers(now);
    qtk::runTimers(now + 40);
    EXPECT_TRUE(log.empty());
}

TEST(IdleTimer, ShellVerdictsAndTheirMessageBoxesArriveOnTheTick) {
    std::vector<int> log;
    Counted a(&log, 4);
    ASSERT_TRUE(a.wrapper.open(nullptr, qtk::kPlatformHeadless));
    std::vector<std::string> boxes;
    QRTShell::setMessageBoxPresenter([&](const std::string& text, const std::string&) { boxes.push_back(text); });
    QRTShell::setOpenProgram("false");
    bool failed = false;
    QRTShell::open("/nowhere", [&](QRTShell::OpenResult r) {
        failed = r == QRTShell::OpenResult::Failed;
        if (failed) QRTShell::showMessageBox("Could not open user manual", "");
    });
    EXPECT_TRUE(boxes.empty()) << "nothing happens inside the click";
    uint64_t now = 200000;
    for (int i = 0; i < 2000 && boxes.empty(); ++i) {
        ::usleep(2000);
        qtk::runTimers(now += 33);
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not open user manual"});
    QRTShell::setOpenProgram("");
    QRTShell::setMessageBoxPresenter({});
    a.wrapper.close();
}

}  // namespace
