#pragma once

#include <string>

#include "toolkit/Frame.h"

namespace qtk {

// A platform frame without a window: it records what the frame asks of the window
// system and plays the mouse for tests and tools. Points are window points.
class HeadlessPlatformFrame : public IPlatformFrame {
public:
    explicit HeadlessPlatformFrame(Frame* frame) : mFrame(frame) {}

    void invalidRect(const Rect& windowRect) override { mInvalid = mInvalid.united(windowRect); }
    bool getCurrentMousePosition(Point& windowPoint) override {
        windowPoint = mMouse;
        return true;
    }
    bool getCurrentMouseButtons(Buttons& buttons) override {
        buttons = mButtons;
        return true;
    }
    void setSize(double width, double height) override {
        mWidth = width;
        mHeight = height;
    }
    // A clipboard of its own, for tests.
    bool getClipboardText(std::string& text) override {
        text = mClipboard;
        return !mClipboard.empty();
    }
    bool setClipboardText(const std::string& text) override {
        mClipboard = text;
        return true;
    }

    // Playing the mouse: updates the tracked state, then delivers the event.
    MouseResult mouseDown(const Point& p, Buttons buttons);
    MouseResult mouseMoved(const Point& p, Buttons buttons);
    MouseResult mouseUp(const Point& p, Buttons buttons);
    MouseResult mouseExited();
    bool wheel(const Point& p, float distance, Buttons buttons = 0);
    // Playing the keyboard: a key, or a typed text (each character as a key press
    // with its text, as a window system sends them).
    bool key(uint32_t key, Buttons modifiers = 0) { return mFrame->platformKey({key, {}, modifiers}); }
    bool type(const std::string& text);
    // Places the pointer without sending an event.
    void setMouse(const Point& p, Buttons buttons) {
        mMouse = p;
        mButtons = buttons;
    }

    const Rect& getInvalidRect() const { return mInvalid; }
    void clearInvalidRect() { mInvalid = Rect(); }
    double getRequestedWidth() const { return mWidth; }
    double getRequestedHeight() const { return mHeight; }

private:
    Frame* mFrame;
    Point mMouse{-1, -1};
    Buttons mButtons = 0;
    Rect mInvalid;
    std::string mClipboard;
    double mWidth = 0.0;
    double mHeight = 0.0;
};

// Opens `frame` without a window; the frame owns the returned platform frame.
HeadlessPlatformFrame* openHeadless(Frame* frame);

// Draws the whole frame into a new ARGB32 image surface of the window's size times
// `deviceScale` (the caller destroys it).
cairo_surface_t* renderFrame(Frame* frame, double deviceScale = 1.0);

// Writes a surface as a PNG file; the file appears complete or not at all.
bool writeSurfacePNG(cairo_surface_t* surface, const std::string& path);

}  // namespace qtk
