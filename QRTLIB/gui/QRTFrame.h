#pragma once

#include <cstdint>

#include "toolkit/Frame.h"

namespace Vantreel {

// The editor's frame: a toolkit frame with a bounded zoom that keeps its own window
// size (the caller resizes the window), and the mouse bookkeeping the idle tick reads.
class QRTFrame : public qtk::Frame {
public:
    // The frame's size at zoom 1.
    explicit QRTFrame(const qtk::Rect& size);

    // Opens the frame in a window made by the toolkit's window backend: top-level when
    // `parent` is null, else inside that parent window. False when no window could be made.
    bool open(void* parent, int32_t platformType);

    // 0 changes nothing and answers false. Otherwise a factor of 0.01 or less means
    // "unset" (1.0) and any other is limited to 0.7..4.0; the views are scaled by it and
    // redrawn. The window keeps its size.
    bool setZoom(double factor);
    double getZoomFactor() const { return mZoomFactor; }

    bool isMouseInside() const { return mMouseInside; }
    int32_t getLastButtons() const { return mLastButtons; }
    const qtk::Rect& getUnzoomedSize() const { return mUnzoomedSize; }
    void setUnzoomedSize(const qtk::Rect& size) { mUnzoomedSize = size; }

    // The mouse as the window system reports it, in unzoomed frame points; false when
    // the platform cannot tell.
    bool getUnzoomedMouseLocation(qtk::Point& where) const;

    qtk::MouseResult onMouseDown(qtk::Point& where, qtk::Buttons buttons) override;
    qtk::MouseResult onMouseMoved(qtk::Point& where, qtk::Buttons buttons) override;
    qtk::MouseResult onMouseUp(qtk::Point& where, qtk::Buttons buttons) override;
    qtk::MouseResult onMouseExited(qtk::Point& where, qtk::Buttons buttons) override;
    bool onWheel(const qtk::Point& where, float distance, qtk::Buttons buttons) override;

private:
    bool mMouseInside = false;
    int32_t mLastButtons = 0;
    qtk::Rect mUnzoomedSize;
    double mZoomFactor = 1.0;
};

}  // namespace Vantreel
