// The control family on its own (no toolkit): gestures, values and frame selection.
#include <gtest/gtest.h>

#include <string>

#include "GuiTestSupport.h"
#include "VelmoraArtwork.h"

using guitest::RecordingContext;
// Button masks combined with bitwise or in the tests, as L | SHIFT.
constexpr int32_t L = QRTMouse::kLeft, SHIFT = QRTMouse::kShift;

namespace {
// Counts the reports a control makes through its engine view.
class CountingView : public QRTEngineView {
public:
    // Registers itself as the control's engine view, so every report the control makes arrives
    // here instead of at a toolkit view.
    explicit CountingView(QRTBaseControl* c) : control(c) { c->setEngineView(this); }
    void invalidate() override { ++invalidations; }
    // Stores the control's value at the moment of each report, so reports holds the sequence of
    // committed values.
    void commitValue() override { reports.push_back(static_cast<float>(control->getValue())); }
    void setHint(const char* t) override { hint = t; }
    void reservedSlot4() override {}
    void setDisplayValue(double v) override { shown = v; }
    void setViewRect(const QRTRect& r) override { rect = r; }
    bool isAttached() const override { return false; }
    QRTOffscreenContext* createOffscreenContext(double, double) override { return nullptr; }
    QRTBaseControl* control;
    std::vector<float> reports;
    int invalidations = 0;
    double shown = -1;
    std::string hint;
    QRTRect rect;
};
}  // namespace

// The expected numbers are the values the controls look up by tag when built; setDefaultValue then
// overrides the looked-up default, and a custom control with no handler leaves a press unhandled.
TEST(ControlBase, ConstructionValuesComeFromTheParameterTableAndFirstPreset) {
    QRTAnimKnob output({0, 0, 10, 10}, 6, nullptr, 61, 8);
    EXPECT_EQ(output.getDefaultValue(), 0.15);
    QRTKickButton about({0, 0, 10, 10}, 14);
    EXPECT_EQ(about.getValue(), 0.5);
    QRTCustomControl custom(28, {0, 0, 1, 1}, nullptr);
    EXPECT_EQ(custom.getDefaultValue(), 0.5);
    custom.setDefaultValue(0.0);
    EXPECT_EQ(custom.getDefaultValue(), 0.0);
    EXPECT_EQ(custom.onMouseDown({0, 0}, L), QRTMouseResult::kNotHandled);
}

// 600 characters are cut to 511; a view attached afterwards receives later hints, and a null hint
// leaves the previous one in place.
TEST(ControlBase, HintIsCutTo511CharactersAndReachesALaterView) {
    QRTKickButton b({0, 0, 10, 10}, 14);
    b.setHint(std::string(600, 'h').c_str());
    EXPECT_EQ(std::string(b.getHint()).size(), 511u);
    CountingView v(&b);
    b.setHint("short");
    EXPECT_EQ(v.hint, "short");
    b.setHint(nullptr);
    EXPECT_STREQ(b.getHint(), "short");
}

// Width 114 scaled by 0.5 from the construction size is 57, so 28 + 57 = 85 and 143 + 57 = 200;
// the earlier factor of 2 leaves no trace.
TEST(ControlBase, ScaleKeepsTheCornerAndScalesTheConstructionSize) {
    QRTAnimKnob k({28, 143, 142, 257}, 4, nullptr, 21, 5);
    CountingView v(&k);
    k.scaleToFactor(2.0);
    k.scaleToFactor(0.5);  // always from the construction size, never compounding
    EXPECT_EQ(v.rect, (QRTRect{28, 143, 85, 200}));
}

// 150 points right add 0.5, so a full range is 300 points; right adds and down subtracts, which is
// why the second move returns to 0.2.
TEST(AnimKnob, LinearDragRightAndUpAddUp) {
    QRTAnimKnob k({0, 0, 100, 100}, 4, nullptr, 21, 5);
    CountingView v(&k);
    k.setValue(0.2);
    k.onMouseDown({50, 50}, L);
    k.onMouseMoved({200, 50}, L);
    EXPECT_DOUBLE_EQ(k.getValue(), 0.7);
    k.onMouseMoved({200, 200}, L);  // 150 right and 150 down cancel out
    EXPECT_DOUBLE_EQ(k.getValue(), 0.2);
    EXPECT_EQ(v.reports.size(), 3u);  // the press counts as a move, then one per move
    EXPECT_EQ(v.invalidations, 3);
    EXPECT_EQ(k.onMouseMoved({0, 0}, 0), QRTMouseResult::kNotHandled);
}

