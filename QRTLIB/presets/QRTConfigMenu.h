#pragma once

// The configuration menu: the bar's second overlay, with its manual, hints and version
// rows and the invisible areas around them that close it (PresetBarConfigMenu owns
// them; their clicks go through the bar's dispatcher). Editor (UI) thread only.

#include <cstdint>
#include <string>

#include "QRTControls.h"
#include "QRTPresetBarControls.h"

class QRTPresetBarEditor;

class QRTConfigMenuExitButton : public PresetBarBasicControl {
public:
    QRTConfigMenuExitButton(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext*) override {}

protected:
    void pressed(const QRTPoint& where, int32_t buttons) override;
};

// A row: label on the left, a button on the right.
class QRTConfigMenuKickButton : public PresetBarBasicControl {
public:
    static constexpr double kRightStart = 140.0;
    QRTConfigMenuKickButton(int32_t tag, const QRTRect& rect, std::string label, std::string button);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    QRTRect labelRect() const;
    QRTRect rightRect() const;
    // The row the keyboard is on draws a frame around its control part.
    void setKeyFocus(bool focus);
    bool hasKeyFocus() const { return mKeyFocus; }

protected:
    void drawRowFrame(QRTDrawContext* context);
    bool mKeyFocus = false;
    std::string mLabel;
    std::string mButton;
};

class QRTConfigMenu2waySwitch : public QRTConfigMenuKickButton {
public:
    QRTConfigMenu2waySwitch(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    QRTRect segmentRect(int32_t segment) const;
};

class QRTConfigPluginInfoText : public QRTConfigMenuKickButton {
public:
    QRTConfigPluginInfoText(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    const std::string& getVersion() const { return mButton; }
};

// The configuration overlay's controls.
class PresetBarConfigMenu {
public:
    explicit PresetBarConfigMenu(QRTPresetBarEditor* owner) : mOwner(owner) {}
    virtual ~PresetBarConfigMenu() = default;

    void build(QRTViewContainer* overlay, double width, double height);
    void layout(double width, double height);
    // Keys while the menu is open (Escape is the bar's): Up/Down or Tab move between the
    // manual and hints rows, Left/Right choose Hide/Show, Return opens the manual or
    // switches the hints. True when used.
    bool key(uint32_t key);
    // No row has the keyboard (when the menu opens).
    void clearFocus();
    int32_t focusedRow() const { return mFocus; }

    QRTConfigMenuExitButton* exitAbove = nullptr;
    QRTConfigMenuExitButton* exitBelow = nullptr;
    QRTConfigMenuKickButton* manualRow = nullptr;
    QRTConfigMenu2waySwitch* hintsRow = nullptr;
    QRTConfigPluginInfoText* versionRow = nullptr;

private:
    void setFocus(int32_t row);
    QRTPresetBarEditor* mOwner;
    int32_t mFocus = -1;  // 0 manual, 1 hints
};
