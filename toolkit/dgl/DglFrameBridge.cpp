#include "DglFrameBridge.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "Window.hpp"
#include "toolkit/Timer.h"

namespace qtk {

DglFrameBridge* DglFrameBridge::open(Frame* frame, DGL::TopLevelWidget& widget) {
    auto* bridge = new DglFrameBridge(frame, widget);
    frame->open(bridge);
    return bridge;
}

double DglFrameBridge::scale() const {
    const double s = mWidget.getScaleFactor();
    return s > 0.0 ? s : 1.0;
}

Buttons DglFrameBridge::toButtons(unsigned mod, unsigned button) {
    Buttons b = 0;
    if (mod & DGL::kModifierShift) b |= kShift;
    if (mod & DGL::kModifierControl) b |= kControl;
    if (mod & DGL::kModifierAlt) b |= kAlt;
    if (mod & DGL::kModifierSuper) b |= kCommand2;
    if (button == DGL::kMouseButtonLeft) b |= kLButton;
    if (button == DGL::kMouseButtonRight) b |= kRButton;
    if (button == DGL::kMouseButtonMiddle) b |= kMButton;
    return b;
}

DglFrameBridge::~DglFrameBridge() {
    if (mCanvas) cairo_surface_destroy(mCanvas);
}

// The frame draws into an image surface of ours, which is then copied into the window.
// Drawn straight onto the window's X surface, text goes through the X server's glyph
// sets, and Cairo keeps those in its process-wide font caches: when one editor's X
// connection closes, Cairo resets the glyph caches of the fonts it shares with every
// other connection in the process and frees glyphs on them that are gone, and the X
// error kills the host (a second editor, or the host's own toolkit). Rendered here, no
// glyph of ours ever reaches the X server.
void DglFrameBridge::onDisplay(const DGL::GraphicsContext& context) {
    cairo_t* cr = static_cast<const DGL::CairoGraphicsContext&>(context).handle;
    if (!cr) return;
    const double s = scale();
    const int width = static_cast<int>(mWidget.getWidth());
    const int height = static_cast<int>(mWidget.getHeight());
    if (width <= 0 || height <= 0) return;
    if (!mCanvas || cairo_image_surface_get_width(mCanvas) != width ||
        cairo_image_surface_get_height(mCanvas) != height) {
        if (mCanvas) cairo_surface_destroy(mCanvas);
        mCanvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    }
    if (cairo_surface_status(mCanvas) != CAIRO_STATUS_SUCCESS) return;
    // Only the part the window asks for: the canvas keeps the rest from earlier draws.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    x1 = std::floor(x1), y1 = std::floor(y1), x2 = std::ceil(x2), y2 = std::ceil(y2);
    if (x2 <= x1 || y2 <= y1) return;
    cairo_t* canvas = cairo_create(mCanvas);
    cairo_rectangle(canvas, x1, y1, x2 - x1, y2 - y1);
    cairo_clip(canvas);
    const Rect window(0, 0, width / s, height / s);
    mFrame->platformDraw(canvas, s, window);
    cairo_destroy(canvas);
    cairo_surface_flush(mCanvas);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, mCanvas, 0, 0);
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    cairo_fill(cr);
    cairo_restore(cr);
}

bool DglFrameBridge::onMouse(const DGL::Widget::MouseEvent& event) {
    const double s = scale();
    mMouse = Point(event.pos.getX() / s, event.pos.getY() / s);
    const Buttons button = toButtons(0, event.button) & kButtonMask;
    const Buttons modifiers = toButtons(event.mod, 0);
    if (event.press) {
        Buttons extra = 0;
        if (button && button == mLastPressButton && event.time - mLastPressTime <= kDoubleClickMs &&
            std::abs(mMouse.x - mLastPressPoint.x) <= kDoubleClickDistance &&
            std::abs(mMouse.y - mLastPressPoint.y) <= kDoubleClickDistance) {
            extra = kDoubleClick;
            mLastPressButton = 0;  // a third press starts afresh
        } else {
            mLastPressButton = button;
            mLastPressTime = event.time;
            mLastPressPoint = mMouse;
        }
        mHeld |= button;
        mInside = true;
        mFrame->platformMouseDown(mMouse, mHeld | modifiers | extra);
    } else {
        mFrame->platformMouseUp(mMouse, mHeld | modifiers);
        mHeld &= ~button;
    }
    return true;
}

bool DglFrameBridge::onMotion(const DGL::Widget::MotionEvent& event) {
    const double s = scale();
    mMouse = Point(event.pos.getX() / s, event.pos.getY() / s);
    const Rect window = mFrame->getWindowRect();
    const bool inside = window.contains(mMouse);
    if (!inside && mInside && !mHeld) {
        mInside = false;
        mFrame->platformMouseExited(mMouse, 0);
        return true;
    }
    mInside = inside || mHeld;
    mFrame->platformMouseMoved(mMouse, mHeld | toButtons(event.mod, 0));
    return true;
}

