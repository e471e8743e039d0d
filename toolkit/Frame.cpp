/*
 * Routes a platform window's input and drawing into a view tree that stays in unzoomed frame
 * points: each platform entry divides window points by the zoom, and platformDraw scales back up
 * by it. Presses go to the top modal view when one is pushed, otherwise to the container. Moves
 * with no captured view walk the chain of views under the mouse (mMouseViews), which
 * updateMouseViews keeps current with exit and enter events. Invalidations collect in mDirtyRect
 * and reach the platform as whole window points. The tooltip is wrapped by layoutTooltip, placed
 * by tooltipBox and painted last, above every view.
 */
#include "toolkit/Frame.h"

#include <algorithm>
#include <cmath>

namespace qtk {

namespace {
// Rounds outward to whole points, so a zoomed rect spanning 10.4..20.6 becomes 10..21 and no
// partly covered window point is left out of the invalidation.
Rect outward(const Rect& r) {
    return Rect(std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom));
}
}  // namespace

// The frame's own rect always starts at the origin; only the width and height of `size` are kept.
Frame::Frame(const Rect& size) : ViewContainer(Rect(0, 0, size.width(), size.height())) {}

Frame::~Frame() {
    // Only a frame holding a platform frame runs close().
    if (isOpen()) close();
}

void Frame::open(IPlatformFrame* platform) {
    // Takes ownership of the pointer; reset releases any platform frame held from an earlier open.
    mPlatform.reset(platform);
    // With no parent and this frame as the frame, the container attaches as the root of the tree;
    // the whole frame is then marked for drawing.
    ViewContainer::attached(nullptr, this);
    invalid();
}

void Frame::close() {
    // The tooltip is hidden while the platform can still take its invalidation, and the modal and
    // mouse lists are emptied before removeAll so they keep no pointers to released views.
    hideTooltip();
    mModalViews.clear();
    mMouseViews.clear();
    removeAll(true);
    ViewContainer::removed();
    // Dropping the platform makes isOpen false; the dirty area is reset because nothing is left to
    // draw.
    mPlatform.reset();
    mDirtyRect = Rect();
}

void Frame::setZoom(double zoom) {
    // Rejects zero, negative and NaN zooms alike, since the negated comparison is also true for
    // NaN.
    if (!(zoom > 0.0)) return;
    mZoom = zoom;
    // With the window size forgotten, getWindowRect falls back to the frame size times the new
    // zoom; the tooltip is rewrapped because its width limit comes from that rect.
    mWindowWidth = mWindowHeight = 0.0;
    if (!mTooltipText.empty()) layoutTooltip();
    invalid();
}

void Frame::setWindowSize(double width, double height) {
    // A non-positive size still goes to the platform but is not remembered, so getWindowRect keeps
    // the previous or the derived size.
    if (width > 0.0 && height > 0.0) {
        mWindowWidth = width;
        mWindowHeight = height;
    }
    if (mPlatform) mPlatform->setSize(width, height);
    if (!mTooltipText.empty()) layoutTooltip();
    invalid();
}

Rect Frame::getWindowRect() const {
    // An explicit size from setWindowSize wins over the zoomed frame size.
    if (mWindowWidth > 0.0 && mWindowHeight > 0.0) return Rect(0, 0, mWindowWidth, mWindowHeight);
    // Whole points, as windows measure; the small allowance keeps 327 x (408 / 327) at 408.
    const Rect zoomed = mSize.scaledBy(mZoom);
    return Rect(0, 0, std::floor(zoomed.width() + 1e-6), std::floor(zoomed.height() + 1e-6));
}

void Frame::pushModalView(View* view) {
    // Only direct children of the frame can be modal. Clearing mMouseViews drops the old chain
    // without exit events, so the next updateMouseViews sends enters as if every view were new.
    if (!view || view->getParentView() != this) return;
    mModalViews.push_back(view);
    mMouseViews.clear();
}

void Frame::popModalView() {
    // Popping an empty stack is ignored; the mouse chain is dropped as in pushModalView.
    if (!mModalViews.empty()) mModalViews.pop_back();
    mMouseViews.clear();
}

