#pragma once

#include <cstdint>

#include "QRTViews.h"

// What the product's editor may ask of the editor host: containers, bitmaps, resizing,
// the mouse state, and the path that carries a user's edit toward the host.
class QRTMasterGraphicalEngine {
public:
    virtual ~QRTMasterGraphicalEngine() = default;
    virtual void setBackgroundBitmap(QRTBitmap* bitmap) = 0;
    virtual void setBackgroundBitmapById(int32_t id) = 0;
    virtual void attachContainer(QRTViewContainer* container) = 0;
    virtual void detachContainer(QRTViewContainer* container) = 0;
    // Null while no frame is open.
    virtual QRTViewContainer* createViewContainer(const QRTRect& rect) = 0;
    virtual bool isContainerAttached(QRTViewContainer* container) = 0;
    // A bitmap of that embedded image, null when `none` is set; it lives as long as the
    // engine (forgetting it does nothing).
    virtual QRTBitmap* createBitmap(int32_t id, bool none) = 0;
    virtual QRTPoint getMousePosition() = 0;
    virtual int32_t getMouseButtons() = 0;
    virtual void setKnobMode(int32_t mode) = 0;
    // A user edit (tags 0..11) or a control code toward the host.
    virtual void sendParameter(int32_t tag, double value) = 0;
    virtual void resizeEditor(int32_t width, int32_t height) = 0;
    virtual void setSizeLock(bool locked) = 0;
    virtual void invalidateAll() = 0;
    virtual void* getUserData() = 0;
    // After a control took a mouse down.
    virtual void notifyControlMouseDown(int32_t tag, int32_t buttons) = 0;
};

// What the engine asks of the product's editor.
class QRTBaseEditor {
public:
    explicit QRTBaseEditor(QRTMasterGraphicalEngine* engine) : mEngine(engine) {}
    virtual ~QRTBaseEditor() = default;
    // Builds all views.
    virtual bool open() = 0;
    // Forgets every view pointer; the frame destroys the views right afterwards.
    virtual void close() = 0;
    // A value changed on the host side (or a control code arrived).
    virtual void updateDisplay(int32_t tag, double value) = 0;
    // A control was changed by the user.
    virtual void controlChanged(int32_t tag, double value) = 0;
    virtual void onIdle() = 0;

    const QRTRect& getRect() const { return mRect; }
    QRTMasterGraphicalEngine* getEngine() const { return mEngine; }

protected:
    QRTRect mRect{0, 0, 400, 275};
    QRTMasterGraphicalEngine* mEngine;
};