bool DglFrameBridge::onScroll(const DGL::Widget::ScrollEvent& event) {
    const double s = scale();
    const Point p(event.pos.getX() / s, event.pos.getY() / s);
    return mFrame->platformWheel(p, static_cast<float>(event.delta.getY()), toButtons(event.mod, 0));
}

bool DglFrameBridge::onKeyboard(const DGL::Widget::KeyboardEvent& event) {
    if (!event.press) return false;
    uint32_t key = 0;
    switch (event.key) {
        case DGL::kKeyBackspace: key = kKeyBackspace; break;
        case DGL::kKeyEscape: key = kKeyEscape; break;
        case DGL::kKeyDelete: key = kKeyDelete; break;
        case '\r':
        case '\n': key = kKeyReturn; break;
        case DGL::kKeyLeft: key = kKeyLeft; break;
        case DGL::kKeyRight: key = kKeyRight; break;
        case DGL::kKeyHome: key = kKeyHome; break;
        case DGL::kKeyEnd: key = kKeyEnd; break;
        case DGL::kKeyUp: key = kKeyUp; break;
        case DGL::kKeyDown: key = kKeyDown; break;
        case DGL::kKeyPageUp: key = kKeyPageUp; break;
        case DGL::kKeyPageDown: key = kKeyPageDown; break;
        case '\t': key = kKeyTab; break;
        default:
            // Control with a letter or digit types nothing (the text event carries a
            // control character we drop): pass the key itself, for Ctrl+A, Ctrl+V...
            if ((event.mod & DGL::kModifierControl) && event.key < 0x80 && std::isalnum(static_cast<int>(event.key))) {
                key = static_cast<uint32_t>(std::tolower(static_cast<int>(event.key)));
                break;
            }
            return false;  // characters arrive as text
    }
    return mFrame->platformKey({key, {}, toButtons(event.mod, 0)});
}

bool DglFrameBridge::onCharacterInput(const DGL::Widget::CharacterInputEvent& event) {
    // Control characters came as key events already.
    if (event.character < 0x20 || event.character == 0x7F || event.string[0] == '\0') return false;
    const std::string text(event.string, ::strnlen(event.string, sizeof event.string));
    return mFrame->platformKey({event.character, text, toButtons(event.mod, 0)});
}

void DglFrameBridge::syncPointer(const Point& windowPoint, bool insideWindow) {
    if (mHeld) return;  // during a press the events tell everything
    mMouse = windowPoint;
    if (!insideWindow && mInside) {
        mInside = false;
        mFrame->platformMouseExited(mMouse, 0);
    }
}

void DglFrameBridge::onIdle(unsigned pollIntervalMs) {
    runTimers(monotonicMs(), pollIntervalMs);
    mFrame->idle();
}

void DglFrameBridge::invalidRect(const Rect& windowRect) {
    const double s = scale();
    const Rect r(std::floor(windowRect.left * s), std::floor(windowRect.top * s), std::ceil(windowRect.right * s),
                 std::ceil(windowRect.bottom * s));
    if (r.isEmpty()) return;
    mWidget.repaint(DGL::Rectangle<uint>(static_cast<int>(std::max(0.0, r.left)), static_cast<int>(std::max(0.0, r.top)),
                                         static_cast<uint>(r.width()), static_cast<uint>(r.height())));
}

bool DglFrameBridge::getCurrentMousePosition(Point& windowPoint) {
    windowPoint = mMouse;
    return true;
}

bool DglFrameBridge::getCurrentMouseButtons(Buttons& buttons) {
    buttons = mInside ? mHeld : 0;
    return true;
}

bool DglFrameBridge::getClipboardText(std::string& text) {
    // DGL asks the X server for the CLIPBOARD selection as text/plain and waits for it
    // (at most a few seconds, handling its own events meanwhile).
    size_t size = 0;
    const void* data = mWidget.getWindow().getClipboard(size);
    if (!data || size == 0) return false;
    text.assign(static_cast<const char*>(data), ::strnlen(static_cast<const char*>(data), size));
    return !text.empty();
}

bool DglFrameBridge::setClipboardText(const std::string& text) {
    // A string goes with its terminator.
    return mWidget.getWindow().setClipboard(nullptr, text.c_str(), text.size() + 1);
}

void DglFrameBridge::setSize(double width, double height) {
    const double s = scale();
    mWidget.setSize(static_cast<uint>(std::lround(width * s)), static_cast<uint>(std::lround(height * s)));
}

}  // namespace qtk
