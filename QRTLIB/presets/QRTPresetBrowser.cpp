/*
 * Builds and runs the preset browser overlay: a three-tab group switch, a category column and a
 * preset grid that share one multi-column list base, a designer photo and a bottom strip with the
 * file path or factory notice. PresetBarPresetMenu creates these controls in build, keeps its
 * group, category and index in step with the preset manager, and lays them out again in layout and
 * placeCategoryList. Each control reports a user action by setting its value and calling
 * notifyChanged; dispatch receives the tag and value and routes them to switchGroup,
 * chooseCategory or choosePreset. The lists read their counts and texts from
 * QRTPresetLibrary::instance() through the menu as their QRTBrowserSource, so refillItems must run
 * after the menu's state changes and before any setSelected, because it clears the selection.
 */
#include "QRTPresetBrowser.h"

#include "CQRTWrappers.h"
#include "QRTPluginFormat.h"
#include "toolkit/DrawContext.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "QRTPresetBarEditor.h"
#include "QRTPresetBarRules.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"
#include "QRTResources.h"

using namespace QRTBarColors;
using QRTBarDraw::arrow;
using QRTBarDraw::inset;
using QRTBarDraw::leftButton;
using QRTBarDraw::middle;
using QRTBarDraw::roundFrame;
using QRTBarDraw::roundRect;
using QRTBarDraw::turnArrow;

namespace {
constexpr const char* kDesignerHint = "Click on the photo to get more info about preset's designer";
// The maker's web site, where the designer photo leads.
constexpr const char* kDesignerLink = "https://www.vantreel.example/designers";
// Resource id that build passes to the engine's createBitmap; with no engine or no bitmap,
// QRTDesignerLogo draws initials instead of the photo.
constexpr int32_t kDesignerPhotoId = 90001;
}  // namespace

// ============================================================================ group switch

QRTPresetMenuGroupSwitch::QRTPresetMenuGroupSwitch(int32_t tag, const QRTRect& rect)
    : QRTHorizontalSwitch(rect, tag, nullptr, 3, QRTViewKind::kCustom) {
    // Value 0 is the first tab; tab t is stored as t * 0.5, so the three tabs are 0, 0.5 and 1.
    mValue = 0.0;
}

// The drawn rect, the base rect and the engine view are updated together so drawing and hit
// testing move as one.
void QRTPresetMenuGroupSwitch::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    invalidate();
}

QRTRect QRTPresetMenuGroupSwitch::tabRect(int32_t tab) const {
    // Each tab is a third of the width less 8 points of margin, floored. For a width of 600:
    // floor(592 * 0.333) = 197, giving tabs at left + 4, + 202 and + 400 with a 1-point gap
    // between them.
    const double w = std::floor((mRect.width() - 8) * 0.333);
    const double left = mRect.left + 4 + tab * (w + 1);
    return {left, mRect.top + 3, left + w, mRect.bottom - 3};
}

// Returns -1 over the margins and the 1-point gaps, so those areas neither select nor highlight a
// tab.
int32_t QRTPresetMenuGroupSwitch::tabAt(const QRTPoint& where) const {
    for (int32_t t = 0; t < 3; ++t)
        if (tabRect(t).containsInclusive(where)) return t;
    return -1;
}

void QRTPresetMenuGroupSwitch::draw(QRTDrawContext* c) {
    c->setFillColor({33, 32, 31, 255});
    c->drawRect(mRect, QRTDrawStyle::kFilled);
    roundFrame(c, inset(mRect, 1, 1), 3, kFace);
    static const char* const kLabels[3] = {"Application", "Designer", "My presets"};
    // Turns the value back into a tab by rounding: 0 gives 0, 0.5 gives 1, 1.0 gives 2.
    const int32_t active = static_cast<int32_t>(mValue * 2.0 + 0.5);
    for (int32_t t = 0; t < 3; ++t) {
        const QRTRect r = tabRect(t);
        // Tab 2, "My presets", uses the user accent, the same colour placeCategoryList gives the
        // lists for that group.
        const QRTColor accent = t == 2 ? kAccentUser : kAccent;
        if (t == active) {
            roundRect(c, r, 3, kFace);
            // The marker: a short bar of the group colour under the label.
            c->setFillColor(accent);
            const double cx = middle(r).x;
            c->drawRect({cx - 18, r.bottom - 3, cx + 18, r.bottom - 1}, QRTDrawStyle::kFilled);
        }
        // The hover face is drawn after the active face, so the active tab also lightens under the
        // pointer.
        if (t == mHoverTab) roundRect(c, r, 3, kHover);
        QRTBarDraw::text(c, kLabels[t], {r.left, r.top, r.right, r.bottom - 2},
                         t == active ? accent : (t == mHoverTab ? kTextBright : kText));
    }
}

int32_t QRTPresetMenuGroupSwitch::onMouseDown(const QRTPoint& where, int32_t buttons) {
    // Presses with any button other than the left one are consumed and leave the tab unchanged.
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    const int32_t t = tabAt(where);
    if (t < 0) return QRTMouseResult::kHandledDone;
    // Dispatch turns this value back into a group with 2 * value + 0.5.
    setValue(t * 0.5);
    notifyChanged();
    invalidate();
    return QRTMouseResult::kHandledDone;
}

