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
    QRTConfigMenuKickButton(int32_t tag, const QRTRect& rect, std::string label, std::string button);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    QRTRect labelRect() const;
    virtual QRTRect rightRect() const;

protected:
    void drawRowFrame(QRTDrawContext* context);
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
    // The version text is longer than the other rows' buttons: it starts further left.
    QRTRect rightRect() const override;
};

// The configuration overlay's controls.
class PresetBarConfigMenu {
public:
    explicit PresetBarConfigMenu(QRTPresetBarEditor* owner) : mOwner(owner) {}
    virtual ~PresetBarConfigMenu() = default;

    void build(QRTViewContainer* overlay, double width, double height);
    void layout(double width, double height);

    QRTConfigMenuExitButton* exitAbove = nullptr;
    QRTConfigMenuExitButton* exitBelow = nullptr;
    QRTConfigMenuKickButton* manualRow = nullptr;
    QRTConfigMenu2waySwitch* hintsRow = nullptr;
    QRTConfigPluginInfoText* versionRow = nullptr;

private:
    QRTPresetBarEditor* mOwner;
};
