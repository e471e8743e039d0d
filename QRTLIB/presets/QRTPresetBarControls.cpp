/*
 * Draws the preset bar's small controls and turns their mouse input into values.
 * PresetBarBasicControl holds the shared pattern. mInner is the rect inset by 4. A left press sets
 * mPressed, calls the virtual pressed hook, where each subclass writes its new mValue, and then
 * notifies. Enter, move and exit keep mHover and mMouse current for drawing. Most subclasses
 * override only pressed and draw. The scale button and the name control add flags that are read
 * and cleared with takeChanged and takeRightClick. The name edit field keeps a UTF-8 string with
 * caret and anchor byte offsets and edits it from keys, clipboard and mouse. It measures each
 * character boundary while drawing, so hit tests match the font.
 */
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
    // The drawing area sits 4 points inside the rect on every side, and setControlRect keeps it
    // that way.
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
    // Pressed takes precedence over hover, and hover over the plain colour.
    if (mPressed) return kTextPressed;
    if (mHover) return kTextHover;
    return kText;
}

void PresetBarBasicControl::draw(QRTDrawContext* c) { drawFace(c); }

void PresetBarBasicControl::pressed(const QRTPoint&, int32_t) {}

int32_t PresetBarBasicControl::onMouseDown(const QRTPoint& where, int32_t buttons) {
    // Only the left button presses; any other button ends the mouse handling at once.
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    mPressed = true;
    mFlash = 30;
    mMouse = where;
    // pressed runs before notifyChanged, so listeners read the value the subclass has just set.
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
    // Redraws only when the pointer really moved, since drawing depends on mMouse.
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
    // (-1, -1) marks that there is no pointer; hoveredHalf tests x < 0 for it.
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
    // Only the label follows the new zoom. mChanged is left alone, so a zoom set from outside is
    // not reported back through takeChanged.
    setLabel(QRTPresetBarRules::percentText(zoom));
}

bool PresetBarScaleMenuButton::takeChanged() {
    // Read and clear, so each change is reported once.
    const bool changed = mChanged;
    mChanged = false;
    return changed;
}

void PresetBarScaleMenuButton::pressed(const QRTPoint&, int32_t buttons) {
    // A double click, or a click with Control or Alt, resets the zoom to 1.0 and leaves the menu
    // toggle as it was.
    if (buttons & (QRTMouse::kDoubleClick | QRTMouse::kControl | QRTMouse::kAlt)) {
        mZoom = 1.0;
        mChanged = true;
    } else {
        mValue = mValue > 0.5 ? 0.0 : 1.0;  // a plain click changes nothing else
    }
}

bool PresetBarScaleMenuButton::onWheel(const QRTPoint&, float distance, int32_t buttons) {
    // Each wheel step changes the zoom through the shared rule, with Shift passed on, and notifies
    // at once. Returning true keeps the wheel event here.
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
        // The grip lines sit 2, 6, 10 … 22 points from the corner. A control 12 wide stops at d =
        // 14 and so draws three lines.
        const double d = i * 4.0 - 2.0;
        if (d > r.width()) break;
        c->drawLine({r.right - d, r.bottom - 0.5}, {r.right - 0.5, r.bottom - d});
    }
}

// The base handler is never called, so a press neither notifies nor shows the pressed look.
int32_t PresetBarScaleCornerControl::onMouseDown(const QRTPoint&, int32_t buttons) {
    // The drag runs on the idle tick; the press only keeps the mouse here.
    return leftButton(buttons) ? QRTMouseResult::kHandled : QRTMouseResult::kHandledDone;
}

// ============================================================================ nudge, undo/redo

PresetBarNudgeControl::PresetBarNudgeControl(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {}

int32_t PresetBarNudgeControl::hoveredHalf() const {
    // There is no hovered half while the pointer is outside, or after an exit has reset its
    // position.
    if (!mHover || mMouse.x < 0) return -1;
    return mMouse.x < middle(mRect).x ? 0 : 1;
}

// The pressed half becomes the value, 0 for left and 1 for right, so listeners can tell the two
// directions apart.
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
        // The press colour shows only on the hovered half.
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
    // Called again here so that mInner and mTextRect follow this class's rules from the start.
    // Inside the constructor the call reaches this class's override.
    setControlRect(rect);
}

void PresetBarNameControl::setControlRect(const QRTRect& rect) {
    PresetBarBasicControl::setControlRect(rect);
    // The field uses the whole rect, not the 4-point inset of the other controls.
    mInner = rect;
    // Clear of the triangle (its left corner lies 12.2 points in from the right edge) by a
    // margin, so a long name never touches it.
    mTextRect = {rect.left + 12, rect.top, rect.right - kTextRightInset, rect.bottom};
}

