#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QRTControls.h"
#include "QRTMasterGraphicalEngine.h"
#include "toolkit/DrawContext.h"
#include "toolkit/Font.h"
#include "toolkit/PixelAccess.h"
#include "toolkit/View.h"

// The engine objects implemented over our view toolkit (qtk). Each one only forwards.
namespace Vantreel {

inline qtk::Point toToolkit(const QRTPoint& p) { return {p.x, p.y}; }
inline qtk::Rect toToolkit(const QRTRect& r) { return {r.left, r.top, r.right, r.bottom}; }
inline qtk::Color toToolkit(const QRTColor& c) { return {c.r, c.g, c.b, c.a}; }
inline QRTPoint fromToolkit(const qtk::Point& p) { return {p.x, p.y}; }
inline QRTRect fromToolkit(const qtk::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
inline QRTColor fromToolkit(const qtk::Color& c) { return {c.r, c.g, c.b, c.a}; }

// A toolkit bitmap of an embedded image, decoded on first use at scale factor 2. An
// unknown id gives a blank 400 x 350 pixel image; a failed decode gives no image.
class CQRTBitmap : public qtk::Bitmap {
public:
    explicit CQRTBitmap(int32_t resourceId) : mResourceId(resourceId) {}
    int32_t getResourceId() const { return mResourceId; }
    bool isDecoded() const { return mDecoded; }

protected:
    void prepare() override;

private:
    int32_t mResourceId;
    bool mDecoded = false;
};

// Bitmap wrappers ignore remember and forget, all of them: whoever made one frees it
// (the module's artwork table at unload, the editor wrapper the ones `createBitmap`
// gave out, an offscreen context the ones `getBitmap` gave out, when it goes). A caller
// can therefore never free a bitmap that others still draw.
class CQRTBitmapWrapper : public QRTBitmap {
public:
    // A bitmap of an embedded image.
    explicit CQRTBitmapWrapper(int32_t resourceId);
    // Over any toolkit bitmap (takes over the caller's reference).
    explicit CQRTBitmapWrapper(qtk::Bitmap* bitmap);
    ~CQRTBitmapWrapper() override;
    CQRTBitmapWrapper(const CQRTBitmapWrapper&) = delete;
    CQRTBitmapWrapper& operator=(const CQRTBitmapWrapper&) = delete;

    void remember() override {}
    void forget() override {}
    double getWidth() override;
    double getHeight() override;
    QRTBitmapPixelAcces* createPixelAccess() override;

    qtk::Bitmap* getToolkitBitmap() const { return mBitmap; }

private:
    qtk::Bitmap* mBitmap;
};

class CQRTFontDesc : public qtk::FontDesc {
public:
    using qtk::FontDesc::FontDesc;
};

class CQRTFontWrapper : public QRTFont {
public:
    // A null face gives a wrapper without a font description.
    CQRTFontWrapper(const char* face, double size, int32_t style);
    ~CQRTFontWrapper() override;

    void remember() override { ++mRefCount; }
    void forget() override {
        if (--mRefCount == 0) delete this;
    }
    const char* getName() override;
    double getSize() override;

    CQRTFontDesc* getFontDesc() const { return mDesc; }

private:
    CQRTFontDesc* mDesc = nullptr;
    int32_t mRefCount = 1;
};

class CQRTBitmapPixelAccessWrapper : public QRTBitmapPixelAcces {
public:
    // Takes over the caller's reference.
    explicit CQRTBitmapPixelAccessWrapper(qtk::BitmapPixelAccess* access) : mAccess(access) {}
    ~CQRTBitmapPixelAccessWrapper() override { mAccess->forget(); }

    void remember() override { ++mRefCount; }
    void forget() override {
        if (--mRefCount == 0) delete this;
    }
    bool setPosition(uint32_t x, uint32_t y) override { return mAccess->setPosition(x, y); }
    bool next() override { return mAccess->next(); }
    bool previous() override { return mAccess->previous(); }
    uint32_t getX() override { return mAccess->getX(); }
    uint32_t getY() override { return mAccess->getY(); }
    QRTColor getColor() override { return fromToolkit(mAccess->getColor()); }
    void setColor(const QRTColor& color) override { mAccess->setColor(toToolkit(color)); }

private:
    qtk::BitmapPixelAccess* mAccess;
    int32_t mRefCount = 1;
};

// Gives the toolkit context behind an engine draw context (for copying between them).
class CQRTToolkitContextSource {
public:
    virtual ~CQRTToolkitContextSource() = default;
    virtual qtk::DrawContext* getToolkitContext() const = 0;
};

// The drawing slots of QRTDrawContext over a toolkit context that may be absent, with a
// pen position and an origin of their own.
template <class Base>
class CQRTDrawForwarder : public Base, public CQRTToolkitContextSource {
public:
    void setLineWidth(double width) override;
    void moveTo(const QRTPoint& p) override;
    void lineTo(const QRTPoint& p) override;
    void drawRect(const QRTRect& rect, int32_t style) override;
    void drawArc(const QRTRect& rect, double startDegrees, double endDegrees, int32_t style) override;
    void drawEllipse(const QRTRect& rect, int32_t style) override;
    void drawPoint(const QRTPoint& p, const QRTColor& color) override;
    void drawPolygon(const QRTPoint* points, int32_t count, int32_t style) override;
    void drawBitmap(QRTBitmap* bitmap, const QRTRect& dest, const QRTPoint& offset, float alpha) override;
    void drawStringAt(const char* text, const QRTPoint& baseline) override;
    void drawString(const char* text, const QRTRect& rect, int32_t align) override;
    void setFont(QRTFont* font) override;
    void clearRect(const QRTRect& rect) override;
    void setFillColor(const QRTColor& color) override;
    void setFrameColor(const QRTColor& color) override;
    void setFontColor(const QRTColor& color) override;
    void setClipRect(const QRTRect& rect) override;
    QRTRect getClipRect() override;
    void resetClipRect() override;
    void beginDraw() override;
    void endDraw() override;
    void setDrawMode(int32_t mode) override;
    void drawLine(const QRTPoint& from, const QRTPoint& to) override;
    double getStringWidth(const char* text) override;

    qtk::DrawContext* getToolkitContext() const override { return mContext; }

protected:
    qtk::Point at(const QRTPoint& p) const { return {p.x + mOrigin.x, p.y + mOrigin.y}; }
    qtk::Rect at(const QRTRect& r) const { return toToolkit(r).offsetBy(mOrigin.x, mOrigin.y); }

    qtk::DrawContext* mContext = nullptr;
    QRTPoint mPen;
    QRTPoint mOrigin;
};

class CQRTOffscreenContextWrapper : public CQRTDrawForwarder<QRTOffscreenContext> {
public:
    // Takes over the offscreen context, which may be null (then nothing is drawn).
    explicit CQRTOffscreenContextWrapper(qtk::OffscreenContext* context);
    ~CQRTOffscreenContextWrapper() override;

    void remember() override { ++mRefCount; }
    void forget() override {
        if (--mRefCount == 0) delete this;
    }
    void setOffset(const QRTPoint& origin) override { mOrigin = origin; }
    void copyTo(QRTDrawContext* target, const QRTRect& dest) override;
    // The bitmap lives as long as this context (see CQRTBitmapWrapper).
    QRTBitmap* getBitmap() override;

private:
    qtk::OffscreenContext* mOffscreen;
    std::vector<std::unique_ptr<CQRTBitmapWrapper>> mBitmaps;
    int32_t mRefCount = 1;
};

// The toolkit view that backs one control: it owns the control, draws it and forwards
// its mouse events, and carries its edits to the listener.
class CQRTBaseControlWrapper : public qtk::Control,
                               public CQRTDrawForwarder<QRTDrawContext>,
                               public QRTEngineView {
public:
    CQRTBaseControlWrapper(QRTBaseControl* control, QRTMasterGraphicalEngine* engine, qtk::IControlListener* listener);
    ~CQRTBaseControlWrapper() override;

    QRTBaseControl* getHostedControl() const { return mControl; }
    // Gives the control back (the view then owns nothing and draws nothing).
    QRTBaseControl* releaseControl();

    // toolkit view
    using CQRTDrawForwarder<QRTDrawContext>::drawRect;
    void drawRect(qtk::DrawContext& context, const qtk::Rect& updateRect) override;
    void draw(qtk::DrawContext& context) override;
    qtk::MouseResult onMouseDown(qtk::Point& where, qtk::Buttons buttons) override;
    qtk::MouseResult onMouseUp(qtk::Point& where, qtk::Buttons buttons) override;
    qtk::MouseResult onMouseMoved(qtk::Point& where, qtk::Buttons buttons) override;
    qtk::MouseResult onMouseEntered(qtk::Point& where, qtk::Buttons buttons) override;
    qtk::MouseResult onMouseExited(qtk::Point& where, qtk::Buttons buttons) override;
    bool onWheel(const qtk::Point& where, float distance, qtk::Buttons buttons) override;

    // engine view
    void invalidate() override;
    void commitValue() override;
    void setHint(const char* text) override;
    void reservedSlot4() override {}
    void setDisplayValue(double value) override;
    void setViewRect(const QRTRect& rect) override;
    bool isAttached() const override { return qtk::Control::isAttached(); }
    QRTOffscreenContext* createOffscreenContext(double width, double height) override;

private:
    static qtk::MouseResult toToolkitResult(int32_t result) {
        return result == QRTMouseResult::kHandled ? qtk::kMouseHandled : qtk::kMouseNotHandled;
    }

    QRTBaseControl* mControl;
    QRTMasterGraphicalEngine* mEngine;
};

// A toolkit container that can be told, process-wide, to redraw on every frame update.
class CQRTViewContainer : public qtk::ViewContainer {
public:
    using qtk::ViewContainer::ViewContainer;
    void drawRect(qtk::DrawContext& context, const qtk::Rect& updateRect) override;

    static void setAlwaysRedraw(bool always) { sAlwaysRedraw = always; }
    static bool getAlwaysRedraw() { return sAlwaysRedraw; }

private:
    static bool sAlwaysRedraw;
};

class CQRTViewContainerWrapper : public QRTViewContainer {
public:
    // Holds its own reference to `container` (null makes every operation a no-op); the
    // engine and listener are given to every control view it creates.
    CQRTViewContainerWrapper(qtk::ViewContainer* container, QRTMasterGraphicalEngine* engine,
                             qtk::IControlListener* listener);
    ~CQRTViewContainerWrapper() override;

    void setViewRect(const QRTRect& rect) override;
    void setBackground(QRTBitmap* bitmap) override;
    void setBackgroundById(int32_t id) override;
    void setBackgroundColor(const QRTColor& color) override;
    void setAlpha(float alpha) override;
    void setMouseEnabled(bool enabled) override;
    bool isAttached() override;
    void setAlwaysRedraw(bool always) override { CQRTViewContainer::setAlwaysRedraw(always); }
    bool addContainer(QRTViewContainer* child) override;
    bool addControl(QRTBaseControl* control) override;
    bool removeContainer(QRTViewContainer* child) override;
    bool removeControl(QRTBaseControl* control) override;
    int32_t getTagAt(const QRTPoint& where, bool deep) override;
    bool hasContainer(QRTViewContainer* child) override;
    bool hasControl(QRTBaseControl* control, bool deep) override;

    qtk::ViewContainer* getToolkitContainer() const { return mContainer; }

private:
    qtk::ViewContainer* mContainer;
    QRTMasterGraphicalEngine* mEngine;
    qtk::IControlListener* mListener;
};

}  // namespace Vantreel
