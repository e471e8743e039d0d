#pragma once

#include <cstdint>

#include "toolkit/Bitmap.h"
#include "toolkit/Geometry.h"

namespace qtk {

// Walks the pixels of a bitmap's image surface in row order, reading and writing
// straight (not premultiplied) colours. Writes reach the bitmap when the accessor is
// destroyed.
class BitmapPixelAccess : public RefCounted {
public:
    // Null when the bitmap holds no image surface.
    static BitmapPixelAccess* create(Bitmap* bitmap);
    ~BitmapPixelAccess() override;

    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    // False, leaving the position unchanged, when x or y lies outside the image.
    bool setPosition(uint32_t x, uint32_t y);
    // One pixel right, wrapping to the start of the next row; false after the last pixel.
    bool next();
    // One pixel left, wrapping to the end of the previous row; false before the first.
    bool previous();
    uint32_t getX() const { return mX; }
    uint32_t getY() const { return mY; }
    Color getColor() const;
    void setColor(const Color& c);

private:
    BitmapPixelAccess(Bitmap* bitmap, cairo_surface_t* surface);
    uint32_t* pixel() const;

    SharedRef<Bitmap> mBitmap;
    cairo_surface_t* mSurface;
    unsigned char* mData;
    int mStride;
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mX = 0;
    uint32_t mY = 0;
    bool mWritten = false;
};

}  // namespace qtk
