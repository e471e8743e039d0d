#include "QRTPresetBarControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "QRTPresetLibrary.h"
#include "QRTResources.h"

using namespace QRTBarColors;

namespace {
constexpr QRTColor kListBacking{20, 20, 22, 225};
}

// ============================================================================ rules

namespace QRTPresetBarRules {

double charWidth(char c) {
    if (std::strchr("!,.1Iifjlt", c) && c != '\0') return 3.0;
    if ((c >= 'a' && c <= 'z') || c == ' ' || c == '_') return 8.0;
    return 13.0;
}

std::string fitName(const std::string& text, double width) {
    const size_t counted = std::min<size_t>(text.size(), 63);
    double used = 0.0;
    size_t fit = 0;
    for (size_t i = 0; i < counted; ++i) {
        used += charWidth(text[i]);
        if (used > width) break;
        ++fit;
    }
    if (fit >= counted) return text;
    // Too long: keep the start and the end, which tell presets of a series apart.
    if (fit >= 8 && text.size() >= 5) return text.substr(0, fit - 8) + "..." + text.substr(text.size() - 5);
    return text;
}

double limitZoom(double factor) {
    if (!(factor > 0.01)) return 1.0;
    return std::clamp(factor, 0.7, 4.0);
}

double effectiveZoom(double factor, double unzoomedHeight) {
    const double f = limitZoom(factor);
    if (unzoomedHeight <= 0) return f;
    return limitZoom(std::trunc(unzoomedHeight * f) / unzoomedHeight);
}

double wheelZoom(double zoom, float distance, bool fine) {
    double d = distance;
    if (d > 0.1)
        d = 1.0;
    else if (d < -0.1)
        d = -1.0;
    return limitZoom(zoom + d * (fine ? 0.01 : 0.05));
}

double cornerRatio(double rx, double ry) {
    double r = std::fabs(rx - 1.0) > std::fabs(ry - 1.0) ? rx : ry;
    // A little more than the pointer's move when growing and a little less when
    // shrinking, so the corner stays under the pointer.
    if (r > 1.0)
        r = 1.0 + (r - 1.0) * 1.02;
    else if (r < 1.0)
        r = 1.0 + (r - 1.0) * 0.9;
    return r;
}

std::string percentText(double zoom) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(zoom * 100.0 + 0.5));
    return text;
}

int32_t rowsPerColumn(int32_t items, double width, double height) {
    const int32_t columns = std::max(1, static_cast<int32_t>(width / 200.0));
    const int32_t rows = std::max(1, static_cast<int32_t>(height / 20.0));
    const int32_t needed = (items + columns - 1) / columns;
    return std::max(needed, rows - 1);
}

std::string presetItemText(int32_t item, const std::string& name) {
    char number[16];
    std::snprintf(number, sizeof number, item < 10 ? "0%d. " : "%d. ", item);
    return std::string(number) + name.substr(0, std::min<size_t>(name.size(), 32));
}

std::string versionText() {
    char text[128];
    std::snprintf(text, sizeof text, "v.%s", "2.2.0.0");
    std::string s = text;
    s += " (sh.";
    s += "6.2.2b";
    s += ")";
    std::string build = " build:MMDDHHMM";
    const char* stamp = "07221109";
    build.replace(build.size() - 8, 8, stamp);
    s += build;
    s += "aax";
    s += ".";
    s += "x64";
    return s;
}

bool manualFailureMessage(int32_t shellResult, std::string& text, std::string& caption) {
    if (shellResult == 31) {
        text = "Make sure Acrobat Reader is installed";
        caption = "Could not open manual file";
        return true;
    }
    if (shellResult <= 32) {
        text = "Could not open user manual";
        caption.clear();
        return true;
    }
    return false;
}

}  // namespace QRTPresetBarRules

// ============================================================================ drawing

namespace QRTBarDraw {

namespace {
void roundPath(std::vector<QRTPoint>& pts, const QRTRect& r, double radius) {
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    const QRTPoint centres[4] = {{r.right - radius, r.top + radius},
                                 {r.right - radius, r.bottom - radius},
                                 {r.left + radius, r.bottom - radius},
                                 {r.left + radius, r.top + radius}};
    for (int corner = 0; corner < 4; ++corner) {
        const double start = -90.0 + 90.0 * corner;
        for (int step = 0; step <= 4; ++step) {
            const double a = (start + step * 22.5) * std::numbers::pi / 180.0;
            pts.push_back({centres[corner].x + radius * std::cos(a), centres[corner].y + radius * std::sin(a)});
        }
    }
}
}  // namespace

void roundRect(QRTDrawContext* c, const QRTRect& r, double radius, const QRTColor& fill) {
    if (r.width() <= 0 || r.height() <= 0) return;
    std::vector<QRTPoint> pts;
    roundPath(pts, r, radius);
    c->setFillColor(fill);
    c->drawPolygon(pts.data(), static_cast<int32_t>(pts.size()), QRTDrawStyle::kFilled);
}

void roundFrame(QRTDrawContext* c, const QRTRect& r, double radius, const QRTColor& frame, double width) {
    if (r.width() <= 0 || r.height() <= 0) return;
    std::vector<QRTPoint> pts;
    roundPath(pts, inset(r, width / 2, width / 2), radius);
    pts.push_back(pts.front());
    c->setFrameColor(frame);
    c->setLineWidth(width);
    c->drawPolygon(pts.data(), static_cast<int32_t>(pts.size()), QRTDrawStyle::kStroked);
}

void text(QRTDrawContext* c, const char* s, const QRTRect& r, const QRTColor& color, int32_t align, QRTFont* font) {
    c->setFont(font ? font : gFontArial14);
    c->setFontColor(color);
    c->drawString(s, r, align);
}

QRTRect inset(const QRTRect& r, double dx, double dy) { return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }

}  // namespace QRTBarDraw

using QRTBarDraw::inset;
using QRTBarDraw::roundFrame;
using QRTBarDraw::roundRect;

