/*
 * Implements the view tree: plain views, value controls, and containers that draw, hit-test and
 * route mouse events to their children. Each view stores its rect in parent coordinates, so
 * containers shift points and update rects by their own left/top on the way down, and
 * `parentToFrame` sums the offsets on the way up. Invalidation needs an attached frame and
 * visibility, which dictates the order of steps in resizing, hiding and removal. A container holds
 * one reference per child and remembers which child took the last press so later moves and
 * releases go to it.
 */
#include "toolkit/View.h"

#include <algorithm>

#include "toolkit/Frame.h"

namespace qtk {

// ---------------------------------------------------------------------------- View

View::View(const Rect& size) : mSize(size.normalized()), mMouseArea(mSize) {}

View::~View() = default;

// Invalidating both before and after repaints the area the view leaves as well as the one it
// takes.
void View::setViewSize(const Rect& size, bool invalidate) {
    if (invalidate) invalid();
    mSize = size.normalized();
    if (invalidate) invalid();
}

void View::draw(DrawContext&) {}

void View::drawRect(DrawContext& context, const Rect&) {
    draw(context);
    setDirty(false);
}

MouseResult View::onMouseDown(Point&, Buttons) { return kMouseNotImplemented; }
MouseResult View::onMouseUp(Point&, Buttons) { return kMouseNotImplemented; }
MouseResult View::onMouseMoved(Point&, Buttons) { return kMouseNotImplemented; }
MouseResult View::onMouseEntered(Point&, Buttons) { return kMouseNotImplemented; }
MouseResult View::onMouseExited(Point&, Buttons) { return kMouseNotImplemented; }
bool View::onWheel(const Point&, float, Buttons) { return false; }

void View::invalid() { invalidRect(mSize); }

// Returns early when detached or hidden; only the top-left needs converting, as the offsets are
// pure translations.
void View::invalidRect(const Rect& rect) {
    if (!mFrame || !mVisible) return;
    Point tl = parentToFrame(rect.topLeft());
    mFrame->invalidFrameRect(Rect::fromSize(tl, rect.width(), rect.height()));
}

void View::attached(ViewContainer* parent, Frame* frame) {
    mParent = parent;
    mFrame = frame;
}

void View::removed() {
    mParent = nullptr;
    mFrame = nullptr;
}

void View::setAlpha(float alpha) {
    mAlpha = std::clamp(alpha, 0.0f, 1.0f);
    invalid();
}

// Invalidates while still visible when hiding, and after becoming visible when showing, because
// `invalidRect` ignores hidden views.
void View::setVisible(bool visible) {
    if (visible == mVisible) return;
    if (!visible) invalid();
    mVisible = visible;
    if (visible) invalid();
}

// Adds each ancestor container's left/top; e.g. parent at (10, 20) inside a container at (5, 5)
// maps (3, 4) to (18, 29).
Point View::parentToFrame(const Point& p) const {
    Point r = p;
    for (const ViewContainer* c = mParent; c; c = c->getParentView()) r.offset(c->getViewSize().left, c->getViewSize().top);
    return r;
}

Point View::frameToParent(const Point& p) const {
    Point r = p;
    for (const ViewContainer* c = mParent; c; c = c->getParentView())
        r.offset(-c->getViewSize().left, -c->getViewSize().top);
    return r;
}

Rect View::getFrameRect() const { return Rect::fromSize(parentToFrame(mSize.topLeft()), mSize.width(), mSize.height()); }

// ---------------------------------------------------------------------------- Control

Control::Control(const Rect& size, IControlListener* listener, int32_t tag)
    : View(size), mListener(listener), mTag(tag) {}

void Control::setValue(float value) {
    // The upper bound is checked last, so with min above max the value ends at max.
    if (value < mMin) value = mMin;
    if (value > mMax) value = mMax;
    mValue = value;
}

void Control::valueChanged() {
    if (mListener) mListener->valueChanged(this);
}

// ---------------------------------------------------------------------------- ViewContainer

ViewContainer::ViewContainer(const Rect& size) : View(size) {}

ViewContainer::~ViewContainer() { removeAll(true); }

bool ViewContainer::addView(View* view) {
    // Rejects the container itself and views that already have a parent; invalidation follows
    // attaching so the view knows its frame.
    if (!view || view == this || view->getParentView()) return false;
    mChildren.push_back(view);
    view->attached(this, getFrame());
    view->invalid();
    return true;
}

bool ViewContainer::removeView(View* view, bool forget) {
    auto it = std::find(mChildren.begin(), mChildren.end(), view);
    if (it == mChildren.end()) return false;
    // Invalidated and announced to the frame while still attached, since both need the frame;
    // clearing the press target keeps later moves and releases off a detached view.
    view->invalid();
    if (Frame* f = getFrame()) f->viewWillBeRemoved(view);
    if (mMouseDownView == view) mMouseDownView = nullptr;
    mChildren.erase(it);
    view->removed();
    if (forget) view->forget();
    return true;
}

void ViewContainer::removeAll(bool forget) {
    while (!mChildren.empty()) removeView(mChildren.back(), forget);
}

bool ViewContainer::isChild(const View* view, bool deep) const {
    for (View* child : mChildren) {
        if (child == view) return true;
        if (deep) {
            if (auto* c = dynamic_cast<ViewContainer*>(child); c && c->isChild(view, true)) return true;
        }
    }
    return false;
}

// Walks topmost first; with `deep` a hit container is searched in its own coordinates, and when
// nothing inside matches the container itself is returned.
View* ViewContainer::getViewAt(const Point& where, bool deep, bool mouseEnabledOnly) const {
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it) {
        View* child = *it;
        if (!child->isVisible() || (mouseEnabledOnly && !child->getMouseEnabled())) continue;
        if (!child->getViewSize().contains(where)) continue;
        if (deep) {
            if (auto* c = dynamic_cast<ViewContainer*>(child)) {
                if (View* inner = c->getViewAt(c->toLocal(where), true, mouseEnabledOnly)) return inner;
            }
        }
        return child;
    }
    return nullptr;
}