// Changing Shift re-anchors the drag at the current point: 60 points at 1/300 give 0.4, 150 points
// at 1/1500 add 0.1, and 30 more points at 1/300 reach 0.6.
TEST(AnimKnob, ShiftMidDragContinuesWithoutAJump) {
    QRTAnimKnob k({0, 0, 100, 100}, 5, nullptr, 41, 7);
    CountingView v(&k);
    k.setValue(0.2);
    k.onMouseDown({0, 0}, L);
    k.onMouseMoved({60, 0}, L);
    EXPECT_DOUBLE_EQ(k.getValue(), 0.4);
    k.onMouseMoved({60, 0}, L | SHIFT);  // Shift pressed: no jump
    EXPECT_DOUBLE_EQ(k.getValue(), 0.4);
    k.onMouseMoved({210, 0}, L | SHIFT);  // 150 more points at 1/1500
    EXPECT_NEAR(k.getValue(), 0.5, 1e-12);
    k.onMouseMoved({210, 0}, L);  // and released again: still no jump
    EXPECT_NEAR(k.getValue(), 0.5, 1e-12);
    k.onMouseMoved({240, 0}, L);
    EXPECT_NEAR(k.getValue(), 0.6, 1e-12);
}

// 150 points at the fine 1/1500 add 0.1; a huge upward move clamps at 1.0.
TEST(AnimKnob, ShiftAtThePressDragsFinelyAndValuesClamp) {
    QRTAnimKnob k({0, 0, 100, 100}, 5, nullptr, 41, 7);
    CountingView v(&k);
    k.setValue(0.5);
    k.onMouseDown({0, 0}, L | SHIFT);
    k.onMouseMoved({150, 0}, L | SHIFT);
    EXPECT_NEAR(k.getValue(), 0.6, 1e-12);
    k.onMouseMoved({0, -100000}, L | SHIFT);
    EXPECT_EQ(k.getValue(), 1.0);
}

// Step sizes differ by tag: tag 4 moves 0.1 per step and 0.01 with Shift, tag 6 moves 1/30, tag 2
// with Shift 0.001; a distance of 0.05 scales the step to 0.005, while 3 counts as a single step;
// each wheel event reports once.
TEST(AnimKnob, WheelSmallDistancesScaleLargeOnesAreOneStep) {
    struct Case {
        int32_t tag;
        float distance;
        int32_t buttons;
        double expectedDelta;
    } cases[] = {
        {4, 0.05f, 0, 0.05 * 0.1},   {4, 3.0f, 0, 0.1},    {4, -3.0f, 0, -0.1},
        {4, 3.0f, SHIFT, 0.01},      {6, 1.0f, 0, 1.0 / 30.0}, {2, 1.0f, SHIFT, 0.001},
    };
    for (const Case& c : cases) {
        QRTAnimKnob k({0, 0, 10, 10}, c.tag, nullptr, 7, 1);
        CountingView v(&k);
        k.setValue(0.5);
        EXPECT_TRUE(k.onWheel({0, 0}, c.distance, c.buttons));
        EXPECT_NEAR(k.getValue(), 0.5 + c.expectedDelta, 1e-7) << "tag " << c.tag << " d " << c.distance;
        EXPECT_EQ(v.reports.size(), 1u);
    }
}

// Left with Control, Alt or double-click sets the default, finishes the gesture and reports it
// once; a right press with Control is not handled and changes nothing.
TEST(AnimKnob, ResetGesturesAndOtherButtons) {
    for (int32_t modifier : {QRTMouse::kControl, QRTMouse::kAlt, QRTMouse::kDoubleClick}) {
        QRTAnimKnob k({0, 0, 10, 10}, 6, nullptr, 61, 8);
        CountingView v(&k);
        k.setDefaultValue(0.0);
        k.setValue(0.8);
        EXPECT_EQ(k.onMouseDown({5, 5}, L | modifier), QRTMouseResult::kHandledDone);
        EXPECT_EQ(k.getValue(), 0.0);
        EXPECT_EQ(v.reports, std::vector<float>{0.0f});
    }
    QRTAnimKnob k({0, 0, 10, 10}, 6, nullptr, 61, 8);
    CountingView v(&k);
    k.setValue(0.8);
    EXPECT_EQ(k.onMouseDown({5, 5}, QRTMouse::kRight | QRTMouse::kControl), QRTMouseResult::kNotHandled);
    EXPECT_EQ(k.getValue(), 0.8);
    EXPECT_TRUE(v.reports.empty());
}

