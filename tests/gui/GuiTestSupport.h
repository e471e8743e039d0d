/*
 * Test fixtures for the GUI tests. TestEngine builds a headless toolkit frame holding one root
 * view container and implements the graphical engine interface mostly by forwarding background and
 * container calls to wrappers it owns. It records parameter sends, control value changes and
 * mouse-down notifications as tag and value reports that tests inspect afterwards.
 * RecordingContext is a draw context that keeps only bitmap draws, the frame colour, the line
 * width and the last line segment, and ignores every other drawing call. pixelAt and colorDistance
 * read back and compare pixels of a cairo ARGB32 image surface.
 */
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "CQRTWrappers.h"
#include "QRTMasterGraphicalEngine.h"
#include "toolkit/Frame.h"
#include "toolkit/Headless.h"

namespace guitest {

// A minimal engine over a headless frame: what the editor wrapper will do, reduced to
// what the tests need, recording every report.
class TestEngine : public QRTMasterGraphicalEngine, public qtk::IControlListener {
public:
    struct Report {
        int32_t tag;
        double value;
    };

    // The root view is added to the frame, then bracketed by remember and forget while its wrapper
    // is built, so this constructor leaves no extra hold of its own on it.
    explicit TestEngine(double width = 400, double height = 275) {
        frame = new qtk::Frame(qtk::Rect(0, 0, width, height));
        platform = qtk::openHeadless(frame);
        auto* rootView = new Vantreel::CQRTViewContainer(qtk::Rect(0, 0, width, height));
        frame->addView(rootView);
        rootView->remember();
        root = std::make_unique<Vantreel::CQRTViewContainerWrapper>(rootView, this, this);
        rootView->forget();
    }
    // Teardown order: the frame is closed before the root and container wrappers are destroyed,
    // and the frame's reference is dropped only after them.
    ~TestEngine() override {
        frame->close();
        root.reset();
        containers.clear();
        frame->forget();
    }

    void setBackgroundBitmap(QRTBitmap* bitmap) override { root->setBackground(bitmap); }
    void setBackgroundBitmapById(int32_t id) override { root->setBackgroundById(id); }
    void attachContainer(QRTViewContainer* c) override { root->addContainer(c); }
    void detachContainer(QRTViewContainer* c) override { root->removeContainer(c); }
    // The new view is wrapped and kept in containers, and the creator's reference is dropped with
    // forget; the returned pointer stays usable until the engine is destroyed, as containers is
    // only cleared there.
    QRTViewContainer* createViewContainer(const QRTRect& rect) override {
        auto* view = new Vantreel::CQRTViewContainer(Vantreel::toToolkit(rect));
        containers.push_back(std::make_unique<Vantreel::CQRTViewContainerWrapper>(view, this, this));
        view->forget();
        return containers.back().get();
    }
    bool isContainerAttached(QRTViewContainer* c) override { return root->hasContainer(c); }
    // With none set, returns null and records nothing; otherwise every call makes a new wrapper,
    // even for an id asked for before, owned by bitmaps.
    QRTBitmap* createBitmap(int32_t id, bool none) override {
        if (none) return nullptr;
        bitmaps.push_back(std::make_unique<Vantreel::CQRTBitmapWrapper>(id));
        return bitmaps.back().get();
    }
    QRTPoint getMousePosition() override { return {}; }
    int32_t getMouseButtons() override { return 0; }
    void setKnobMode(int32_t) override {}
    void sendParameter(int32_t tag, double value) override { sent.push_back({tag, value}); }
    void resizeEditor(int32_t, int32_t) override {}
    void setSizeLock(bool) override {}
    void invalidateAll() override { frame->invalid(); }
    void* getUserData() override { return nullptr; }
    // The button mask is stored in the report's double value field.
    void notifyControlMouseDown(int32_t tag, int32_t buttons) override { mouseDowns.push_back({tag, double(buttons)}); }

