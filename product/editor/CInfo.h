#pragma once

#include <string>

#include "QRTControls.h"

// The about panel: the about plate with the version line and a line for the host
// format. Its link area (the plate's web-address line) opens the maker's web site;
// a click anywhere else closes the panel.
class CInfo : public QRTCustomControl {
public:
    static constexpr int32_t kTag = 28;

    CInfo(const QRTRect& rect, QRTBitmap* plate);

    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;

    void setLinkArea(const QRTRect& area) { mLinkArea = area; }
    const QRTRect& getLinkArea() const { return mLinkArea; }
    bool isLinkHovered() const { return mHover; }
    const char* getVersionText() const { return mVersionText; }

    // The address the link opens: the maker's web address, as a full https URL.
    static std::string linkAddress();

private:
    char mVersionText[32];
    QRTRect mPanelRect;
    QRTRect mLinkArea;
    bool mHover = false;
};
