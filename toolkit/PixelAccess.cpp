/*
 * Gives row-order, bounds-checked access to the pixels of a bitmap's ARGB32 image surface,
 * converting between the surface's premultiplied words and straight colours. `create` vets the
 * surface, the constructor keeps a surface reference with the raw data pointer, stride and size,
 * and the cursor methods move an (x, y) position that `pixel` turns into an address. A write sets
 * a flag so the destructor marks the surface dirty before dropping its reference.
 */
#include "toolkit/PixelAccess.h"

namespace qtk {

BitmapPixelAccess* BitmapPixelAccess::create(Bitmap* bitmap) {
    if (!bitmap) return nullptr;
    cairo_surface_t* s = bitmap->getSurface();
    // Only ARGB32 image surfaces of at least 1x1 pass, so the starting position (0, 0) is always a
    // real pixel.
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(s) < 1 ||
        cairo_image_surface_get_height(s) < 1)
        return nullptr;
    return new BitmapPixelAccess(bitmap, s);
}

BitmapPixelAccess::BitmapPixelAccess(Bitmap* bitmap, cairo_surface_t* surface)
    : mBitmap(bitmap), mSurface(cairo_surface_reference(surface)) {
    // Flushing first makes Cairo's pending drawing visible in the data read below.
    cairo_surface_flush(mSurface);
    mData = cairo_image_surface_get_data(mSurface);
    mStride = cairo_image_surface_get_stride(mSurface);
    mWidth = static_cast<uint32_t>(cairo_image_surface_get_width(mSurface));
    mHeight = static_cast<uint32_t>(cairo_image_surface_get_height(mSurface));
}

BitmapPixelAccess::~BitmapPixelAccess() {
    // Tells Cairo the memory changed behind its back, so later drawing from the surface sees the
    // writes.
    if (mWritten) cairo_surface_mark_dirty(mSurface);
    cairo_surface_destroy(mSurface);
}

bool BitmapPixelAccess::setPosition(uint32_t x, uint32_t y) {
    if (x >= mWidth || y >= mHeight) return false;
    mX = x;
    mY = y;
    return true;
}

bool BitmapPixelAccess::next() {
    if (mX + 1 < mWidth) {
        ++mX;
        return true;
    }
    if (mY + 1 < mHeight) {
        mX = 0;
        ++mY;
        return true;
    }
    return false;
}

bool BitmapPixelAccess::previous() {
    if (mX > 0) {
        --mX;
        return true;
    }
    if (mY > 0) {
        mX = mWidth - 1;
        --mY;
        return true;
    }
    return false;
}

uint32_t* BitmapPixelAccess::pixel() const {
    // Stride is in bytes; widening to size_t keeps a large row times stride from overflowing int.
    return reinterpret_cast<uint32_t*>(mData + static_cast<size_t>(mY) * static_cast<size_t>(mStride)) + mX;
}

Color BitmapPixelAccess::getColor() const {
    const uint32_t p = *pixel();
    const uint32_t a = p >> 24;
    // Example: alpha 128 and stored 64 give (64*255 + 64) / 128 = 128; alpha 0 yields 0 instead of
    // dividing by zero.
    auto unpremultiply = [a](uint32_t c) -> uint8_t {
        if (a == 0) return 0;
        return static_cast<uint8_t>((c * 255 + a / 2) / a);
    };
    return Color{unpremultiply((p >> 16) & 0xFF), unpremultiply((p >> 8) & 0xFF), unpremultiply(p & 0xFF),
                 static_cast<uint8_t>(a)};
}

void BitmapPixelAccess::setColor(const Color& c) {
    // Rounds to nearest, e.g. 255 at alpha 128 gives (32640 + 127) / 255 = 128.
    auto premultiply = [&c](uint32_t v) -> uint32_t { return (v * c.a + 127) / 255; };
    *pixel() = (static_cast<uint32_t>(c.a) << 24) | (premultiply(c.r) << 16) | (premultiply(c.g) << 8) | premultiply(c.b);
    mWritten = true;
}

}  // namespace qtk