// Repaints only when the tab under the pointer changes, not on every move.
int32_t QRTPresetMenuGroupSwitch::onMouseMoved(const QRTPoint& where, int32_t) {
    const int32_t t = tabAt(where);
    if (t != mHoverTab) {
        mHoverTab = t;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTPresetMenuGroupSwitch::onMouseUp(const QRTPoint&, int32_t) { return QRTMouseResult::kHandled; }

// Entering reuses the move handler so the hover shows at once, without waiting for a second move.
int32_t QRTPresetMenuGroupSwitch::onMouseEntered(const QRTPoint& where, int32_t buttons) {
    return onMouseMoved(where, buttons);
}

int32_t QRTPresetMenuGroupSwitch::onMouseExited(const QRTPoint&, int32_t) {
    mHoverTab = -1;
    invalidate();
    return QRTMouseResult::kHandled;
}

// ============================================================================ lists

QRTPresetCustomMenu::QRTPresetCustomMenu(int32_t tag, const QRTRect& rect) : QRTCustomControl(tag, rect, nullptr) {
    // Runs layout here so the grid fields hold usable values before the first refillItems.
    mValue = 0.0;
    layout();
}

void QRTPresetCustomMenu::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    layout();
    invalidate();
}

void QRTPresetCustomMenu::setFocused(bool focused) {
    if (focused == mFocused) return;
    mFocused = focused;
    // Gaining focus with no cursor puts the cursor on the selected item, so arrow keys start from
    // the selection.
    if (mFocused && mCursor < 0) mCursor = mSelected;
    invalidate();
}

void QRTPresetCustomMenu::moveCursor(int32_t delta) {
    if (mItemCount <= 0) return;
    // Uses the cursor, then the selection, and with neither a virtual start just outside the list.
    // With 10 items and nothing chosen, Down goes from -1 to 0 and Up goes from 10 to 9.
    const int32_t from = mCursor >= 0 ? mCursor : (mSelected >= 0 ? mSelected : (delta > 0 ? -1 : mItemCount));
    // The clamp also makes Home and End, which move by ±kMaxItems, land on the first and last
    // item.
    mCursor = std::clamp(from + delta, 0, mItemCount - 1);
    scrollIntoView(mCursor);
    invalidate();
}

void QRTPresetCustomMenu::activateCursor() {
    // Return acts on the cursor or, with none, on the selection; nothing happens when the list is
    // empty or neither is set.
    const int32_t item = mCursor >= 0 ? mCursor : mSelected;
    if (item >= 0 && item < mItemCount) notifyClick(item, false);
}

void QRTPresetCustomMenu::refillItems() {
    // The count comes from the subclass and is capped at kMaxItems. Cursor, selection, hover and
    // scroll are all cleared because old indices may now name other items, so callers set the
    // selection after this call.
    mItemCount = std::clamp(countItems(), 0, kMaxItems);
    mCursor = -1;
    mSelected = -1;
    mHovered = -1;
    mScroll = 0.0;
    layout();
    invalidate();
}

std::string QRTPresetCustomMenu::getItemText(int32_t item) const { return std::to_string(item); }

// Visible columns and rows come from the cell size. Rows per column come from the rules: for
// example, 50 items in a 600 x 300 list give max(ceil(50 / 3), 15 - 1) = 17 rows per column.
void QRTPresetCustomMenu::layout() {
    const double w = mRect.width();
    const double h = mRect.height() - kPadding;
    mVisibleColumns = std::max(1, static_cast<int32_t>(w / kCellWidth));
    mVisibleRows = std::max(1, static_cast<int32_t>(h / kCellHeight));
    mRowsPerColumn = QRTPresetBarRules::rowsPerColumn(mItemCount, w, h);
    // A scrollbar is needed only when a column holds more rows than fit on screen.
    mScrollbar = mRowsPerColumn > mVisibleRows;
    const double usable = w - kPadding - (mScrollbar ? kScrollbarWidth : 0.0);
    // Cells keep kCellWidth unless the usable width, shared among the visible columns, is
    // narrower.
    mCellWidth = std::min(kCellWidth, usable / mVisibleColumns);
}

QRTRect QRTPresetCustomMenu::cellRect(int32_t item) const {
    // Items fill one column from top to bottom before moving to the next. With 17 rows per column,
    // item 20 sits in column 1, row 3. The max guards against dividing by zero.
    const int32_t column = item / std::max(1, mRowsPerColumn);
    const int32_t row = item % std::max(1, mRowsPerColumn);
    // Scroll 0..1 maps to 0..(rowsPerColumn - visibleRows) rows of offset, and every column
    // scrolls together.
    const double shift = mScrollbar ? mScroll * (mRowsPerColumn - mVisibleRows) * kCellHeight : 0.0;
    const double left = mRect.left + kPadding + column * mCellWidth;
    const double top = mRect.top + kPadding + row * kCellHeight - shift;
    // The 2 points taken off the right edge keep a gap between neighbouring columns.
    return {left, top, left + mCellWidth - 2, top + kCellHeight};
}

int32_t QRTPresetCustomMenu::itemAt(const QRTPoint& where) const {
    if (!mRect.containsInclusive(where)) return -1;
    // The scrollbar strip is excluded so a press there never also hits a cell.
    if (mScrollbar && where.x >= mRect.right - kScrollbarWidth) return -1;
    for (int32_t i = 0; i < mItemCount; ++i) {
        const QRTRect r = cellRect(i);
        // Half-open bounds put a point on the line between two cells into the lower or right-hand
        // one only.
        if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom) return i;
    }
    return -1;
}

QRTRect QRTPresetCustomMenu::thumbRect() const {
    const QRTRect track{mRect.right - kScrollbarWidth, mRect.top, mRect.right, mRect.bottom};
    // The thumb's share of the track equals the share of rows visible, with a minimum of 12
    // points. For example, 15 of 30 rows on a 300-point track give a 150-point thumb.
    const double ratio = std::min(1.0, static_cast<double>(mVisibleRows) / std::max(1, mRowsPerColumn));
    const double h = std::max(12.0, track.height() * ratio);
    // The thumb's top travels over the track height minus the thumb height as scroll goes from 0
    // to 1.
    const double top = track.top + mScroll * (track.height() - h);
    return {track.left + 3, top + 2, track.right - 3, top + h - 2};
}

