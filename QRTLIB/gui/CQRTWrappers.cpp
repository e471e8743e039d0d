/*
 * Adapts the engine's drawing, bitmap, font, control and container interfaces onto the qtk
 * toolkit. Engine controls become toolkit views through CQRTBaseControlWrapper, which owns its
 * control and lends itself as the draw context only while the control draws. CQRTDrawForwarder
 * turns engine drawing calls into toolkit calls, shifted by its origin, and does nothing while no
 * toolkit context is set. Container wrappers hold a counted reference to their toolkit container
 * and create or reuse control views as controls are added. Each cast from an engine interface to a
 * wrapper type quietly rejects objects from any other implementation.
 */
#include "CQRTWrappers.h"

#include <vector>

#include "QRTResources.h"

namespace Vantreel {

// ---------------------------------------------------------------------------- bitmaps

void CQRTBitmap::prepare() {
    // The flag is set before decoding, so an image is decoded at most once per bitmap, whether or
    // not decoding worked.
    if (mDecoded) return;
    mDecoded = true;  // also when decoding fails: a broken image is not retried
    // A known id whose PNG fails to decode returns here with no platform bitmap set; only an
    // unknown id falls through to the blank image.
    if (const QRTEmbeddedImage* image = QRTFindEmbeddedImage(mResourceId)) {
        if (cairo_surface_t* s = qtk::decodePNG(image->data, image->size)) setPlatformBitmap(s, 2.0);
        return;
    }
    // An id we do not know still gets a (blank) image, so layouts that measure it hold.
    cairo_surface_t* blank = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 350);
    // If cairo could not create the surface, it is destroyed and the bitmap keeps no image.
    if (cairo_surface_status(blank) == CAIRO_STATUS_SUCCESS)
        setPlatformBitmap(blank, 2.0);
    else
        cairo_surface_destroy(blank);
}

// The new CQRTBitmap's single reference belongs to this wrapper and is dropped in the destructor.
CQRTBitmapWrapper::CQRTBitmapWrapper(int32_t resourceId) : mBitmap(new CQRTBitmap(resourceId)) {}

CQRTBitmapWrapper::CQRTBitmapWrapper(qtk::Bitmap* bitmap) : mBitmap(bitmap) {}

// Releases the reference this wrapper holds. Its own remember and forget are empty, so only
// deleting the wrapper frees anything.
CQRTBitmapWrapper::~CQRTBitmapWrapper() {
    if (mBitmap) mBitmap->forget();
}

// With no toolkit bitmap, both sizes read as 0.
double CQRTBitmapWrapper::getWidth() { return mBitmap ? mBitmap->getWidth() : 0.0; }
double CQRTBitmapWrapper::getHeight() { return mBitmap ? mBitmap->getHeight() : 0.0; }

QRTBitmapPixelAcces* CQRTBitmapWrapper::createPixelAccess() {
    // A null toolkit access gives a null result; otherwise its reference passes to the new
    // wrapper, which forgets it when its own count reaches 0.
    qtk::BitmapPixelAccess* access = qtk::BitmapPixelAccess::create(mBitmap);
    return access ? new CQRTBitmapPixelAccessWrapper(access) : nullptr;
}

// ---------------------------------------------------------------------------- fonts

CQRTFontWrapper::CQRTFontWrapper(const char* face, double size, int32_t style) {
    // A null face leaves mDesc null, so getName gives "" and getSize gives 0.
    if (face) mDesc = new CQRTFontDesc(face, size, style);
}

CQRTFontWrapper::~CQRTFontWrapper() {
    if (mDesc) mDesc->forget();
}

// The returned pointer stays valid only while mDesc and its name are unchanged.
const char* CQRTFontWrapper::getName() { return mDesc ? mDesc->getName().c_str() : ""; }
double CQRTFontWrapper::getSize() { return mDesc ? mDesc->getSize() : 0.0; }

// ---------------------------------------------------------------------------- drawing

template <class Base>
void CQRTDrawForwarder<Base>::setLineWidth(double width) {
    // Every forwarder call is a no-op while mContext is null, as it is outside
    // CQRTBaseControlWrapper::draw.
    if (mContext) mContext->setLineWidth(width);
}

template <class Base>
void CQRTDrawForwarder<Base>::moveTo(const QRTPoint& p) {
    // The pen is kept in engine coordinates and shifted by the origin only when drawing. For
    // example, with origin (10,5), moveTo(0,0) then lineTo(4,0) draws from (10,5) to (14,5).
    if (mContext) mPen = p;
}

