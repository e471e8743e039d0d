#pragma once

#include <cstdint>

#include "QRTGuiTypes.h"

// Drawing objects of the graphics engine. The product's editor and the controls draw
// only through these; one toolkit-backed implementation stands behind each.

class QRTBitmapPixelAcces;

class QRTResource {
public:
    virtual ~QRTResource() = default;
    virtual void remember() = 0;
    virtual void forget() = 0;
};

// An image measured in points (its pixels divided by its scale factor). Bitmaps ignore
// remember and forget: each lives as long as what made it (the module, the engine, the
// offscreen context), so no holder can free one another still uses.
class QRTBitmap : public QRTResource {
public:
    virtual double getWidth() = 0;
    virtual double getHeight() = 0;
    // A new accessor on the decoded pixels, or null when there are none.
    virtual QRTBitmapPixelAcces* createPixelAccess() = 0;
};

class QRTFont : public QRTResource {
public:
    virtual const char* getName() = 0;
    virtual double getSize() = 0;
};

// Walks a bitmap's pixels in row order.
class QRTBitmapPixelAcces : public QRTResource {
public:
    virtual bool setPosition(uint32_t x, uint32_t y) = 0;
    virtual bool next() = 0;
    virtual bool previous() = 0;
    virtual uint32_t getX() = 0;
    virtual uint32_t getY() = 0;
    virtual QRTColor getColor() = 0;
    virtual void setColor(const QRTColor& color) = 0;
};

// What a control draws with. It keeps a pen position of its own; outside a draw call
// every operation does nothing.
class QRTDrawContext {
public:
    virtual ~QRTDrawContext() = default;
    virtual void setLineWidth(double width) = 0;
    virtual void moveTo(const QRTPoint& p) = 0;
    virtual void lineTo(const QRTPoint& p) = 0;
    virtual void drawRect(const QRTRect& rect, int32_t style) = 0;
    virtual void drawArc(const QRTRect& rect, double startDegrees, double endDegrees, int32_t style) = 0;
    virtual void drawEllipse(const QRTRect& rect, int32_t style) = 0;
    virtual void drawPoint(const QRTPoint& p, const QRTColor& color) = 0;
    virtual void drawPolygon(const QRTPoint* points, int32_t count, int32_t style) = 0;
    virtual void drawBitmap(QRTBitmap* bitmap, const QRTRect& dest, const QRTPoint& offset, float alpha) = 0;
    virtual void drawStringAt(const char* text, const QRTPoint& baseline) = 0;
    virtual void drawString(const char* text, const QRTRect& rect, int32_t align) = 0;
    virtual void setFont(QRTFont* font) = 0;
    virtual void clearRect(const QRTRect& rect) = 0;
    virtual void setFillColor(const QRTColor& color) = 0;
    virtual void setFrameColor(const QRTColor& color) = 0;
    virtual void setFontColor(const QRTColor& color) = 0;
    virtual void setClipRect(const QRTRect& rect) = 0;
    virtual QRTRect getClipRect() = 0;
    virtual void resetClipRect() = 0;
    virtual void beginDraw() = 0;
    virtual void endDraw() = 0;
    virtual void setDrawMode(int32_t mode) = 0;
    virtual void drawLine(const QRTPoint& from, const QRTPoint& to) = 0;
    // Width in points; -1.0 without a font, 0 outside drawing.
    virtual double getStringWidth(const char* text) = 0;
};

// A drawing context over an image of its own.
class QRTOffscreenContext : public QRTDrawContext {
public:
    virtual void remember() = 0;
    virtual void forget() = 0;
    // An origin added to the coordinates of every drawing operation.
    virtual void setOffset(const QRTPoint& origin) = 0;
    // Draws the whole image into `target` at `dest`.
    virtual void copyTo(QRTDrawContext* target, const QRTRect& dest) = 0;
    // A new bitmap on the image, or null; it lives as long as this context.
    virtual QRTBitmap* getBitmap() = 0;
};
