#pragma once

#include <string>
#include <vector>

#include "toolkit/Bitmap.h"
#include "toolkit/DrawContext.h"
#include "toolkit/Geometry.h"
#include "toolkit/RefCounted.h"

namespace qtk {

class Frame;
class ViewContainer;

// A rectangular view. Its rect is in the coordinates of its parent container; it draws
// and receives mouse points in those same coordinates. Views are reference counted; a
// container holds one reference per child.
class View : public RefCounted {
public:
    explicit View(const Rect& size);
    ~View() override;

    const Rect& getViewSize() const { return mSize; }
    virtual void setViewSize(const Rect& size, bool invalidate = true);
    const Rect& getMouseableArea() const { return mMouseArea; }
    void setMouseableArea(const Rect& area) { mMouseArea = area.normalized(); }
    virtual bool hitTest(const Point& where) const { return mMouseArea.contains(where); }

    virtual void draw(DrawContext& context);
    // Called by the parent with the clip set to the view's rect; draws and marks clean.
    virtual void drawRect(DrawContext& context, const Rect& updateRect);

    virtual MouseResult onMouseDown(Point& where, Buttons buttons);
    virtual MouseResult onMouseUp(Point& where, Buttons buttons);
    virtual MouseResult onMouseMoved(Point& where, Buttons buttons);
    virtual MouseResult onMouseEntered(Point& where, Buttons buttons);
    virtual MouseResult onMouseExited(Point& where, Buttons buttons);
    virtual bool onWheel(const Point& where, float distance, Buttons buttons);

    // Redraws the view on the next frame update.
    void invalid();
    // `rect` in the parent's coordinates.
    void invalidRect(const Rect& rect);
    // Dirty views are redrawn at the next frame update; drawing marks them clean.
    virtual void setDirty(bool dirty) { mDirty = dirty; }
    bool isDirty() const { return mDirty; }

    ViewContainer* getParentView() const { return mParent; }
    Frame* getFrame() const { return mFrame; }
    bool isAttached() const { return mFrame != nullptr; }
    virtual void attached(ViewContainer* parent, Frame* frame);
    virtual void removed();

    void setAlpha(float alpha);
    float getAlpha() const { return mAlpha; }
    void setMouseEnabled(bool enabled) { mMouseEnabled = enabled; }
    bool getMouseEnabled() const { return mMouseEnabled; }
    void setVisible(bool visible);
    bool isVisible() const { return mVisible; }

    void setTooltip(const std::string& text) { mTooltip = text; }
    const std::string& getTooltip() const { return mTooltip; }

    // Converts a point in this view's parent coordinates to frame coordinates and back.
    Point parentToFrame(const Point& p) const;
    Point frameToParent(const Point& p) const;
    Rect getFrameRect() const;

protected:
    Rect mSize;
    Rect mMouseArea;

private:
    ViewContainer* mParent = nullptr;
    Frame* mFrame = nullptr;
    float mAlpha = 1.0f;
    bool mMouseEnabled = true;
    bool mVisible = true;
    bool mDirty = false;
    std::string mTooltip;
};

class Control;

// Told when a control's value was changed by the user.
class IControlListener {
public:
    virtual ~IControlListener() = default;
    virtual void valueChanged(Control* control) = 0;
};

// A view with a tag and a 32-bit float value that reports user changes to a listener.
class Control : public View {
public:
    Control(const Rect& size, IControlListener* listener, int32_t tag);

    int32_t getTag() const { return mTag; }
    void setTag(int32_t tag) { mTag = tag; }
    float getValue() const { return mValue; }
    void setValue(float value);
    float getMin() const { return mMin; }
    float getMax() const { return mMax; }
    void setMin(float v) { mMin = v; }
    void setMax(float v) { mMax = v; }
    IControlListener* getListener() const { return mListener; }
    void setListener(IControlListener* listener) { mListener = listener; }
    // Tells the listener that the value changed.
    void valueChanged();

private:
    IControlListener* mListener;
    int32_t mTag;
    float mValue = 0.0f;
    float mMin = 0.0f;
    float mMax = 1.0f;
};

// A view holding child views in z-order (later children lie above earlier ones), with an
// optional background colour and bitmap.
class ViewContainer : public View {
public:
    explicit ViewContainer(const Rect& size);
    ~ViewContainer() override;

    // Takes over one reference from the caller. False for null or a view that already
    // has a parent.
    bool addView(View* view);
    // Detaches the view; with `forget` the container's reference is released, otherwise
    // it passes back to the caller.
    bool removeView(View* view, bool forget = true);
    void removeAll(bool forget = true);
    bool isChild(const View* view, bool deep = false) const;
    const std::vector<View*>& getChildren() const { return mChildren; }
    // The topmost visible view under `where` (in this container's coordinates, not its
    // parent's); with `deep`, searches into nested containers. Null when none.
    View* getViewAt(const Point& where, bool deep, bool mouseEnabledOnly = false) const;

    void setBackground(Bitmap* bitmap);
    Bitmap* getBackground() const { return mBackground.get(); }
    void setBackgroundColor(const Color& color);
    const Color& getBackgroundColor() const { return mBackgroundColor; }

    void drawRect(DrawContext& context, const Rect& updateRect) override;
    virtual void drawBackground(DrawContext& context);

    MouseResult onMouseDown(Point& where, Buttons buttons) override;
    MouseResult onMouseUp(Point& where, Buttons buttons) override;
    MouseResult onMouseMoved(Point& where, Buttons buttons) override;
    bool onWheel(const Point& where, float distance, Buttons buttons) override;

    void attached(ViewContainer* parent, Frame* frame) override;
    void removed() override;

    // Marks dirty views as needing a redraw (searching all descendants).
    void invalidateDirtyViews();
    View* getMouseDownView() const { return mMouseDownView; }
    void clearMouseDownView() { mMouseDownView = nullptr; }

protected:
    Point toLocal(const Point& parentPoint) const { return Point(parentPoint.x - mSize.left, parentPoint.y - mSize.top); }
    void drawChildren(DrawContext& context, const Rect& localUpdate);

    std::vector<View*> mChildren;
    View* mMouseDownView = nullptr;

private:
    SharedRef<Bitmap> mBackground;
    Color mBackgroundColor{0, 0, 0, 0};
};

}  // namespace qtk