namespace {
// Tooltip metrics in frame points: the box scales with the zoom like the views under it.
constexpr double kTooltipFontSize = 11.0;
// Each wrapped line takes this height, both in tooltipBox's height and in drawTooltip's line
// rects.
constexpr double kTooltipLineHeight = 13.0;
constexpr double kTooltipPadX = 5.0;
constexpr double kTooltipPadY = 2.0;
constexpr double kTooltipGap = 4.0;     // between the mouse rect and the box
constexpr double kTooltipMargin = 2.0;  // kept free at the window's edges
}  // namespace

void Frame::layoutTooltip() {
    // Each call starts empty, so an empty text leaves no lines and a width of zero.
    mTooltipLines.clear();
    mTooltipWidth = 0.0;
    if (mTooltipText.empty()) return;
    const Rect window = getWindowRect();
    // Line budget in frame points: the unzoomed window width less margins and padding on both
    // sides, never below 20. For a 490-point window at zoom 1.5 this is 490/1.5 - 4 - 10 ≈ 312.7.
    const double maxWidth = std::max(20.0, window.width() / mZoom - 2 * kTooltipMargin - 2 * kTooltipPadX);
    // mTooltipFont is dereferenced unchecked; the text is only non-empty after showTooltip has
    // created the font. Without a face nothing can be measured, so the whole text becomes one line
    // and the width stays 0.
    if (!mTooltipFont->getFontFace()) {
        mTooltipLines.push_back(mTooltipText);
        return;
    }
    // The 1 x 1 surface only gives the DrawContext a cairo context to measure with; nothing is
    // drawn to it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    {
        DrawContext measure(cr);
        measure.setFont(mTooltipFont.get());
        auto width = [&measure](const std::string& text) { return measure.getStringWidth(text.c_str()); };
        // Greedy word wrap; a single word wider than the window gets a line of its own
        // (and is clipped at the window's edge: hints are sentences, not long tokens).
        std::string line;
        size_t i = 0;
        while (i < mTooltipText.size()) {
            // Words split at single spaces; runs of spaces give empty words, which are skipped, so
            // "a  b" lays out as "a b".
            size_t end = mTooltipText.find(' ', i);
            if (end == std::string::npos) end = mTooltipText.size();
            const std::string word = mTooltipText.substr(i, end - i);
            i = end + 1;
            if (word.empty()) continue;
            const std::string candidate = line.empty() ? word : line + " " + word;
            // A line is flushed only when it already holds a word, which is how an over-wide word
            // still gets a line.
            if (!line.empty() && width(candidate) > maxWidth) {
                mTooltipLines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        if (!line.empty()) mTooltipLines.push_back(line);
        // The widest measured line sets the box width in tooltipBox.
        for (const std::string& l : mTooltipLines) mTooltipWidth = std::max(mTooltipWidth, width(l));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

Rect Frame::tooltipBox() const {
    if (mTooltipText.empty()) return Rect();
    const Rect window = getWindowRect();
    // The window's extent in frame points, since the box is placed in frame points and drawn under
    // the zoom.
    const double right = window.width() / mZoom, bottom = window.height() / mZoom;
    // At least one line's height, even when no lines were laid out.
    const double lines = static_cast<double>(std::max<size_t>(1, mTooltipLines.size()));
    // The width is capped at the window less both margins; a longer line is clipped when drawn.
    const double w = std::min(mTooltipWidth + 2 * kTooltipPadX, right - 2 * kTooltipMargin);
    const double h = lines * kTooltipLineHeight + 2 * kTooltipPadY;
    // Below the mouse rect and left-aligned with it; shifted left past the right margin, flipped
    // above the rect past the bottom margin. For a rect ending at 120 and 2 lines, h = 30 and y =
    // 124, which stays below in a 300-point-high window.
    double x = mTooltipRect.left;
    double y = mTooltipRect.bottom + kTooltipGap;
    if (x + w > right - kTooltipMargin) x = right - kTooltipMargin - w;
    if (y + h > bottom - kTooltipMargin) y = mTooltipRect.top - kTooltipGap - h;
    // These clamps keep the top-left inside the margin even after a shift or flip overshoots, so a
    // box taller than the window hangs off the bottom instead.
    x = std::max(kTooltipMargin, x);
    y = std::max(kTooltipMargin, y);
    return Rect(x, y, x + w, y + h);
}

void Frame::showTooltip(const Rect& rect, const std::string& text) {
    // The old box is invalidated through hideTooltip first; an empty text only hides.
    hideTooltip();
    if (text.empty()) return;
    // The font is made on the first show and kept for later tooltips.
    if (!mTooltipFont) mTooltipFont.adopt(new FontDesc("Arial", kTooltipFontSize));
    mTooltipText = text;
    // Normalized so top and bottom are ordered for the above/below choice in tooltipBox.
    mTooltipRect = rect.normalized();
    layoutTooltip();
    invalidFrameRect(tooltipBox());
}

void Frame::hideTooltip() {
    if (mTooltipText.empty()) return;
    // The box is invalidated before the text is cleared, since tooltipBox returns an empty rect
    // once the text is empty.
    invalidFrameRect(tooltipBox());
    mTooltipText.clear();
    mTooltipLines.clear();
}

void Frame::drawTooltip(DrawContext& context) {
    if (mTooltipText.empty() || !mTooltipFont) return;
    const Rect box = tooltipBox();
    context.setFillColor(Color{255, 252, 232, 240});
    context.setFrameColor(Color{60, 56, 50, 255});
    context.setLineWidth(1.0);
    // Inset by half a point so the 1-point stroke falls inside the box and so inside the area
    // invalidated for it.
    context.drawRect(Rect(box.left + 0.5, box.top + 0.5, box.right - 0.5, box.bottom - 0.5), kDrawFilledAndStroked);
    context.setFont(mTooltipFont.get());
    context.setFontColor(Color{30, 28, 24, 255});
    double top = box.top + kTooltipPadY;
    for (const std::string& line : mTooltipLines) {
        // Each line gets its own 13-point-high rect, starting below the top padding.
        context.drawString(line.c_str(), Rect(box.left + kTooltipPadX, top, box.right - kTooltipPadX, top + kTooltipLineHeight),
                           kAlignLeft);
        top += kTooltipLineHeight;
    }
}

// False without a platform frame or when the platform cannot tell.
bool Frame::getCurrentMouseLocation(Point& windowPoint) const {
    return mPlatform && mPlatform->getCurrentMousePosition(windowPoint);
}

Buttons Frame::getCurrentMouseButtons() const {
    Buttons b = 0;
    // 0 both without a platform and when it cannot report the buttons.
    if (mPlatform && mPlatform->getCurrentMouseButtons(b)) return b;
    return 0;
}

void Frame::invalidFrameRect(const Rect& rect) {
    // Clipped to the frame's own rect; an empty result, including a rect wholly outside, changes
    // nothing.
    Rect r = rect.normalized().intersection(Rect(0, 0, mSize.width(), mSize.height()));
    if (r.isEmpty()) return;
    // mDirtyRect stays in frame points while the platform gets the zoomed, outward-rounded rect in
    // window points; without a platform only mDirtyRect grows.
    mDirtyRect = mDirtyRect.united(r);
    if (mPlatform) mPlatform->invalidRect(outward(r.scaledBy(mZoom)));
}

MouseResult Frame::platformMouseDown(const Point& windowPoint, Buttons buttons) {
    // Window points divided by the zoom: at zoom 2, a press at 200,100 arrives at 100,50.
    Point p(windowPoint.x / mZoom, windowPoint.y / mZoom);
    return onMouseDown(p, buttons);
}

MouseResult Frame::platformMouseUp(const Point& windowPoint, Buttons buttons) {
    Point p(windowPoint.x / mZoom, windowPoint.y / mZoom);
    return onMouseUp(p, buttons);
}

MouseResult Frame::platformMouseMoved(const Point& windowPoint, Buttons buttons) {
    Point p(windowPoint.x / mZoom, windowPoint.y / mZoom);
    return onMouseMoved(p, buttons);
}

MouseResult Frame::platformMouseExited(const Point& windowPoint, Buttons buttons) {
    Point p(windowPoint.x / mZoom, windowPoint.y / mZoom);
    return onMouseExited(p, buttons);
}

bool Frame::platformWheel(const Point& windowPoint, float distance, Buttons buttons) {
    return onWheel(Point(windowPoint.x / mZoom, windowPoint.y / mZoom), distance, buttons);
}

// False when no handler is set or the handler declines the key.
bool Frame::platformKey(const KeyEvent& event) { return mKeyHandler && mKeyHandler(event); }

void Frame::platformDraw(cairo_t* cr, double deviceScale, const Rect& windowRect) {
    {
        DrawContext context(cr);
        // The outer level maps window points to device units, so the background fill reaches every
        // point of windowRect.
        context.pushView(0, 0, deviceScale, windowRect);
        // The zoomed views end within a point of the window's edge, short of it or
        // beyond: paint the whole window first so no edge is left to the window system.
        context.setFillColor(getBackgroundColor());
        context.drawRect(windowRect, kDrawFilled);
        // The inner level adds the zoom so views draw in frame points, and the update rect is
        // converted to frame points to match.
        context.pushView(0, 0, mZoom, Rect(0, 0, mSize.width(), mSize.height()));
        drawRect(context, windowRect.scaledBy(1.0 / mZoom));
        drawTooltip(context);
        context.popView();
        context.popView();
        context.endDraw();
    }
    const Rect drawn = windowRect.scaledBy(1.0 / mZoom);
    // The dirty area is cleared only when the drawn rect covered all of it; a partial draw leaves
    // it whole for the next one.
    if (drawn.intersection(mDirtyRect) == mDirtyRect) mDirtyRect = Rect();
}

void Frame::idle() { invalidateDirtyViews(); }

void Frame::drawRect(DrawContext& context, const Rect& updateRect) { ViewContainer::drawRect(context, updateRect); }

MouseResult Frame::onMouseDown(Point& where, Buttons buttons) {
    hideTooltip();
    // While a modal is open presses go only to it; a hidden or mouse-disabled modal swallows them
    // as not handled rather than letting views below have them.
    if (View* modal = getModalView()) {
        if (!modal->isVisible() || !modal->getMouseEnabled()) return kMouseNotHandled;
        // Keeps the modal alive if its handler removes it from the tree.
        SharedRef<View> guard(modal);
        Point p = where;
        MouseResult r = modal->onMouseDown(p, buttons);
        // The modal captures the press only if it is still a child of the frame after its handler
        // ran.
        if (r == kMouseHandled && modal->getParentView() == this) mMouseDownView = modal;
        return r;
    }
    return ViewContainer::onMouseDown(where, buttons);
}

MouseResult Frame::onMouseUp(Point& where, Buttons buttons) {
    // Enter and exit are recomputed after the release, since moves during a captured drag skip
    // updateMouseViews.
    MouseResult r = ViewContainer::onMouseUp(where, buttons);
    updateMouseViews(where, buttons);
    return r;
}

MouseResult Frame::onMouseMoved(Point& where, Buttons buttons) {
    // While a view holds the press, moves go to it through the container and the mouse chain is
    // left as it was.
    if (mMouseDownView) return ViewContainer::onMouseMoved(where, buttons);
    updateMouseViews(where, buttons);
    // A press nobody captured (or one answered "nothing more") ends there: moves with a
    // button held must not reach views as drags they never started.
    if (buttons & kButtonMask) return kMouseNotHandled;
    // References keep views alive if a handler removes them; views are asked innermost first,
    // detached ones are skipped, and the first handled answer stops the walk.
    std::vector<SharedRef<View>> views;
    for (View* v : mMouseViews) views.emplace_back(v);
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        View* v = it->get();
        if (!v->isAttached()) continue;
        Point p = v->frameToParent(where);
        MouseResult r = v->onMouseMoved(p, buttons);
        if (r == kMouseHandled || r == kMouseHandledDone) return r;
    }
    return kMouseNotHandled;
}

MouseResult Frame::onMouseExited(Point& where, Buttons buttons) {
    // The list is emptied before the calls so handlers see no stale chain; exits run innermost
    // first, and the exit is always reported handled.
    std::vector<SharedRef<View>> old;
    for (View* v : mMouseViews) old.emplace_back(v);
    mMouseViews.clear();
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        Point p = (*it)->frameToParent(where);
        (*it)->onMouseExited(p, buttons);
    }
    hideTooltip();
    return kMouseHandled;
}

bool Frame::onWheel(const Point& where, float distance, Buttons buttons) {
    hideTooltip();
    // With a modal the wheel goes only to it, false when it is hidden or mouse-disabled.
    if (View* modal = getModalView()) {
        SharedRef<View> guard(modal);
        return modal->isVisible() && modal->getMouseEnabled() && modal->onWheel(where, distance, buttons);
    }
    return ViewContainer::onWheel(where, distance, buttons);
}

namespace {
// Follows the topmost mouse-enabled view under `p` down through nested containers.
void descend(const ViewContainer* c, Point p, std::vector<View*>& out) {
    // Each level takes the last matching child, the one drawn on top, and goes deeper only when
    // the hit is a ViewContainer; p is shifted by the hit's origin, so 50,40 over a child at 30,20
    // continues as 20,20.
    while (c) {
        View* hit = nullptr;
        const auto& children = c->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if ((*it)->isVisible() && (*it)->getMouseEnabled() && (*it)->hitTest(p)) {
                hit = *it;
                break;
            }
        }
        if (!hit) return;
        out.push_back(hit);
        c = dynamic_cast<const ViewContainer*>(hit);
        p.offset(-hit->getViewSize().left, -hit->getViewSize().top);
    }
}
}  // namespace

