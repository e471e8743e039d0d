/*
 * Implements the engine controls: a base that holds a normalised value from 0 to 1, a tag, a rect
 * and an optional bitmap, and the knob, switch, momentary button and custom control built on it.
 * Each control starts with the value factory preset 0 gives its tag, or the parameter default
 * otherwise. User edits change mValue, call notifyChanged to pass it through the linked engine
 * view, then redraw. setValue only updates the display. Knob and switch pick frames from the
 * bitmap by value, with the knob's frames stacked column by column.
 */
#include "QRTControls.h"

#include <cmath>
#include <cstring>

#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

namespace {
// A NaN passes through unchanged, because both comparisons are false; setValue and
// setValueAndNotify reject NaN before they use it.
double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Negative tags, used by controls bound to no parameter, get 0.5.
double parameterDefault(int32_t tag) { return tag < 0 ? 0.5 : Velmora::getParameterDefault(static_cast<uint32_t>(tag)); }
}  // namespace

// ---------------------------------------------------------------------------- QRTBaseControl

QRTBaseControl::QRTBaseControl(int32_t tag, const QRTRect& rect, QRTBitmap* bitmap, int32_t kind)
    : mBitmap(bitmap), mRect(rect), mTag(tag), mKind(kind), mBaseRect(rect) {
    if (mBitmap) mBitmap->remember();
    mDefaultValue = parameterDefault(tag);
    if (tag >= 0 && tag < Velmora::kStoredParameterCount) {
        double values[Velmora::kStoredParameterCount];
        // Every slot is filled with its default first, so a slot that preset 0 does not set keeps
        // the default.
        for (int id = 0; id < Velmora::kStoredParameterCount; ++id) values[id] = parameterDefault(id);
        Velmora::getFactoryPreset(0, values, nullptr, nullptr);
        mValue = clamp01(values[tag]);
    } else {
        // Tags outside the stored range start at their default, clamped.
        mValue = clamp01(mDefaultValue);
    }
}

QRTBaseControl::~QRTBaseControl() {
    if (mBitmap) mBitmap->forget();
}

void QRTBaseControl::notifyChanged() {
    if (mEngineView) mEngineView->commitValue();
}

void QRTBaseControl::scaleToFactor(double factor) {
    // The rect keeps its top-left and is sized from the base rect, so scaling does not compound. A
    // 40 x 40 base at factor 1.5 becomes 60 x 60, and factor 1.0 brings it back to 40 x 40.
    mRect = {mRect.left, mRect.top, mRect.left + mBaseRect.width() * factor, mRect.top + mBaseRect.height() * factor};
    if (mEngineView) mEngineView->setViewRect(mRect);
}

void QRTBaseControl::draw(QRTDrawContext*) {}
int32_t QRTBaseControl::onMouseDown(const QRTPoint&, int32_t) { return QRTMouseResult::kHandled; }
int32_t QRTBaseControl::onMouseMoved(const QRTPoint&, int32_t) { return QRTMouseResult::kHandled; }
int32_t QRTBaseControl::onMouseUp(const QRTPoint&, int32_t) { return QRTMouseResult::kHandled; }
int32_t QRTBaseControl::onMouseEntered(const QRTPoint&, int32_t) { return QRTMouseResult::kHandled; }
int32_t QRTBaseControl::onMouseExited(const QRTPoint&, int32_t) { return QRTMouseResult::kHandled; }
bool QRTBaseControl::onWheel(const QRTPoint&, float, int32_t) { return true; }

void QRTBaseControl::setValue(double value) {
    // This check comes before clamp01, which would otherwise store the NaN.
    if (std::isnan(value)) return;  // a value that means nothing changes nothing
    mValue = clamp01(value);
    if (mEngineView) mEngineView->setDisplayValue(mValue);
}

void QRTBaseControl::setValueAndNotify(double value) {
    if (std::isnan(value)) return;
    setValue(value);
    notifyChanged();
}

void QRTBaseControl::setHint(const char* text) {
    if (!text) return;
    if (!mHint) mHint = std::make_unique<char[]>(kHintSize);
    // strncpy leaves the buffer unterminated when the text fills it, hence the explicit
    // terminator. Longer hints are cut to kHintSize - 1 characters.
    std::strncpy(mHint.get(), text, kHintSize - 1);
    mHint[kHintSize - 1] = '\0';
    if (mEngineView) mEngineView->setHint(mHint.get());
}

bool QRTBaseControl::isResetGesture(int32_t buttons) {
    // A reset needs the left button together with Control, Alt or a double click.
    return (buttons & QRTMouse::kLeft) &&
           (buttons & (QRTMouse::kControl | QRTMouse::kAlt | QRTMouse::kDoubleClick));
}

// ---------------------------------------------------------------------------- QRTAnimKnob

