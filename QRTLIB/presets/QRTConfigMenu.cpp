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
    roundRect(c, mRect, 4, kRowBacking);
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

// ============================================================================ the menu overlay

void PresetBarConfigMenu::build(QRTViewContainer* overlay, double width, double height) {
    auto add = [overlay](auto* control) -> decltype(control) {
        if (overlay->addControl(control)) return control;
        delete control;
        return nullptr;
    };
    exitAbove = add(new QRTConfigMenuExitButton(QRTPresetBarEditor::kTagConfig, {0, 0, width, 50}));
    manualRow = add(new QRTConfigMenuKickButton(QRTPresetBarEditor::kTagManual, {0, 51, 400, 79}, "Manual:", "Open"));
    hintsRow = add(new QRTConfigMenu2waySwitch(QRTPresetBarEditor::kTagHints, {0, 99, 400, 127}));
    versionRow = add(new QRTConfigPluginInfoText(QRTPresetBarEditor::kTagConfig, {0, 147, 400, 175}));
    exitBelow = add(new QRTConfigMenuExitButton(QRTPresetBarEditor::kTagConfig, {0, 176, width, height}));
    layout(width, height);
}

void PresetBarConfigMenu::layout(double width, double height) {
    const double c = width / 2;
    if (exitAbove) exitAbove->setControlRect({0, 0, width, 50});
    if (manualRow) manualRow->setControlRect({c - 200, 51, c + 200, 79});
    if (hintsRow) hintsRow->setControlRect({c - 200, 99, c + 200, 127});
    if (versionRow) versionRow->setControlRect({c - 200, 147, c + 200, 175});
    if (exitBelow) exitBelow->setControlRect({0, 176, width, height});
}
