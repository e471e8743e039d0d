// The product's editor without a display: what it reports for each gesture, what it
// shows for each host value, the meter animation on a driven clock, the size codes and
// the about box.
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "EditorTestSupport.h"
#include "QRTShell.h"

#include <chrono>
#include <thread>
#include "VelmoraParameters.h"

using editortest::Host;

namespace {

class EditorLogic : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.openHeadless()); }
    Host host;
};

TEST_F(EditorLogic, ProcessSwitchReportsTheInverseOfItsPosition) {
    struct Case {
        const char* gesture;
        double x;
        qtk::Buttons buttons;
        double process;
    };
    // The switch spans x 262..368: thirds are Valve, Clear, Off; the reset gesture
    // selects Valve, the parameter's default, wherever it lands.
    const Case cases[] = {
        {"left third", 270, qtk::kLButton, 1.0},
        {"middle third", 315, qtk::kLButton, 0.5},
        {"right third", 362, qtk::kLButton, 0.0},
        {"Ctrl-click on Off", 362, qtk::kLButton | qtk::kControl, 1.0},
        {"Alt-click on Off", 362, qtk::kLButton | qtk::kAlt, 1.0},
        {"double click on Off", 362, qtk::kLButton | qtk::kDoubleClick, 1.0},
    };
    for (const Case& c : cases) {
        host.sent.clear();
        host.click(c.x, 60, c.buttons);
        ASSERT_FALSE(host.sent.empty()) << c.gesture;
        EXPECT_EQ(host.sent.back().tag, Velmora::Process) << c.gesture;
        EXPECT_DOUBLE_EQ(host.sent.back().value, c.process) << c.gesture;
    }
}

TEST_F(EditorLogic, HostProcessValueMovesTheSwitchAndLightsTheMeter) {
    struct Case {
        double process;
        double switchValue;
        bool lit;
    };
    const Case cases[] = {{0.5, 0.5, true}, {0.0, 1.0, false}, {1.0, 0.0, true}, {0.24, 0.76, false}, {0.26, 0.74, true}};
    for (const Case& c : cases) {
        host.updateParameter(Velmora::Process, c.process);
        EXPECT_NEAR(host.editor()->getProcessSwitch()->getValue(), c.switchValue, 1e-12) << c.process;
        EXPECT_EQ(host.editor()->getMeter()->isLit(), c.lit) << c.process;
    }
    EXPECT_TRUE(host.sent.empty()) << "host values are never reported back";
}

