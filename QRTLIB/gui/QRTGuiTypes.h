#pragma once

#include <algorithm>
#include <cstdint>

// Geometry, colour and input codes shared by the editor, the controls and the engine.
// Points are editor points (artwork pixels / 2), origin top-left, y down.

struct QRTPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const QRTPoint&) const = default;
};

struct QRTRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    QRTRect normalized() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    // Edges included.
    bool containsInclusive(const QRTPoint& p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    bool operator==(const QRTRect&) const = default;
};

struct QRTColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const QRTColor&) const = default;
};

// Mouse buttons and modifiers as controls receive them.
namespace QRTMouse {
inline constexpr int32_t kLeft = 0x2;
inline constexpr int32_t kMiddle = 0x4;
inline constexpr int32_t kRight = 0x8;
inline constexpr int32_t kShift = 0x10;
inline constexpr int32_t kControl = 0x20;
inline constexpr int32_t kAlt = 0x40;
inline constexpr int32_t kCommand2 = 0x80;
inline constexpr int32_t kDoubleClick = 0x400;
// Everything a control may see: buttons, modifiers and the double-click bit.
inline constexpr int32_t kControlMask = 0x7FE;
}  // namespace QRTMouse

// Answers of the controls' mouse operations.
namespace QRTMouseResult {
// Handled; the following moves and the release come to the same control.
inline constexpr int32_t kHandled = 1;
inline constexpr int32_t kNotHandled = 2;
// Handled, and nothing more is wanted from this press.
inline constexpr int32_t kHandledDone = 3;
}  // namespace QRTMouseResult

// Shape styles of QRTDrawContext.
namespace QRTDrawStyle {
inline constexpr int32_t kStroked = 0;
inline constexpr int32_t kFilled = 1;
inline constexpr int32_t kFilledAndStroked = 2;
}  // namespace QRTDrawStyle

// Text alignment of QRTDrawContext::drawString: anything else centres.
namespace QRTTextAlign {
inline constexpr int32_t kLeft = 0;
inline constexpr int32_t kRight = 2;
}  // namespace QRTTextAlign

// Draw modes of QRTDrawContext::setDrawMode.
namespace QRTDrawMode {
inline constexpr int32_t kAliasing = 0;
inline constexpr int32_t kAntiAliasing = 1;
}  // namespace QRTDrawMode

// The kind of backing view a control gets. Kinds 1..9 and 13 are backed by a control
// view; 10..12 (label, text edit, option menu) are not used and get nothing.
namespace QRTViewKind {
inline constexpr int32_t kSwitch = 4;
inline constexpr int32_t kKnob = 5;
inline constexpr int32_t kMomentaryButton = 8;
inline constexpr int32_t kCustom = 13;
inline bool hasControlView(int32_t kind) { return (kind >= 1 && kind <= 9) || kind == 13; }
}  // namespace QRTViewKind
