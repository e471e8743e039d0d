// The product's editor without a display: what it reports for each gesture, what it
// shows for each host value, the meter animation on a driven clock, the size codes and
// the about box.
#include <cmath>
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
