/*
 * Draws shapes, bitmaps and text through one cairo context, keeping colours, line width, draw
 * mode, font and global alpha as members that are applied to cairo just before each drawing call.
 * Each shape first builds a cairo path and then finishShape fills and/or strokes it, which also
 * empties the path. Text is first checked as UTF-8 and repaired with '?' where needed, so one bad
 * string cannot leave cairo in an error state. Clips are tracked as device-space rectangles on a
 * stack: pushView narrows the granted area, and setClipRect is always cut down to the innermost
 * grant. OffscreenContext adds an image surface of its own that can be shared as a Bitmap.
 */
#include "toolkit/DrawContext.h"

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

namespace qtk {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text` (1..4), 0 when there is
// none: a stray or cut continuation byte, an overlong form, a surrogate, past U+10FFFF.
size_t sequenceLength(std::string_view text) {
    // Callers always pass a non-empty view, so reading the first byte is in range.
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return 1;
    size_t need = 0;
    // The allowed range for the second byte; the lead bytes below narrow it to rule out overlong
    // forms, surrogates and values past U+10FFFF. For example, E0 80 80 fails because E0 needs a
    // second byte of at least A0.
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
    else if (b0 == 0xE0) need = 3, low = 0xA0;
    else if (b0 == 0xED) need = 3, high = 0x9F;
    else if (b0 >= 0xE1 && b0 <= 0xEF) need = 3;
    else if (b0 == 0xF0) need = 4, low = 0x90;
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 4;
    else if (b0 == 0xF4) need = 4, high = 0x8F;
    else return 0;
    // A sequence cut off by the end of the text counts as malformed.
    if (text.size() < need) return 0;
    const auto b1 = static_cast<unsigned char>(text[1]);
    if (b1 < low || b1 > high) return 0;
    // Bytes after the second only have to be continuation bytes (10xxxxxx).
    for (size_t k = 2; k < need; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
    return need;
}

// Cairo takes only UTF-8 text: on anything else it puts the context into an error state
// for good, and nothing drawn on it afterwards shows (the rest of a list, every control
// after it). Whatever a caller hands in, each byte that is not part of a well-formed
// sequence is drawn as '?', as a restored name is repaired. The text itself when it is
// valid already (the usual case: no copy).
const char* drawable(const char* text, std::string& repaired) {
    // The view stops at the first NUL, as cairo_show_text would.
    const std::string_view in(text);
    size_t i = 0;
    // First pass only finds where the first bad byte is; valid text leaves it with i at the end
    // and is returned without a copy.
    while (i < in.size()) {
        const size_t n = sequenceLength(in.substr(i));
        if (n == 0) break;
        i += n;
    }
    if (i == in.size()) return text;
    // The valid prefix is copied once; the second pass goes on from the first bad byte.
    repaired.assign(in.substr(0, i));
    while (i < in.size()) {
        const size_t n = sequenceLength(in.substr(i));
        // Each bad byte becomes one '?', so "a\xFFb" is drawn as "a?b".
        if (n == 0) {
            repaired += '?';
            ++i;
        } else {
            repaired.append(in.substr(i, n));
            i += n;
        }
    }
    return repaired.c_str();
}

}  // namespace

// Grey antialiasing with no hinting and no hinted metrics; a font that carries its own options
// replaces these in applyFont.
DrawContext::DrawContext(cairo_t* cr) : mCairo(cairo_reference(cr)) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(mCairo, options);
    cairo_font_options_destroy(options);
    double x1, y1, x2, y2;
    cairo_clip_extents(mCairo, &x1, &y1, &x2, &y2);
    // The clip in effect at construction becomes the root grant: nothing drawn through this
    // context may reach outside it. popView never removes it.
    mGrantedClips.push_back(toDevice(Rect(x1, y1, x2, y2)));
}

DrawContext::~DrawContext() { cairo_destroy(mCairo); }

void DrawContext::setFont(FontDesc* font) { mFont.reset(font); }

void DrawContext::applyColor(const Color& c, double alphaFactor) {
    // All three alphas multiply: a colour alpha of 255 with a factor of 1 and a global alpha of
    // 0.5 gives 0.5.
    cairo_set_source_rgba(mCairo, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0 * alphaFactor * mGlobalAlpha);
}

void DrawContext::applyAntialias() {
    cairo_set_antialias(mCairo, (mDrawMode & kAntiAliasing) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void DrawContext::applyStroke() {
    applyAntialias();
    cairo_set_line_width(mCairo, mLineWidth);
    cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_MITER);
}

// Style values outside the three drawing styles only discard the path, so no half-built path leaks
// into the next shape.
void DrawContext::finishShape(int32_t style) {
    switch (style) {
        case kDrawStroked:
            applyStroke();
            applyColor(mFrameColor);
            cairo_stroke(mCairo);
            break;
        case kDrawFilled:
            applyAntialias();
            applyColor(mFillColor);
            cairo_fill(mCairo);
            break;
        case kDrawFilledAndStroked:
            // The fill keeps its path so the stroke follows the same outline; each step sets its
            // own antialias and colour.
            applyAntialias();
            applyColor(mFillColor);
            cairo_fill_preserve(mCairo);
            applyStroke();
            applyColor(mFrameColor);
            cairo_stroke(mCairo);
            break;
        default:
            cairo_new_path(mCairo);
            break;
    }
}

void DrawContext::drawLine(const Point& from, const Point& to) {
    cairo_new_path(mCairo);
    cairo_move_to(mCairo, from.x, from.y);
    cairo_line_to(mCairo, to.x, to.y);
    finishShape(kDrawStroked);
}

void DrawContext::drawRect(const Rect& rect, int32_t style) {
    // An unknown style draws nothing instead of building a path.
    if (style < kDrawStroked || style > kDrawFilledAndStroked) return;
    Rect r = rect.normalized();
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, r.left, r.top, r.width(), r.height());
    finishShape(style);
}

void DrawContext::drawArc(const Rect& rect, double startDegrees, double endDegrees, int32_t style) {
    if (style < kDrawStroked || style > kDrawFilledAndStroked) return;
    Rect r = rect.normalized();
    // Zero-size rectangles would give a singular scale below, so they are dropped early.
    if (r.width() <= 0.0 || r.height() <= 0.0) return;
    const double toRad = std::numbers::pi / 180.0;
    cairo_new_path(mCairo);
    // Cairo stores the path in device space, so restoring the matrix before finishShape gives an
    // undistorted line width instead of one stretched by the ellipse scale.
    cairo_save(mCairo);
    cairo_translate(mCairo, r.left + r.width() / 2, r.top + r.height() / 2);
    cairo_scale(mCairo, r.width() / 2, r.height() / 2);
    // Starting and ending at the centre turns a filled arc into a pie slice; a stroked arc stays
    // an open curve.
    if (style != kDrawStroked) cairo_move_to(mCairo, 0, 0);
    cairo_arc(mCairo, 0, 0, 1.0, startDegrees * toRad, endDegrees * toRad);
    if (style != kDrawStroked) cairo_close_path(mCairo);
    cairo_restore(mCairo);
    finishShape(style);
}

void DrawContext::drawEllipse(const Rect& rect, int32_t style) {
    if (style < kDrawStroked || style > kDrawFilledAndStroked) return;
    Rect r = rect.normalized();
    if (r.width() <= 0.0 || r.height() <= 0.0) return;
    cairo_new_path(mCairo);
    cairo_save(mCairo);
    cairo_translate(mCairo, r.left + r.width() / 2, r.top + r.height() / 2);
    cairo_scale(mCairo, r.width() / 2, r.height() / 2);
    cairo_arc(mCairo, 0, 0, 1.0, 0, 2 * std::numbers::pi);
    cairo_close_path(mCairo);
    cairo_restore(mCairo);
    finishShape(style);
}

void DrawContext::drawPoint(const Point& p, const Color& color) {
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, p.x, p.y, 1.0, 1.0);
    // A single pixel is filled hard-edged whatever the draw mode; later shapes set antialias again
    // through finishShape.
    cairo_set_antialias(mCairo, CAIRO_ANTIALIAS_NONE);
    applyColor(color);
    cairo_fill(mCairo);
}

void DrawContext::drawPolygon(const std::vector<Point>& points, int32_t style) {
    if (style < kDrawStroked || style > kDrawFilledAndStroked || points.empty()) return;
    cairo_new_path(mCairo);
    cairo_move_to(mCairo, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(mCairo, points[i].x, points[i].y);
    // Only filled styles close the outline; a stroked polygon stays open between its last and
    // first points.
    if (style != kDrawStroked) cairo_close_path(mCairo);
    finishShape(style);
}

void DrawContext::drawBitmap(Bitmap* bitmap, const Rect& dest, const Point& offset, double alpha) {
    if (!bitmap) return;
    Rect d = dest.normalized();
    if (d.isEmpty()) return;
    cairo_surface_t* surface = bitmap->getSurface();
    if (!surface) return;
    const double scale = bitmap->getScaleFactor();
    cairo_save(mCairo);
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, d.left, d.top, d.width(), d.height());
    cairo_clip(mCairo);
    // Moves the origin so the bitmap point at offset lands on the top-left corner of dest.
    cairo_translate(mCairo, d.left - offset.x, d.top - offset.y);
    // Turns pixels into points: at scale 2 a 200-pixel bitmap covers 100 points.
    cairo_scale(mCairo, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(mCairo, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(mCairo), CAIRO_FILTER_GOOD);
    // The clip set above keeps the paint inside dest, and the save/restore pair takes the clip,
    // the transform and the source away afterwards.
    cairo_paint_with_alpha(mCairo, alpha * mGlobalAlpha);
    cairo_restore(mCairo);
}

void DrawContext::drawBitmapScaled(Bitmap* bitmap, const Rect& dest, double alpha) {
    if (!bitmap) return;
    const Rect d = dest.normalized();
    cairo_surface_t* surface = bitmap->getSurface();
    if (d.isEmpty() || !surface) return;
    // The pixel size, not the point size: the bitmap's scale factor plays no part in fitting it to
    // dest.
    const double w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return;
    cairo_save(mCairo);
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, d.left, d.top, d.width(), d.height());
    cairo_clip(mCairo);
    cairo_translate(mCairo, d.left, d.top);
    // For example, a 50 x 20 pixel surface into a 100 x 40 point rectangle is scaled by 2 on both
    // axes.
    cairo_scale(mCairo, d.width() / w, d.height() / h);
    cairo_set_source_surface(mCairo, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(mCairo), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(mCairo, alpha * mGlobalAlpha);
    cairo_restore(mCairo);
}

bool DrawContext::applyFont() {
    // Without a resolved face, every text call draws nothing.
    if (!mFont || !mFont->getFontFace()) return false;
    cairo_set_font_face(mCairo, mFont->getFontFace());
    if (const cairo_font_options_t* options = mFont->getFontOptions()) cairo_set_font_options(mCairo, options);
    cairo_set_font_size(mCairo, mFont->getSize());
    return true;
}

void DrawContext::drawStringAt(const char* text, const Point& baseline) {
    if (!text || !applyFont()) return;
    std::string repaired;
    text = drawable(text, repaired);
    cairo_new_path(mCairo);
    applyColor(mFontColor);
    cairo_move_to(mCairo, baseline.x, baseline.y);
    cairo_show_text(mCairo, text);
    // Clears the current point show_text leaves behind, so the next shape does not start from it.
    cairo_new_path(mCairo);
}

void DrawContext::drawString(const char* text, const Rect& rect, int32_t align) {
    if (!text || !applyFont()) return;
    std::string repaired;
    text = drawable(text, repaired);
    Rect r = rect.normalized();
    cairo_font_extents_t fe;
    cairo_font_extents(mCairo, &fe);
    cairo_text_extents_t te;
    // Measures the repaired text so the width matches what is drawn.
    cairo_text_extents(mCairo, text, &te);
    double x;
    // Any value other than left or right centres the text horizontally.
    if (align == kAlignLeft)
        x = r.left;
    else if (align == kAlignRight)
        x = r.right - te.x_advance;
    else
        x = r.left + (r.width() - te.x_advance) / 2;
    // Centres the box from ascent above to descent below the baseline: with top 0, height 20,
    // ascent 10 and descent 2, y = (20 + 10 - 2) / 2 = 14, putting the box at 4 to 16.
    const double y = r.top + (r.height() + fe.ascent - fe.descent) / 2;
    drawStringAt(text, Point(x, y));
}

double DrawContext::getStringWidth(const char* text) {
    // The font check comes before the null check, so with no usable font even null text gives -1.
    if (!applyFont()) return -1.0;
    if (!text) return 0.0;
    std::string repaired;
    text = drawable(text, repaired);
    cairo_text_extents_t te;
    cairo_text_extents(mCairo, text, &te);
    return te.x_advance;
}

void DrawContext::clearRect(const Rect& rect) {
    Rect r = rect.normalized();
    cairo_save(mCairo);
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, r.left, r.top, r.width(), r.height());
    // CLEAR makes the pixels transparent whatever the source; restore puts the previous operator
    // back.
    cairo_set_operator(mCairo, CAIRO_OPERATOR_CLEAR);
    cairo_fill(mCairo);
    cairo_restore(mCairo);
}

Rect DrawContext::toDevice(const Rect& r) const {
    double x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
    cairo_user_to_device(mCairo, &x1, &y1);
    cairo_user_to_device(mCairo, &x2, &y2);
    // Normalised because a flipped or negatively scaled matrix can swap the corners.
    return Rect(x1, y1, x2, y2).normalized();
}

void DrawContext::applyDeviceClip(const Rect& deviceRect) {
    // Replaces rather than narrows the current clip; the callers do the narrowing against the
    // granted area themselves.
    cairo_reset_clip(mCairo);
    cairo_matrix_t saved;
    cairo_get_matrix(mCairo, &saved);
    // The rectangle is already in device coordinates, so it is laid down under the identity
    // matrix, and the view's matrix is put back after.
    cairo_identity_matrix(mCairo);
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, deviceRect.left, deviceRect.top, deviceRect.width(), deviceRect.height());
    cairo_clip(mCairo);
    cairo_set_matrix(mCairo, &saved);
}

void DrawContext::setClipRect(const Rect& rect) {
    // Cut down to the current grant, so a view can never clip itself wider than its container
    // allowed.
    applyDeviceClip(toDevice(rect.normalized()).intersection(mGrantedClips.back()));
}

Rect DrawContext::getClipRect() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(mCairo, &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2, y2).normalized();
}

// Widens the clip back to the whole area granted to the current view.
void DrawContext::resetClipRect() { applyDeviceClip(mGrantedClips.back()); }

void DrawContext::pushView(double dx, double dy, double scale, const Rect& clip) {
    cairo_save(mCairo);
    cairo_translate(mCairo, dx, dy);
    if (scale != 1.0) cairo_scale(mCairo, scale, scale);
    // The new grant is cut down to the enclosing one, so grants only ever shrink as views nest.
    Rect granted = toDevice(clip.normalized()).intersection(mGrantedClips.back());
    mGrantedClips.push_back(granted);
    applyDeviceClip(granted);
}

void DrawContext::popView() {
    // The root grant is kept even when pops outnumber pushes; restore returns cairo's own clip and
    // matrix.
    if (mGrantedClips.size() > 1) mGrantedClips.pop_back();
    cairo_restore(mCairo);
}

OffscreenContext* OffscreenContext::create(int width, int height) {
    // Cairo would make an error surface for these sizes; null is given instead.
    if (width < 1 || height < 1) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_t* cr = cairo_create(s);
    auto* ctx = new OffscreenContext(s, cr);
    // The DrawContext constructor took its own reference, so the creation reference is given up
    // here; the surface's creation reference stays with the context and is released in its
    // destructor.
    cairo_destroy(cr);  // the context holds its own reference
    return ctx;
}

OffscreenContext::OffscreenContext(cairo_surface_t* surface, cairo_t* cr) : DrawContext(cr), mSurface(surface) {}

OffscreenContext::~OffscreenContext() { cairo_surface_destroy(mSurface); }

Bitmap* OffscreenContext::createBitmap() const {
    // Flushes so drawing done through this context is in the pixels the bitmap shares.
    cairo_surface_flush(mSurface);
    return new Bitmap(cairo_surface_reference(mSurface), 1.0);
}

void OffscreenContext::copyTo(DrawContext& target, const Rect& dest) const {
    Bitmap* b = createBitmap();
    // Bitmap scale 1 means surface pixels map one to one onto points in target.
    target.drawBitmap(b, dest, Point(0, 0), 1.0);
    b->forget();
}

}  // namespace qtk
