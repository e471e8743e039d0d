#pragma once

#include <cstdint>

#include "QRTGraphics.h"

class QRTBaseControl;

// The engine side of the toolkit view that backs one control.
class QRTEngineView {
public:
    virtual ~QRTEngineView() = default;
    // Redraw on the next frame update.
    virtual void invalidate() = 0;
    // The path of every user edit: copies the control's value into the view (as a 32-bit
    // float) and tells the view's listener.
    virtual void commitValue() = 0;
    // Stores the text as the view's tooltip; null is ignored.
    virtual void setHint(const char* text) = 0;
    virtual void reservedSlot4() = 0;
    // Shows a value without telling the listener.
    virtual void setDisplayValue(double value) = 0;
    virtual void setViewRect(const QRTRect& rect) = 0;
    virtual bool isAttached() const = 0;
    // Never null; the context draws nothing when an extent is below 1 or there is no frame.
    virtual QRTOffscreenContext* createOffscreenContext(double width, double height) = 0;
};

class QRTViewContainer {
public:
    virtual ~QRTViewContainer() = default;
    virtual void setViewRect(const QRTRect& rect) = 0;
    virtual void setBackground(QRTBitmap* bitmap) = 0;
    virtual void setBackgroundById(int32_t id) = 0;
    virtual void setBackgroundColor(const QRTColor& color) = 0;
    virtual void setAlpha(float alpha) = 0;
    virtual void setMouseEnabled(bool enabled) = 0;
    virtual bool isAttached() = 0;
    // Process-wide: while set, every container is redrawn on every frame update.
    virtual void setAlwaysRedraw(bool always) = 0;
    virtual bool addContainer(QRTViewContainer* child) = 0;
    // Gives the control a backing view (reusing the one it already has) and adds it.
    // True: the backing view owns the control. False: nothing changed hands — a control
    // that never had a view still belongs to the caller, one added before to its view.
    virtual bool addControl(QRTBaseControl* control) = 0;
    virtual bool removeContainer(QRTViewContainer* child) = 0;
    virtual bool removeControl(QRTBaseControl* control) = 0;
    // Tag of the view under the point, -1 when none.
    virtual int32_t getTagAt(const QRTPoint& where, bool deep) = 0;
    virtual bool hasContainer(QRTViewContainer* child) = 0;
    virtual bool hasControl(QRTBaseControl* control, bool deep) = 0;
};