namespace {
bool leftButton(int32_t buttons) { return (buttons & QRTMouse::kLeft) != 0; }
QRTPoint middle(const QRTRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// A filled triangle pointing left (-1), right (1), up (-2) or down (2).
void arrow(QRTDrawContext* c, const QRTPoint& centre, double size, int direction, const QRTColor& color) {
    QRTPoint p[3];
    const double s = size;
    switch (direction) {
        case -1: p[0] = {centre.x - s * 0.5, centre.y}; p[1] = {centre.x + s * 0.4, centre.y - s * 0.6};
                 p[2] = {centre.x + s * 0.4, centre.y + s * 0.6}; break;
        case 1: p[0] = {centre.x + s * 0.5, centre.y}; p[1] = {centre.x - s * 0.4, centre.y - s * 0.6};
                p[2] = {centre.x - s * 0.4, centre.y + s * 0.6}; break;
        case -2: p[0] = {centre.x, centre.y - s * 0.4}; p[1] = {centre.x - s * 0.6, centre.y + s * 0.35};
                 p[2] = {centre.x + s * 0.6, centre.y + s * 0.35}; break;
        default: p[0] = {centre.x, centre.y + s * 0.4}; p[1] = {centre.x - s * 0.6, centre.y - s * 0.35};
                 p[2] = {centre.x + s * 0.6, centre.y - s * 0.35}; break;
    }
    c->setFillColor(color);
    c->drawPolygon(p, 3, QRTDrawStyle::kFilled);
}

// A curved undo (-1) or redo (1) arrow.
void turnArrow(QRTDrawContext* c, const QRTPoint& centre, int direction, const QRTColor& color) {
    c->setFrameColor(color);
    c->setLineWidth(1.6);
    const double r = 5.0;
    std::vector<QRTPoint> pts;
    for (int i = 0; i <= 10; ++i) {
        const double a = (200.0 + i * 22.0) * std::numbers::pi / 180.0;
        pts.push_back({centre.x + direction * r * std::cos(a) * -1.0, centre.y + 2 + r * std::sin(a)});
    }
    c->drawPolygon(pts.data(), static_cast<int32_t>(pts.size()), QRTDrawStyle::kStroked);
    const QRTPoint tip = pts.front();
    QRTPoint head[3] = {{tip.x - direction * 4.0, tip.y - 0.5}, {tip.x + direction * 1.5, tip.y - 4.5},
                        {tip.x + direction * 2.0, tip.y + 3.0}};
    c->setFillColor(color);
    c->drawPolygon(head, 3, QRTDrawStyle::kFilled);
}
}  // namespace

// ============================================================================ basic control

PresetBarBasicControl::PresetBarBasicControl(int32_t tag, const QRTRect& rect) : QRTCustomControl(tag, rect, nullptr) {
    mValue = 0.0;
    mInner = inset(mRect, 4, 4);
}

void PresetBarBasicControl::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    mInner = inset(rect, 4, 4);
    invalidate();
}

void PresetBarBasicControl::drawFace(QRTDrawContext* c) {
    roundRect(c, mInner, 3, kFace);
    if (mHover) roundRect(c, mInner, 3, kHover);
}

QRTColor PresetBarBasicControl::textColor() const {
    if (mPressed) return kTextPressed;
    if (mHover) return kTextHover;
    return kText;
}

void PresetBarBasicControl::draw(QRTDrawContext* c) { drawFace(c); }

void PresetBarBasicControl::pressed(const QRTPoint&, int32_t) {}

int32_t PresetBarBasicControl::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    mPressed = true;
    mFlash = 30;
    mMouse = where;
    pressed(where, buttons);
    notifyChanged();
    invalidate();
    return QRTMouseResult::kHandled;
}