QRTAnimKnob::QRTAnimKnob(const QRTRect& rect, int32_t tag, QRTBitmap* bitmap, int32_t frames, int32_t columns)
    : QRTBaseControl(tag, rect, bitmap, QRTViewKind::kKnob), mFrameCount(frames) {
    // Tags 4 and 5 move a tenth per wheel notch, and tag 6 moves 1/30, so 30 notches cross the
    // full range. With Shift, each step is ten times smaller. Other tags move 0.001 whether or not
    // Shift is held.
    if (tag == 4 || tag == 5) {
        mWheelStep = 0.1;
        mWheelFineFactor = 0.1;
    } else if (tag == 6) {
        mWheelStep = 1.0 / 30.0;
        mWheelFineFactor = 0.1;
    } else {
        mWheelStep = 0.001;
        mWheelFineFactor = 1.0;
    }
    if (columns < 1) columns = 1;
    if (mFrameCount < 1) mFrameCount = 1;
    // Rows round up: 31 frames in 4 columns give 8 rows. Frame sizes are the bitmap size divided
    // by rows or columns, rounded to the nearest pixel.
    mRows = (mFrameCount + columns - 1) / columns;
    if (mBitmap) {
        mFrameHeight = static_cast<int32_t>(mBitmap->getHeight() / mRows + 0.5);
        mFrameWidth = static_cast<int32_t>(mBitmap->getWidth() / columns + 0.5);
    } else {
        mFrameHeight = static_cast<int32_t>(rect.height());
        mFrameWidth = static_cast<int32_t>(rect.width());
    }
}

// Rounds to the nearest frame: with 31 frames, a value of 0.5 gives frame 15.
int32_t QRTAnimKnob::currentFrame() const { return static_cast<int32_t>((mFrameCount - 1) * mValue + 0.5); }

void QRTAnimKnob::draw(QRTDrawContext* context) {
    QRTPoint offset{0, 0};
    if (mValue >= 0.0 && mFrameHeight > 0) {
        const int32_t n = currentFrame();
        // Frames fill each column top to bottom before the next column starts. With 8 rows, frame
        // 15 is column 1, row 7.
        offset = {static_cast<double>((n / mRows) * mFrameWidth), static_cast<double>((n % mRows) * mFrameHeight)};
    }
    if (mBitmap && context) context->drawBitmap(mBitmap, mRect, offset, 1.0f);
}

int32_t QRTAnimKnob::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!(buttons & QRTMouse::kLeft)) return QRTMouseResult::kNotHandled;
    // A reset jumps to the default and returns kHandledDone, which the view wrapper reports to the
    // toolkit as not handled.
    if (isResetGesture(buttons)) {
        mValue = clamp01(getDefaultValue());
        notifyChanged();
        invalidate();
        return QRTMouseResult::kHandledDone;
    }
    mDragStartValue = mValue;
    mDragModifiers = buttons;
    mDragRangeInUse = mDragRange;
    // The full range spans mDragRange points of movement; with Shift held, the finer
    // mFineDragRange applies instead.
    mValuePerPoint = (mUpperBound - mLowerBound) / mDragRange;
    if (buttons & QRTMouse::kShift) {
        mDragRangeInUse = mFineDragRange;
        mValuePerPoint = (mUpperBound - mLowerBound) / mFineDragRange;
    }
    mDragStart = where;
    // Calling onMouseMoved at the press point gives a delta of 0, so the value stays put but is
    // still committed.
    return onMouseMoved(where, buttons);
}

int32_t QRTAnimKnob::onMouseMoved(const QRTPoint& where, int32_t buttons) {
    if (!(buttons & QRTMouse::kLeft)) return QRTMouseResult::kNotHandled;
    // Moving right or up both raise the value; left or down lower it.
    const double delta = (where.x - mDragStart.x) + (mDragStart.y - where.y);
    if (buttons != mDragModifiers) {
        // A modifier changed mid-drag: go on from the current value at the new rate.
        mDragRangeInUse = (buttons & QRTMouse::kShift) ? mFineDragRange : mDragRange;
        const double perPoint = (mUpperBound - mLowerBound) / mDragRangeInUse;
        // The start value is moved so the current value stays continuous. With start 0.2, a delta
        // of 50 at 0.004 per point gives 0.4; switching to 0.001 per point moves the start to
        // 0.35, and 50 x 0.001 + 0.35 is still 0.4.
        mDragStartValue += (mValuePerPoint - perPoint) * delta;
        mValuePerPoint = perPoint;
        mDragModifiers = buttons;
    }
    mValue = clamp01(delta * mValuePerPoint + mDragStartValue);
    notifyChanged();
    invalidate();
    return QRTMouseResult::kHandled;
}

bool QRTAnimKnob::onWheel(const QRTPoint&, float distance, int32_t buttons) {
    double d = distance;
    // Distances beyond ±0.1 count as one notch; smaller ones scale the step directly.
    if (d > 0.1)
        d = 1.0;
    else if (d < -0.1)
        d = -1.0;
    const double step = (buttons & QRTMouse::kShift) ? mWheelStep * mWheelFineFactor : mWheelStep;
    mValue = clamp01(mValue + d * step);
    notifyChanged();
    invalidate();
    return true;
}

