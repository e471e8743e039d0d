#include "QRTPresetBarControls.h"

#include <algorithm>
#include <cmath>

using namespace QRTBarColors;
using QRTBarDraw::arrow;
using QRTBarDraw::inset;
using QRTBarDraw::leftButton;
using QRTBarDraw::middle;
using QRTBarDraw::roundFrame;
using QRTBarDraw::roundRect;
using QRTBarDraw::turnArrow;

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
