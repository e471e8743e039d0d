#pragma once

#include <algorithm>
#include <cstdint>

// Geometry, colour and input codes of the toolkit. Coordinates are in points (64-bit
// floats), origin top-left, y growing downwards.
namespace qtk {

struct Point {
    double x = 0.0;
    double y = 0.0;

    Point() = default;
    Point(double px, double py) : x(px), y(py) {}
    Point& offset(double dx, double dy) {
        x += dx;
        y += dy;
        return *this;
    }
    bool operator==(const Point&) const = default;
};

struct Rect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    Rect() = default;
    Rect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    static Rect fromSize(const Point& origin, double width, double height) {
        return Rect(origin.x, origin.y, origin.x + width, origin.y + height).normalized();
    }

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    Point topLeft() const { return {left, top}; }
    bool isEmpty() const { return right <= left || bottom <= top; }

    Rect normalized() const {
        return Rect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
    }
    // Half-open: the right and bottom edges belong to the neighbour.
    bool contains(const Point& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool intersects(const Rect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    Rect intersection(const Rect& o) const {
        Rect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        return r;
    }
    Rect united(const Rect& o) const {
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        return Rect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                    std::max(bottom, o.bottom));
    }
    Rect offsetBy(double dx, double dy) const { return Rect(left + dx, top + dy, right + dx, bottom + dy); }
    Rect scaledBy(double s) const { return Rect(left * s, top * s, right * s, bottom * s); }
    bool operator==(const Rect&) const = default;
};

struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const Color&) const = default;
};

// Mouse buttons and modifiers, one bit each.
using Buttons = int32_t;
inline constexpr Buttons kLButton = 1 << 1;
inline constexpr Buttons kMButton = 1 << 2;
inline constexpr Buttons kRButton = 1 << 3;
inline constexpr Buttons kShift = 1 << 4;
inline constexpr Buttons kControl = 1 << 5;
inline constexpr Buttons kAlt = 1 << 6;
inline constexpr Buttons kCommand2 = 1 << 7;
inline constexpr Buttons kButton4 = 1 << 8;
inline constexpr Buttons kButton5 = 1 << 9;
inline constexpr Buttons kDoubleClick = 1 << 10;
inline constexpr Buttons kButtonMask = kLButton | kMButton | kRButton | kButton4 | kButton5;
inline constexpr Buttons kModifierMask = kShift | kControl | kAlt | kCommand2;

// What a view answers to a mouse event.
enum MouseResult : int32_t {
    kMouseNotImplemented = 0,
    // Handled; the following moves and the release go to the same view.
    kMouseHandled = 1,
    kMouseNotHandled = 2,
    // Handled, and the view wants no moves or release for this press.
    kMouseHandledDone = 3,
};

// Drawing styles of the shape operations.
enum DrawStyle : int32_t { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };

// Draw modes: bit 0 selects antialiasing.
enum DrawMode : int32_t { kAliasing = 0, kAntiAliasing = 1 };

// Text alignment inside a rect.
enum TextAlign : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

// Font style bits.
enum FontStyle : int32_t { kNormalFace = 0, kBoldFace = 2, kItalicFace = 4 };

}  // namespace qtk