void QRTPresetCustomMenu::setScroll(double position) {
    // All scrolling passes through here, so mScroll always stays within 0..1.
    mScroll = std::clamp(position, 0.0, 1.0);
    invalidate();
}

void QRTPresetCustomMenu::setSelected(int32_t item) {
    // An index out of range becomes -1, meaning no selection, and the cursor follows the
    // selection.
    mSelected = item >= 0 && item < mItemCount ? item : -1;
    mCursor = mSelected;
    invalidate();
}

void QRTPresetCustomMenu::scrollIntoView(int32_t item) {
    // Does nothing without a scrollbar (everything is already visible) or for -1. Because a
    // scrollbar exists, span is positive below, so the divisions are safe.
    if (!mScrollbar || item < 0) return;
    const int32_t row = item % std::max(1, mRowsPerColumn);
    const int32_t span = mRowsPerColumn - mVisibleRows;
    const double firstRow = mScroll * span;
    // Scrolls just enough to show the row at the top or at the bottom. With 30 rows, 15 visible
    // and scroll 0, row 20 gives scroll (20 - 15 + 1) / 15 = 0.4, which shows rows 6 to 20.
    if (row < firstRow)
        setScroll(static_cast<double>(row) / span);
    else if (row >= firstRow + mVisibleRows)
        setScroll(static_cast<double>(row - mVisibleRows + 1) / span);
}

void QRTPresetCustomMenu::draw(QRTDrawContext* c) {
    // Clipping keeps partly scrolled cells and the shadow inside the list; resetClipRect at the
    // end undoes it.
    c->setClipRect(mRect);
    // A dark backing so the names read well over the panel behind the overlay.
    roundRect(c, inset(mRect, 1, 0), 3, kListBacking);
    for (int32_t i = 0; i < mItemCount; ++i) {
        const QRTRect r = cellRect(i);
        // Cells wholly above or below the list are skipped.
        if (r.bottom < mRect.top || r.top > mRect.bottom) continue;
        const bool selected = i == mSelected;
        // The selection is filled with the list's accent colour at alpha 60.
        if (selected) roundRect(c, inset(r, 0, 1), 3, {mAccent.r, mAccent.g, mAccent.b, 60});
        if (i == mHovered) roundFrame(c, inset(r, 0, 1), 3, {150, 150, 156, 200});
        // The keyboard's place in the focused list.
        if (mFocused && i == mCursor) roundFrame(c, inset(r, 0, 1), 3, mAccent, 1.5);
        if (selected) {
            c->setFillColor(mAccent);
            // A thin accent bar on the left edge marks the selected cell.
            c->drawRect({r.left + 1, r.top + 5, r.left + 3, r.bottom - 5}, QRTDrawStyle::kFilled);
        }
        // Measured with the font, so a long name ends in "…" inside its cell rather
        // than running into the next column or under the scrollbar.
        const QRTRect textRect{r.left + 8, r.top, r.right - 4, r.bottom};
        // The font is set before measuring so fitText measures with the same font the text is
        // drawn in.
        c->setFont(gFontArial14);
        const std::string text = QRTPresetBarRules::fitText(
            getItemText(i), textRect.width(), [c](const std::string& s) { return c->getStringWidth(s.c_str()); });
        QRTBarDraw::text(c, text.c_str(), textRect,
                         selected ? kTextBright : (i == mHovered ? kTextHover : kText), QRTTextAlign::kLeft);
    }
    // Shadow over the top edge, as if the list slid under the tabs.
    static constexpr uint8_t kShadow[5] = {225, 175, 125, 75, 25};
    // Five one-point bands whose alpha is kShadow / 3, fading from 75 down to 8 going downward.
    for (int b = 0; b < 5; ++b) {
        c->setFillColor({0, 0, 0, static_cast<uint8_t>(kShadow[b] / 3)});
        c->drawRect({mRect.left, mRect.top + b, mRect.right, mRect.top + b + 1}, QRTDrawStyle::kFilled);
    }
    if (mScrollbar) {
        c->setFillColor({0, 0, 0, 60});
        c->drawRect({mRect.right - kScrollbarWidth, mRect.top, mRect.right, mRect.bottom}, QRTDrawStyle::kFilled);
        // The thumb is drawn brighter while it is being dragged or while the pointer is over the
        // bar.
        const QRTColor thumb = mDragging || mScrollHover ? QRTColor{208, 224, 238, 200} : QRTColor{208, 224, 238, 100};
        roundRect(c, thumbRect(), 4, thumb);
    }
    c->resetClipRect();
}

void QRTPresetCustomMenu::notifyClick(int32_t item, bool outside) {
    // The value alone cannot tell item 0 from a click outside (both are 0), so the menu reads the
    // clicked item and the outside flag through wasClickOutside and getClickedItem.
    mClicked = item;
    mClickOutside = outside;
    if (!outside) mSelected = item;
    setValue(outside ? 0.0 : static_cast<double>(item) / kMaxItems);
    notifyChanged();
    invalidate();
}

