#pragma once

// The controls of the preset bar, its browser and its configuration menu. They draw
// themselves with the engine's drawing context (no artwork: flat rounded shapes in the
// panel's dark greys) and report clicks through the usual control path; every click
// ends in the bar's dispatcher (QRTPresetBarEditor::dispatch), keyed by the tag.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QRTControls.h"

class QRTPresetBarEditor;

// Pure rules of the bar, kept apart so they can be checked without a window.
namespace QRTPresetBarRules {
// Estimated width of one character of a preset name, in points.
double charWidth(char c);
// The name as the name field shows it in `width` points: cut to its first n - 8
// characters, "..." and its last 5 when it does not fit (n = characters that fit).
std::string fitName(const std::string& text, double width);
// 0.01 or less means "unset" (1.0); anything else limited to 0.7..4.0.
double limitZoom(double factor);
// The factor the frame gets: the window height truncated to whole points.
double effectiveZoom(double factor, double unzoomedHeight);
// One wheel event on the percentage: +-0.05 a notch, +-0.01 with Shift.
double wheelZoom(double zoom, float distance, bool fine);
// The corner drag's ratio: the larger of the two moves, stretched a little.
double cornerRatio(double rx, double ry);
// "100%"
std::string percentText(double zoom);
// List layout: rows per column for `items` cells in a `width` x `height` list.
int32_t rowsPerColumn(int32_t items, double width, double height);
// "00. Name" (at most 32 characters of the name).
std::string presetItemText(int32_t item, const std::string& name);
// "v.2.2.0.0 (sh.6.2.2b) build:07221109aax.x64"
std::string versionText();
// The manual's message box for a shell result (0 = nothing to show): text and caption.
bool manualFailureMessage(int32_t shellResult, std::string& text, std::string& caption);
}  // namespace QRTPresetBarRules

// Shared drawing helpers.
namespace QRTBarDraw {
void roundRect(QRTDrawContext* c, const QRTRect& r, double radius, const QRTColor& fill);
void roundFrame(QRTDrawContext* c, const QRTRect& r, double radius, const QRTColor& frame, double width = 1.0);
void text(QRTDrawContext* c, const char* s, const QRTRect& r, const QRTColor& color, int32_t align = 1,
          QRTFont* font = nullptr);
QRTRect inset(const QRTRect& r, double dx, double dy);
}  // namespace QRTBarDraw

// Bar palette.
namespace QRTBarColors {
inline constexpr QRTColor kBar{30, 30, 30, 255};
inline constexpr QRTColor kFace{44, 44, 47, 255};
inline constexpr QRTColor kHover{101, 101, 107, 100};
inline constexpr QRTColor kText{184, 184, 184, 255};
inline constexpr QRTColor kTextHover{219, 219, 219, 255};
inline constexpr QRTColor kTextPressed{250, 250, 250, 255};
inline constexpr QRTColor kTextBright{245, 246, 249, 255};
inline constexpr QRTColor kNameField{223, 223, 223, 255};
inline constexpr QRTColor kNameModified{100, 60, 60, 255};
// The panel's warm accent (the lamp glow of the meter) for what is active.
inline constexpr QRTColor kAccent{232, 168, 76, 255};
inline constexpr QRTColor kAccentUser{120, 176, 226, 255};
}  // namespace QRTBarColors

// Common look and mouse states of every bar control.
class PresetBarBasicControl : public QRTCustomControl {
public:
    PresetBarBasicControl(int32_t tag, const QRTRect& rect);