void PresetBarNameControl::setName(const std::string& name, bool modified) {
    if (name == mName && modified == mModified) return;
    mName = name;
    mModified = modified;
    invalidate();
}

std::string PresetBarNameControl::shownText() const {
    // After a draw, the text fitted with the real font is returned. Before any draw, the widths
    // come from per-byte estimates.
    if (mMeasured) return mShown;
    return QRTPresetBarRules::fitText(fullText(), mTextRect.width(), [](const std::string& s) {
        double w = 0;
        for (char ch : s) w += QRTPresetBarRules::charWidth(ch);
        return w;
    });
}

void PresetBarNameControl::pressed(const QRTPoint&, int32_t) { mValue = mValue > 0.5 ? 0.0 : 1.0; }

int32_t PresetBarNameControl::onMouseDown(const QRTPoint& where, int32_t buttons) {
    // A right click only raises the flag and notifies, without pressing or toggling;
    // takeRightClick reads and clears the flag.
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
    // The arrow's direction flips with the value.
    arrow(c, {mRect.right - 8, middle(mRect).y}, 7.0, mValue > 0.5 ? -2 : 2, {90, 90, 95, 255});
}

// ============================================================================ A/B

ABCompPresetBarControl::ABCompPresetBarControl(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {}

void ABCompPresetBarControl::pressed(const QRTPoint&, int32_t) { mValue = mValue > 0.5 ? 0.0 : 1.0; }

void ABCompPresetBarControl::draw(QRTDrawContext* c) {
    drawFace(c);
    // Three equal columns hold A, the slash and B, with A moved 3 points right and B 3 points
    // left, toward the slash.
    const double w = mInner.width() / 3.0;
    // A value of 1 makes B the active side.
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
    // mFromA puts A on the left and B on the right, otherwise the reverse, with the arrow pointing
    // at the right-hand letter.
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

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx; previous and next step over them.
bool isContinuationByte(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }
// What may go into a preset name: no control characters (they would break every list
// that shows the name) and no "/" (a file name, not a path).
bool acceptable(const std::string& text) {
    // A single bad byte rejects the whole text, so typed text is taken whole or not at all.
    for (unsigned char ch : text)
        if (ch < 0x20 || ch == 0x7F || ch == '/') return false;
    return true;
}
// Pasted text as a name: its first line, without what a name may not hold.
std::string asName(const std::string& text) {
    // Example: "a/b\tc\nd" gives "ab c". The slash is dropped, the tab becomes a space and
    // everything after the line break is ignored.
    std::string out;
    for (unsigned char ch : text) {
        if (ch == '\n' || ch == '\r') break;
        if (ch == '\t') ch = ' ';
        if (ch < 0x20 || ch == 0x7F || ch == '/') continue;
        out += static_cast<char>(ch);
    }
    return out;
}
}  // namespace

PresetBarNameEditField::PresetBarNameEditField(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {
    mInner = rect;
}

void PresetBarNameEditField::start(const QRTRect& rect, std::string prompt, std::string text) {
    mPrompt = std::move(prompt);
    mText = std::string(qrtCutUtf8(text, kMaxBytes));
    // All selected: typing replaces the suggestion, an arrow key keeps it.
    mAnchor = 0;
    mCaret = mText.size();
    mScroll = 0.0;
    mMeasured = false;
    mDragging = false;
    // setControlRect insets mInner by 4, so it is widened back to the whole rect.
    setControlRect(rect);
    mInner = rect;
}

void PresetBarNameEditField::stop() {
    // A zero-width rect at the same corner hides the field, since draw and onMouseDown both return
    // early on a width of 0.
    setControlRect({mRect.left, mRect.top, mRect.left, mRect.top});
    mInner = mRect;
    mText.clear();
    mCaret = mAnchor = 0;
    mDragging = false;
}

size_t PresetBarNameEditField::previous(size_t i) const {
    // Steps back over continuation bytes to the start of the previous character; 0 stays 0.
    if (i == 0) return 0;
    do --i;
    while (i > 0 && isContinuationByte(mText[i]));
    return i;
}

size_t PresetBarNameEditField::next(size_t i) const {
    // For "é!", where é takes two bytes, next(0) is 2 and next(2) is 3. At or past the end it
    // returns the size.
    if (i >= mText.size()) return mText.size();
    do ++i;
    while (i < mText.size() && isContinuationByte(mText[i]));
    return i;
}

// Words are runs of anything but spaces; going left skips the spaces first.
size_t PresetBarNameEditField::wordStart(size_t i) const {
    while (i > 0 && mText[previous(i)] == ' ') i = previous(i);
    while (i > 0 && mText[previous(i)] != ' ') i = previous(i);
    // Example with "ab  cd": from 6 the first loop finds no space and the second stops at 4. From
    // 4 the first loop skips to 2 and the second goes on to 0.
    return i;
}

size_t PresetBarNameEditField::wordEnd(size_t i) const {
    while (i < mText.size() && mText[i] == ' ') i = next(i);
    while (i < mText.size() && mText[i] != ' ') i = next(i);
    // From 0 in "ab  cd" the first loop finds no space and the second stops at 2.
    return i;
}

void PresetBarNameEditField::eraseSelection() {
    // With no selection, from equals to and nothing is removed, but the anchor still joins the
    // caret and the measured widths are marked stale.
    const size_t from = selectionStart(), to = selectionEnd();
    mText.erase(from, to - from);
    mCaret = mAnchor = from;
    mMeasured = false;
}

void PresetBarNameEditField::insert(const std::string& text) {
    eraseSelection();
    // The room left never goes below 0, even for a text already longer than kMaxBytes, so the
    // unsigned subtraction cannot wrap.
    const size_t room = kMaxBytes - std::min(kMaxBytes, mText.size());
    const std::string piece(qrtCutUtf8(text, room));
    mText.insert(mCaret, piece);
    mCaret += piece.size();
    mAnchor = mCaret;
    mMeasured = false;
}

bool PresetBarNameEditField::edit(uint32_t key, const std::string& text, int32_t modifiers) {
    const bool shift = (modifiers & QRTBarKeys::kModShift) != 0;
    const bool control = (modifiers & QRTBarKeys::kModControl) != 0;
    // Taken before any change, so each case acts on the selection as it was when the key arrived.
    const bool selection = mAnchor != mCaret;
    // Moves the caret; Shift keeps the other end of the selection where it was.
    const auto moveTo = [&](size_t to) {
        mCaret = to;
        if (!shift) mAnchor = to;
    };
    switch (key) {
        case QRTBarKeys::kBackspace:
            // With no selection, the anchor moves one character or one word back and that span to
            // the caret is erased as a selection. At offset 0 nothing is removed.
            if (!selection) mAnchor = control ? wordStart(mCaret) : previous(mCaret);
            eraseSelection();
            break;
        case QRTBarKeys::kDelete:
            if (!selection) mAnchor = control ? wordEnd(mCaret) : next(mCaret);
            eraseSelection();
            break;
        case QRTBarKeys::kLeft:
            // Left without Shift on a selection collapses it to its start (with Control, to the
            // word start before it) instead of moving one character.
            if (selection && !shift)
                moveTo(control ? wordStart(selectionStart()) : selectionStart());
            else
                moveTo(control ? wordStart(mCaret) : previous(mCaret));
            break;
        case QRTBarKeys::kRight:
            if (selection && !shift)
                moveTo(control ? wordEnd(selectionEnd()) : selectionEnd());
            else
                moveTo(control ? wordEnd(mCaret) : next(mCaret));
            break;
        case QRTBarKeys::kHome: moveTo(0); break;
        case QRTBarKeys::kEnd: moveTo(mText.size()); break;
        default: {
            if (control && text.empty()) {
                switch (key) {
                    case 'a':
                        mAnchor = 0;
                        mCaret = mText.size();
                        break;
                    case 'c':
                        if (selection && mClipboard.set) mClipboard.set(selectedText());
                        break;
                    case 'x':
                        // Cut erases only when the clipboard took the text, so a failed copy loses
                        // nothing.
                        if (selection && mClipboard.set && mClipboard.set(selectedText())) eraseSelection();
                        break;
                    case 'v': {
                        std::string pasted;
                        if (mClipboard.get && mClipboard.get(pasted)) {
                            // Pasted text is cut down to its first line of allowed characters. An
                            // empty result inserts nothing and keeps the selection.
                            pasted = asName(pasted);
                            if (!pasted.empty()) insert(pasted);
                        }
                        break;
                    }
                    // Any other Control key is reported as unused.
                    default: return false;
                }
                break;
            }
            if (text.empty()) return false;
            if (!acceptable(text)) return true;  // swallowed, not typed
            // Typed text that would push the name past kMaxBytes, once it replaces the selection,
            // is dropped whole. For example, 10 bytes with 3 selected plus 2 typed count as 9.
            if (mText.size() - (selectionEnd() - selectionStart()) + text.size() > kMaxBytes) return true;
            insert(text);
            break;
        }
    }
    // Every handled key redraws, even one that changed nothing.
    invalidate();
    return true;
}

double PresetBarNameEditField::xOf(size_t offset) const {
    offset = std::min(offset, mText.size());
    // The boundary table from the last draw gives exact positions. The result is in view
    // coordinates: after the prompt and less the scroll.
    if (mMeasured && offset < mBoundaryX.size()) return mTextLeft - mScroll + mBoundaryX[offset];
    // Not drawn since the text changed: the estimated widths.
    double x = 0;
    for (size_t i = 0; i < offset; ++i)
        if (!isContinuationByte(mText[i])) x += QRTPresetBarRules::charWidth(mText[i]);
    return mTextLeft - mScroll + x;
}

size_t PresetBarNameEditField::offsetAt(double x) const {
    size_t best = 0;
    double bestDistance = 1e9;
    // Visits each character start and the end. Stepping to size + 1 after the end is what stops
    // the loop, because next(size) returns size.
    for (size_t i = 0; i <= mText.size(); i = (i == mText.size() ? i + 1 : next(i))) {
        const double d = std::fabs(xOf(i) - x);
        // Only a strictly closer offset wins, so a tie keeps the earlier one.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int32_t PresetBarNameEditField::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons) || mRect.width() <= 0) return QRTMouseResult::kHandledDone;
    const size_t at = offsetAt(where.x);
    if (buttons & QRTMouse::kDoubleClick) {
        // The word under the pointer (or the run of spaces there).
        const bool onSpace = at < mText.size() && mText[at] == ' ';
        size_t from = at, to = at;
        const auto same = [&](size_t i) { return (mText[i] == ' ') == onSpace; };
        while (from > 0 && same(previous(from))) from = previous(from);
        while (to < mText.size() && same(to)) to = next(to);
        mAnchor = from;
        mCaret = to;
        mDragging = false;
    } else {
        mCaret = at;
        // Shift extends the selection from the existing anchor.
        if (!(buttons & QRTMouse::kShift)) mAnchor = at;
        mDragging = true;
    }
    mMouse = where;
    // Notifies on every click, double clicks included.
    notifyChanged();
    invalidate();
    return QRTMouseResult::kHandled;
}

int32_t PresetBarNameEditField::onMouseMoved(const QRTPoint& where, int32_t buttons) {
    // Only the caret follows the drag, while the anchor stays where the press put it, and that gap
    // forms the selection.
    if (mDragging && leftButton(buttons)) {
        const size_t at = offsetAt(where.x);
        if (at != mCaret) {
            mCaret = at;
            invalidate();
        }
    } else {
        // A move without the left button ends any drag.
        mDragging = false;
    }
    return PresetBarBasicControl::onMouseMoved(where, buttons);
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
    mTextLeft = x;
    // Every character boundary measured with the font it is drawn in.
    mBoundaryX.assign(mText.size() + 1, 0.0);
    for (size_t i = 1; i <= mText.size(); ++i)
        if (i == mText.size() || !isContinuationByte(mText[i])) mBoundaryX[i] = measure(mText.substr(0, i));
    mMeasured = true;
    // Scrolled so the caret stays in view, and no further than the text needs.
    const double caret = mBoundaryX[mCaret];
    const double room = area.width() - 4;
    // Example: with room 100, text 250 wide, the caret at 180 and scroll 0, 180 > 100 so the
    // scroll becomes 80, which lies within the clamp of 0..150.
    if (caret - mScroll > room) mScroll = caret - room;
    if (caret - mScroll < 0) mScroll = caret;
    // The clamp also pulls the scroll back when the text shrinks, so no blank space shows after
    // the text's end.
    mScroll = std::clamp(mScroll, 0.0, std::max(0.0, mBoundaryX.back() - room));

    // From here the drawing is clipped to the text area, so scrolled-away text and selection stay
    // hidden.
    c->setClipRect(area);
    if (mAnchor != mCaret) {
        // mMeasured was just set, so these positions come from the font's real widths.
        const double a = xOf(selectionStart()), b = xOf(selectionEnd());
        c->setFillColor({168, 204, 240, 255});
        c->drawRect({a, mRect.top + 4, b, mRect.bottom - 4}, QRTDrawStyle::kFilled);
    }
    QRTBarDraw::text(c, mText.c_str(), {area.left - mScroll, area.top, area.right + 2000, area.bottom}, {0, 0, 0, 255},
                     QRTTextAlign::kLeft);
    const double caretX = std::floor(xOf(mCaret)) + 0.5;
    c->setFrameColor({0, 0, 0, 255});
    c->setLineWidth(1.0);
    c->drawLine({caretX, mRect.top + 4}, {caretX, mRect.bottom - 4});
    c->resetClipRect();
}