template <class Base>
void CQRTDrawForwarder<Base>::lineTo(const QRTPoint& p) {
    // Without a context, the pen does not move either.
    if (!mContext) return;
    mContext->drawLine(at(mPen), at(p));
    mPen = p;
}

template <class Base>
void CQRTDrawForwarder<Base>::drawRect(const QRTRect& rect, int32_t style) {
    if (mContext) mContext->drawRect(at(rect), style);
}

template <class Base>
void CQRTDrawForwarder<Base>::drawArc(const QRTRect& rect, double startDegrees, double endDegrees, int32_t style) {
    if (mContext) mContext->drawArc(at(rect), startDegrees, endDegrees, style);
}

template <class Base>
void CQRTDrawForwarder<Base>::drawEllipse(const QRTRect& rect, int32_t style) {
    if (mContext) mContext->drawEllipse(at(rect), style);
}

template <class Base>
void CQRTDrawForwarder<Base>::drawPoint(const QRTPoint& p, const QRTColor& color) {
    if (mContext) mContext->drawPoint(at(p), toToolkit(color));
}

template <class Base>
void CQRTDrawForwarder<Base>::drawPolygon(const QRTPoint* points, int32_t count, int32_t style) {
    // A null list or a count of 0 or less draws nothing; otherwise each point is shifted by the
    // origin.
    if (!mContext || !points || count <= 0) return;
    std::vector<qtk::Point> list;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) list.push_back(at(points[i]));
    mContext->drawPolygon(list, style);
}

template <class Base>
void CQRTDrawForwarder<Base>::drawBitmap(QRTBitmap* bitmap, const QRTRect& dest, const QRTPoint& offset, float alpha) {
    if (!mContext) return;
    // Only bitmaps made by CQRTBitmapWrapper can be drawn; any other QRTBitmap is skipped
    // silently.
    auto* wrapper = dynamic_cast<CQRTBitmapWrapper*>(bitmap);
    if (!wrapper) return;
    // The offset selects where in the source bitmap to start and is not shifted by the origin,
    // unlike dest.
    mContext->drawBitmap(wrapper->getToolkitBitmap(), at(dest), toToolkit(offset), static_cast<double>(alpha));
}

template <class Base>
void CQRTDrawForwarder<Base>::drawStringAt(const char* text, const QRTPoint& baseline) {
    if (mContext) mContext->drawStringAt(text, at(baseline));
}

template <class Base>
void CQRTDrawForwarder<Base>::drawString(const char* text, const QRTRect& rect, int32_t align) {
    if (!mContext) return;
    // Any value other than kLeft or kRight, including out-of-range ones, centres the text.
    const int32_t toolkitAlign = align == QRTTextAlign::kLeft    ? qtk::kAlignLeft
                                 : align == QRTTextAlign::kRight ? qtk::kAlignRight
                                                                 : qtk::kAlignCenter;
    mContext->drawString(text, at(rect), toolkitAlign);
}

template <class Base>
void CQRTDrawForwarder<Base>::setFont(QRTFont* font) {
    if (!mContext) return;
    auto* wrapper = dynamic_cast<CQRTFontWrapper*>(font);
    // A null font, a font from another implementation or a wrapper built without a face all clear
    // the toolkit font.
    mContext->setFont(wrapper ? wrapper->getFontDesc() : nullptr);
}

template <class Base>
void CQRTDrawForwarder<Base>::clearRect(const QRTRect& rect) {
    if (mContext) mContext->clearRect(at(rect));
}

template <class Base>
void CQRTDrawForwarder<Base>::setFillColor(const QRTColor& color) {
    if (mContext) mContext->setFillColor(toToolkit(color));
}

template <class Base>
void CQRTDrawForwarder<Base>::setFrameColor(const QRTColor& color) {
    if (mContext) mContext->setFrameColor(toToolkit(color));
}

template <class Base>
void CQRTDrawForwarder<Base>::setFontColor(const QRTColor& color) {
    if (mContext) mContext->setFontColor(toToolkit(color));
}

template <class Base>
void CQRTDrawForwarder<Base>::setClipRect(const QRTRect& rect) {
    if (mContext) mContext->setClipRect(at(rect));
}

template <class Base>
QRTRect CQRTDrawForwarder<Base>::getClipRect() {
    if (!mContext) return {};
    // This undoes at(): subtracting the origin returns the clip in the caller's coordinates. A
    // toolkit clip from x 10 to 50 with origin x 10 comes back as 0 to 40.
    return fromToolkit(mContext->getClipRect().offsetBy(-mOrigin.x, -mOrigin.y));
}

template <class Base>
void CQRTDrawForwarder<Base>::resetClipRect() {
    if (mContext) mContext->resetClipRect();
}

