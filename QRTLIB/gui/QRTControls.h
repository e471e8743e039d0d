#pragma once

#include <cstdint>
#include <memory>

#include "QRTViews.h"

// Every interactive element of the editor: a plain object that keeps its own value,
// rect, bitmap, tag and hint and knows how to draw itself and react to the mouse. The
// engine gives it a backing view that forwards drawing and events to it and carries its
// edits to the editor. Once added to a container the control belongs to that view.
class QRTBaseControl {
public:
    static constexpr int kHintSize = 512;

    // The default is the parameter's default for the tag; the value, for tags 0..11, the
    // parameter's value in the first factory preset, else that default.
    QRTBaseControl(int32_t tag, const QRTRect& rect, QRTBitmap* bitmap, int32_t kind);
    QRTBaseControl(const QRTBaseControl&) = delete;
    QRTBaseControl& operator=(const QRTBaseControl&) = delete;
    virtual ~QRTBaseControl();

    virtual void reservedSlot1() {}
    // Reports the current value as a user edit.
    virtual void notifyChanged();
    virtual void reservedSlot3() {}
    virtual void setDefaultValue(double value) { mDefaultValue = value; }
    virtual double getDefaultValue() { return mDefaultValue; }
    // Keeps left and top; width and height become the construction size times `factor`.
    virtual void scaleToFactor(double factor);
    virtual void draw(QRTDrawContext* context);
    virtual int32_t onMouseDown(const QRTPoint& where, int32_t buttons);
    virtual int32_t onMouseMoved(const QRTPoint& where, int32_t buttons);
    virtual int32_t onMouseUp(const QRTPoint& where, int32_t buttons);
    virtual int32_t onMouseEntered(const QRTPoint& where, int32_t buttons);
    virtual int32_t onMouseExited(const QRTPoint& where, int32_t buttons);
    virtual bool onWheel(const QRTPoint& where, float distance, int32_t buttons);
    virtual void setValueAndNotify(double value);

    // Shows a value (clamped to 0..1) without reporting it.
    void setValue(double value);
    double getValue() const { return mValue; }
    // Keeps at most 511 characters; passes the text on to the backing view if any.
    void setHint(const char* text);
    const char* getHint() const { return mHint.get(); }
    int32_t getTag() const { return mTag; }
    int32_t getKind() const { return mKind; }
    const QRTRect& getRect() const { return mRect; }
    const QRTRect& getBaseRect() const { return mBaseRect; }
    QRTBitmap* getBitmap() const { return mBitmap; }
    QRTEngineView* getEngineView() const { return mEngineView; }
    void setEngineView(QRTEngineView* view) { mEngineView = view; }
    bool getHostNotification() const { return mHostNotification; }
    void setHostNotification(bool on) { mHostNotification = on; }

protected:
    void invalidate() {
        if (mEngineView) mEngineView->invalidate();
    }
    // The reset gesture: left button with Control, Alt or a double click.
    static bool isResetGesture(int32_t buttons);

    QRTBitmap* mBitmap;
    QRTRect mRect;
    double mValue = 0.0;
    int32_t mTag;
    int32_t mKind;
    double mDefaultValue = 0.5;
    bool mHostNotification = true;
    QRTEngineView* mEngineView = nullptr;
    std::unique_ptr<char[]> mHint;
    QRTRect mBaseRect;
};

// A knob drawn from a grid of pre-rendered frames, filled column by column. Dragging
// right or up raises the value; Shift drags finely.
class QRTAnimKnob : public QRTBaseControl {
public:
    QRTAnimKnob(const QRTRect& rect, int32_t tag, QRTBitmap* bitmap, int32_t frames, int32_t columns);

    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    bool onWheel(const QRTPoint& where, float distance, int32_t buttons) override;

    void setWheelStep(double step) { mWheelStep = step; }
    void setWheelFineFactor(double factor) { mWheelFineFactor = factor; }
    void setDragRange(double range) { mDragRange = range; }
    void setFineDragRange(double range) { mFineDragRange = range; }
    double getWheelStep() const { return mWheelStep; }
    double getWheelFineFactor() const { return mWheelFineFactor; }
    double getDragRange() const { return mDragRange; }
    double getFineDragRange() const { return mFineDragRange; }
    int32_t getFrameCount() const { return mFrameCount; }
    int32_t getRows() const { return mRows; }
    int32_t getFrameWidth() const { return mFrameWidth; }
    int32_t getFrameHeight() const { return mFrameHeight; }
    // The frame the current value shows: truncate((frames - 1) * value + 0.5).
    int32_t currentFrame() const;

private:
    int32_t mFrameCount;
    int32_t mRows;
    int32_t mFrameHeight;
    int32_t mFrameWidth;
    double mUpperBound = 1.0;
    double mLowerBound = 0.0;
    double mDragStartValue = 0.0;
    int32_t mDragModifiers = 0;
    QRTPoint mDragStart;
    double mDragRangeInUse = 300.0;
    double mValuePerPoint = 1.0 / 300.0;
    double mWheelStep;
    double mWheelFineFactor;
    double mDragRange = 300.0;
    double mFineDragRange = 1500.0;
};

// A switch of n positions drawn from a vertical strip of n frames, each as high as the
// control; clicking or dragging across its width selects a position.
class QRTHorizontalSwitch : public QRTBaseControl {
public:
    QRTHorizontalSwitch(const QRTRect& rect, int32_t tag, QRTBitmap* bitmap, int32_t positions,
                        int32_t kind = QRTViewKind::kSwitch);

    void draw(QRTDrawContext* context) override;
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    bool onWheel(const QRTPoint& where, float distance, int32_t buttons) override;

    int32_t getPositions() const { return mPositions; }

private:
    int32_t mPositions;
    double mZoneWidth = 1.0;
};

// An invisible momentary click area: a press reports 1.0, the release is silent.
class QRTKickButton : public QRTBaseControl {
public:
    QRTKickButton(const QRTRect& rect, int32_t tag);

    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseUp(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseEntered(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;

    bool isHovered() const { return mHover; }
    bool isPressed() const { return mPressed; }

private:
    bool mHover = false;
    bool mPressed = false;
};

// Base of the controls that draw themselves. Mouse events are not handled unless a
// subclass says otherwise.
class QRTCustomControl : public QRTBaseControl {
public:
    QRTCustomControl(int32_t tag, const QRTRect& rect, QRTBitmap* bitmap);

    void setDefaultValue(double value) override { mCustomDefault = value; }
    double getDefaultValue() override { return mCustomDefault; }
    int32_t onMouseDown(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseMoved(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseUp(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseEntered(const QRTPoint& where, int32_t buttons) override;
    int32_t onMouseExited(const QRTPoint& where, int32_t buttons) override;

private:
    double mCustomDefault = 0.5;
};