    // Listener callback: control value changes land in changes, kept apart from what sendParameter
    // puts in sent.
    void valueChanged(qtk::Control* control) override {
        changes.push_back({control->getTag(), static_cast<double>(control->getValue())});
    }

    qtk::Frame* frame;
    qtk::HeadlessPlatformFrame* platform;
    std::unique_ptr<Vantreel::CQRTViewContainerWrapper> root;
    std::vector<std::unique_ptr<Vantreel::CQRTViewContainerWrapper>> containers;
    std::vector<std::unique_ptr<Vantreel::CQRTBitmapWrapper>> bitmaps;
    std::vector<Report> sent;
    std::vector<Report> changes;
    std::vector<Report> mouseDowns;
};

// Records what a control draws.
class RecordingContext : public QRTDrawContext {
public:
    // One drawBitmap call; the alpha argument is not kept.
    struct BitmapCall {
        QRTBitmap* bitmap;
        QRTRect dest;
        QRTPoint offset;
    };
    std::vector<BitmapCall> bitmaps;
    QRTColor frameColor;
    double lineWidth = 0;
    // pen is the current point; lineTo_ has its underscore only to differ from the method lineTo.
    QRTPoint pen, lineFrom, lineTo_;

    void setLineWidth(double w) override { lineWidth = w; }
    void moveTo(const QRTPoint& p) override { pen = p; }
    // Keeps only the most recent segment, from the previous pen position to p, then moves the pen
    // to p.
    void lineTo(const QRTPoint& p) override {
        lineFrom = pen;
        lineTo_ = p;
        pen = p;
    }
    void drawRect(const QRTRect&, int32_t) override {}
    void drawArc(const QRTRect&, double, double, int32_t) override {}
    void drawEllipse(const QRTRect&, int32_t) override {}
    void drawPoint(const QRTPoint&, const QRTColor&) override {}
    void drawPolygon(const QRTPoint*, int32_t, int32_t) override {}
    void drawBitmap(QRTBitmap* b, const QRTRect& d, const QRTPoint& o, float) override { bitmaps.push_back({b, d, o}); }
    void drawStringAt(const char*, const QRTPoint&) override {}
    void drawString(const char*, const QRTRect&, int32_t) override {}
    void setFont(QRTFont*) override {}
    void clearRect(const QRTRect&) override {}
    void setFillColor(const QRTColor&) override {}
    void setFrameColor(const QRTColor& c) override { frameColor = c; }
    void setFontColor(const QRTColor&) override {}
    void setClipRect(const QRTRect&) override {}
    QRTRect getClipRect() override { return {}; }
    void resetClipRect() override {}
    void beginDraw() override {}
    void endDraw() override {}
    void setDrawMode(int32_t) override {}
    void drawLine(const QRTPoint&, const QRTPoint&) override {}
    double getStringWidth(const char*) override { return 0; }
};

// Straight (unpremultiplied) colour of one pixel of an ARGB32 surface.
inline QRTColor pixelAt(cairo_surface_t* s, int x, int y) {
    // Flushing makes pending drawing reach the surface memory before it is read.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Row y starts y * stride bytes in, each pixel is 4 bytes; read as one native 32-bit word with
    // alpha in the top byte, then red, green and blue.
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    const uint32_t a = p >> 24;
    // Undoes premultiplication with rounding, e.g. a = 128, c = 64 gives (16320 + 64) / 128 = 128;
    // a fully transparent pixel gives 0 in every channel.
    auto un = [a](uint32_t c) { return static_cast<uint8_t>(a ? (c * 255 + a / 2) / a : 0); };
    return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), static_cast<uint8_t>(a)};
}

// Sum of absolute red, green and blue differences, alpha ignored: (10, 20, 30) against (13, 18,
// 30) gives 5.
inline int colorDistance(const QRTColor& a, const QRTColor& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

}  // namespace guitest