template <class Base>
void CQRTDrawForwarder<Base>::beginDraw() {
    if (mContext) mContext->beginDraw();
}

template <class Base>
void CQRTDrawForwarder<Base>::endDraw() {
    if (mContext) mContext->endDraw();
}

template <class Base>
void CQRTDrawForwarder<Base>::setDrawMode(int32_t mode) {
    if (mContext) mContext->setDrawMode(mode);
}

template <class Base>
void CQRTDrawForwarder<Base>::drawLine(const QRTPoint& from, const QRTPoint& to) {
    if (mContext) mContext->drawLine(at(from), at(to));
}

template <class Base>
double CQRTDrawForwarder<Base>::getStringWidth(const char* text) {
    return mContext ? mContext->getStringWidth(text) : 0.0;
}

// The members are defined only in this file, so these two instantiations are what other files link
// against; a third Base would need its own line here.
template class CQRTDrawForwarder<QRTDrawContext>;
template class CQRTDrawForwarder<QRTOffscreenContext>;

// ---------------------------------------------------------------------------- offscreen

CQRTOffscreenContextWrapper::CQRTOffscreenContextWrapper(qtk::OffscreenContext* context) : mOffscreen(context) {
    // Drawing through the forwarder goes into the offscreen; a null context leaves every call a
    // no-op.
    mContext = context;
}

// The wrappers in mBitmaps are destroyed after this body runs, each dropping its own reference to
// its toolkit bitmap.
CQRTOffscreenContextWrapper::~CQRTOffscreenContextWrapper() { delete mOffscreen; }

void CQRTOffscreenContextWrapper::copyTo(QRTDrawContext* target, const QRTRect& dest) {
    // The target must be a forwarder, such as a control view or another offscreen wrapper, that
    // has a toolkit context at that moment. dest is passed unshifted by this context's origin.
    auto* source = dynamic_cast<CQRTToolkitContextSource*>(target);
    if (!mOffscreen || !source || !source->getToolkitContext()) return;
    mOffscreen->copyTo(*source->getToolkitContext(), toToolkit(dest));
}

QRTBitmap* CQRTOffscreenContextWrapper::getBitmap() {
    if (!mOffscreen) return nullptr;
    // Every call makes a new wrapper and keeps it until this context is destroyed, so repeated
    // calls add up.
    mBitmaps.push_back(std::make_unique<CQRTBitmapWrapper>(mOffscreen->createBitmap()));
    return mBitmaps.back().get();
}

// ---------------------------------------------------------------------------- control views

CQRTBaseControlWrapper::CQRTBaseControlWrapper(QRTBaseControl* control, QRTMasterGraphicalEngine* engine,
                                               qtk::IControlListener* listener)
    : qtk::Control(toToolkit(control->getRect()), listener, control->getTag()), mControl(control), mEngine(engine) {
    // After linking back, the control's notifyChanged, setValue and setHint reach this view.
    mControl->setEngineView(this);
    // The toolkit value is a float copy of the control's double value.
    qtk::Control::setValue(static_cast<float>(mControl->getValue()));
}

CQRTBaseControlWrapper::~CQRTBaseControlWrapper() {
    if (!mControl) return;
    // The control is unlinked before it is deleted, so nothing it does during deletion reaches
    // this view.
    mControl->setEngineView(nullptr);
    delete mControl;
}

QRTBaseControl* CQRTBaseControlWrapper::releaseControl() {
    QRTBaseControl* control = mControl;
    // Once released, mControl is null and the destructor no longer deletes the control.
    if (control) control->setEngineView(nullptr);
    mControl = nullptr;
    return control;
}

void CQRTBaseControlWrapper::drawRect(qtk::DrawContext& context, const qtk::Rect& updateRect) {
    // Both bases declare drawRect. This override keeps the toolkit path, and the header's
    // using-declaration keeps the engine's drawRect(rect, style) reachable.
    qtk::Control::drawRect(context, updateRect);
}

void CQRTBaseControlWrapper::draw(qtk::DrawContext& context) {
    context.setDrawMode(qtk::kAntiAliasing);
    // Every control starts drawing without a font; what it sets stays its own.
    qtk::SharedRef<qtk::FontDesc> savedFont(context.getFont());
    context.setFont(nullptr);
    // mContext is set only for the length of the control's draw, so forwarded calls made at any
    // other time are no-ops.
    mContext = &context;
    mControl->draw(this);
    mContext = nullptr;
    context.setFont(savedFont.get());
    setDirty(false);
}