TEST_F(EditorLogic, ControlsReportTheirTagsWhereTheyOverlap) {
    // Later controls lie above earlier ones: AttackRatio over Time's corner, ValveLevel
    // inside the Process switch.
    struct Case {
        double x, y;
        int32_t tag;
    };
    const Case cases[] = {{40, 150, Velmora::AttackRatio}, {100, 220, Velmora::Time}, {280, 110, Velmora::ValveLevel},
                          {85, 85, Velmora::Ratio},       {200, 230, Velmora::Compression}, {320, 230, Velmora::Output}};
    for (const Case& c : cases) {
        host.sent.clear();
        host.click(c.x, c.y, qtk::kLButton | qtk::kControl);
        ASSERT_EQ(host.sent.size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ(host.sent[0].tag, c.tag) << c.x << "," << c.y;
    }
}

TEST_F(EditorLogic, CtrlClickResetsEachKnobToItsPanelDefault) {
    // Output resets to 0.0, not to the parameter's own default.
    EXPECT_NE(Velmora::getParameterDefault(Velmora::Output), 0.0);
    const std::pair<int32_t, double> knobs[] = {{Velmora::Output, 0.0}, {Velmora::Time, 0.5}, {Velmora::Ratio, 0.5}};
    for (auto [tag, expected] : knobs) {
        host.updateParameter(tag, 0.9);
        QRTAnimKnob* knob = host.editor()->getKnob(tag);
        const QRTRect r = knob->getRect();
        host.sent.clear();
        host.click((r.left + r.right) / 2, (r.top + r.bottom) / 2, qtk::kLButton | qtk::kControl);
        ASSERT_EQ(host.sent.size(), 1u) << tag;
        EXPECT_EQ(host.sent[0].tag, tag);
        EXPECT_DOUBLE_EQ(host.sent[0].value, expected) << tag;
    }
}

TEST_F(EditorLogic, MeterGlidesBetweenArrivalsOnTheDrivenClock) {
    CVelVuMeter2* meter = host.editor()->getMeter();
    host.clockMs = 1000;
    host.updateParameter(VelmoraEditor::kGainReductionCode, 0.2);
    host.clockMs = 1033;
    host.updateParameter(VelmoraEditor::kGainReductionCode, 0.6);
    struct Step {
        double atMs;
        double value;
        double tolerance;
    };
    // The next tick shows the previous target, then the needle runs the last interval
    // again, one interval late, and goes on until the scale ends.
    const Step steps[] = {{1033, 0.2, 0}, {1049, 0.4, 0.01}, {1066, 0.6, 1e-12}, {1099, 1.0, 1e-12}, {1300, 1.0, 0}};
    for (const Step& s : steps) {
        host.clockMs = s.atMs;
        host.idle();
        EXPECT_NEAR(meter->getValue(), s.value, s.tolerance) << "at " << s.atMs << " ms";
    }
    // A value that means nothing is dropped; the needle carries on.
    host.updateParameter(VelmoraEditor::kGainReductionCode, std::nan(""));
    host.idle();
    EXPECT_DOUBLE_EQ(meter->getValue(), 1.0);
    // Closing forgets the animation.
    host.close();
    ASSERT_TRUE(host.openHeadless());
    host.idle();
    EXPECT_DOUBLE_EQ(host.editor()->getMeter()->getValue(), 0.0);
}

TEST_F(EditorLogic, BrowserCodesResizeTheEditorAndBack) {
    host.updateParameter(VelmoraEditor::kBrowserOpenedCode, 1.0);
    EXPECT_EQ(host.editor()->getRect(), (QRTRect{0, 0, 420, 415}));
    host.updateParameter(VelmoraEditor::kBrowserClosedCode, 1.0);
    EXPECT_EQ(host.editor()->getRect(), (QRTRect{0, 0, 400, 275}));
    ASSERT_EQ(host.resizes.size(), 2u);
    EXPECT_EQ(host.resizes[0].tag, 420);
    EXPECT_EQ(host.resizes[0].value, 415);
    EXPECT_EQ(host.resizes[1].tag, 400);
    EXPECT_EQ(host.resizes[1].value, 275);
}

TEST_F(EditorLogic, AboutBoxOpensItsLinkAndClosesOnAClickElsewhere) {
    // The opener program is a script that notes what it was given.
    char dir[] = "/tmp/qrt-editor-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string script = std::string(dir) + "/opener", log = std::string(dir) + "/opened";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
    ::chmod(script.c_str(), 0700);
    QRTShell::setOpenProgram(script);

    QRTViewContainer* about = host.editor()->getAboutContainer();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(host.isContainerAttached(about));
    host.click(200, 25);  // the plug-in's name
    EXPECT_TRUE(host.isContainerAttached(about));

    host.platform().mouseMoved(host.window(200, 140), 0);
    EXPECT_TRUE(host.editor()->getAboutPanel()->isLinkHovered());
    host.click(110, 154);  // the link area's corner counts
    EXPECT_TRUE(host.isContainerAttached(about)) << "the link leaves the box open";
    // The opener runs on its own; the idle tick collects it.
    for (int i = 0; i < 4000 && QRTShell::dispatchOpenVerdicts(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::stringstream opened;
    opened << std::ifstream(log).rdbuf();
    EXPECT_EQ(opened.str(), CInfo::linkAddress() + "\n");
    EXPECT_EQ(CInfo::linkAddress().rfind("https://", 0), 0u);

    host.click(50, 250);
    EXPECT_FALSE(host.isContainerAttached(about));
    host.click(200, 25);
    EXPECT_TRUE(host.isContainerAttached(about)) << "opens again";
    host.click(380, 20);
    EXPECT_FALSE(host.isContainerAttached(about));
    EXPECT_TRUE(host.sent.empty()) << "the about box reports nothing to the host";

    QRTShell::setOpenProgram("");
    std::system((std::string("rm -rf '") + dir + "'").c_str());
}

TEST_F(EditorLogic, HostValuesOfAnySizeGiveADefinedDisplay) {
    // Hosts send doubles: out of range, infinite or NaN must not reach an integer
    // conversion unlimited (undefined; the sanitizer build checks float-to-int casts).
    // Out-of-range values show as the nearest end; NaN changes nothing.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        double knob;      // what a knob shows afterwards
        double process;   // the switch shows 1 - process
        bool lit;
        double needle;    // meter after the glide settles
    };
    const Case cases[] = {
        {inf, 1.0, 1.0, true, 1.0},        {-inf, 0.0, 0.0, false, 0.0},   {1e300, 1.0, 1.0, true, 1.0},
        {-1e300, 0.0, 0.0, false, 0.0},    {3e9, 1.0, 1.0, true, 1.0},     {-3e9, 0.0, 0.0, false, 0.0},
        {1.5, 1.0, 1.0, true, 1.0},        {-0.25, 0.0, 0.0, false, 0.0},  {nan, 0.0, 0.0, false, 0.0},
        {std::numeric_limits<double>::denorm_min(), 0.0, 0.0, false, 0.0}, {0.5, 0.5, 0.5, true, 0.5},
    };
    for (const Case& c : cases) {
        // A known state first, so NaN's "nothing changes" is visible.
        for (int32_t tag : {Velmora::Ratio, Velmora::AttackRatio, Velmora::Time, Velmora::Compression, Velmora::Output,
                            Velmora::ValveLevel})
            host.updateParameter(tag, 0.0);
        host.updateParameter(Velmora::Process, 0.0);
        host.updateParameter(VelmoraEditor::kGainReductionCode, 0.0);
        host.clockMs += 33;
        host.updateParameter(VelmoraEditor::kGainReductionCode, 0.0);

        for (int32_t tag : {Velmora::Ratio, Velmora::AttackRatio, Velmora::Time, Velmora::Compression, Velmora::Output,
                            Velmora::ValveLevel}) {
            host.updateParameter(tag, c.value);
            EXPECT_DOUBLE_EQ(host.editor()->getKnob(tag)->getValue(), c.knob) << c.value << " tag " << tag;
        }
        host.updateParameter(Velmora::Process, c.value);
        EXPECT_DOUBLE_EQ(host.editor()->getProcessSwitch()->getValue(), 1.0 - c.process) << c.value;
        EXPECT_EQ(host.editor()->getMeter()->isLit(), c.lit) << c.value;
        host.clockMs += 33;
        host.updateParameter(VelmoraEditor::kGainReductionCode, c.value);
        for (int i = 0; i < 4; ++i) {
            host.clockMs += 33;
            host.idle();
            const double v = host.editor()->getMeter()->getValue();
            EXPECT_TRUE(v >= 0.0 && v <= 1.0) << c.value;
        }
        // One interval after the arrival the needle stands at the (limited) value.
        host.clockMs = host.clockMs - 4 * 33 + 33;
        host.idle();
        EXPECT_NEAR(host.editor()->getMeter()->getValue(), c.needle, 1e-9) << c.value;
        host.clockMs += 4 * 33;
    }
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(EditorLogic, ARefusedControlStaysWithItsOwner) {
    // A control added once belongs to its view; adding it to a second container is
    // refused, and the refusal must not hand it to the caller to delete as well.
    QRTViewContainer* other = host.createViewContainer({0, 0, 100, 100});
    ASSERT_NE(other, nullptr);
    QRTAnimKnob* ratio = host.editor()->getKnob(Velmora::Ratio);
    ASSERT_NE(ratio, nullptr);
    EXPECT_FALSE(other->addControl(ratio));
    EXPECT_NE(ratio->getEngineView(), nullptr);
    host.updateParameter(Velmora::Ratio, 0.25);
    EXPECT_DOUBLE_EQ(ratio->getValue(), 0.25);  // still alive and shown
    // A control of a kind without a view is refused too, and stays the caller's.
    struct TextLabel : QRTCustomControl {
        TextLabel() : QRTCustomControl(99, {0, 0, 10, 10}, nullptr) { mKind = 10; }  // a view kind we do not build
    };
    auto* label = new TextLabel;
    EXPECT_FALSE(other->addControl(label));
    EXPECT_EQ(label->getEngineView(), nullptr);
    delete label;
}

TEST_F(EditorLogic, BitmapsFromTheEngineOutliveAnyForget) {
    QRTBitmap* a = host.createBitmap(12151, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(host.createBitmap(12151, false), a) << "one per id, so reopening piles nothing up";
    EXPECT_EQ(host.createBitmap(12151, true), nullptr);
    a->remember();
    a->forget();
    a->forget();
    a->forget();
    EXPECT_EQ(a->getWidth(), 100.0);  // still alive: the engine frees it when it goes
}

TEST(EditorClosed, EveryCallIsHarmlessWithoutViews) {
    Host host;  // never opened: no frame, no views
    host.updateParameter(Velmora::Process, 0.5);
    host.updateParameter(Velmora::Ratio, 0.3);
    host.updateParameter(VelmoraEditor::kGainReductionCode, 0.5);
    host.editor()->controlChanged(VelmoraEditor::kAboutOpenerTag, 1.0);
    host.editor()->onIdle();
    host.idle();
    EXPECT_EQ(host.editor()->getMeter(), nullptr);
    EXPECT_EQ(host.createViewContainer({0, 0, 10, 10}), nullptr);
}

}  // namespace
