/*
 * Adds to the toolkit frame a platform window made on demand, a bounded zoom, and mouse
 * bookkeeping for each event. Each mouse handler first records the buttons held and whether the
 * pointer is inside, then hands the event to the toolkit. As a result, getLastButtons and
 * isMouseInside reflect the latest event. A release or an exit resets the stored buttons to 0, and
 * an exit also clears the inside flag.
 */
#include "QRTFrame.h"

#include <algorithm>

#include "toolkit/PlatformFactory.h"

namespace Vantreel {

// Only the size is kept, at origin 0,0: a frame at (10,20)-(410,295) stores (0,0)-(400,275).
QRTFrame::QRTFrame(const qtk::Rect& size)
    : qtk::Frame(size), mUnzoomedSize(0, 0, size.width(), size.height()) {}

bool QRTFrame::open(void* parent, int32_t platformType) {
    // A second open reports success without making another platform window.
    if (isOpen()) return true;
    qtk::IPlatformFrame* platform = qtk::createPlatformFrame(this, parent, platformType);
    if (!platform) return false;
    qtk::Frame::open(platform);
    return true;
}

bool QRTFrame::setZoom(double factor) {
    if (factor == 0.0) return false;
    // Worked cases: 0.005 and any negative factor give 1.0, 0.5 gives 0.7, 5.0 gives 4.0, and 2.0
    // stays 2.0.
    const double z = factor <= 0.01 ? 1.0 : std::clamp(factor, 0.7, 4.0);
    mZoomFactor = z;
    qtk::Frame::setZoom(z);
    // Reapplies the current view size once the new zoom is set.
    setViewSize(getViewSize());
    invalid();
    return true;
}

bool QRTFrame::getUnzoomedMouseLocation(qtk::Point& where) const {
    qtk::Point window;
    if (!getCurrentMouseLocation(window)) return false;
    where = qtk::Point(window.x / getZoom(), window.y / getZoom());
    return true;
}

qtk::MouseResult QRTFrame::onMouseDown(qtk::Point& where, qtk::Buttons buttons) {
    mLastButtons = static_cast<int32_t>(buttons);
    mMouseInside = true;
    return qtk::Frame::onMouseDown(where, buttons);
}

qtk::MouseResult QRTFrame::onMouseMoved(qtk::Point& where, qtk::Buttons buttons) {
    mLastButtons = static_cast<int32_t>(buttons);
    mMouseInside = true;
    return qtk::Frame::onMouseMoved(where, buttons);
}

qtk::MouseResult QRTFrame::onMouseUp(qtk::Point& where, qtk::Buttons buttons) {
    mLastButtons = 0;
    mMouseInside = true;
    // The container handles the release, and the frame then refreshes the views under the mouse
    // itself.
    const qtk::MouseResult result = qtk::ViewContainer::onMouseUp(where, buttons);
    // Only the modifiers are still held once the button is up.
    updateMouseViews(where, buttons & 0xF0);
    return result;
}

qtk::MouseResult QRTFrame::onMouseExited(qtk::Point& where, qtk::Buttons buttons) {
    mLastButtons = 0;
    mMouseInside = false;
    // An open modal view keeps the mouse state it has.
    if (!getModalView()) qtk::Frame::onMouseExited(where, buttons);
    // Reports handled whether or not a modal view kept the toolkit from seeing the exit.
    return qtk::kMouseHandled;
}

bool QRTFrame::onWheel(const qtk::Point& where, float distance, qtk::Buttons buttons) {
    // Read before the toolkit handles the wheel, so a modal view that this event opens or closes
    // does not change whether mouse views are refreshed.
    const bool modal = getModalView() != nullptr;
    const bool handled = qtk::Frame::onWheel(where, distance, buttons);
    if (!modal) updateMouseViews(where, buttons);
    return handled;
}

}  // namespace Vantreel