void ViewContainer::setBackground(Bitmap* bitmap) {
    mBackground.reset(bitmap);
    invalid();
}

void ViewContainer::setBackgroundColor(const Color& color) {
    mBackgroundColor = color;
    invalid();
}

void ViewContainer::drawBackground(DrawContext& context) {
    // Drawn at the origin because `drawRect` has already pushed this container's offset; a fully
    // transparent colour is skipped.
    const Rect local(0, 0, mSize.width(), mSize.height());
    if (mBackgroundColor.a != 0) {
        context.setFillColor(mBackgroundColor);
        context.drawRect(local, kDrawFilled);
    }
    if (mBackground) context.drawBitmap(mBackground.get(), local, Point(0, 0), 1.0);
}

// Each child is drawn clipped to its rect and given only the part of the update that overlaps it.
void ViewContainer::drawChildren(DrawContext& context, const Rect& localUpdate) {
    for (View* child : mChildren) {
        if (!child->isVisible() || !child->getViewSize().intersects(localUpdate)) continue;
        context.pushView(0, 0, 1.0, child->getViewSize());
        child->drawRect(context, localUpdate.intersection(child->getViewSize()));
        context.popView();
    }
}

// Alpha multiplies with what ancestors set and is restored afterwards; e.g. a container at (10,
// 10) turns update (15, 15, 30, 30) into (5, 5, 20, 20).
void ViewContainer::drawRect(DrawContext& context, const Rect& updateRect) {
    const double savedAlpha = context.getGlobalAlpha();
    context.setGlobalAlpha(savedAlpha * getAlpha());
    context.pushView(mSize.left, mSize.top, 1.0, Rect(0, 0, mSize.width(), mSize.height()));
    drawBackground(context);
    drawChildren(context, updateRect.offsetBy(-mSize.left, -mSize.top));
    context.popView();
    context.setGlobalAlpha(savedAlpha);
    setDirty(false);
}

MouseResult ViewContainer::onMouseDown(Point& where, Buttons buttons) {
    const Point local = toLocal(where);
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it) {
        View* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local)) continue;
        // Holding a reference keeps the child alive if its handler removes it; the press target is
        // recorded only while it is still a child.
        SharedRef<View> guard(child);
        Point p = local;
        MouseResult r = child->onMouseDown(p, buttons);
        // Views that do not take the mouse at all let it through to the ones below;
        // any other answer belongs to the topmost view.
        if (r == kMouseNotImplemented) continue;
        if (r == kMouseHandled && child->getParentView() == this) mMouseDownView = child;
        return r;
    }
    return kMouseNotHandled;
}

MouseResult ViewContainer::onMouseUp(Point& where, Buttons buttons) {
    if (!mMouseDownView) return kMouseNotHandled;
    // Cleared before the call, so each press gets at most one release, while the reference keeps
    // the view alive through its handler.
    SharedRef<View> guard(mMouseDownView);
    mMouseDownView = nullptr;
    Point p = toLocal(where);
    return guard->onMouseUp(p, buttons);
}

MouseResult ViewContainer::onMouseMoved(Point& where, Buttons buttons) {
    if (!mMouseDownView) return kMouseNotHandled;
    SharedRef<View> guard(mMouseDownView);
    Point p = toLocal(where);
    MouseResult r = guard->onMouseMoved(p, buttons);
    // Any answer but handled ends the capture, unless the handler has already set a different
    // press target.
    if (r != kMouseHandled && mMouseDownView == guard.get()) mMouseDownView = nullptr;
    return r;
}

// Unlike a press, the wheel goes on to lower children until one returns true.
bool ViewContainer::onWheel(const Point& where, float distance, Buttons buttons) {
    const Point local = toLocal(where);
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it) {
        View* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local)) continue;
        SharedRef<View> guard(child);
        if (child->onWheel(local, distance, buttons)) return true;
    }
    return false;
}

void ViewContainer::attached(ViewContainer* parent, Frame* frame) {
    View::attached(parent, frame);
    // Passes the new frame down the whole subtree.
    for (View* child : mChildren) child->attached(this, frame);
}

void ViewContainer::removed() {
    // Children keep this container as parent but lose their frame, so they stop invalidating.
    for (View* child : mChildren) child->attached(this, nullptr);
    mMouseDownView = nullptr;
    View::removed();
}

void ViewContainer::invalidateDirtyViews() {
    // A dirty container repaints its whole rect, which covers its children, so the search stops
    // there.
    if (isDirty()) {
        invalid();
        return;
    }
    for (View* child : mChildren) {
        if (auto* c = dynamic_cast<ViewContainer*>(child))
            c->invalidateDirtyViews();
        else if (child->isDirty())
            child->invalid();
    }
}

}  // namespace qtk
