#include "toolkit/Frame.h"

#include <algorithm>
#include <cmath>

namespace qtk {

namespace {
Rect outward(const Rect& r) {
    return Rect(std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom));
}
}  // namespace

Frame::Frame(const Rect& size) : ViewContainer(Rect(0, 0, size.width(), size.height())) {}

Frame::~Frame() {
    if (isOpen()) close();
}

void Frame::open(IPlatformFrame* platform) {
    mPlatform.reset(platform);
    ViewContainer::attached(nullptr, this);
    invalid();
}

void Frame::close() {
    hideTooltip();
    mModalViews.clear();
    mMouseViews.clear();
    removeAll(true);
    ViewContainer::removed();
    mPlatform.reset();
    mDirtyRect = Rect();
}

void Frame::setZoom(double zoom) {
    if (!(zoom > 0.0)) return;
    mZoom = zoom;
    invalid();
}

void Frame::setWindowSize(double width, double height) {
    if (mPlatform) mPlatform->setSize(width, height);
    invalid();
}

void Frame::pushModalView(View* view) {
    if (!view || view->getParentView() != this) return;
    mModalViews.push_back(view);
    mMouseViews.clear();
}

void Frame::popModalView() {
    if (!mModalViews.empty()) mModalViews.pop_back();
    mMouseViews.clear();
}

Rect Frame::tooltipBox() const {
    if (mTooltipText.empty()) return Rect();
    const double tw = mTooltipFont && mTooltipFont->getFontFace() ? mTooltipWidth : 0.0;
    const Rect window = getWindowRect();
    double w = tw + 10.0, h = 17.0;
    double x = mTooltipRect.left * mZoom;
    double y = mTooltipRect.bottom * mZoom + 4.0;
    if (x + w > window.right) x = std::max(window.left, window.right - w);
    if (y + h > window.bottom) y = std::max(window.top, mTooltipRect.top * mZoom - h - 2.0);
    return Rect(x, y, x + w, y + h);
}

void Frame::showTooltip(const Rect& rect, const std::string& text) {
    hideTooltip();
    if (text.empty()) return;
    if (!mTooltipFont) mTooltipFont.adopt(new FontDesc("Arial", 11.0));
    mTooltipText = text;
    mTooltipRect = rect.normalized();
    mTooltipWidth = 0.0;
    if (mTooltipFont->getFontFace()) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(s);
        {
            DrawContext measure(cr);
            measure.setFont(mTooltipFont.get());
            mTooltipWidth = measure.getStringWidth(mTooltipText.c_str());
        }
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    invalidFrameRect(tooltipBox().scaledBy(1.0 / mZoom));
}

void Frame::hideTooltip() {
    if (mTooltipText.empty()) return;
    invalidFrameRect(tooltipBox().scaledBy(1.0 / mZoom));
    mTooltipText.clear();
}

void Frame::drawTooltip(DrawContext& context) {
    if (mTooltipText.empty() || !mTooltipFont) return;
    const Rect box = tooltipBox();
    context.setFillColor(Color{255, 252, 232, 240});
    context.setFrameColor(Color{60, 56, 50, 255});
    context.setLineWidth(1.0);
    context.drawRect(Rect(box.left + 0.5, box.top + 0.5, box.right - 0.5, box.bottom - 0.5), kDrawFilledAndStroked);
    context.setFont(mTooltipFont.get());
    context.setFontColor(Color{30, 28, 24, 255});
    context.drawString(mTooltipText.c_str(), Rect(box.left + 5, box.top, box.right - 5, box.bottom), kAlignLeft);
}

bool Frame::getCurrentMouseLocation(Point& windowPoint) const {
    return mPlatform && mPlatform->getCurrentMousePosition(windowPoint);
}

Buttons Frame::getCurrentMouseButtons() const {
    Buttons b = 0;
    if (mPlatform && mPlatform->getCurrentMouseButtons(b)) return b;
    return 0;
}

void Frame::invalidFrameRect(const Rect& rect) {
    Rect r = rect.normalized().intersection(Rect(0, 0, mSize.width(), mSize.height()));
    if (r.isEmpty()) return;
    mDirtyRect = mDirtyRect.united(r);
    if (mPlatform) mPlatform->invalidRect(outward(r.scaledBy(mZoom)));
}