qtk::MouseResult CQRTBaseControlWrapper::onMouseDown(qtk::Point& where, qtk::Buttons buttons) {
    const int32_t mask = buttons & QRTMouse::kControlMask;
    const int32_t result = mControl->onMouseDown(fromToolkit(where), mask);
    // The engine is told after the control has handled the press, only for controls that ask for
    // host notification, with the same masked buttons.
    if (mControl->getHostNotification() && mEngine) mEngine->notifyControlMouseDown(getTag(), mask);
    return toToolkitResult(result);
}

qtk::MouseResult CQRTBaseControlWrapper::onMouseUp(qtk::Point& where, qtk::Buttons buttons) {
    // toToolkitResult maps only kHandled to kMouseHandled. kHandledDone, such as from a reset
    // gesture, and kNotHandled both reach the toolkit as not handled.
    return toToolkitResult(mControl->onMouseUp(fromToolkit(where), buttons & QRTMouse::kControlMask));
}

qtk::MouseResult CQRTBaseControlWrapper::onMouseMoved(qtk::Point& where, qtk::Buttons buttons) {
    return toToolkitResult(mControl->onMouseMoved(fromToolkit(where), buttons & QRTMouse::kControlMask));
}

qtk::MouseResult CQRTBaseControlWrapper::onMouseEntered(qtk::Point& where, qtk::Buttons buttons) {
    return toToolkitResult(mControl->onMouseEntered(fromToolkit(where), buttons & QRTMouse::kControlMask));
}

qtk::MouseResult CQRTBaseControlWrapper::onMouseExited(qtk::Point& where, qtk::Buttons buttons) {
    return toToolkitResult(mControl->onMouseExited(fromToolkit(where), buttons & QRTMouse::kControlMask));
}

bool CQRTBaseControlWrapper::onWheel(const qtk::Point& where, float distance, qtk::Buttons buttons) {
    return mControl->onWheel(fromToolkit(where), distance, buttons & QRTMouse::kControlMask);
}

void CQRTBaseControlWrapper::invalidate() { invalid(); }

void CQRTBaseControlWrapper::commitValue() {
    // The control's double value is narrowed to float before valueChanged passes the edit to the
    // listener.
    qtk::Control::setValue(static_cast<float>(mControl->getValue()));
    valueChanged();
}

void CQRTBaseControlWrapper::setHint(const char* text) {
    if (text) setTooltip(text);
}

void CQRTBaseControlWrapper::setDisplayValue(double value) {
    // Unlike commitValue, this updates and redraws without calling valueChanged, so values set
    // from outside are not passed back to the listener.
    qtk::Control::setValue(static_cast<float>(value));
    invalid();
}

void CQRTBaseControlWrapper::setViewRect(const QRTRect& rect) {
    // The mouseable area is set along with the size, so hit testing follows the new rect.
    setViewSize(toToolkit(rect));
    setMouseableArea(toToolkit(rect));
}

QRTOffscreenContext* CQRTBaseControlWrapper::createOffscreenContext(double width, double height) {
    qtk::OffscreenContext* context = nullptr;
    // Sizes below 1, or a view not yet in a frame, give a wrapper over a null context that draws
    // nothing. The result is never null. Sizes are truncated, so 10.7 becomes 10.
    if (width >= 1.0 && height >= 1.0 && getFrame())
        context = qtk::OffscreenContext::create(static_cast<int>(width), static_cast<int>(height));
    return new CQRTOffscreenContextWrapper(context);
}

// ---------------------------------------------------------------------------- containers

bool CQRTViewContainer::sAlwaysRedraw = false;

void CQRTViewContainer::drawRect(qtk::DrawContext& context, const qtk::Rect& updateRect) {
    qtk::ViewContainer::drawRect(context, updateRect);
    // Marking the container dirty after each draw makes the next update redraw it again, for every
    // container of this class.
    if (sAlwaysRedraw) setDirty(true);
}

CQRTViewContainerWrapper::CQRTViewContainerWrapper(qtk::ViewContainer* container, QRTMasterGraphicalEngine* engine,
                                                   qtk::IControlListener* listener)
    : mContainer(container), mEngine(engine), mListener(listener) {
    // This reference is the wrapper's own; the destructor gives it back.
    if (mContainer) mContainer->remember();
}

CQRTViewContainerWrapper::~CQRTViewContainerWrapper() {
    if (mContainer) mContainer->forget();
}

void CQRTViewContainerWrapper::setViewRect(const QRTRect& rect) {
    if (!mContainer) return;
    mContainer->setViewSize(toToolkit(rect));
    mContainer->setMouseableArea(toToolkit(rect));
    // The container is redrawn because its size and hit area changed.
    mContainer->invalid();
}

