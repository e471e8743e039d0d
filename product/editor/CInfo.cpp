/*
 * Draws the about panel over its plate bitmap and handles its mouse input. draw paints the plate,
 * then the version text and the current plugin format's host line on top, and it underlines the
 * link area while mHover is set. onMouseMoved keeps mHover in step with the pointer. onMouseDown
 * either opens linkAddress in the shell or toggles the control's value between 0 and 1 and
 * notifies listeners.
 */
#include "CInfo.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "QRTPluginFormat.h"
#include "QRTResources.h"
#include "QRTShell.h"
#include "VelmoraArtwork.h"

namespace {
constexpr const char* kVersion = "2.2.0.0";
}  // namespace

CInfo::CInfo(const QRTRect& rect, QRTBitmap* plate) : QRTCustomControl(kTag, rect, plate), mPanelRect(rect) {
    // snprintf truncates to the 32-byte buffer and always terminates it, so a longer version
    // string is cut rather than overrun.
    std::snprintf(mVersionText, sizeof mVersionText, "v.%s", kVersion);
    setDefaultValue(0.5);
    mValue = 0.0;
    // The area is inset 110 points from each side and spans 130 to 154 points below the top. A
    // panel from 0 to 400 wide gives 110..290.
    mLinkArea = {rect.left + 110, rect.top + 130, rect.right - 110, rect.top + 154};
}

std::string CInfo::linkAddress() {
    std::string address = Velmora::getMakerWebAddress();
    // A scheme is prepended only when none is present, so an address that already contains "://"
    // passes through unchanged.
    if (address.find("://") == std::string::npos) address = "https://" + address;
    return address;
}

void CInfo::draw(QRTDrawContext* context) {
    if (!context) return;
    if (mBitmap) context->drawBitmap(mBitmap, mPanelRect, {0, 0}, 1.0f);
    context->setFontColor(kInfoTextColor);
    context->setFont(gFontArial12);
    context->drawString(mVersionText, {296, 69, 396, 79}, QRTTextAlign::kLeft);
    context->setFont(gFontArial10);
    // The host line spans the panel's full width between y 208 and 218.
    context->drawString(QRTPluginFormat::hostLine(QRTPluginFormat::current()), {0, 208, mPanelRect.width(), 218}, 1);
    if (mHover) {
        // Underlines the plate's web-address line.
        context->setFrameColor(kLinkColor);
        context->drawLine({mLinkArea.left, mLinkArea.bottom - 4}, {mLinkArea.right, mLinkArea.bottom - 4});
    }
}

int32_t CInfo::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!(buttons & QRTMouse::kLeft)) return QRTMouseResult::kNotHandled;
    if (mLinkArea.containsInclusive(where)) {
        QRTShell::open(linkAddress());
        return QRTMouseResult::kHandledDone;
    }
    // lround rounds halves away from zero. The first click takes 0.0 to 1.0, and a value left at
    // the 0.5 default rounds to 1 and becomes 0.0.
    mValue = std::lround(mValue) == 0 ? 1.0 : 0.0;
    notifyChanged();  // closes the panel (tag 28)
    invalidate();
    return QRTMouseResult::kHandledDone;
}

int32_t CInfo::onMouseMoved(const QRTPoint& where, int32_t) {
    const bool hover = mLinkArea.containsInclusive(where);
    const bool changed = hover != mHover;
    mHover = hover;
    // Repaints when hovering starts or ends, so the underline appears or is erased. It also
    // repaints on every move while hovering.
    if (changed || mHover) invalidate();
    return QRTMouseResult::kHandled;
}
