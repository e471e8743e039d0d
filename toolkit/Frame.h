#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/View.h"

namespace qtk {

class Frame;

// Keys the frame passes on: a Unicode code point or one of the keys below; `text` holds
// what a character press typed (UTF-8), empty for the other keys.
enum Key : uint32_t {
    kKeyBackspace = 0x08,
    kKeyTab = 0x09,
    kKeyReturn = 0x0D,
    kKeyEscape = 0x1B,
    kKeyDelete = 0x7F,
    kKeyLeft = 0xE100,
    kKeyRight,
    kKeyHome,
    kKeyEnd,
    kKeyUp,
    kKeyDown,
    kKeyPageUp,
    kKeyPageDown,
};
// With Control held a letter arrives as its lower-case code point, no text, and
// kControl among the modifiers (Ctrl+A, Ctrl+V).
struct KeyEvent {
    uint32_t key = 0;
    std::string text;
    Buttons modifiers = 0;
};
// True when the key was used (the window then keeps it from the host).
using KeyHandler = std::function<bool(const KeyEvent&)>;

// What a frame needs from the window system that shows it. Rects and points are in
// window points: frame coordinates times the zoom.
class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    virtual void invalidRect(const Rect& windowRect) = 0;
    // False when the platform cannot tell.
    virtual bool getCurrentMousePosition(Point& windowPoint) = 0;
    virtual bool getCurrentMouseButtons(Buttons& buttons) = 0;
    virtual void setSize(double windowWidth, double windowHeight) = 0;
    // The system clipboard's text (UTF-8), where the window system lets us reach it;
    // false when there is none or it cannot be read.
    virtual bool getClipboardText(std::string&) { return false; }
    virtual bool setClipboardText(const std::string&) { return false; }
};

// The root of a view tree, shown in a platform window (or rendered headless). It carries
// a uniform zoom transform: its own size and all its views stay in unzoomed points and
// the window measures size x zoom. The frame routes mouse events (capture after a
// handled press, enter/exit, modal views), keeps the dirty area, and draws tooltips.
class Frame : public ViewContainer {
public:
    explicit Frame(const Rect& size);
    ~Frame() override;

    // The frame owns the platform frame from here on.
    void open(IPlatformFrame* platform);
    // Removes (and releases) every view and drops the platform frame.
    void close();
    IPlatformFrame* getPlatformFrame() const { return mPlatform.get(); }
    bool isOpen() const { return mPlatform != nullptr; }

    // A new zoom forgets the window size set before: until the next setWindowSize the
    // window is taken to measure the frame's size times the zoom, in whole points.
    void setZoom(double zoom);
    double getZoom() const { return mZoom; }
    // Asks the window for a new size in window points and remembers it. Fractional zooms
    // leave the zoomed views a fraction of a point short of (or beyond) the window's
    // whole points: the frame paints every window point all the same.
    void setWindowSize(double width, double height);
    Rect getWindowRect() const;

    // Modal views are children of the frame that take every mouse event while open.
    void pushModalView(View* view);
    void popModalView();
    View* getModalView() const { return mModalViews.empty() ? nullptr : mModalViews.back(); }

    // A tooltip drawn by the frame above all views, below `rect` (frame points) or above
    // it when there is no room below. It is laid out in frame points, so it scales with
    // the zoom, and long texts wrap so the box always fits inside the window.
    void showTooltip(const Rect& rect, const std::string& text);
    void hideTooltip();
    bool isTooltipShown() const { return !mTooltipText.empty(); }
    const std::string& getTooltipText() const { return mTooltipText; }
    const Rect& getTooltipRect() const { return mTooltipRect; }
    // The box drawn, in frame points (empty while no tooltip is shown).
    Rect getTooltipBox() const { return tooltipBox(); }
    const std::vector<std::string>& getTooltipLines() const { return mTooltipLines; }

    // Mouse state as the platform reports it, in window points.
    bool getCurrentMouseLocation(Point& windowPoint) const;
    Buttons getCurrentMouseButtons() const;
    // The views under the mouse, outermost first.
    const std::vector<View*>& getMouseViews() const { return mMouseViews; }

    // `rect` in frame points.
    void invalidFrameRect(const Rect& rect);
    // Frame points that need drawing; empty when clean.
    const Rect& getDirtyRect() const { return mDirtyRect; }

    // Platform entry points: window points in, routed as frame events.
    MouseResult platformMouseDown(const Point& windowPoint, Buttons buttons);
    MouseResult platformMouseUp(const Point& windowPoint, Buttons buttons);
    MouseResult platformMouseMoved(const Point& windowPoint, Buttons buttons);
    MouseResult platformMouseExited(const Point& windowPoint, Buttons buttons);
    bool platformWheel(const Point& windowPoint, float distance, Buttons buttons);
    // A key press or typed text for the frame's key handler; false when nobody took it.
    bool platformKey(const KeyEvent& event);
    // Who takes the keys (one handler, set by the editor that owns the frame).
    void setKeyHandler(KeyHandler handler) { mKeyHandler = std::move(handler); }
    // Draws the frame through `cr`, whose device units are window points times
    // `deviceScale`, limited to `windowRect` (window points); all of `windowRect` is
    // painted, with the frame's background colour where no view reaches. Clears the
    // dirty area.
    void platformDraw(cairo_t* cr, double deviceScale, const Rect& windowRect);
    // Marks dirty views for redraw and hands the dirty area to the platform frame.
    void idle();

    // Frame events, in frame points.
    MouseResult onMouseDown(Point& where, Buttons buttons) override;
    MouseResult onMouseUp(Point& where, Buttons buttons) override;
    MouseResult onMouseMoved(Point& where, Buttons buttons) override;
    virtual MouseResult onMouseExited(Point& where, Buttons buttons) override;
    bool onWheel(const Point& where, float distance, Buttons buttons) override;

    void drawRect(DrawContext& context, const Rect& updateRect) override;

    // Called by containers for every view leaving the tree, so the frame drops its
    // pointers to it.
    void viewWillBeRemoved(View* view);
    // Recomputes the views under `where` and sends enter and exit events.
    void updateMouseViews(const Point& where, Buttons buttons);

private:
    void drawTooltip(DrawContext& context);
    void layoutTooltip();
    Rect tooltipBox() const;

    std::unique_ptr<IPlatformFrame> mPlatform;
    KeyHandler mKeyHandler;
    double mZoom = 1.0;
    double mWindowWidth = 0.0;  // 0: not set, the zoomed frame size stands for it
    double mWindowHeight = 0.0;
    std::vector<View*> mModalViews;
    std::vector<View*> mMouseViews;
    Rect mDirtyRect;
    std::string mTooltipText;
    Rect mTooltipRect;
    std::vector<std::string> mTooltipLines;
    double mTooltipWidth = 0.0;  // of the widest line
    SharedRef<FontDesc> mTooltipFont;
};

}  // namespace qtk