void CQRTViewContainerWrapper::setBackground(QRTBitmap* bitmap) {
    auto* wrapper = dynamic_cast<CQRTBitmapWrapper*>(bitmap);
    // Only CQRTBitmapWrapper bitmaps are accepted; anything else leaves the background unchanged.
    if (mContainer && wrapper) mContainer->setBackground(wrapper->getToolkitBitmap());
}

void CQRTViewContainerWrapper::setBackgroundById(int32_t id) {
    if (!mContainer) return;
    auto* bitmap = new CQRTBitmap(id);
    mContainer->setBackground(bitmap);
    // forget drops the reference created by new above; after it, the bitmap lives only through
    // what the container retains.
    bitmap->forget();
}

void CQRTViewContainerWrapper::setBackgroundColor(const QRTColor& color) {
    if (mContainer) mContainer->setBackgroundColor(toToolkit(color));
}

void CQRTViewContainerWrapper::setAlpha(float alpha) {
    if (mContainer) mContainer->setAlpha(alpha);
}

void CQRTViewContainerWrapper::setMouseEnabled(bool enabled) {
    if (mContainer) mContainer->setMouseEnabled(enabled);
}

bool CQRTViewContainerWrapper::isAttached() { return mContainer && mContainer->isAttached(); }

bool CQRTViewContainerWrapper::addContainer(QRTViewContainer* child) {
    auto* wrapper = dynamic_cast<CQRTViewContainerWrapper*>(child);
    if (!mContainer || !wrapper || !wrapper->mContainer) return false;
    // The extra reference goes to the parent when addView succeeds and is taken back when it
    // fails, so the child wrapper's own reference stays balanced either way.
    wrapper->mContainer->remember();
    if (mContainer->addView(wrapper->mContainer)) return true;
    wrapper->mContainer->forget();
    return false;
}

bool CQRTViewContainerWrapper::removeContainer(QRTViewContainer* child) {
    auto* wrapper = dynamic_cast<CQRTViewContainerWrapper*>(child);
    if (!mContainer || !wrapper || !wrapper->mContainer) return false;
    return mContainer->removeView(wrapper->mContainer, true);
}

bool CQRTViewContainerWrapper::addControl(QRTBaseControl* control) {
    if (!control || !mContainer) return false;
    bool added = false;
    // A control that already has a view, for example after removeControl, gets that view back
    // instead of a second one.
    if (auto* existing = dynamic_cast<CQRTBaseControlWrapper*>(control->getEngineView())) {
        added = mContainer->addView(existing);
    } else if (QRTViewKind::hasControlView(control->getKind())) {
        auto* view = new CQRTBaseControlWrapper(control, mEngine, mListener);
        added = mContainer->addView(view);
        if (!added) {
            // Cannot happen for a fresh view today. Should it, the control goes back to
            // the caller, who still owns it: the view must not delete it as well.
            view->releaseControl();
            view->forget();
            return false;
        }
        // A hint set on the control before it had a view is copied onto the new view here.
        if (control->getHint()) view->setHint(control->getHint());
    }
    mContainer->setDirty(true);
    mContainer->invalid();
    return added;
}

bool CQRTViewContainerWrapper::removeControl(QRTBaseControl* control) {
    if (!control || !mContainer) return false;
    auto* view = dynamic_cast<CQRTBaseControlWrapper*>(control->getEngineView());
    // The view stays linked to its control, so a later addControl reuses it.
    return view && mContainer->removeView(view, false);
}

int32_t CQRTViewContainerWrapper::getTagAt(const QRTPoint& where, bool deep) {
    if (!mContainer) return -1;
    const qtk::Rect& r = mContainer->getViewSize();
    // The point is made container-local by subtracting the container's top-left. Where (120,80) in
    // a container at (100,50) becomes (20,30).
    qtk::View* view = mContainer->getViewAt(qtk::Point(where.x - r.left, where.y - r.top), deep);
    auto* control = dynamic_cast<qtk::Control*>(view);
    // A hit on no view, or on a view that is not a toolkit Control, gives -1, the same as having
    // no container.
    return control ? control->getTag() : -1;
}

bool CQRTViewContainerWrapper::hasContainer(QRTViewContainer* child) {
    auto* wrapper = dynamic_cast<CQRTViewContainerWrapper*>(child);
    return mContainer && wrapper && wrapper->mContainer && mContainer->isChild(wrapper->mContainer, false);
}

bool CQRTViewContainerWrapper::hasControl(QRTBaseControl* control, bool deep) {
    if (!mContainer || !control) return false;
    auto* view = dynamic_cast<CQRTBaseControlWrapper*>(control->getEngineView());
    return view && mContainer->isChild(view, deep);
}

}  // namespace Vantreel
