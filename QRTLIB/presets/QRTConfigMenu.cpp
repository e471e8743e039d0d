/*
 * Draws and runs the rows of the configuration overlay, and builds, places and steers them from
 * the keyboard. Each row is a QRTConfigMenuKickButton: a label on the left and, from 140 points
 * in, a control part whose clicks report through setValueAndNotify. The hints switch and the
 * version box draw that part their own way. build hands every control to the overlay container,
 * then layout centres the three 400-point rows and stretches the two exit areas across the full
 * width above and below them. key moves mFocus between the manual row (0) and the hints row (1),
 * and sends hint changes and manual requests straight to the owner's dispatch.
 */
#include "QRTConfigMenu.h"

#include "QRTPresetBarEditor.h"
#include "QRTPresetBarRules.h"
#include "QRTResources.h"

using namespace QRTBarColors;
using QRTBarDraw::arrow;
using QRTBarDraw::inset;
using QRTBarDraw::leftButton;
using QRTBarDraw::middle;
using QRTBarDraw::roundFrame;
using QRTBarDraw::roundRect;
using QRTBarDraw::turnArrow;

QRTConfigMenuExitButton::QRTConfigMenuExitButton(int32_t tag, const QRTRect& rect) : PresetBarBasicControl(tag, rect) {}

// The inherited press handler notifies right after this hook, so each click on an exit area
// reports 1.0 under its tag.
void QRTConfigMenuExitButton::pressed(const QRTPoint&, int32_t) { mValue = 1.0; }

QRTConfigMenuKickButton::QRTConfigMenuKickButton(int32_t tag, const QRTRect& rect, std::string label, std::string button)
    : PresetBarBasicControl(tag, rect), mLabel(std::move(label)), mButton(std::move(button)) {}

QRTRect QRTConfigMenuKickButton::labelRect() const {
    // The label runs from 20 points in up to where the control part starts; for a row at left 200
    // that is 220 to 340.
    return {mRect.left + 20, mRect.top, mRect.left + kRightStart, mRect.bottom};
}

// Every row's button, switch or value starts at the same place: 140 points in leaves
// the labels their room and the version text its own.
QRTRect QRTConfigMenuKickButton::rightRect() const {
    // The margins are 3 points top and bottom and 4 on the right: a row 200..600 by 51..79 gives
    // 340..596 by 54..76.
    return {mRect.left + kRightStart, mRect.top + 3, mRect.right - 4, mRect.bottom - 3};
}

void QRTConfigMenuKickButton::setKeyFocus(bool focus) {
    // An unchanged focus returns early, so a focus move redraws only the rows whose frame changes.
    if (focus == mKeyFocus) return;
    mKeyFocus = focus;
    invalidate();
}

void QRTConfigMenuKickButton::drawRowFrame(QRTDrawContext* c) {
    roundRect(c, mRect, 4, kRowBacking);
    roundRect(c, mRect, 4, {44, 44, 47, 100});
    // The focus frame is drawn around the control part with a negative inset of 2, the same way
    // the message panel draws its shadow outside the box.
    if (mKeyFocus) roundFrame(c, inset(rightRect(), -2, -2), 4, kAccent, 1.5);
    QRTBarDraw::text(c, mLabel.c_str(), labelRect(), kText, QRTTextAlign::kLeft);
}

void QRTConfigMenuKickButton::draw(QRTDrawContext* c) {
    drawRowFrame(c);
    const QRTRect b = rightRect();
    // Hover counts only while the pointer is over the button part, not anywhere on the row.
    const bool hover = mHover && b.containsInclusive(mMouse);
    roundRect(c, b, 3, kFace);
    if (hover) roundRect(c, b, 3, kHover);
    QRTBarDraw::text(c, mButton.c_str(), b, hover ? kTextBright : kText);
}

int32_t QRTConfigMenuKickButton::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    mMouse = where;
    // A click on the button part marks the row pressed and notifies with 1.0. A click on the label
    // only sets the value to 0 without notifying, so listeners hear only button clicks. The
    // inherited mouse-up clears the pressed look.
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
    // Starts on 1, the "Show" segment.
    mValue = 1.0;
}

QRTRect QRTConfigMenu2waySwitch::segmentRect(int32_t segment) const {
    const QRTRect r = rightRect();
    // The control part is split at its centre with a 2-point gap: for 340..596 the midpoint is
    // 468, giving 340..467 and 469..596.
    const double mid = (r.left + r.right) / 2;
    return segment == 0 ? QRTRect{r.left, r.top, mid - 1, r.bottom} : QRTRect{mid + 1, r.top, r.right, r.bottom};
}

void QRTConfigMenu2waySwitch::draw(QRTDrawContext* c) {
    drawRowFrame(c);
    roundRect(c, rightRect(), 3, kFace);
    static const char* const kNames[2] = {"Hide", "Show"};
    // Any value above 0.5 reads as Show (segment 1), anything else as Hide.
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
    // The segments are disjoint, so at most one matches and notifies with its index. A click in
    // the gap notifies nothing but still redraws.
    for (int32_t s = 0; s < 2; ++s)
        if (segmentRect(s).containsInclusive(where)) setValueAndNotify(s);
    invalidate();
    return QRTMouseResult::kHandled;
}