int32_t QRTPresetCustomMenu::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    // A press in the scrollbar strip starts a drag. With Control held and the press off the thumb,
    // the thumb's centre first jumps to the pointer.
    if (mScrollbar && where.x >= mRect.right - kScrollbarWidth && mRect.containsInclusive(where)) {
        const QRTRect thumb = thumbRect();
        const QRTRect track{mRect.right - kScrollbarWidth, mRect.top, mRect.right, mRect.bottom};
        // The travel is kept at least 1 so the division cannot blow up on a very short track.
        const double travel = std::max(1.0, track.height() - thumb.height() - 4);
        if ((buttons & QRTMouse::kControl) && !(where.y >= thumb.top && where.y <= thumb.bottom))
            setScroll((where.y - track.top - thumb.height() / 2) / travel);
        mDragging = true;
        mDragStartY = where.y;
        mDragStartScroll = mScroll;
        invalidate();
        return QRTMouseResult::kHandled;
    }
    const int32_t item = itemAt(where);
    // A press on no cell is reported as an outside click; chooseCategory and choosePreset then
    // close the browser.
    notifyClick(item, item < 0);
    return QRTMouseResult::kHandledDone;
}

int32_t QRTPresetCustomMenu::onMouseMoved(const QRTPoint& where, int32_t buttons) {
    // While dragging, scroll follows the pointer's offset from where the drag began, divided by
    // the travel; Shift makes it ten times finer.
    if (mDragging) {
        const QRTRect thumb = thumbRect();
        const double travel = std::max(1.0, mRect.height() - thumb.height() - 4);
        const double fine = (buttons & QRTMouse::kShift) ? 0.1 : 1.0;
        setScroll(mDragStartScroll + (where.y - mDragStartY) / travel * fine);
        return QRTMouseResult::kHandled;
    }
    const int32_t item = itemAt(where);
    // Tracks whether the pointer is over the bar, only to brighten the thumb.
    const bool overBar = mScrollbar && where.x >= mRect.right - kScrollbarWidth;
    if (item != mHovered || overBar != mScrollHover) {
        mHovered = item;
        mScrollHover = overBar;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTPresetCustomMenu::onMouseUp(const QRTPoint&, int32_t) {
    if (mDragging) {
        mDragging = false;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTPresetCustomMenu::onMouseEntered(const QRTPoint& where, int32_t buttons) {
    return onMouseMoved(where, buttons);
}

int32_t QRTPresetCustomMenu::onMouseExited(const QRTPoint&, int32_t) {
    mHovered = -1;
    mScrollHover = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

bool QRTPresetCustomMenu::onWheel(const QRTPoint& where, float distance, int32_t buttons) {
    // Shift+wheel over the cells steps the selection and loads it: wheel up goes to the previous
    // item, and with nothing selected it picks item 0.
    if ((buttons & QRTMouse::kShift) && mItemCount > 0 && !(mScrollbar && where.x >= mRect.right - kScrollbarWidth)) {
        int32_t item = mSelected < 0 ? 0 : mSelected + (distance > 0 ? -1 : 1);
        item = std::clamp(item, 0, mItemCount - 1);
        notifyClick(item, false);
        scrollIntoView(item);
        return true;
    }
    // A plain wheel scrolls 2% per event. Without a scrollbar the method returns false, leaving
    // the event unhandled.
    if (mScrollbar) {
        setScroll(mScroll + (distance > 0 ? -0.02 : 0.02));
        return true;
    }
    return false;
}

// The lists keep only the source pointer and ask it for the shown group and category on every
// call, so they follow the menu without being told.
QRTCategoryColumn::QRTCategoryColumn(int32_t tag, const QRTRect& rect, const QRTBrowserSource* source)
    : QRTPresetCustomMenu(tag, rect), mSource(source) {}

int32_t QRTCategoryColumn::countItems() const {
    const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
    // Without a library or a source the column is empty.
    return lib && mSource ? lib->categoryCount(mSource->shownGroup()) : 0;
}

std::string QRTCategoryColumn::getItemText(int32_t item) const {
    const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
    // An index past the current category count gives an empty text instead of reading out of
    // range.
    if (!lib || !mSource || item < 0 || item >= lib->categoryCount(mSource->shownGroup())) return {};
    return lib->group(mSource->shownGroup()).categories[static_cast<size_t>(item)].name;
}

QRTPresetColumns::QRTPresetColumns(int32_t tag, const QRTRect& rect, const QRTBrowserSource* source)
    : QRTPresetCustomMenu(tag, rect), mSource(source) {}

int32_t QRTPresetColumns::countItems() const {
    const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
    return lib && mSource ? lib->entryCount(mSource->shownGroup(), mSource->shownCategory()) : 0;
}

std::string QRTPresetColumns::getItemText(int32_t item) const {
    const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
    std::string name;
    // The whole name: the list shortens it to its cell as drawn (a user file's own name,
    // not the library's 63-byte copy).
    if (lib && mSource)
        if (const QRTPresetEntry* e = lib->entry(mSource->shownGroup(), mSource->shownCategory(), item))
            name = e->factoryIndex >= 0 ? e->name : e->fileName;
    return QRTPresetBarRules::presetItemText(item, name);
}

// ============================================================================ designer photo

QRTDesignerLogo::QRTDesignerLogo(int32_t tag, const QRTRect& rect, QRTBitmap* photo)
    : QRTCustomControl(tag, rect, photo) {
    mValue = 0.0;
}

void QRTDesignerLogo::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    invalidate();
}

// -1 means no designer: draw then shows only the backing and clicks on the area count as outside.
void QRTDesignerLogo::setDesigner(int32_t designer) {
    if (designer == mDesigner) return;
    mDesigner = designer;
    invalidate();
}

QRTRect QRTDesignerLogo::photoRect() const {
    // 120 points square, 10 above the area's bottom; smaller when the area is lower,
    // as when the category column above takes the room to show every category.
    const double size = std::clamp(mRect.height() - 14, 0.0, 120.0);
    const double cx = (mRect.left + mRect.right) / 2;
    return {cx - size / 2, mRect.bottom - 10 - size, cx + size / 2, mRect.bottom - 10};
}

// Builds initials from the first byte of each of up to three space-separated words, each followed
// by a dot, so "Ann Lee" gives "A.L.". Repeated spaces do not start empty words.
std::string QRTDesignerLogo::initials(const std::string& name) {
    std::string out;
    int words = 0;
    bool start = true;
    for (char ch : name) {
        if (ch == ' ') {
            start = true;
            continue;
        }
        if (start && words < 3) {
            out += ch;
            out += '.';
            ++words;
        }
        start = false;
    }
    return out;
}

void QRTDesignerLogo::draw(QRTDrawContext* c) {
    roundRect(c, inset(mRect, 1, 1), 3, kListBacking);
    if (mDesigner < 0) return;
    const QRTRect p = photoRect();
    // Designer 0 with a bitmap shows the photo; any other designer, or no bitmap, shows initials
    // of mName on a rounded tile.
    if (mDesigner == 0 && mBitmap) {
        // A smaller photo is the whole photo scaled, through the toolkit's context (the
        // engine's drawBitmap draws at the bitmap's own size).
        auto* source = dynamic_cast<Vantreel::CQRTToolkitContextSource*>(c);
        auto* bitmap = dynamic_cast<Vantreel::CQRTBitmapWrapper*>(mBitmap);
        // The scaled toolkit path is taken only when the photo is under 120 points and both the
        // context and the bitmap are the toolkit wrappers; otherwise the bitmap is drawn as is.
        if (p.width() < 120 && source && source->getToolkitContext() && bitmap)
            source->getToolkitContext()->drawBitmapScaled(bitmap->getToolkitBitmap(), Vantreel::toToolkit(p), 1.0);
        else
            c->drawBitmap(mBitmap, p, {0, 0}, 1.0f);
    } else {
        roundRect(c, p, 6, {44, 44, 47, 255});
        roundFrame(c, p, 6, {0, 0, 0, 120});
        QRTBarDraw::text(c, initials(mName).c_str(), p, {245, 242, 219, 255}, 1, gFontComic32);
    }
    if (mHover && mLink.size() > 8) {
        roundRect(c, inset(p, -3, -3), 5, {156, 203, 255, 50});
        roundFrame(c, inset(p, -3, -3), 5, {156, 203, 255, 120});
    }
}

int32_t QRTDesignerLogo::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    // The value reports a photo hit (1) or a miss (0); dispatch opens the link on 1 and closes the
    // browser on 0.
    if (mDesigner >= 0 && photoRect().containsInclusive(where)) {
        // Opening the link is the bar's business (the shell); value 1 tells it.
        setValue(1.0);
    } else {
        setValue(0.0);
    }
    notifyChanged();
    return QRTMouseResult::kHandledDone;
}

int32_t QRTDesignerLogo::onMouseMoved(const QRTPoint& where, int32_t) {
    const bool hover = mDesigner >= 0 && photoRect().containsInclusive(where);
    if (hover != mHover) {
        mHover = hover;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTDesignerLogo::onMouseEntered(const QRTPoint& where, int32_t buttons) { return onMouseMoved(where, buttons); }

int32_t QRTDesignerLogo::onMouseExited(const QRTPoint&, int32_t) {
    mHover = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

// ============================================================================ bottom info

QRTPresetMenuBottomTextInfo::QRTPresetMenuBottomTextInfo(int32_t tag, const QRTRect& rect)
    : QRTCustomControl(tag, rect, nullptr) {
    // Starts in the factory state with no preset, so the text and hint exist before the first
    // refresh.
    setPosition(0, 0, -1);
}

void QRTPresetMenuBottomTextInfo::setControlRect(const QRTRect& rect) {
    mRect = rect;
    mBaseRect = rect;
    if (mEngineView) mEngineView->setViewRect(rect);
    invalidate();
}

QRTRect QRTPresetMenuBottomTextInfo::buttonRect() const {
    // The folder button takes the middle third of the width.
    const double third = mRect.width() / 3;
    return {mRect.left + third, mRect.top + 4, mRect.right - third, mRect.bottom - 5};
}

void QRTPresetMenuBottomTextInfo::setPosition(int32_t group, int32_t category, int32_t index) {
    mGroup = group;
    mCategory = category;
    mIndex = index;
    // Factory groups show a fixed notice. "My presets" shows the format's folder-button label, and
    // its hint is the file path.
    if (group != QRTPresetLibrary::kMyPresets) {
        mText = "Factory presets are integral part of the plugin";
        setHint("Factory presets are integral part of the plugin and they are NOT stored as files");
    } else {
        mText = QRTPluginFormat::folderButtonText(QRTPluginFormat::current());
        const QRTPresetLibrary* lib = QRTPresetLibrary::instance();
        std::string hint;
        if (!lib || lib->root().empty()) {
            hint = "Error while locating the preset file";
        } else {
            hint = lib->root();
            // The folder is the column's category, or the entry's own folderCategory when a preset
            // is given. Folder 0 or an out-of-range folder adds no subfolder. For example, root R,
            // folder "Bass" and file "Deep" give R/Bass/Deep.qrt.
            int32_t folder = category;
            if (index >= 0)
                if (const QRTPresetEntry* e = lib->entry(group, category, index)) folder = e->folderCategory;
            if (folder > 0 && folder < lib->categoryCount(group)) {
                const QRTPresetCategory& cat = lib->group(group).categories[static_cast<size_t>(folder)];
                if (!cat.folderName.empty()) hint += "/" + cat.folderName;
            }
            if (index >= 0)
                if (const QRTPresetEntry* e = lib->entry(group, category, index)) hint += "/" + e->fileName + ".qrt";
        }
        setHint(hint.c_str());
    }
    invalidate();
}

void QRTPresetMenuBottomTextInfo::draw(QRTDrawContext* c) {
    const QRTRect face = inset(mRect, 1, 1);
    roundRect(c, face, 3, kFace);
    roundFrame(c, face, 3, {60, 60, 64, 255});
    // Only "My presets" draws the button; other groups show the notice across the whole face.
    if (mGroup == QRTPresetLibrary::kMyPresets) {
        const QRTRect b = buttonRect();
        roundRect(c, b, 3, mHover ? QRTColor{101, 101, 107, 160} : QRTColor{56, 56, 60, 255});
        QRTBarDraw::text(c, mText.c_str(), b, mHover ? kTextBright : kText);
    } else {
        QRTBarDraw::text(c, mText.c_str(), face, kText);
    }
}

int32_t QRTPresetMenuBottomTextInfo::onMouseDown(const QRTPoint&, int32_t buttons) {
    if (!leftButton(buttons)) return QRTMouseResult::kHandledDone;
    // A left press anywhere in the control opens the folder for "My presets", not only a press
    // inside buttonRect.
    if (mGroup == QRTPresetLibrary::kMyPresets && onOpenFolder) onOpenFolder();
    return QRTMouseResult::kHandledDone;
}

int32_t QRTPresetMenuBottomTextInfo::onMouseMoved(const QRTPoint& where, int32_t) {
    const bool hover = mGroup == QRTPresetLibrary::kMyPresets && buttonRect().containsInclusive(where);
    if (hover != mHover) {
        mHover = hover;
        invalidate();
    }
    return QRTMouseResult::kHandled;
}

int32_t QRTPresetMenuBottomTextInfo::onMouseEntered(const QRTPoint& where, int32_t buttons) {
    return onMouseMoved(where, buttons);
}

int32_t QRTPresetMenuBottomTextInfo::onMouseExited(const QRTPoint&, int32_t) {
    mHover = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

// ============================================================================ the browser overlay

PresetBarPresetMenu::PresetBarPresetMenu(QRTPresetBarEditor* owner) : mOwner(owner) {}

void PresetBarPresetMenu::build(QRTViewContainer* overlay, QRTMasterGraphicalEngine* engine, double width,
                                double height) {
    mWidth = width;
    mHeight = height;
    // Adds a control to the overlay, or deletes it and returns null if the overlay refuses it, so
    // every control field may be null and later code checks each one.
    auto add = [overlay](auto* control) -> decltype(control) {
        if (overlay->addControl(control)) return control;
        delete control;
        return nullptr;
    };
    groupSwitch = add(new QRTPresetMenuGroupSwitch(QRTPresetBarEditor::kTagGroup, {0, 1, width, 29}));
    // The category and photo areas start split at height - 169; placeCategoryList moves that split
    // once the group is known.
    categoryList = add(new QRTCategoryColumn(QRTPresetBarEditor::kTagCategory, {0, 31, 200, height - 169}, this));
    // Without an engine no photo is created and the logo falls back to initials.
    QRTBitmap* photo = engine ? engine->createBitmap(kDesignerPhotoId, false) : nullptr;
    designerPhoto = add(new QRTDesignerLogo(QRTPresetBarEditor::kTagDesigner, {0, height - 169, 200, height - 29}, photo));
    if (photo) photo->forget();  // the control holds its own reference
    if (designerPhoto) {
        designerPhoto->setLink(kDesignerLink);
        designerPhoto->setHint(kDesignerHint);
    }
    presetList = add(new QRTPresetColumns(QRTPresetBarEditor::kTagPreset, {201, 31, width + 1, height - 29}, this));
    bottomInfo = add(new QRTPresetMenuBottomTextInfo(QRTPresetBarEditor::kTagBottomInfo, {0, height - 27, width, height + 1}));
    if (bottomInfo) {
        // Opens the user-presets root through the shell. A result of 32 or less shows the
        // library's folder failure message; owner and root are captured by value for the callback.
        bottomInfo->onOpenFolder = [this] {
            if (QRTPresetManager* m = mOwner->getPresetManager())
                if (QRTPresetLibrary* lib = m->library()) {
                    const std::string root = lib->root();
                    QRTPresetBarEditor::shellOpen(root, mOwner->aliveToken(), [owner = mOwner, root](int32_t result) {
                        if (result <= 32) owner->showMessage(QRTPresetLibrary::kOpenFolderFailure, root);
                    });
                }
        };
    }
}

// On a resize, the fixed-layout controls get their rects and the category and photo split is
// computed again.
void PresetBarPresetMenu::layout(double width, double height) {
    mWidth = width;
    mHeight = height;
    if (groupSwitch) groupSwitch->setControlRect({0, 1, width, 29});
    if (presetList) presetList->setControlRect({201, 31, width + 1, height - 29});
    if (bottomInfo) bottomInfo->setControlRect({0, height - 27, width, height + 1});
    placeCategoryList();
}

void PresetBarPresetMenu::placeCategoryList() {
    if (!categoryList) return;
    // "My presets" gives the whole left side to the folder column; factory groups share it with
    // the photo.
    const bool mine = mGroup == QRTPresetLibrary::kMyPresets;
    const double top = 31, bottom = mHeight - 29;
    if (mine) {
        categoryList->setControlRect({0, top, 200, bottom});
        // "My presets" has no designer: its photo control gets an empty rectangle, so it
        // neither draws over the taller folder column nor takes the clicks meant for it.
        if (designerPhoto) designerPhoto->setControlRect({0, bottom, 0, bottom});
    } else {
        // Every category shows without scrolling where the room allows: the column takes
        // the rows it needs, from the 140-point photo area down to one of 110 (a photo of
        // about 96 points).
        const int32_t count = std::clamp(categoryList->countItems(), 1, QRTPresetCustomMenu::kMaxItems);
        // The height the column needs for every category: the top, padding on both sides, and one
        // cell per category.
        const double needed = top + 2 * QRTPresetCustomMenu::kPadding + count * QRTPresetCustomMenu::kCellHeight;
        // The split may move only between height - 169 (a 140-point photo area) and bottom - 110
        // (a 110-point area), so for a height of 500 it stays between 331 and 361.
        const double split = std::clamp(needed, mHeight - 169, bottom - 110);
        categoryList->setControlRect({0, top, 200, split});
        if (designerPhoto) designerPhoto->setControlRect({0, split, 200, bottom});
    }
    // Both lists take the user accent for "My presets" and the factory accent otherwise, matching
    // the tab colours.
    categoryList->setColors(mine ? QRTBarColors::kAccentUser : QRTBarColors::kAccent);
    if (presetList) presetList->setColors(mine ? QRTBarColors::kAccentUser : QRTBarColors::kAccent);
}

void PresetBarPresetMenu::refreshDesigner() {
    if (!designerPhoto) return;
    int32_t designer = -1;
    // In the designer group, category k > 0 stands for designer k - 1, and category 0 shows none.
    // In other factory groups, a chosen factory entry and the no-preset case both show designer 0,
    // while a user entry shows none.
    if (mGroup == QRTPresetLibrary::kDesigner && mCategory > 0) {
        designer = mCategory - 1;
    } else if (mGroup != QRTPresetLibrary::kMyPresets && mIndex >= 0) {
        if (const QRTPresetLibrary* lib = QRTPresetLibrary::instance())
            if (const QRTPresetEntry* e = lib->entry(mGroup, mCategory, mIndex))
                designer = e->factoryIndex >= 0 ? 0 : -1;
    } else if (mGroup != QRTPresetLibrary::kMyPresets) {
        designer = 0;  // every factory preset has the one designer
    }
    designerPhoto->setDesigner(designer);
}

void PresetBarPresetMenu::refresh() {
    QRTPresetManager* m = mOwner->getPresetManager();
    if (!m) return;
    // Copies the manager's position, which is the source of truth whenever the browser is
    // refreshed.
    mGroup = m->group();
    mCategory = m->category();
    mIndex = m->index();
    // The group becomes the tab value (group * 0.5), clamped to the three tabs.
    if (groupSwitch) groupSwitch->setValue(std::clamp(mGroup * 0.5, 0.0, 1.0));
    if (bottomInfo) bottomInfo->setPosition(mGroup, mCategory, mIndex);
    placeCategoryList();
    // refillItems clears the selection, so setSelected and scrollIntoView must come after it.
    if (categoryList) {
        categoryList->refillItems();
        categoryList->setSelected(mCategory);
        categoryList->scrollIntoView(mCategory);
    }
    refreshDesigner();
    if (presetList) {
        presetList->refillItems();
        presetList->setSelected(mIndex);
        presetList->scrollIntoView(mIndex);
    }
}

void PresetBarPresetMenu::switchGroup(int32_t g) {
    // Clicking the active tab again does nothing, except that "My presets" is rescanned from the
    // disk.
    if (g == mGroup) {
        // The active tab clicked again: "My presets" is read from the disk anew.
        if (g == QRTPresetLibrary::kMyPresets) rescanShown();
        return;
    }
    // A new group starts on its first category with no preset chosen.
    mGroup = g;
    mCategory = 0;
    mIndex = -1;
    if (groupSwitch) groupSwitch->setValue(std::clamp(g * 0.5, 0.0, 1.0));
    // The manager changes only when its group differs, so its state is not reset needlessly.
    if (QRTPresetManager* m = mOwner->getPresetManager())
        if (m->group() != g) m->changeGroup(g);
    placeCategoryList();
    if (categoryList) {
        categoryList->refillItems();
        categoryList->setSelected(0);
    }
    refreshDesigner();
    if (presetList) presetList->refillItems();
    if (bottomInfo) bottomInfo->setPosition(mGroup, mCategory, -1);
}

void PresetBarPresetMenu::rescanShown() {
    QRTPresetManager* m = mOwner->getPresetManager();
    if (!m) return;
    // After the rescan, a category past the new count falls back to 0.
    m->rescanUserPresets();
    const QRTPresetLibrary* lib = m->library();
    if (lib && mCategory >= lib->categoryCount(mGroup)) mCategory = 0;
    // The selection follows the loaded preset when the manager is in this column.
    mIndex = m->group() == mGroup && m->category() == mCategory ? m->index() : -1;
    placeCategoryList();
    if (categoryList) {
        categoryList->refillItems();
        categoryList->setSelected(mCategory);
        categoryList->scrollIntoView(mCategory);
    }
    if (presetList) {
        presetList->refillItems();
        presetList->setSelected(mIndex);
        presetList->scrollIntoView(mIndex);
    }
    if (bottomInfo) bottomInfo->setPosition(mGroup, mCategory, mIndex);
}

void PresetBarPresetMenu::focusPresets() {
    if (categoryList) categoryList->setFocused(false);
    if (presetList) presetList->setFocused(true);
}

bool PresetBarPresetMenu::key(uint32_t key, int32_t modifiers) {
    // Keys go to the preset list when it has focus; otherwise they go to the category column.
    QRTPresetCustomMenu* lists[2] = {categoryList, presetList};
    const int32_t focused = presetList && presetList->isFocused() ? 1 : 0;
    QRTPresetCustomMenu* list = lists[focused];
    switch (key) {
        case QRTBarKeys::kTab: {
            // Between the folder (category) column and the presets, either way.
            QRTPresetCustomMenu* other = lists[1 - focused];
            // With no other list the key is still consumed.
            if (!other) return true;
            if (list) list->setFocused(false);
            other->setFocused(true);
            return true;
        }
        case QRTBarKeys::kUp:
        case QRTBarKeys::kDown:
            if (list) list->moveCursor(key == QRTBarKeys::kUp ? -1 : 1);
            return true;
        case QRTBarKeys::kLeft:
        case QRTBarKeys::kRight:
            // A column to the side in the multi-column preset list.
            if (list) list->moveCursor((key == QRTBarKeys::kLeft ? -1 : 1) * std::max(1, list->getRowsPerColumn()));
            return true;
        case QRTBarKeys::kPageUp:
        case QRTBarKeys::kPageDown:
            // Paging moves by one row less than a screenful, so one row stays in view across the
            // page.
            if (list) list->moveCursor((key == QRTBarKeys::kPageUp ? -1 : 1) * std::max(1, list->getVisibleRows() - 1));
            return true;
        case QRTBarKeys::kHome:
        case QRTBarKeys::kEnd:
            if (list) list->moveCursor(key == QRTBarKeys::kHome ? -QRTPresetCustomMenu::kMaxItems : QRTPresetCustomMenu::kMaxItems);
            return true;
        case QRTBarKeys::kReturn:
            // As a click on the item under the cursor: a preset loads, a column opens.
            if (list) list->activateCursor();
            return true;
        // Other keys are left unhandled for the caller.
        default:
            (void)modifiers;
            return false;
    }
}

void PresetBarPresetMenu::chooseCategory() {
    // A press outside every cell, or no column at all, closes the browser through the owner.
    if (!categoryList || categoryList->wasClickOutside()) {
        mOwner->dispatch(QRTPresetBarEditor::kTagClose, 1.0);
        return;
    }
    // A new category clears the preset choice; the manager follows both the group and the
    // category.
    mCategory = categoryList->getClickedItem();
    mIndex = -1;
    if (QRTPresetManager* m = mOwner->getPresetManager()) {
        if (m->group() != mGroup) m->changeGroup(mGroup);
        if (m->category() != mCategory) m->changeCategory(mCategory);
    }
    refreshDesigner();
    if (presetList) presetList->refillItems();
    if (bottomInfo) bottomInfo->setPosition(mGroup, mCategory, -1);
}

void PresetBarPresetMenu::choosePreset() {
    if (!presetList || presetList->wasClickOutside()) {
        mOwner->dispatch(QRTPresetBarEditor::kTagClose, 1.0);
        return;
    }
    mIndex = presetList->getClickedItem();
    QRTPresetManager* m = mOwner->getPresetManager();
    // With no manager there is nothing to load, and mIndex keeps the clicked item.
    if (!m) return;
    // A file deleted or renamed outside the editor since the list was read: say so and
    // let the list show the disk, rather than load nothing under an error name.
    if (const QRTPresetLibrary* lib = m->library()) {
        const std::string path = lib->entryPath(mGroup, mCategory, mIndex);
        // Only a non-empty path is checked, and a failing stat means the file is gone.
        struct stat info {};
        if (!path.empty() && ::stat(path.c_str(), &info) != 0) {
            // With no slash in the path, npos + 1 wraps to 0 and the whole path becomes the name.
            const std::string name = path.substr(path.find_last_of('/') + 1);
            rescanShown();
            mOwner->showMessage("The preset file \"" + name +
                                    "\" is no longer there: it was moved, renamed or deleted outside the editor.",
                                path);
            return;
        }
    }
    // Group, then category, then preset, so the index given to selectPreset refers to the chosen
    // column.
    if (m->group() != mGroup) m->changeGroup(mGroup);
    if (m->category() != mCategory) m->changeCategory(mCategory);
    m->selectPreset(mIndex);
    if (categoryList) categoryList->setSelected(mCategory);
    refreshDesigner();
    // presetList is known to be non-null here because the method returns at the top without it.
    presetList->setSelected(mIndex);
    if (bottomInfo) bottomInfo->setPosition(mGroup, mCategory, mIndex);
    // The owner's name display is updated after the load, now that the manager holds the new
    // preset.
    mOwner->refreshNameDisplay();
}

void PresetBarPresetMenu::dispatch(int32_t tag, double value) {
    switch (tag) {
        case QRTPresetBarEditor::kTagGroup:
            // Turns the tab value back into a group: 0, 0.5 and 1 give 0, 1 and 2.
            switchGroup(static_cast<int32_t>(2.0 * value + 0.5));
            break;
        case QRTPresetBarEditor::kTagCategory:
            chooseCategory();
            break;
        case QRTPresetBarEditor::kTagPreset:
            choosePreset();
            break;
        case QRTPresetBarEditor::kTagDesigner:
            if (value > 0.5) {
                // The designer link opens with an empty token and no result callback, so a failure
                // shows no message.
                if (designerPhoto) QRTPresetBarEditor::shellOpen(designerPhoto->getLink(), {}, {});
            } else {
                mOwner->dispatch(QRTPresetBarEditor::kTagClose, 1.0);
            }
            break;
        default:
            break;
    }
}