// Seven 70-point frames in one column, frame chosen by rounding value * 6: 0.4166 gives 2.4996,
// frame 2 at 140; 0.4167 gives 2.5002, frame 3 at 210; 0.5834 gives frame 4 at 280.
TEST(AnimKnob, FrameSelectionAndGridReadColumnByColumn) {
    QRTBitmap* ratio = Velmora::getArtworkBitmap(12181);
    QRTAnimKnob k({50, 50, 120, 120}, 2, ratio, 7, 1);
    EXPECT_EQ(k.getFrameWidth(), 70);
    EXPECT_EQ(k.getFrameHeight(), 70);
    struct Case {
        double value;
        double offsetY;
    } cases[] = {{0.4166, 140}, {0.4167, 210}, {0.5833, 210}, {0.5834, 280}, {1.0, 420}};
    for (const Case& c : cases) {
        RecordingContext rc;
        k.setValue(c.value);
        k.draw(&rc);
        ASSERT_EQ(rc.bitmaps.size(), 1u);
        EXPECT_EQ(rc.bitmaps[0].offset.y, c.offsetY) << c.value;
        EXPECT_EQ(rc.bitmaps[0].dest, (QRTRect{50, 50, 120, 120}));
    }
    // 21 frames in 5 columns: 5 rows; frame 20 is column 4, row 0; frame 7 column 1, row 2.
    QRTAnimKnob time({28, 143, 142, 257}, 4, Velmora::getArtworkBitmap(12173), 21, 5);
    // Frame f sits in column f / rows and row f % rows, each cell 114 points: frame 20 at x 456, y
    // 0, frame 7 at x 114, y 228.
    EXPECT_EQ(time.getRows(), 5);
    for (auto [v, x, y] : {std::tuple{1.0, 456.0, 0.0}, std::tuple{7.0 / 20.0, 114.0, 228.0}}) {
        RecordingContext rc;
        time.setValue(v);
        time.draw(&rc);
        EXPECT_EQ(rc.bitmaps[0].offset, (QRTPoint{x, y})) << v;
    }
    // Without a bitmap draw makes no bitmap call.
    QRTAnimKnob noBitmap({0, 0, 31, 31}, 3, nullptr, 7, 1);
    RecordingContext rc;
    noBitmap.draw(&rc);
    EXPECT_TRUE(rc.bitmaps.empty());
}

// Three positions across a 106-point width; a press left of the rect gives 0, the right edge gives
// 1.
TEST(HorizontalSwitch, ZonesDragAndWheel) {
    QRTHorizontalSwitch s({262, 46, 368, 124}, 0, nullptr, 3);
    CountingView v(&s);
    struct Case {
        double x;
        double value;
    } cases[] = {{262, 0.0}, {262 + 0.34 * 106, 0.5}, {262 + 0.66 * 106, 0.5}, {367.9, 1.0}, {368, 1.0}, {250, 0.0}};
    for (const Case& c : cases) {
        s.setValue(0.25);
        EXPECT_EQ(s.onMouseDown({c.x, 80}, L), QRTMouseResult::kHandled);
        EXPECT_EQ(s.getValue(), c.value) << c.x;
    }
    s.onMouseDown({270, 80}, L);
    s.onMouseMoved({360, 80}, L);  // dragging sideways walks through the positions
    EXPECT_EQ(s.getValue(), 1.0);
    // The wheel moves one position per event and ignores a 0.05 distance; the second step of +2
    // stays at 1.0.
    s.onWheel({0, 0}, -1.0f, 0);
    EXPECT_EQ(s.getValue(), 0.5);
    s.onWheel({0, 0}, 0.05f, 0);
    EXPECT_EQ(s.getValue(), 0.5);
    s.onWheel({0, 0}, 2.0f, 0);
    s.onWheel({0, 0}, 2.0f, 0);
    EXPECT_EQ(s.getValue(), 1.0);
    // The reset gesture selects the default (the editor sets 0 = Valve).
    s.setDefaultValue(0.0);
    EXPECT_EQ(s.onMouseDown({360, 80}, L | QRTMouse::kDoubleClick), QRTMouseResult::kHandledDone);
    EXPECT_EQ(s.getValue(), 0.0);
}

TEST(HorizontalSwitch, DrawsTheFrameOfItsPosition) {
    QRTHorizontalSwitch s({262, 46, 368, 124}, 0, Velmora::getArtworkBitmap(12129), 3);
    // Frames are 78 points high, the switch's own height, so position i draws at y = 78 * i.
    for (auto [v, y] : {std::pair{0.0, 0.0}, std::pair{0.5, 78.0}, std::pair{1.0, 156.0}}) {
        RecordingContext rc;
        s.setValue(v);
        s.draw(&rc);
        EXPECT_EQ(rc.bitmaps.at(0).offset, (QRTPoint{0, y}));
    }
}

// The press reports 1.0 and the release returns the value to 0 without a report; a right press
// finishes at once without a report; hover follows enter and exit.
TEST(KickButton, PressReportsOneReleaseIsSilent) {
    QRTKickButton b({85, 5, 313, 45}, 14);
    CountingView v(&b);
    EXPECT_EQ(b.onMouseDown({100, 20}, L), QRTMouseResult::kHandled);
    EXPECT_TRUE(b.isPressed());
    EXPECT_EQ(b.onMouseUp({100, 20}, 0), QRTMouseResult::kHandled);
    EXPECT_EQ(b.getValue(), 0.0);
    EXPECT_FALSE(b.isPressed());
    EXPECT_EQ(v.reports, std::vector<float>{1.0f});
    EXPECT_EQ(b.onMouseDown({100, 20}, QRTMouse::kRight), QRTMouseResult::kHandledDone);
    EXPECT_EQ(v.reports.size(), 1u);
    b.onMouseEntered({0, 0}, 0);
    EXPECT_TRUE(b.isHovered());
    b.onMouseExited({0, 0}, 0);
    EXPECT_FALSE(b.isHovered());
}
