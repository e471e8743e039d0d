#pragma once

// The preset browser: the overlay the bar's name field opens, with its group tabs,
// category and preset lists, designer photo and bottom line (PresetBarPresetMenu owns
// them and dispatches their tags). Everything runs on the editor (UI) thread.

#include <cstdint>
#include <functional>
#include <string>

#include "QRTControls.h"
#include "QRTMasterGraphicalEngine.h"
#include "QRTPresetBarControls.h"
#include "QRTPresetBarDrawing.h"

class QRTPresetBarEditor;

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
    // The keyboard: the focused list draws a cursor (starting on the selection) that the
    // arrows move; activateCursor() acts as a click on its item.
    void setFocused(bool focused);
    bool isFocused() const { return mFocused; }
    int32_t getCursor() const { return mCursor; }
    void moveCursor(int32_t delta);
    void activateCursor();

protected:
    void layout();
    QRTRect thumbRect() const;
    void notifyClick(int32_t item, bool outside);

    int32_t mItemCount = 0;
    int32_t mSelected = -1;
    int32_t mCursor = -1;
    bool mFocused = false;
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

// The browser overlay's controls and its shown position.
class PresetBarPresetMenu : public QRTBrowserSource {
public:
    explicit PresetBarPresetMenu(QRTPresetBarEditor* owner);
    ~PresetBarPresetMenu() override = default;

    // Creates the controls in `overlay` (product editor area W x H).
    void build(QRTViewContainer* overlay, QRTMasterGraphicalEngine* engine, double width, double height);
    void layout(double width, double height);
    void refresh();
    void dispatch(int32_t tag, double value);
    void switchGroup(int32_t group);
    // Keys while the browser is open (Escape is the bar's): Tab between the columns,
    // arrows, Page Up/Down, Home/End move in the focused one, Return chooses. True when used.
    bool key(uint32_t key, int32_t modifiers);
    // The preset list takes the keys (when the browser opens).
    void focusPresets();
    // "My presets" read from the disk again, the shown column kept when it still exists.
    void rescanShown();

    int32_t shownGroup() const override { return mGroup; }
    int32_t shownCategory() const override { return mCategory; }
    int32_t shownIndex() const { return mIndex; }

    QRTPresetMenuGroupSwitch* groupSwitch = nullptr;
    QRTPresetMenuBottomTextInfo* bottomInfo = nullptr;
    QRTDesignerLogo* designerPhoto = nullptr;
    QRTCategoryColumn* categoryList = nullptr;
    QRTPresetColumns* presetList = nullptr;

private:
    void chooseCategory();
    void choosePreset();
    void refreshDesigner();
    void placeCategoryList();

    QRTPresetBarEditor* mOwner;
    int32_t mGroup = 0;
    int32_t mCategory = 0;
    int32_t mIndex = -1;
    double mWidth = 400;
    double mHeight = 275;
};
