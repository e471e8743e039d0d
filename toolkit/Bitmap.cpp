/*
 * Loads PNG images from memory into cairo image surfaces and wraps a surface, together with its
 * pixel scale, in a reference-counted Bitmap. decodePNG feeds the bytes to cairo through a read
 * callback, then copies any non-ARGB32 result onto a new ARGB32 surface so every decoded bitmap
 * has one format. Bitmap owns one reference to its surface, releasing it when replaced or
 * destroyed. Every getter calls prepare() first, so a subclass can supply the surface lazily
 * before its size or scale is read.
 */
#include "toolkit/Bitmap.h"

#include <cstring>

namespace qtk {

namespace {
// Read cursor over the caller's buffer; pos only grows and never passes size.
struct MemoryReader {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

cairo_status_t readFromMemory(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<MemoryReader*>(closure);
    // Cairo asks for exact byte counts, so a request past the end means the data is truncated and
    // the decode fails.
    if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

cairo_surface_t* decodePNG(const void* data, size_t size) {
    if (!data || size == 0) return nullptr;
    MemoryReader reader{static_cast<const unsigned char*>(data), size, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readFromMemory, &reader);
    // Cairo reports failure through an error surface rather than null, so that surface still has
    // to be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    // Opaque images come out as RGB24; keep every bitmap in one pixel format.
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    // SOURCE copies the pixels unchanged instead of blending them over the new surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS || cairo_surface_status(argb) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(argb);
        return nullptr;
    }
    // Flushes so the pixels are complete before a caller reads the surface's data directly.
    cairo_surface_flush(argb);
    return argb;
}

Bitmap::Bitmap(cairo_surface_t* surface, double scaleFactor) { setPlatformBitmap(surface, scaleFactor); }

Bitmap::~Bitmap() {
    if (mSurface) cairo_surface_destroy(mSurface);
}

void Bitmap::setPlatformBitmap(cairo_surface_t* surface, double scaleFactor) {
    if (mSurface) cairo_surface_destroy(mSurface);
    mSurface = surface;
    // A zero or negative scale becomes 1, so the width and height divisions below never divide by
    // zero.
    mScaleFactor = scaleFactor > 0.0 ? scaleFactor : 1.0;
}

cairo_surface_t* Bitmap::getSurface() {
    prepare();
    return mSurface;
}

double Bitmap::getScaleFactor() {
    prepare();
    return mScaleFactor;
}

double Bitmap::getWidth() {
    prepare();
    // For example, 300 pixels at scale 2 gives 150 points.
    return mSurface ? cairo_image_surface_get_width(mSurface) / mScaleFactor : 0.0;
}

double Bitmap::getHeight() {
    prepare();
    return mSurface ? cairo_image_surface_get_height(mSurface) / mScaleFactor : 0.0;
}

}  // namespace qtk