MouseResult Frame::platformMouseDown(const Point& windowPoint, Buttons buttons) {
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

void Frame::platformDraw(cairo_t* cr, double deviceScale, const Rect& windowRect) {
    {
        DrawContext context(cr);
        context.pushView(0, 0, deviceScale, windowRect);
        context.pushView(0, 0, mZoom, Rect(0, 0, mSize.width(), mSize.height()));
        drawRect(context, windowRect.scaledBy(1.0 / mZoom));
        context.popView();
        drawTooltip(context);
        context.popView();
        context.endDraw();
    }
    const Rect drawn = windowRect.scaledBy(1.0 / mZoom);
    if (drawn.intersection(mDirtyRect) == mDirtyRect) mDirtyRect = Rect();
}

void Frame::idle() { invalidateDirtyViews(); }

void Frame::drawRect(DrawContext& context, const Rect& updateRect) { ViewContainer::drawRect(context, updateRect); }

MouseResult Frame::onMouseDown(Point& where, Buttons buttons) {
    hideTooltip();
    if (View* modal = getModalView()) {
        if (!modal->isVisible() || !modal->getMouseEnabled()) return kMouseNotHandled;
        SharedRef<View> guard(modal);
        Point p = where;
        MouseResult r = modal->onMouseDown(p, buttons);
        if (r == kMouseHandled && modal->getParentView() == this) mMouseDownView = modal;
        return r;
    }
    return ViewContainer::onMouseDown(where, buttons);
}

MouseResult Frame::onMouseUp(Point& where, Buttons buttons) {
    MouseResult r = ViewContainer::onMouseUp(where, buttons);
    updateMouseViews(where, buttons);
    return r;
}

MouseResult Frame::onMouseMoved(Point& where, Buttons buttons) {
    if (mMouseDownView) return ViewContainer::onMouseMoved(where, buttons);
    updateMouseViews(where, buttons);
    // A press nobody captured (or one answered "nothing more") ends there: moves with a
    // button held must not reach views as drags they never started.
    if (buttons & kButtonMask) return kMouseNotHandled;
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
    if (View* modal = getModalView()) {
        SharedRef<View> guard(modal);
        return modal->isVisible() && modal->getMouseEnabled() && modal->onWheel(where, distance, buttons);
    }
    return ViewContainer::onWheel(where, distance, buttons);
}

namespace {
// Follows the topmost mouse-enabled view under `p` down through nested containers.
void descend(const ViewContainer* c, Point p, std::vector<View*>& out) {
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
        if (modal->isVisible() && modal->hitTest(where)) {
            now.push_back(modal);
            Point p = where;
            p.offset(-modal->getViewSize().left, -modal->getViewSize().top);
            descend(dynamic_cast<const ViewContainer*>(modal), p, now);
        }
    } else {
        descend(this, where, now);
    }
    if (now == mMouseViews) return;
    std::vector<SharedRef<View>> exits, enters;
    for (View* v : mMouseViews)
        if (std::find(now.begin(), now.end(), v) == now.end()) exits.emplace_back(v);
    for (View* v : now)
        if (std::find(mMouseViews.begin(), mMouseViews.end(), v) == mMouseViews.end()) enters.emplace_back(v);
    mMouseViews = now;
    for (auto it = exits.rbegin(); it != exits.rend(); ++it) {
        Point p = (*it)->frameToParent(where);
        (*it)->onMouseExited(p, buttons);
    }
    for (auto& v : enters) {
        if (!v->isAttached()) continue;
        Point p = v->frameToParent(where);
        v->onMouseEntered(p, buttons);
    }
}

void Frame::viewWillBeRemoved(View* view) {
    auto inside = [view](View* v) {
        if (v == view) return true;
        auto* c = dynamic_cast<ViewContainer*>(view);
        return c && c->isChild(v, true);
    };
    std::erase_if(mMouseViews, inside);
    std::erase_if(mModalViews, inside);
}

}  // namespace qtk