QRTConfigPluginInfoText::QRTConfigPluginInfoText(int32_t tag, const QRTRect& rect)
    : QRTConfigMenuKickButton(tag, rect, "Plugin's version:", QRTPresetBarRules::versionText()) {}

void QRTConfigPluginInfoText::draw(QRTDrawContext* c) {
    drawRowFrame(c);
    const QRTRect r = rightRect();
    roundFrame(c, r, 3, kFace);
    // 12 points, not the 10 of a menu line: legible down to 70 %; shortened only if a
    // longer text than today's would run past the box.
    c->setFont(gFontArial12);
    // The text is fitted to the box less 4 points on each side, measured with the 12-point font
    // just set on the context.
    const std::string shown = QRTPresetBarRules::fitText(mButton, r.width() - 8, [c](const std::string& t) {
        return c->getStringWidth(t.c_str());
    });
    QRTBarDraw::text(c, shown.c_str(), r, kText, 1, gFontArial12);
}

int32_t QRTConfigPluginInfoText::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    // A click on the version box reports 1.0 under the same tag as the exit areas. Every press
    // ends the mouse handling.
    if (rightRect().containsInclusive(where)) setValueAndNotify(1.0);
    return QRTMouseResult::kHandledDone;
}

// ============================================================================ the menu overlay

void PresetBarConfigMenu::build(QRTViewContainer* overlay, double width, double height) {
    // False from addControl means the overlay took nothing, and a fresh control has no view yet,
    // so it is deleted here and its member stays null. layout and key check each member for null
    // before using it.
    auto add = [overlay](auto* control) -> decltype(control) {
        if (overlay->addControl(control)) return control;
        delete control;
        return nullptr;
    };
    // These rects are provisional; layout, called at the end, centres the rows.
    exitAbove = add(new QRTConfigMenuExitButton(QRTPresetBarEditor::kTagConfig, {0, 0, width, 50}));
    manualRow = add(new QRTConfigMenuKickButton(QRTPresetBarEditor::kTagManual, {0, 51, 400, 79}, "Manual:", "Open"));
    hintsRow = add(new QRTConfigMenu2waySwitch(QRTPresetBarEditor::kTagHints, {0, 99, 400, 127}));
    versionRow = add(new QRTConfigPluginInfoText(QRTPresetBarEditor::kTagConfig, {0, 147, 400, 175}));
    // The lower exit area reaches from just under the version row to the overlay's bottom.
    exitBelow = add(new QRTConfigMenuExitButton(QRTPresetBarEditor::kTagConfig, {0, 176, width, height}));
    layout(width, height);
}

void PresetBarConfigMenu::layout(double width, double height) {
    // The rows are centred on c: for width 800, c is 400 and each row spans 200..600. The strips
    // 79..99 and 127..147 between the rows belong to no control.
    const double c = width / 2;
    if (exitAbove) exitAbove->setControlRect({0, 0, width, 50});
    if (manualRow) manualRow->setControlRect({c - 200, 51, c + 200, 79});
    if (hintsRow) hintsRow->setControlRect({c - 200, 99, c + 200, 127});
    if (versionRow) versionRow->setControlRect({c - 200, 147, c + 200, 175});
    if (exitBelow) exitBelow->setControlRect({0, 176, width, height});
}

void PresetBarConfigMenu::setFocus(int32_t row) {
    mFocus = row;
    if (manualRow) manualRow->setKeyFocus(row == 0);
    if (hintsRow) hintsRow->setKeyFocus(row == 1);
}

void PresetBarConfigMenu::clearFocus() { setFocus(-1); }

bool PresetBarConfigMenu::key(uint32_t key) {
    switch (key) {
        // Up always ends on the manual row, from no focus (-1) as well as from either row.
        case QRTBarKeys::kUp: setFocus(mFocus <= 0 ? 0 : mFocus - 1); return true;
        // Down goes to the hints row from either row, but from no focus it goes to the manual row
        // first.
        case QRTBarKeys::kDown: setFocus(mFocus < 0 ? 0 : 1); return true;
        case QRTBarKeys::kTab: setFocus(mFocus == 0 ? 1 : 0); return true;
        case QRTBarKeys::kLeft:
        case QRTBarKeys::kRight:
            // Left and Right act only on the focused hints row, yet the key counts as used in
            // every case. The switch is set with setValue and the change is dispatched to the
            // owner here.
            if (mFocus == 1 && hintsRow) {
                const double v = key == QRTBarKeys::kLeft ? 0.0 : 1.0;
                hintsRow->setValue(v);
                mOwner->dispatch(QRTPresetBarEditor::kTagHints, v);
            }
            return true;
        case QRTBarKeys::kReturn:
            // Return on the manual row dispatches as a click on "Open" would. On the hints row it
            // flips the switch: any value above 0.5 becomes 0, anything else becomes 1. With no
            // focus it does nothing but still counts as used.
            if (mFocus == 0) {
                mOwner->dispatch(QRTPresetBarEditor::kTagManual, 1.0);
            } else if (mFocus == 1 && hintsRow) {
                const double v = hintsRow->getValue() > 0.5 ? 0.0 : 1.0;
                hintsRow->setValue(v);
                mOwner->dispatch(QRTPresetBarEditor::kTagHints, v);
            }
            return true;
        default:
            return false;
    }
}
