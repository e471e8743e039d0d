#pragma once

// The controls of the preset bar itself: zoom percentage and corner, previous/next,
// name field, undo/redo, Save/Copy/Paste, A/B switch and copy, the configuration button
// and the bar's closing areas. They draw themselves with the shared look
// (QRTPresetBarDrawing.h) and report clicks through the usual control path; every click
// ends in the bar's dispatcher (QRTPresetBarEditor::dispatch), keyed by the tag.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QRTControls.h"
#include "QRTPresetBarDrawing.h"
#include "QRTPresetBarRules.h"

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
    static constexpr double kTextRightInset = 18.0;
    PresetBarNameControl(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    void setName(const std::string& name, bool modified);
    const std::string& getName() const { return mName; }
    bool isModified() const { return mModified; }
    // What the field shows: the name (with " *" when modified), shortened with "…" to
    // the text area as the font measures it when it was last drawn (before that, by the
    // estimated widths).
    std::string shownText() const;
    void setControlRect(const QRTRect& rect) override;
    const QRTRect& getTextRect() const { return mTextRect; }
    // A right click notifies too (to edit the name); this tells it from a left click,
    // once.
    bool takeRightClick();
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;

protected:
    void pressed(const QRTPoint& where, int32_t buttons) override;

private:
    std::string fullText() const { return mModified ? mName + " *" : mName; }
    std::string mName = "Default";
    bool mModified = false;
    bool mRightClick = false;
    QRTRect mTextRect;
    std::string mShown;
    bool mMeasured = false;
};

// Keys the bar understands (the window system's keys, passed on as they are). A letter
// with Control held comes as its lower-case code point with kModControl.
namespace QRTBarKeys {
enum : uint32_t {
    kBackspace = 0x08,
    kTab = 0x09,
    kReturn = 0x0D,
    kEscape = 0x1B,
    kDelete = 0x7F,
    kLeft = 0xE100,
    kRight,
    kHome,
    kEnd,
    kUp,
    kDown,
    kPageUp,
    kPageDown,
};
// Modifier bits that come with a key (the mouse's modifier bits).
enum : int32_t { kModShift = 0x10, kModControl = 0x20 };
}  // namespace QRTBarKeys

// The name typed in the bar, over the name field while the bar edits a name (Save
// without a system dialog, renaming the current user preset). It edits as text fields
// do: the starting text selected (typing replaces it), a click places the caret, Shift
// with a click or the arrows, Home and End selects, a drag selects, a double click takes
// a word, Ctrl+A all; Ctrl+Backspace/Delete and Ctrl+arrows go by words; Ctrl+C, X and V
// reach the system clipboard through `clipboard`. The bar feeds it the keys and reads
// the text; it keeps no name longer than a preset file name may be.
class PresetBarNameEditField : public PresetBarBasicControl {
public:
    static constexpr size_t kMaxBytes = 63;

    // Reads (get) or writes the system clipboard's text; false when it cannot.
    struct Clipboard {
        std::function<bool(std::string&)> get;
        std::function<bool(const std::string&)> set;
    };

    PresetBarNameEditField(int32_t tag, const QRTRect& rect);
    void draw(QRTDrawContext* context) override;
    // Shows the field over `rect` with a prompt ("Save as:") and a starting text, all of
    // it selected; stop() hides it again (an empty rectangle).
    void start(const QRTRect& rect, std::string prompt, std::string text);
    void stop();
    // Editing keys and typed text (Return and Escape are the bar's): true when used.
    bool edit(uint32_t key, const std::string& text, int32_t modifiers = 0);
    const std::string& getText() const { return mText; }
    size_t getCaret() const { return mCaret; }
    // The selected bytes [from, to); empty when from == to.
    size_t selectionStart() const { return std::min(mAnchor, mCaret); }
    size_t selectionEnd() const { return std::max(mAnchor, mCaret); }
    std::string selectedText() const { return mText.substr(selectionStart(), selectionEnd() - selectionStart()); }
    // The byte offset (a character boundary) nearest to x, in control coordinates.
    size_t offsetAt(double x) const;
    // Where the character boundary `offset` is drawn (control coordinates).
    double xOf(size_t offset) const;
    void setClipboard(Clipboard clipboard) { mClipboard = std::move(clipboard); }

    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;

private:
    // Replaces the selection with `text` (cut to what fits, on a character boundary).
    void insert(const std::string& text);
    void eraseSelection();
    size_t previous(size_t i) const;
    size_t next(size_t i) const;
    size_t wordStart(size_t i) const;
    size_t wordEnd(size_t i) const;
    // Left edge of the text, where the prompt ends (control coordinates).
    double textLeft() const { return mTextLeft; }

    std::string mPrompt;
    std::string mText;
    size_t mCaret = 0;   // byte offset, on a character boundary
    size_t mAnchor = 0;  // the selection's other end
    bool mDragging = false;
    Clipboard mClipboard;
    // From the last draw: where the text starts, how far it is scrolled, and the x of
    // every character boundary (before the first draw: estimated widths).
    double mTextLeft = 0.0;
    double mScroll = 0.0;
    std::vector<double> mBoundaryX;  // indexed by byte offset; only boundaries are meaningful
    bool mMeasured = false;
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
