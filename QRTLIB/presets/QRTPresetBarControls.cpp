#include "QRTPresetBarControls.h"

#include <algorithm>
#include <cmath>

#include "QRTPresetRecord.h"
#include "QRTResources.h"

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
    if (mMeasured) return mShown;
    return QRTPresetBarRules::fitText(fullText(), mTextRect.width(), [](const std::string& s) {
        double w = 0;
        for (char ch : s) w += QRTPresetBarRules::charWidth(ch);
        return w;
    });
}

void PresetBarNameControl::pressed(const QRTPoint&, int32_t) { mValue = mValue > 0.5 ? 0.0 : 1.0; }

int32_t PresetBarNameControl::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (buttons & QRTMouse::kRight) {
        mRightClick = true;
        notifyChanged();
        return QRTMouseResult::kHandledDone;
    }
    return PresetBarBasicControl::onMouseDown(where, buttons);
}

bool PresetBarNameControl::takeRightClick() {
    const bool right = mRightClick;
    mRightClick = false;
    return right;
}

void PresetBarNameControl::draw(QRTDrawContext* c) {
    roundRect(c, mRect, 3, kNameField);
    if (mHover) roundFrame(c, mRect, 3, {150, 150, 156, 255});
    // A faint inner shade at the top, as if the field were set into the bar.
    c->setFrameColor({0, 0, 0, 40});
    c->setLineWidth(1.0);
    c->drawLine({mRect.left + 3, mRect.top + 0.5}, {mRect.right - 3, mRect.top + 0.5});
    // Fitted with the font's own widths: estimates let wide letters run under the
    // triangle and past the field's edges.
    c->setFont(gFontArial14);
    mShown = QRTPresetBarRules::fitText(fullText(), mTextRect.width(),
                                        [c](const std::string& s) { return c->getStringWidth(s.c_str()); });
    mMeasured = true;
    QRTBarDraw::text(c, mShown.c_str(), mTextRect, mModified ? kNameModified : QRTColor{0, 0, 0, 255});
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

// ============================================================================ name edit field

PresetBarNameEditField::PresetBarNameEditField(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {
    mInner = rect;
}

void PresetBarNameEditField::start(const QRTRect& rect, std::string prompt, std::string text) {
    mPrompt = std::move(prompt);
    mText = std::string(qrtCutUtf8(text, kMaxBytes));
    mCaret = mText.size();
    setControlRect(rect);
    mInner = rect;
}

void PresetBarNameEditField::stop() {
    setControlRect({mRect.left, mRect.top, mRect.left, mRect.top});
    mInner = mRect;
    mText.clear();
    mCaret = 0;
}

void PresetBarNameEditField::pressed(const QRTPoint&, int32_t) { mCaret = mText.size(); }

bool PresetBarNameEditField::edit(uint32_t key, const std::string& text) {
    const auto isContinuation = [this](size_t i) {
        return i < mText.size() && (static_cast<unsigned char>(mText[i]) & 0xC0) == 0x80;
    };
    const auto previous = [&](size_t i) {
        if (i == 0) return i;
        do --i;
        while (i > 0 && isContinuation(i));
        return i;
    };
    const auto next = [&](size_t i) {
        if (i >= mText.size()) return mText.size();
        do ++i;
        while (isContinuation(i));
        return i;
    };
    switch (key) {
        case QRTBarKeys::kBackspace:
            if (mCaret > 0) {
                const size_t from = previous(mCaret);
                mText.erase(from, mCaret - from);
                mCaret = from;
            }
            break;
        case QRTBarKeys::kDelete:
            if (mCaret < mText.size()) mText.erase(mCaret, next(mCaret) - mCaret);
            break;
        case QRTBarKeys::kLeft: mCaret = previous(mCaret); break;
        case QRTBarKeys::kRight: mCaret = next(mCaret); break;
        case QRTBarKeys::kHome: mCaret = 0; break;
        case QRTBarKeys::kEnd: mCaret = mText.size(); break;
        default: {
            // Typed text: no control characters (they would break every list that shows
            // the name) and no "/" (a file name, not a path).
            if (text.empty()) return false;
            for (unsigned char ch : text)
                if (ch < 0x20 || ch == 0x7F || ch == '/') return true;  // swallowed, not typed
            if (mText.size() + text.size() > kMaxBytes) return true;
            mText.insert(mCaret, text);
            mCaret += text.size();
            break;
        }
    }
    invalidate();
    return true;
}

void PresetBarNameEditField::draw(QRTDrawContext* c) {
    if (mRect.width() <= 0) return;
    roundRect(c, mRect, 3, {250, 250, 250, 255});
    roundFrame(c, mRect, 3, kAccent, 1.5);
    c->setFont(gFontArial14);
    const auto measure = [c](const std::string& s) { return c->getStringWidth(s.c_str()); };
    double x = mRect.left + 8;
    if (!mPrompt.empty()) {
        QRTBarDraw::text(c, mPrompt.c_str(), {x, mRect.top, mRect.right - 8, mRect.bottom}, {110, 110, 116, 255},
                         QRTTextAlign::kLeft);
        x += measure(mPrompt) + 6;
    }
    const QRTRect area{x, mRect.top, mRect.right - 8, mRect.bottom};
    // The part before the caret stays in view: its start gives way to "…" when long.
    std::string before = mText.substr(0, mCaret);
    if (measure(before) > area.width() - 4) {
        const std::string cut = QRTPresetBarRules::kEllipsis;
        size_t from = 0;
        while (from < before.size() && measure(cut + before.substr(from)) > area.width() - 4) {
            do ++from;
            while (from < before.size() && (static_cast<unsigned char>(before[from]) & 0xC0) == 0x80);
        }
        before = cut + before.substr(from);
    }
    const std::string shown = before + mText.substr(mCaret);
    c->setClipRect(area);
    QRTBarDraw::text(c, shown.c_str(), area, {0, 0, 0, 255}, QRTTextAlign::kLeft);
    const double caretX = std::min(area.right - 1, area.left + measure(before)) + 0.5;
    c->setFrameColor({0, 0, 0, 255});
    c->setLineWidth(1.0);
    c->drawLine({caretX, mRect.top + 4}, {caretX, mRect.bottom - 4});
    c->resetClipRect();
}
