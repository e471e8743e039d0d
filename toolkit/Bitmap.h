#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/RefCounted.h"

namespace qtk {

// Decodes PNG bytes from memory into an ARGB32 image surface. Null for empty, truncated
// or otherwise broken data (the caller owns the returned surface).
cairo_surface_t* decodePNG(const void* data, size_t size);

// An image measured in points: its platform bitmap (an image surface) has a scale
// factor, so W x H pixels at scale 2 measure W/2 x H/2 points. A bitmap may hold no
// platform bitmap, in which case it measures 0 x 0 and draws nothing.
class Bitmap : public RefCounted {
public:
    Bitmap() = default;
    // Takes over the caller's reference to `surface` (which may be null).
    Bitmap(cairo_surface_t* surface, double scaleFactor);
    ~Bitmap() override;

    double getWidth();
    double getHeight();
    double getScaleFactor();
    // The platform bitmap, or null. Subclasses may produce it lazily on first use.
    cairo_surface_t* getSurface();

    // Replaces the platform bitmap; takes over the caller's reference.
    void setPlatformBitmap(cairo_surface_t* surface, double scaleFactor);

protected:
    // Called before every use; a subclass decodes here on first use.
    virtual void prepare() {}

private:
    cairo_surface_t* mSurface = nullptr;
    double mScaleFactor = 1.0;
};

}  // namespace qtk
