#pragma once

#include <cairo.h>

#include <vector>

#include "toolkit/Bitmap.h"
#include "toolkit/Font.h"
#include "toolkit/Geometry.h"

namespace qtk {

// Draws through a Cairo context. Coordinates are in points in the current coordinate
// system, which the frame and containers move and scale as they draw their children.
// Colours, line width, font and draw mode are context state that persists across views;
// transforms and the clip are saved and restored around every view.
class DrawContext {
public:
    // Takes its own reference to `cr`.
    explicit DrawContext(cairo_t* cr);
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;
    virtual ~DrawContext();

    cairo_t* getCairo() const { return mCairo; }

    void setLineWidth(double width) { mLineWidth = width; }
    double getLineWidth() const { return mLineWidth; }
    void setDrawMode(int32_t mode) { mDrawMode = mode; }
    int32_t getDrawMode() const { return mDrawMode; }
    void setFillColor(const Color& c) { mFillColor = c; }
    void setFrameColor(const Color& c) { mFrameColor = c; }
    void setFontColor(const Color& c) { mFontColor = c; }
    const Color& getFillColor() const { return mFillColor; }
    const Color& getFrameColor() const { return mFrameColor; }
    const Color& getFontColor() const { return mFontColor; }
    void setFont(FontDesc* font);
    FontDesc* getFont() const { return mFont.get(); }
    void setGlobalAlpha(double alpha) { mGlobalAlpha = alpha; }
    double getGlobalAlpha() const { return mGlobalAlpha; }

    void drawLine(const Point& from, const Point& to);
    void drawRect(const Rect& rect, int32_t style);
    // Angles in degrees, 0 at three o'clock, growing clockwise on screen. A filled arc
    // is a pie slice.
    void drawArc(const Rect& rect, double startDegrees, double endDegrees, int32_t style);
    void drawEllipse(const Rect& rect, int32_t style);
    void drawPoint(const Point& p, const Color& color);
    void drawPolygon(const std::vector<Point>& points, int32_t style);
    // Draws the part of `bitmap` that starts at `offset` (points) into `dest`.
    void drawBitmap(Bitmap* bitmap, const Rect& dest, const Point& offset, double alpha);
    // The whole bitmap scaled to fill `dest`.
    void drawBitmapScaled(Bitmap* bitmap, const Rect& dest, double alpha);
    // UTF-8 text on a baseline point.
    void drawStringAt(const char* text, const Point& baseline);
    // UTF-8 text vertically centred in `rect`, aligned by TextAlign.
    void drawString(const char* text, const Rect& rect, int32_t align);
    // Advance width in points; -1 when no usable font is set.
    double getStringWidth(const char* text);
    // Makes the area fully transparent.
    void clearRect(const Rect& rect);

    // The clip is always kept inside the area the toolkit granted the current view.
    void setClipRect(const Rect& rect);
    Rect getClipRect() const;
    void resetClipRect();

    void beginDraw() {}
    void endDraw() { cairo_surface_flush(cairo_get_target(mCairo)); }

    // Used by the toolkit around each view: saves state, moves the origin by (dx, dy),
    // scales, and limits drawing to `clip` (in the new coordinates).
    void pushView(double dx, double dy, double scale, const Rect& clip);
    void popView();

private:
    void applyColor(const Color& c, double alphaFactor = 1.0);
    void applyStroke();
    void applyAntialias();
    bool applyFont();
    void applyDeviceClip(const Rect& deviceRect);
    Rect toDevice(const Rect& r) const;
    void finishShape(int32_t style);

    cairo_t* mCairo;
    double mLineWidth = 1.0;
    int32_t mDrawMode = kAntiAliasing;
    Color mFillColor{255, 255, 255, 255};
    Color mFrameColor{0, 0, 0, 255};
    Color mFontColor{255, 255, 255, 255};
    SharedRef<FontDesc> mFont;
    double mGlobalAlpha = 1.0;
    std::vector<Rect> mGrantedClips;  // device space, one per pushView
};

// A drawing context over a new image surface of its own, at scale factor 1.
class OffscreenContext : public DrawContext {
public:
    // Null when either extent is below 1 pixel.
    static OffscreenContext* create(int width, int height);
    ~OffscreenContext() override;

    cairo_surface_t* getSurface() const { return mSurface; }
    // A new bitmap sharing the surface's pixels (the caller owns one reference).
    Bitmap* createBitmap() const;
    // Draws the whole surface into `target` at `dest`.
    void copyTo(DrawContext& target, const Rect& dest) const;

private:
    OffscreenContext(cairo_surface_t* surface, cairo_t* cr);
    cairo_surface_t* mSurface;
};

}  // namespace qtk