// ---------------------------------------------------------------------------- QRTHorizontalSwitch

QRTHorizontalSwitch::QRTHorizontalSwitch(const QRTRect& rect, int32_t tag, QRTBitmap* bitmap, int32_t positions,
                                         int32_t kind)
    : QRTBaseControl(tag, rect, bitmap, kind), mPositions(positions < 2 ? 2 : positions) {}

void QRTHorizontalSwitch::draw(QRTDrawContext* context) {
    if (!mBitmap || !context) return;
    // The position is rounded: with 3 positions, a value of 0.5 gives frame 1. Frames are stacked
    // vertically, each one control height tall.
    const int32_t k = static_cast<int32_t>((mPositions - 1) * mValue + 0.5);
    const double frameHeight = std::trunc(mRect.height());
    context->drawBitmap(mBitmap, mRect, {0.0, k * frameHeight}, 1.0f);
}

int32_t QRTHorizontalSwitch::onMouseDown(const QRTPoint& where, int32_t buttons) {
    if (!(buttons & QRTMouse::kLeft)) return QRTMouseResult::kNotHandled;
    if (isResetGesture(buttons)) {
        mValue = clamp01(getDefaultValue());
        notifyChanged();
        invalidate();
        return QRTMouseResult::kHandledDone;
    }
    // Recomputed on each press, so the zone width follows the current rect after scaling.
    mZoneWidth = std::trunc(mRect.width()) / mPositions;
    return onMouseMoved(where, buttons);
}

int32_t QRTHorizontalSwitch::onMouseMoved(const QRTPoint& where, int32_t buttons) {
    if (!(buttons & QRTMouse::kLeft)) return QRTMouseResult::kNotHandled;
    if (mZoneWidth <= 0.0) return QRTMouseResult::kHandled;  // a switch narrower than its positions
    // With width 90 and 3 positions, zones are 30 wide; x = 65 gives zone 2, so the value is 1.0.
    // Points past either end are clamped.
    mValue = clamp01(std::trunc((where.x - mRect.left) / mZoneWidth) / (mPositions - 1));
    notifyChanged();
    invalidate();
    return QRTMouseResult::kHandled;
}

bool QRTHorizontalSwitch::onWheel(const QRTPoint&, float distance, int32_t) {
    const double s = 1.0 / (mPositions - 1);
    // The step is added or subtracted, then the result is rounded to the nearest position, so a
    // value between positions snaps onto one.
    if (distance > 0.1f) mValue += s;
    const double v = distance < -0.1f ? mValue - s : mValue;
    mValue = clamp01(std::trunc((mPositions - 1) * v + 0.5) / (mPositions - 1));
    notifyChanged();
    invalidate();
    return true;
}

// ---------------------------------------------------------------------------- QRTKickButton

QRTKickButton::QRTKickButton(const QRTRect& rect, int32_t tag)
    : QRTBaseControl(tag, rect, nullptr, QRTViewKind::kMomentaryButton) {}

int32_t QRTKickButton::onMouseDown(const QRTPoint&, int32_t buttons) {
    // Other buttons leave the button unpressed and return kHandledDone.
    if (!(buttons & QRTMouse::kLeft)) return QRTMouseResult::kHandledDone;
    mPressed = true;
    mValue = 1.0;
    // Only the press is committed; the release below resets the value and redraws without calling
    // notifyChanged.
    notifyChanged();
    invalidate();
    return QRTMouseResult::kHandled;
}

int32_t QRTKickButton::onMouseUp(const QRTPoint&, int32_t) {
    mValue = 0.0;
    mPressed = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

// Hover state changes only trigger a redraw; the value is unchanged.
int32_t QRTKickButton::onMouseEntered(const QRTPoint&, int32_t) {
    mHover = true;
    invalidate();
    return QRTMouseResult::kHandled;
}

int32_t QRTKickButton::onMouseExited(const QRTPoint&, int32_t) {
    mHover = false;
    invalidate();
    return QRTMouseResult::kHandled;
}

// ---------------------------------------------------------------------------- QRTCustomControl

QRTCustomControl::QRTCustomControl(int32_t tag, const QRTRect& rect, QRTBitmap* bitmap)
    : QRTBaseControl(tag, rect, bitmap, QRTViewKind::kCustom) {}

// Each mouse handler here returns kNotHandled, which the view wrapper reports to the toolkit as
// not handled.
int32_t QRTCustomControl::onMouseDown(const QRTPoint&, int32_t) { return QRTMouseResult::kNotHandled; }
int32_t QRTCustomControl::onMouseMoved(const QRTPoint&, int32_t) { return QRTMouseResult::kNotHandled; }
int32_t QRTCustomControl::onMouseUp(const QRTPoint&, int32_t) { return QRTMouseResult::kNotHandled; }
int32_t QRTCustomControl::onMouseEntered(const QRTPoint&, int32_t) { return QRTMouseResult::kNotHandled; }
int32_t QRTCustomControl::onMouseExited(const QRTPoint&, int32_t) { return QRTMouseResult::kNotHandled; }