void Frame::updateMouseViews(const Point& where, Buttons buttons) {
    std::vector<View*> now;
    if (View* modal = getModalView()) {
        // Only the modal's chain counts, and the modal itself is hit-tested without its
        // mouse-enabled flag; a hidden modal or a point outside it gives an empty chain, so every
        // old view gets an exit.
        if (modal->isVisible() && modal->hitTest(where)) {
            now.push_back(modal);
            Point p = where;
            p.offset(-modal->getViewSize().left, -modal->getViewSize().top);
            descend(dynamic_cast<const ViewContainer*>(modal), p, now);
        }
    } else {
        descend(this, where, now);
    }
    // An unchanged chain sends no events.
    if (now == mMouseViews) return;
    std::vector<SharedRef<View>> exits, enters;
    for (View* v : mMouseViews)
        if (std::find(now.begin(), now.end(), v) == now.end()) exits.emplace_back(v);
    for (View* v : now)
        if (std::find(mMouseViews.begin(), mMouseViews.end(), v) == mMouseViews.end()) enters.emplace_back(v);
    // The member is updated before the calls, so handlers already see the new chain; exits then
    // run innermost first, enters outermost first.
    mMouseViews = now;
    for (auto it = exits.rbegin(); it != exits.rend(); ++it) {
        Point p = (*it)->frameToParent(where);
        (*it)->onMouseExited(p, buttons);
    }
    for (auto& v : enters) {
        // A view detached by an earlier handler in this pass gets no enter.
        if (!v->isAttached()) continue;
        Point p = v->frameToParent(where);
        v->onMouseEntered(p, buttons);
    }
}

void Frame::viewWillBeRemoved(View* view) {
    // A pointer is dropped when it is the view itself or, for a container, one its isChild(v,
    // true) reports, so removing a container clears its views from both lists.
    auto inside = [view](View* v) {
        if (v == view) return true;
        auto* c = dynamic_cast<ViewContainer*>(view);
        return c && c->isChild(v, true);
    };
    std::erase_if(mMouseViews, inside);
    std::erase_if(mModalViews, inside);
}

}  // namespace qtk