int32_t PresetBarBasicControl::onMouseUp(const QRTPoint&, int32_t) {
    mPressed = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

int32_t PresetBarBasicControl::onMouseMoved(const QRTPoint& where, int32_t) {
    if (!(where == mMouse)) {
        mMouse = where;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t PresetBarBasicControl::onMouseEntered(const QRTPoint& where, int32_t) {
    mHover = true;
    mMouse = where;
    invalidate();
    return QRTMouseResult::kHandled;
}

int32_t PresetBarBasicControl::onMouseExited(const QRTPoint&, int32_t) {
    mHover = false;
    mPressed = false;
    mFlash = 30;
    mMouse = {-1, -1};
    invalidate();
    return QRTMouseResult::kHandled;
}

// ============================================================================ label buttons

PresetBarLabelButton::PresetBarLabelButton(int32_t tag, const QRTRect& rect, std::string label)
    : PresetBarBasicControl(tag, rect), mLabel(std::move(label)) {}

void PresetBarLabelButton::setLabel(std::string label) {
    if (label == mLabel) return;
    mLabel = std::move(label);
    invalidate();
}

void PresetBarLabelButton::draw(QRTDrawContext* c) {
    drawFace(c);
    QRTBarDraw::text(c, mLabel.c_str(), mInner, textColor());
}

void PresetBarLabelButton::pressed(const QRTPoint&, int32_t) { mValue = mValue > 0.5 ? 0.0 : 1.0; }

PresetBarScaleMenuButton::PresetBarScaleMenuButton(int32_t tag, const QRTRect& rect)
    : PresetBarMenuButton(tag, rect, "100%") {}

void PresetBarScaleMenuButton::setZoom(double zoom) {
    mZoom = zoom;
    setLabel(QRTPresetBarRules::percentText(zoom));
}

bool PresetBarScaleMenuButton::takeChanged() {
    const bool changed = mChanged;
    mChanged = false;
    return changed;
}

void PresetBarScaleMenuButton::pressed(const QRTPoint&, int32_t buttons) {
    if (buttons & (QRTMouse::kDoubleClick | QRTMouse::kControl | QRTMouse::kAlt)) {
        mZoom = 1.0;
        mChanged = true;
    } else {
        mValue = mValue > 0.5 ? 0.0 : 1.0;  // a plain click changes nothing else
    }
}

bool PresetBarScaleMenuButton::onWheel(const QRTPoint&, float distance, int32_t buttons) {
    mZoom = QRTPresetBarRules::wheelZoom(mZoom, distance, (buttons & QRTMouse::kShift) != 0);
    mChanged = true;
    notifyChanged();
    return true;
}

PresetBarScaleCornerControl::PresetBarScaleCornerControl(int32_t tag, const QRTRect& rect)
    : PresetBarScaleMenuButton(tag, rect) {}

void PresetBarScaleCornerControl::draw(QRTDrawContext* c) {
    const QRTRect& r = mRect;
    QRTPoint tri[3] = {{r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    c->setFillColor({0, 0, 0, 50});
    c->drawPolygon(tri, 3, QRTDrawStyle::kFilled);
    c->setFrameColor({255, 255, 255, 100});
    c->setLineWidth(1.0);
    for (int i = 1; i <= 6; ++i) {
        const double d = i * 4.0 - 2.0;
        if (d > r.width()) break;
        c->drawLine({r.right - d, r.bottom - 0.5}, {r.right - 0.5, r.bottom - d});
    }
}

int32_t PresetBarScaleCornerControl::onMouseDown(const QRTPoint&, int32_t buttons) {
    // The drag runs on the idle tick; the press only keeps the mouse here.
    return leftButton(buttons) ? QRTMouseResult::kHandled : QRTMouseResult::kHandledDone;
}

// ============================================================================ nudge, undo/redo

PresetBarNudgeControl::PresetBarNudgeControl(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {}

int32_t PresetBarNudgeControl::hoveredHalf() const {
    if (!mHover || mMouse.x < 0) return -1;
    return mMouse.x < middle(mRect).x ? 0 : 1;
}

void PresetBarNudgeControl::pressed(const QRTPoint& where, int32_t) { mValue = where.x < middle(mRect).x ? 0.0 : 1.0; }

void PresetBarNudgeControl::draw(QRTDrawContext* c) {
    roundRect(c, mInner, 3, kFace);
    const double mid = middle(mInner).x;
    const QRTRect halves[2] = {{mInner.left, mInner.top, mid, mInner.bottom}, {mid, mInner.top, mInner.right, mInner.bottom}};
    const int hovered = hoveredHalf();
    if (hovered >= 0) roundRect(c, halves[hovered], 3, kHover);
    c->setFrameColor({30, 30, 30, 255});
    c->setLineWidth(1.0);
    c->drawLine({mid, mInner.top + 4}, {mid, mInner.bottom - 4});
    for (int h = 0; h < 2; ++h) {
        const QRTColor color = hovered == h ? (mPressed ? kTextPressed : kTextHover) : kText;
        arrow(c, middle(halves[h]), 9.0, h == 0 ? -1 : 1, color);
    }
}

void PresetBarUndoRedoControl::setAvailability(bool undo, bool redo) {
    if (undo == mCanUndo && redo == mCanRedo) return;
    mCanUndo = undo;
    mCanRedo = redo;
    invalidate();
}

void PresetBarUndoRedoControl::draw(QRTDrawContext* c) {
    roundRect(c, mInner, 3, kFace);
    const double mid = middle(mInner).x;
    const QRTRect halves[2] = {{mInner.left, mInner.top, mid, mInner.bottom}, {mid, mInner.top, mInner.right, mInner.bottom}};
    const int hovered = hoveredHalf();
    if (hovered >= 0) roundRect(c, halves[hovered], 3, kHover);
    c->setFrameColor({30, 30, 30, 255});
    c->setLineWidth(1.0);
    c->drawLine({mid, mInner.top + 4}, {mid, mInner.bottom - 4});
    for (int h = 0; h < 2; ++h) {
        QRTColor color = hovered == h ? (mPressed ? kTextPressed : kTextHover) : kText;
        // What cannot be taken is drawn faint.
        if (!(h == 0 ? mCanUndo : mCanRedo)) color = {110, 110, 114, 255};
        turnArrow(c, middle(halves[h]), h == 0 ? -1 : 1, color);
    }
}

// ============================================================================ name

PresetBarNameControl::PresetBarNameControl(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {
    setControlRect(rect);
}

void PresetBarNameControl::setControlRect(const QRTRect& rect) {
    PresetBarBasicControl::setControlRect(rect);
    mInner = rect;
    mTextRect = {rect.left + 12, rect.top, rect.right - 12, rect.bottom};
}

void PresetBarNameControl::setName(const std::string& name, bool modified) {
    if (name == mName && modified == mModified) return;
    mName = name;
    mModified = modified;
    invalidate();
}

std::string PresetBarNameControl::shownText() const {
    return QRTPresetBarRules::fitName(mModified ? mName + " *" : mName, mTextRect.width());
}

void PresetBarNameControl::pressed(const QRTPoint&, int32_t) { mValue = mValue > 0.5 ? 0.0 : 1.0; }

void PresetBarNameControl::draw(QRTDrawContext* c) {
    roundRect(c, mRect, 3, kNameField);
    if (mHover) roundFrame(c, mRect, 3, {150, 150, 156, 255});
    // A faint inner shade at the top, as if the field were set into the bar.
    c->setFrameColor({0, 0, 0, 40});
    c->setLineWidth(1.0);
    c->drawLine({mRect.left + 3, mRect.top + 0.5}, {mRect.right - 3, mRect.top + 0.5});
    const std::string shown = shownText();
    QRTBarDraw::text(c, shown.c_str(), mTextRect, mModified ? kNameModified : QRTColor{0, 0, 0, 255});
    arrow(c, {mRect.right - 8, middle(mRect).y}, 7.0, mValue > 0.5 ? -2 : 2, {90, 90, 95, 255});
}

// ============================================================================ A/B

ABCompPresetBarControl::ABCompPresetBarControl(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {}

void ABCompPresetBarControl::pressed(const QRTPoint&, int32_t) { mValue = mValue > 0.5 ? 0.0 : 1.0; }

void ABCompPresetBarControl::draw(QRTDrawContext* c) {
    drawFace(c);
    const double w = mInner.width() / 3.0;
    const bool b = mValue > 0.5;
    const QRTRect ra{mInner.left + 3, mInner.top, mInner.left + w + 3, mInner.bottom};
    const QRTRect rs{mInner.left + w, mInner.top, mInner.left + 2 * w, mInner.bottom};
    const QRTRect rb{mInner.left + 2 * w - 3, mInner.top, mInner.right - 3, mInner.bottom};
    const QRTRect active = inset(b ? rb : ra, 1, 3);
    roundRect(c, active, 2, {70, 62, 50, 255});
    QRTBarDraw::text(c, "A", ra, b ? textColor() : kAccent);
    QRTBarDraw::text(c, "/", rs, textColor());
    QRTBarDraw::text(c, "B", rb, b ? kAccent : textColor());
}

ABCopyPresetBarControl::ABCopyPresetBarControl(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {}

void ABCopyPresetBarControl::setFromA(bool fromA) {
    if (fromA == mFromA) return;
    mFromA = fromA;
    invalidate();
}

void ABCopyPresetBarControl::draw(QRTDrawContext* c) {
    drawFace(c);
    const double w = mInner.width() / 3.0;
    const QRTColor color = textColor();
    QRTBarDraw::text(c, mFromA ? "A" : "B", {mInner.left + 3, mInner.top, mInner.left + w + 3, mInner.bottom}, color);
    QRTBarDraw::text(c, mFromA ? "B" : "A", {mInner.left + 2 * w - 3, mInner.top, mInner.right - 3, mInner.bottom}, color);
    const QRTPoint m = middle(mInner);
    c->setFrameColor(color);
    c->setLineWidth(1.5);
    c->drawLine({m.x - 6, m.y}, {m.x + 3, m.y});
    arrow(c, {m.x + 4, m.y}, 7.0, 1, color);
}

// ============================================================================ configuration button

PresetBarConfigMenuButton::PresetBarConfigMenuButton(int32_t tag, const QRTRect& rect)
    : PresetBarBasicControl(tag, rect) {}

void PresetBarConfigMenuButton::pressed(const QRTPoint&, int32_t) { mValue = mValue > 0.5 ? 0.0 : 1.0; }

void PresetBarConfigMenuButton::draw(QRTDrawContext* c) {
    drawFace(c);
    const bool open = mValue > 0.5;
    if (open) roundRect(c, mInner, 3, {101, 101, 107, 160});
    const QRTPoint m = middle(mInner);
    c->setFrameColor(open ? kAccent : textColor());
    c->setLineWidth(2.0);
    for (int i = -1; i <= 1; ++i) c->drawLine({m.x - 7, m.y + i * 4.0}, {m.x + 7, m.y + i * 4.0});
}

// ============================================================================ group switch

QRTPresetMenuGroupSwitch::QRTPresetMenuGroupSwitch(int32_t tag, const QRTRect& rect)
    : QRTHorizontalSwitch(rect, tag, nullptr, 3, QRTViewKind::kCustom) {
    mValue = 0.0;
}

void QRTPresetMenuGroupSwitch::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    invalidate();
}

QRTRect QRTPresetMenuGroupSwitch::tabRect(int32_t tab) const {
    const double w = std::floor((mRect.width() - 8) * 0.333);
    const double left = mRect.left + 4 + tab * (w + 1);
    return {left, mRect.top + 3, left + w, mRect.bottom - 3};
}

int32_t QRTPresetMenuGroupSwitch::tabAt(const QRTPoint& where) const {
    for (int32_t t = 0; t < 3; ++t)
        if (tabRect(t).containsInclusive(where)) return t;
    return -1;
}

void QRTPresetMenuGroupSwitch::draw(QRTDrawContext* c) {
    c->setFillColor({33, 32, 31, 255});
    c->drawRect(mRect, QRTDrawStyle::kFilled);
    roundFrame(c, inset(mRect, 1, 1), 3, kFace);
    static const char* const kLabels[3] = {"Application", "Designer", "My presets"};
    const int32_t active = static_cast<int32_t>(mValue * 2.0 + 0.5);
    for (int32_t t = 0; t < 3; ++t) {
        const QRTRect r = tabRect(t);
        const QRTColor accent = t == 2 ? kAccentUser : kAccent;
        if (t == active) {
            roundRect(c, r, 3, kFace);
            // The marker: a short bar of the group colour under the label.
            c->setFillColor(accent);
            const double cx = middle(r).x;
            c->drawRect({cx - 18, r.bottom - 3, cx + 18, r.bottom - 1}, QRTDrawStyle::kFilled);
        }
        if (t == mHoverTab) roundRect(c, r, 3, kHover);
        QRTBarDraw::text(c, kLabels[t], {r.left, r.top, r.right, r.bottom - 2},
                         t == active ? accent : (t == mHoverTab ? kTextBright : kText));
    }
}

int32_t QRTPresetMenuGroupSwitch::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    const int32_t t = tabAt(where);
    if (t < 0) return QRTMouseResult::kHandledDone;
    setValue(t * 0.5);
    notifyChanged();
    invalidate();
    return QRTMouseResult::kHandledDone;
}

int32_t QRTPresetMenuGroupSwitch::onMouseMoved(const QRTPoint& where, int32_t) {
    const int32_t t = tabAt(where);
    if (t != mHoverTab) {
        mHoverTab = t;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTPresetMenuGroupSwitch::onMouseUp(const QRTPoint&, int32_t) { return QRTMouseResult::kHandled; }

int32_t QRTPresetMenuGroupSwitch::onMouseEntered(const QRTPoint& where, int32_t buttons) {
    return onMouseMoved(where, buttons);
}

int32_t QRTPresetMenuGroupSwitch::onMouseExited(const QRTPoint&, int32_t) {
    mHoverTab = -1;
    invalidate();
    return QRTMouseResult::kHandled;
}

// ============================================================================ lists

QRTPresetCustomMenu::QRTPresetCustomMenu(int32_t tag, const QRTRect& rect) : QRTCustomControl(tag, rect, nullptr) {
    mValue = 0.0;
    layout();
}

void QRTPresetCustomMenu::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    layout();
    invalidate();
}

void QRTPresetCustomMenu::refillItems() {
    mItemCount = std::clamp(countItems(), 0, kMaxItems);
    mSelected = -1;
    mHovered = -1;
    mScroll = 0.0;
    layout();
    invalidate();
}

std::string QRTPresetCustomMenu::getItemText(int32_t item) const { return std::to_string(item); }

void QRTPresetCustomMenu::layout() {
    const double w = mRect.width();
    const double h = mRect.height() - kPadding;
    mVisibleColumns = std::max(1, static_cast<int32_t>(w / kCellWidth));
    mVisibleRows = std::max(1, static_cast<int32_t>(h / kCellHeight));
    mRowsPerColumn = QRTPresetBarRules::rowsPerColumn(mItemCount, w, h);
    mScrollbar = mRowsPerColumn > mVisibleRows;
    const double usable = w - kPadding - (mScrollbar ? kScrollbarWidth : 0.0);
    mCellWidth = std::min(kCellWidth, usable / mVisibleColumns);
}

QRTRect QRTPresetCustomMenu::cellRect(int32_t item) const {
    const int32_t column = item / std::max(1, mRowsPerColumn);
    const int32_t row = item % std::max(1, mRowsPerColumn);
    const double shift = mScrollbar ? mScroll * (mRowsPerColumn - mVisibleRows) * kCellHeight : 0.0;
    const double left = mRect.left + kPadding + column * mCellWidth;
    const double top = mRect.top + kPadding + row * kCellHeight - shift;
    return {left, top, left + mCellWidth - 2, top + kCellHeight};
}

int32_t QRTPresetCustomMenu::itemAt(const QRTPoint& where) const {
    if (!mRect.containsInclusive(where)) return -1;
    if (mScrollbar && where.x >= mRect.right - kScrollbarWidth) return -1;
    for (int32_t i = 0; i < mItemCount; ++i) {
        const QRTRect r = cellRect(i);
        if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom) return i;
    }
    return -1;
}

QRTRect QRTPresetCustomMenu::thumbRect() const {
    const QRTRect track{mRect.right - kScrollbarWidth, mRect.top, mRect.right, mRect.bottom};
    const double ratio = std::min(1.0, static_cast<double>(mVisibleRows) / std::max(1, mRowsPerColumn));
    const double h = std::max(12.0, track.height() * ratio);
    const double top = track.top + mScroll * (track.height() - h);
    return {track.left + 3, top + 2, track.right - 3, top + h - 2};
}

void QRTPresetCustomMenu::setScroll(double position) {
    mScroll = std::clamp(position, 0.0, 1.0);
    invalidate();
}

void QRTPresetCustomMenu::setSelected(int32_t item) {
    mSelected = item >= 0 && item < mItemCount ? item : -1;
    invalidate();
}

void QRTPresetCustomMenu::scrollIntoView(int32_t item) {
    if (!mScrollbar || item < 0) return;
    const int32_t row = item % std::max(1, mRowsPerColumn);
    const int32_t span = mRowsPerColumn - mVisibleRows;
    const double firstRow = mScroll * span;
    if (row < firstRow)
        setScroll(static_cast<double>(row) / span);
    else if (row >= firstRow + mVisibleRows)
        setScroll(static_cast<double>(row - mVisibleRows + 1) / span);
}

void QRTPresetCustomMenu::draw(QRTDrawContext* c) {
    c->setClipRect(mRect);
    // A dark backing so the names read well over the panel behind the overlay.
    roundRect(c, inset(mRect, 1, 0), 3, kListBacking);
    for (int32_t i = 0; i < mItemCount; ++i) {
        const QRTRect r = cellRect(i);
        if (r.bottom < mRect.top || r.top > mRect.bottom) continue;
        const bool selected = i == mSelected;
        if (selected) roundRect(c, inset(r, 0, 1), 3, {mAccent.r, mAccent.g, mAccent.b, 60});
        if (i == mHovered) roundFrame(c, inset(r, 0, 1), 3, {150, 150, 156, 200});
        if (selected) {
            c->setFillColor(mAccent);
            c->drawRect({r.left + 1, r.top + 5, r.left + 3, r.bottom - 5}, QRTDrawStyle::kFilled);
        }
        const std::string text = getItemText(i);
        QRTBarDraw::text(c, text.c_str(), {r.left + 8, r.top, r.right - 4, r.bottom},
                         selected ? kTextBright : (i == mHovered ? kTextHover : kText), QRTTextAlign::kLeft);
    }
    // Shadow over the top edge, as if the list slid under the tabs.
    static constexpr uint8_t kShadow[5] = {225, 175, 125, 75, 25};
    for (int b = 0; b < 5; ++b) {
        c->setFillColor({0, 0, 0, static_cast<uint8_t>(kShadow[b] / 3)});
        c->drawRect({mRect.left, mRect.top + b, mRect.right, mRect.top + b + 1}, QRTDrawStyle::kFilled);
    }
    if (mScrollbar) {
        c->setFillColor({0, 0, 0, 60});
        c->drawRect({mRect.right - kScrollbarWidth, mRect.top, mRect.right, mRect.bottom}, QRTDrawStyle::kFilled);
        const QRTColor thumb = mDragging || mScrollHover ? QRTColor{208, 224, 238, 200} : QRTColor{208, 224, 238, 100};
        roundRect(c, thumbRect(), 4, thumb);
    }
    c->resetClipRect();
}

void QRTPresetCustomMenu::notifyClick(int32_t item, bool outside) {
    mClicked = item;
    mClickOutside = outside;
    if (!outside) mSelected = item;
    setValue(outside ? 0.0 : static_cast<double>(item) / kMaxItems);
    notifyChanged();
    invalidate();
}

int32_t QRTPresetCustomMenu::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    if (mScrollbar && where.x >= mRect.right - kScrollbarWidth && mRect.containsInclusive(where)) {
        const QRTRect thumb = thumbRect();
        const QRTRect track{mRect.right - kScrollbarWidth, mRect.top, mRect.right, mRect.bottom};
        const double travel = std::max(1.0, track.height() - thumb.height() - 4);
        if ((buttons & QRTMouse::kControl) && !(where.y >= thumb.top && where.y <= thumb.bottom))
            setScroll((where.y - track.top - thumb.height() / 2) / travel);
        mDragging = true;
        mDragStartY = where.y;
        mDragStartScroll = mScroll;
        invalidate();
        return QRTMouseResult::kHandled;
    }
    const int32_t item = itemAt(where);
    notifyClick(item, item < 0);
    return QRTMouseResult::kHandledDone;
}

int32_t QRTPresetCustomMenu::onMouseMoved(const QRTPoint& where, int32_t buttons) {
    if (mDragging) {
        const QRTRect thumb = thumbRect();
        const double travel = std::max(1.0, mRect.height() - thumb.height() - 4);
        const double fine = (buttons & QRTMouse::kShift) ? 0.1 : 1.0;
        setScroll(mDragStartScroll + (where.y - mDragStartY) / travel * fine);
        return QRTMouseResult::kHandled;
    }
    const int32_t item = itemAt(where);
    const bool overBar = mScrollbar && where.x >= mRect.right - kScrollbarWidth;
    if (item != mHovered || overBar != mScrollHover) {
        mHovered = item;
        mScrollHover = overBar;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTPresetCustomMenu::onMouseUp(const QRTPoint&, int32_t) {
    if (mDragging) {
        mDragging = false;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTPresetCustomMenu::onMouseEntered(const QRTPoint& where, int32_t buttons) {
    return onMouseMoved(where, buttons);
}

int32_t QRTPresetCustomMenu::onMouseExited(const QRTPoint&, int32_t) {
    mHovered = -1;
    mScrollHover = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

bool QRTPresetCustomMenu::onWheel(const QRTPoint& where, float distance, int32_t buttons) {
    if ((buttons & QRTMouse::kShift) && mItemCount > 0 && !(mScrollbar && where.x >= mRect.right - kScrollbarWidth)) {
        int32_t item = mSelected < 0 ? 0 : mSelected + (distance > 0 ? -1 : 1);
        item = std::clamp(item, 0, mItemCount - 1);
        notifyClick(item, false);
        scrollIntoView(item);
        return true;
    }
    if (mScrollbar) {
        setScroll(mScroll + (distance > 0 ? -0.02 : 0.02));
        return true;
    }
    return false;
}

QRTCategoryColumn::QRTCategoryColumn(int32_t tag, const QRTRect& rect, const QRTBrowserSource* source)
    : QRTPresetCustomMenu(tag, rect), mSource(source) {}

int32_t QRTCategoryColumn::countItems() const {
    const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
    return lib && mSource ? lib->categoryCount(mSource->shownGroup()) : 0;
}

std::string QRTCategoryColumn::getItemText(int32_t item) const {
    const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
    if (!lib || !mSource || item < 0 || item >= lib->categoryCount(mSource->shownGroup())) return {};
    return lib->group(mSource->shownGroup()).categories[static_cast<size_t>(item)].name;
}

QRTPresetColumns::QRTPresetColumns(int32_t tag, const QRTRect& rect, const QRTBrowserSource* source)
    : QRTPresetCustomMenu(tag, rect), mSource(source) {}

int32_t QRTPresetColumns::countItems() const {
    const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
    return lib && mSource ? lib->entryCount(mSource->shownGroup(), mSource->shownCategory()) : 0;
}

std::string QRTPresetColumns::getItemText(int32_t item) const {
    const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
    std::string name;
    if (lib && mSource) name = lib->entryName(mSource->shownGroup(), mSource->shownCategory(), item);
    return QRTPresetBarRules::presetItemText(item, name);
}

// ============================================================================ designer photo

QRTDesignerLogo::QRTDesignerLogo(int32_t tag, const QRTRect& rect, QRTBitmap* photo)
    : QRTCustomControl(tag, rect, photo) {
    mValue = 0.0;
}

void QRTDesignerLogo::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    invalidate();
}

void QRTDesignerLogo::setDesigner(int32_t designer) {
    if (designer == mDesigner) return;
    mDesigner = designer;
    invalidate();
}

QRTRect QRTDesignerLogo::photoRect() const {
    const double cx = (mRect.left + mRect.right) / 2;
    return {cx - 60, mRect.bottom - 130, cx + 60, mRect.bottom - 10};
}

std::string QRTDesignerLogo::initials(const std::string& name) {
    std::string out;
    int words = 0;
    bool start = true;
    for (char ch : name) {
        if (ch == ' ') {
            start = true;
            continue;
        }
        if (start && words < 3) {
            out += ch;
            out += '.';
            ++words;
        }
        start = false;
    }
    return out;
}

void QRTDesignerLogo::draw(QRTDrawContext* c) {
    roundRect(c, inset(mRect, 1, 1), 3, kListBacking);
    if (mDesigner < 0) return;
    const QRTRect p = photoRect();
    if (mDesigner == 0 && mBitmap) {
        c->drawBitmap(mBitmap, p, {0, 0}, 1.0f);
    } else {
        roundRect(c, p, 6, {44, 44, 47, 255});
        roundFrame(c, p, 6, {0, 0, 0, 120});
        QRTBarDraw::text(c, initials(mName).c_str(), p, {245, 242, 219, 255}, 1, gFontComic32);
    }
    if (mHover && mLink.size() > 8) {
        roundRect(c, inset(p, -3, -3), 5, {156, 203, 255, 50});
        roundFrame(c, inset(p, -3, -3), 5, {156, 203, 255, 120});
    }
}

int32_t QRTDesignerLogo::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    if (mDesigner >= 0 && photoRect().containsInclusive(where)) {
        // Opening the link is the bar's business (the shell); value 1 tells it.
        setValue(1.0);
    } else {
        setValue(0.0);
    }
    notifyChanged();
    return QRTMouseResult::kHandledDone;
}

int32_t QRTDesignerLogo::onMouseMoved(const QRTPoint& where, int32_t) {
    const bool hover = mDesigner >= 0 && photoRect().containsInclusive(where);
    if (hover != mHover) {
        mHover = hover;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTDesignerLogo::onMouseEntered(const QRTPoint& where, int32_t buttons) { return onMouseMoved(where, buttons); }

int32_t QRTDesignerLogo::onMouseExited(const QRTPoint&, int32_t) {
    mHover = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

// ============================================================================ bottom info

QRTPresetMenuBottomTextInfo::QRTPresetMenuBottomTextInfo(int32_t tag, const QRTRect& rect)
    : QRTCustomControl(tag, rect, nullptr) {
    setPosition(0, 0, -1);
}

void QRTPresetMenuBottomTextInfo::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    invalidate();
}

QRTRect QRTPresetMenuBottomTextInfo::buttonRect() const {
    const double third = mRect.width() / 3;
    return {mRect.left + third, mRect.top + 4, mRect.right - third, mRect.bottom - 5};
}

void QRTPresetMenuBottomTextInfo::setPosition(int32_t group, int32_t category, int32_t index) {
    mGroup = group;
    mCategory = category;
    mIndex = index;
    if (group != QRTPresetLibrary::kMyPresets) {
        mText = "Factory presets are integral part of the plugin";
        setHint("Factory presets are integral part of the plugin and they are NOT stored as files");
    } else {
        mText = "Show file in Explorer";
        const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
        std::string hint;
        if (!lib || lib->root().empty()) {
            hint = "Error while locating the preset file";
        } else {
            hint = lib->root();
            int32_t folder = category;
            if (index >= 0)
                if (const QRTPresetEntry* e = lib->entry(group, category, index)) folder = e->folderCategory;
            if (folder > 0 && folder < lib->categoryCount(group)) {
                const QRTPresetCategory& cat = lib->group(group).categories[static_cast<size_t>(folder)];
                if (!cat.folderName.empty()) hint += "/" + cat.folderName;
            }
            if (index >= 0)
                if (const QRTPresetEntry* e = lib->entry(group, category, index)) hint += "/" + e->fileName + ".qrt";
        }
        setHint(hint.c_str());
    }
    invalidate();
}

void QRTPresetMenuBottomTextInfo::draw(QRTDrawContext* c) {
    const QRTRect face = inset(mRect, 1, 1);
    roundRect(c, face, 3, kFace);
    roundFrame(c, face, 3, {60, 60, 64, 255});
    if (mGroup == QRTPresetLibrary::kMyPresets) {
        const QRTRect b = buttonRect();
        roundRect(c, b, 3, mHover ? QRTColor{101, 101, 107, 160} : QRTColor{56, 56, 60, 255});
        QRTBarDraw::text(c, mText.c_str(), b, mHover ? kTextBright : kText);
    } else {
        QRTBarDraw::text(c, mText.c_str(), face, kText);
    }
}

int32_t QRTPresetMenuBottomTextInfo::onMouseDown(const QRTPoint&, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    if (mGroup == QRTPresetLibrary::kMyPresets && onOpenFolder) onOpenFolder();
    return QRTMouseResult::kHandledDone;
}

int32_t QRTPresetMenuBottomTextInfo::onMouseMoved(const QRTPoint& where, int32_t) {
    const bool hover = mGroup == QRTPresetLibrary::kMyPresets && buttonRect().containsInclusive(where);
    if (hover != mHover) {
        mHover = hover;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTPresetMenuBottomTextInfo::onMouseEntered(const QRTPoint& where, int32_t buttons) {
    return onMouseMoved(where, buttons);
}

int32_t QRTPresetMenuBottomTextInfo::onMouseExited(const QRTPoint&, int32_t) {
    mHover = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

// ============================================================================ configuration menu

QRTConfigMenuExitButton::QRTConfigMenuExitButton(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {}

void QRTConfigMenuExitButton::pressed(const QRTPoint&, int32_t) { mValue = 1.0; }

QRTConfigMenuKickButton::QRTConfigMenuKickButton(int32_t tag, const QRTRect& rect, std::string label, std::string button)
    : PresetBarBasicControl(tag, rect), mLabel(std::move(label)), mButton(std::move(button)) {}

QRTRect QRTConfigMenuKickButton::labelRect() const {
    return {mRect.left + 20, mRect.top, (mRect.left + mRect.right) / 2, mRect.bottom};
}

QRTRect QRTConfigMenuKickButton::rightRect() const {
    return {(mRect.left + mRect.right) / 2 + 4, mRect.top + 3, mRect.right - 4, mRect.bottom - 3};
}

void QRTConfigMenuKickButton::drawRowFrame(QRTDrawContext* c) {
    roundRect(c, mRect, 4, {44, 44, 47, 100});
    QRTBarDraw::text(c, mLabel.c_str(), labelRect(), kText, QRTTextAlign::kLeft);
}

void QRTConfigMenuKickButton::draw(QRTDrawContext* c) {
    drawRowFrame(c);
    const QRTRect b = rightRect();
    const bool hover = mHover && b.containsInclusive(mMouse);
    roundRect(c, b, 3, kFace);
    if (hover) roundRect(c, b, 3, kHover);
    QRTBarDraw::text(c, mButton.c_str(), b, hover ? kTextBright : kText);
}

int32_t QRTConfigMenuKickButton::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    mMouse = where;
    if (rightRect().containsInclusive(where)) {
        mPressed = true;
        setValueAndNotify(1.0);
    } else {
        setValue(0.0);
    }
    invalidate();
    return QRTMouseResult::kHandled;
}

QRTConfigMenu2waySwitch::QRTConfigMenu2waySwitch(int32_t tag, const QRTRect& rect)
    : QRTConfigMenuKickButton(tag, rect, "Hints:", "") {
    mValue = 1.0;
}

QRTRect QRTConfigMenu2waySwitch::segmentRect(int32_t segment) const {
    const QRTRect r = rightRect();
    const double mid = (r.left + r.right) / 2;
    return segment == 0 ? QRTRect{r.left, r.top, mid - 1, r.bottom} : QRTRect{mid + 1, r.top, r.right, r.bottom};
}

void QRTConfigMenu2waySwitch::draw(QRTDrawContext* c) {
    drawRowFrame(c);
    roundRect(c, rightRect(), 3, kFace);
    static const char* const kNames[2] = {"Hide", "Show"};
    const int32_t on = mValue > 0.5 ? 1 : 0;
    for (int32_t s = 0; s < 2; ++s) {
        const QRTRect r = segmentRect(s);
        const bool hover = mHover && r.containsInclusive(mMouse);
        if (s == on) roundRect(c, inset(r, 1, 1), 3, {70, 62, 50, 255});
        if (hover) roundFrame(c, r, 3, {150, 150, 156, 255});
        QRTBarDraw::text(c, kNames[s], r, s == on ? kAccent : (hover ? kTextBright : kText));
    }
}

int32_t QRTConfigMenu2waySwitch::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    mMouse = where;
    for (int32_t s = 0; s < 2; ++s)
        if (segmentRect(s).containsInclusive(where)) setValueAndNotify(s);
    invalidate();
    return QRTMouseResult::kHandled;
}

QRTConfigPluginInfoText::QRTConfigPluginInfoText(int32_t tag, const QRTRect& rect)
    : QRTConfigMenuKickButton(tag, rect, "Plugin's version:", QRTPresetBarRules::versionText()) {}

QRTRect QRTConfigPluginInfoText::rightRect() const {
    return {mRect.left + 150, mRect.top + 3, mRect.right - 4, mRect.bottom - 3};
}

void QRTConfigPluginInfoText::draw(QRTDrawContext* c) {
    drawRowFrame(c);
    const QRTRect r = rightRect();
    roundFrame(c, r, 3, kFace);
    QRTBarDraw::text(c, mButton.c_str(), r, kText, 1, gFontArial10Menu);
}

int32_t QRTConfigPluginInfoText::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    if (rightRect().containsInclusive(where)) setValueAndNotify(1.0);
    return QRTMouseResult::kHandledDone;
}

// ============================================================================ message box

QRTMessagePanel::QRTMessagePanel(int32_t tag, const QRTRect& rect) : QRTCustomControl(tag, rect, nullptr) {}

void QRTMessagePanel::setMessage(std::string text, std::string caption) {
    mText = std::move(text);
    mCaption = std::move(caption);
    mHoverOk = false;
    invalidate();
}

QRTRect QRTMessagePanel::boxRect() const {
    const QRTPoint m = middle(mRect);
    const double w = std::min(320.0, mRect.width() - 20);
    return {m.x - w / 2, m.y - 55, m.x + w / 2, m.y + 55};
}

QRTRect QRTMessagePanel::okRect() const {
    const QRTRect b = boxRect();
    const double cx = (b.left + b.right) / 2;
    return {cx - 36, b.bottom - 34, cx + 36, b.bottom - 10};
}

void QRTMessagePanel::draw(QRTDrawContext* c) {
    c->setFillColor({0, 0, 0, 150});
    c->drawRect(mRect, QRTDrawStyle::kFilled);
    const QRTRect b = boxRect();
    roundRect(c, inset(b, -2, -2), 7, {0, 0, 0, 90});
    roundRect(c, b, 6, {38, 38, 41, 255});
    roundFrame(c, b, 6, {80, 80, 86, 255});
    QRTRect captionRect{b.left + 14, b.top + 8, b.right - 14, b.top + 28};
    const std::string caption = mCaption.empty() ? std::string("Message") : mCaption;
    QRTBarDraw::text(c, caption.c_str(), captionRect, kAccent, QRTTextAlign::kLeft);
    c->setFrameColor({60, 60, 64, 255});
    c->setLineWidth(1.0);
    c->drawLine({b.left + 10, b.top + 31.5}, {b.right - 10, b.top + 31.5});
    // The text in lines that fit, by the name field's width estimate.
    std::vector<std::string> lines;
    std::string line, word;
    const double width = b.width() - 28;
    auto widthOf = [](const std::string& s) {
        double w = 0;
        for (char ch : s) w += QRTPresetBarRules::charWidth(ch) * 0.62;
        return w;
    };
    auto flushWord = [&] {
        if (word.empty()) return;
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && widthOf(candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (char ch : mText) {
        if (ch == ' ' || ch == '\n') {
            flushWord();
            if (ch == '\n') {
                lines.push_back(line);
                line.clear();
            }
        } else {
            word += ch;
        }
    }
    flushWord();
    if (!line.empty()) lines.push_back(line);
    double y = b.top + 36;
    for (size_t i = 0; i < lines.size() && i < 2; ++i, y += 18)
        QRTBarDraw::text(c, lines[i].c_str(), {b.left + 14, y, b.right - 14, y + 18}, kTextHover, QRTTextAlign::kLeft);
    const QRTRect ok = okRect();
    roundRect(c, ok, 3, kFace);
    if (mHoverOk) roundRect(c, ok, 3, kHover);
    QRTBarDraw::text(c, "OK", ok, mHoverOk ? kTextBright : kText);
}

int32_t QRTMessagePanel::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (leftButton(buttons) && okRect().containsInclusive(where) && onDismiss) {
        auto dismiss = onDismiss;
        dismiss();
        return QRTMouseResult::kHandledDone;
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTMessagePanel::onMouseMoved(const QRTPoint& where, int32_t) {
    const bool hover = okRect().containsInclusive(where);
    if (hover != mHoverOk) {
        mHoverOk = hover;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTMessagePanel::onMouseExited(const QRTPoint&, int32_t) {
    mHoverOk = false;
    invalidate();
    return QRTMouseResult::kHandled;
}
