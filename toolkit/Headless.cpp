/*
 * Drives a Frame without a window. HeadlessPlatformFrame hands each fed mouse position and button
 * set to setMouse, then forwards the event through the frame's platform entry points, so routing
 * matches a real window. openHeadless installs it as the frame's owned platform; renderFrame draws
 * the whole window rect into an image surface, and writeSurfacePNG saves that surface as a PNG.
 */
#include "toolkit/Headless.h"

#include "QRTFiles.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace qtk {

MouseResult HeadlessPlatformFrame::mouseDown(const Point& p, Buttons buttons) {
    setMouse(p, buttons);
    return mFrame->platformMouseDown(p, buttons);
}

MouseResult HeadlessPlatformFrame::mouseMoved(const Point& p, Buttons buttons) {
    setMouse(p, buttons);
    return mFrame->platformMouseMoved(p, buttons);
}

MouseResult HeadlessPlatformFrame::mouseUp(const Point& p, Buttons buttons) {
    // setMouse gets the buttons with every button bit cleared, while the frame still sees the
    // released button in `buttons`.
    setMouse(p, buttons & ~kButtonMask);
    return mFrame->platformMouseUp(p, buttons);
}

MouseResult HeadlessPlatformFrame::mouseExited() {
    // Exit clears the buttons and reuses the last position set.
    mButtons = 0;
    return mFrame->platformMouseExited(mMouse, 0);
}

bool HeadlessPlatformFrame::wheel(const Point& p, float distance, Buttons buttons) {
    setMouse(p, buttons);
    return mFrame->platformWheel(p, distance, buttons);
}

bool HeadlessPlatformFrame::type(const std::string& text) {
    bool used = true;
    for (size_t i = 0; i < text.size();) {
        // One UTF-8 sequence at a time.
        size_t n = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte picks the length: from 0xC0 two bytes, 0xE0 three, 0xF0 four, else one;
        // substr shortens a sequence cut off at the end.
        if (lead >= 0xF0)
            n = 4;
        else if (lead >= 0xE0)
            n = 3;
        else if (lead >= 0xC0)
            n = 2;
        const std::string one = text.substr(i, n);
        // ASCII goes as its own key code, anything longer as 0xFFFD with its bytes in text. With
        // `used` on the right, every character is still sent after one is refused, and the result
        // is false if any was.
        used = mFrame->platformKey({static_cast<uint32_t>(lead < 0x80 ? lead : 0xFFFD), one, 0}) && used;
        i += n;
    }
    return used;
}

HeadlessPlatformFrame* openHeadless(Frame* frame) {
    // The frame owns the platform from open on; the returned pointer is for feeding events.
    auto* platform = new HeadlessPlatformFrame(frame);
    frame->open(platform);
    return platform;
}

cairo_surface_t* renderFrame(Frame* frame, double deviceScale) {
    const Rect window = frame->getWindowRect();
    // Device pixels rounded up and at least 1, so an empty window still yields a surface; 490
    // points at scale 1.5 give 735.
    const int w = std::max(1, static_cast<int>(std::ceil(window.width() * deviceScale)));
    const int h = std::max(1, static_cast<int>(std::ceil(window.height() * deviceScale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // idle runs first so dirty views are invalidated before the draw.
    frame->idle();
    frame->platformDraw(cr, deviceScale, window);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

bool writeSurfacePNG(cairo_surface_t* surface, const std::string& path) {
    if (!surface) return false;
    // Links followed, devices written into, read-only files refused, and the target
    // replaced only once the whole image is written.
    QRTFiles::OutputFile file;
    if (!file.open(path)) return false;
    auto toFile = [](void* closure, const unsigned char* data, unsigned int length) {
        return static_cast<QRTFiles::OutputFile*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                                 : CAIRO_STATUS_WRITE_ERROR;
    };
    // A failed write makes cairo stop with a write error, returning false before commit, so the
    // target is never replaced by a partial image.
    if (cairo_surface_write_to_png_stream(surface, toFile, &file) != CAIRO_STATUS_SUCCESS) return false;
    return file.commit();
}

}  // namespace qtk