    virtual void setControlRect(const QRTRect& rect);

    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseUp(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseEntered(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;

    bool isHovered() const { return mHover; }
    bool isPressed() const { return mPressed; }
    int32_t getFlashCounter() const { return mFlash; }
    const QRTRect& getInner() const { return mInner; }

protected:
    // The face (rounded rectangle, hover highlight).
    void drawFace(QRTDrawContext* context);
    QRTColor textColor() const;
    // What a left press does before the listener hears of it.
    virtual void pressed(const QRTPoint& where, int32_t buttons);

    QRTRect mInner;
    bool mHover = false;
    bool mPressed = false;
    int32_t mFlash = 0;
    QRTPoint mMouse{-1, -1};
};

class PresetBarLabelButton : public PresetBarBasicControl {
public:
    PresetBarLabelButton(int32_t tag, const QRTRect& rect, std::string label);
    void draw(QRTDrawContext* context) override;
    void setLabel(std::string label);
    const std::string& getLabel() const { return mLabel; }

protected:
    void pressed(const QRTPoint& where, int32_t buttons) override;
    std::string mLabel;
};

class PresetBarMenuButton : public PresetBarLabelButton {
public:
    using PresetBarLabelButton::PresetBarLabelButton;
};

// The zoom percentage: wheel, Shift-wheel, double click or Ctrl/Alt click to reset.
class PresetBarScaleMenuButton : public PresetBarMenuButton {
public:
    PresetBarScaleMenuButton(int32_t tag, const QRTRect& rect);
    bool onWheel(const QRTPoint& where, float distance, int32_t buttons) override;
    void setZoom(double zoom);
    double getZoom() const { return mZoom; }
    // Set by a wheel step or a reset; the bar takes the zoom from here then.
    bool takeChanged();

protected:
    void pressed(const QRTPoint& where, int32_t buttons) override;
    double mZoom = 1.0;
    bool mChanged = false;
};

// The zoom corner: a translucent triangle with diagonal lines. The drag itself runs on
// the bar's idle tick.
class PresetBarScaleCornerControl : public PresetBarScaleMenuButton {
public:
    PresetBarScaleCornerControl(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    bool onWheel(const QRTPoint&, float, int32_t) override { return false; }
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;

protected:
    void pressed(const QRTPoint&, int32_t) override {}
};

// Two arrow halves: left sets 0, right 1.
class PresetBarNudgeControl : public PresetBarBasicControl {
public:
    PresetBarNudgeControl(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    int32_t hoveredHalf() const;

protected:
    void pressed(const QRTPoint& where, int32_t buttons) override;
};

class PresetBarUndoRedoControl : public PresetBarNudgeControl {
public:
    using PresetBarNudgeControl::PresetBarNudgeControl;
    void draw(QRTDrawContext* context) override;
    void setAvailability(bool undo, bool redo);

private:
    bool mCanUndo = false;
    bool mCanRedo = false;
};

class PresetBarNameControl : public PresetBarBasicControl {
public:
    PresetBarNameControl(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    void setName(const std::string& name, bool modified);
    const std::string& getName() const { return mName; }
    bool isModified() const { return mModified; }
    // What the field shows (with " *" when modified, fitted).
    std::string shownText() const;
    void setControlRect(const QRTRect& rect) override;
    const QRTRect& getTextRect() const { return mTextRect; }

protected:
    void pressed(const QRTPoint& where, int32_t buttons) override;

private:
    std::string mName = "Default";
    bool mModified = false;
    QRTRect mTextRect;
};

class ABCompPresetBarControl : public PresetBarBasicControl {
public:
    ABCompPresetBarControl(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;

protected:
    void pressed(const QRTPoint& where, int32_t buttons) override;
};

class ABCopyPresetBarControl : public PresetBarBasicControl {
public:
    ABCopyPresetBarControl(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    void setFromA(bool fromA);
    bool isFromA() const { return mFromA; }

private:
    bool mFromA = true;
};

class PresetBarConfigMenuButton : public PresetBarBasicControl {
public:
    PresetBarConfigMenuButton(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;

protected:
    void pressed(const QRTPoint& where, int32_t buttons) override;
};

// An invisible area of the bar that closes open menus (tag 87).
class PresetBarCloseArea : public QRTKickButton {
public:
    using QRTKickButton::QRTKickButton;
    void setControlRect(const QRTRect& rect) {
        mRect = mBaseRect = rect;
        if (mEngineView) mEngineView->setViewRect(rect);
    }
};

// ------------------------------------------------------------------------ browser

// Three tabs: "Application", "Designer", "My presets" (values 0, 0.5, 1).
class QRTPresetMenuGroupSwitch : public QRTHorizontalSwitch {
public:
    QRTPresetMenuGroupSwitch(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseUp(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseEntered(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;
    bool onWheel(const QRTPoint&, float, int32_t) override { return false; }
    void setControlRect(const QRTRect& rect);
    QRTRect tabRect(int32_t tab) const;
    int32_t tabAt(const QRTPoint& where) const;

private:
    int32_t mHoverTab = -1;
};

// A scrollable multi-column list of cells.
class QRTPresetCustomMenu : public QRTCustomControl {
public:
    static constexpr int32_t kMaxItems = 511;
    static constexpr double kCellWidth = 200.0;
    static constexpr double kCellHeight = 20.0;
    static constexpr double kPadding = 4.0;
    static constexpr double kScrollbarWidth = 16.0;

    QRTPresetCustomMenu(int32_t tag, const QRTRect& rect);

    virtual void setControlRect(const QRTRect& rect);
    virtual void refillItems();
    virtual std::string getItemText(int32_t item) const;
    // How many items there are to show (before the limit).
    virtual int32_t countItems() const { return 0; }

    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseUp(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseEntered(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;
    bool onWheel(const QRTPoint& where, float distance, int32_t buttons) override;

    int32_t getItemCount() const { return mItemCount; }
    int32_t getSelected() const { return mSelected; }
    void setSelected(int32_t item);
    int32_t getClickedItem() const { return mClicked; }
    bool wasClickOutside() const { return mClickOutside; }
    int32_t getRowsPerColumn() const { return mRowsPerColumn; }
    int32_t getVisibleRows() const { return mVisibleRows; }
    int32_t getVisibleColumns() const { return mVisibleColumns; }
    bool hasScrollbar() const { return mScrollbar; }
    double getScroll() const { return mScroll; }
    void setScroll(double position);
    // The cell rect of an item (scroll applied), in control coordinates.
    QRTRect cellRect(int32_t item) const;
    int32_t itemAt(const QRTPoint& where) const;
    void scrollIntoView(int32_t item);
    void setColors(const QRTColor& accent) { mAccent = accent; }

protected:
    void layout();
    QRTRect thumbRect() const;
    void notifyClick(int32_t item, bool outside);

    int32_t mItemCount = 0;
    int32_t mSelected = -1;
    int32_t mHovered = -1;
    int32_t mClicked = -1;
    bool mClickOutside = false;
    double mScroll = 0.0;
    int32_t mRowsPerColumn = 1;
    int32_t mVisibleRows = 1;
    int32_t mVisibleColumns = 1;
    double mCellWidth = kCellWidth;
    bool mScrollbar = false;
    bool mDragging = false;
    bool mScrollHover = false;
    double mDragStartY = 0.0;
    double mDragStartScroll = 0.0;
    QRTColor mAccent = QRTBarColors::kAccent;
};

// The browser's lists read the library through this.
class QRTBrowserSource {
public:
    virtual ~QRTBrowserSource() = default;
    virtual int32_t shownGroup() const = 0;
    virtual int32_t shownCategory() const = 0;
};

class QRTCategoryColumn : public QRTPresetCustomMenu {
public:
    QRTCategoryColumn(int32_t tag, const QRTRect& rect, const QRTBrowserSource* source);
    int32_t countItems() const override;
    std::string getItemText(int32_t item) const override;

private:
    const QRTBrowserSource* mSource;
};

class QRTPresetColumns : public QRTPresetCustomMenu {
public:
    QRTPresetColumns(int32_t tag, const QRTRect& rect, const QRTBrowserSource* source);
    int32_t countItems() const override;
    std::string getItemText(int32_t item) const override;

private:
    const QRTBrowserSource* mSource;
};

// The designer's photo (image 90001) or initials, linked to the maker's web site.
class QRTDesignerLogo : public QRTCustomControl {
public:
    QRTDesignerLogo(int32_t tag, const QRTRect& rect, QRTBitmap* photo);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseEntered(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    void setControlRect(const QRTRect& rect);
    void setDesigner(int32_t designer);
    int32_t getDesigner() const { return mDesigner; }
    QRTRect photoRect() const;
    void setLink(std::string link) { mLink = std::move(link); }
    const std::string& getLink() const { return mLink; }
    // Whose initials show when there is no photo.
    void setDesignerName(std::string name) { mName = std::move(name); }
    // "J.D." from "Jane Doe".
    static std::string initials(const std::string& name);

private:
    int32_t mDesigner = -1;
    std::string mLink;
    std::string mName = "Vantreel Sound";
    bool mHover = false;
};

class QRTPresetMenuBottomTextInfo : public QRTCustomControl {
public:
    QRTPresetMenuBottomTextInfo(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseEntered(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;
    void setControlRect(const QRTRect& rect);
    // Group, category and preset index shown; recomputes the text and hint.
    void setPosition(int32_t group, int32_t category, int32_t index);
    const std::string& getText() const { return mText; }
    QRTRect buttonRect() const;
    // Set by the bar: what a click in "My presets" runs.
    std::function<void()> onOpenFolder;

private:
    int32_t mGroup = 0;
    int32_t mCategory = 0;
    int32_t mIndex = -1;
    std::string mText;
    bool mHover = false;
};

// ------------------------------------------------------------------------ configuration menu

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

// ------------------------------------------------------------------------ message box

// A modal message box drawn in the editor: caption, wrapped text and an "OK" button.
class QRTMessagePanel : public QRTCustomControl {
public:
    QRTMessagePanel(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseUp(const QRTPoint&, int32_t) override { return QRTMouseResult::kHandled; }
    int32_t onMouseEntered(const QRTPoint&, int32_t) override { return QRTMouseResult::kHandled; }
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;
    bool onWheel(const QRTPoint&, float, int32_t) override { return true; }
    void setMessage(std::string text, std::string caption);
    QRTRect boxRect() const;
    QRTRect okRect() const;
    // Called when the user dismisses the box.
    std::function<void()> onDismiss;

private:
    std::string mText;
    std::string mCaption;
    bool mHoverOk = false;
};
