#include "CVelVuMeter2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QRTResources.h"
#include "VelmoraArtworkImages.h"

CVelVuMeter2::CVelVuMeter2(const QRTRect& rect, QRTBitmap* litFace, QRTBitmap* panelPatch, QRTBitmap* unlitFace,
                           const QRTPoint& pivot, double innerRadius, double needleLength)
    : QRTCustomControl(kTag, rect, nullptr),
      mLitFace(litFace),
      mPanelPatch(panelPatch),
      mUnlitFace(unlitFace),
      mInnerRadius(innerRadius),
      mNeedleLength(needleLength),
      mPivot(pivot) {
    for (QRTBitmap* b : {mLitFace, mPanelPatch, mUnlitFace})
        if (b) b->remember();
    const double left = std::trunc(rect.left), top = std::trunc(rect.top);
    const double w = mLitFace ? mLitFace->getWidth() : 0.0, h = mLitFace ? mLitFace->getHeight() : 0.0;
    mFaceRect = {left, top, left + w, top + h};
    mValue = 0.0;
}

CVelVuMeter2::~CVelVuMeter2() {
    for (QRTBitmap* b : {mLitFace, mPanelPatch, mUnlitFace})
        if (b) b->forget();
}

void CVelVuMeter2::needleEnds(double value, QRTPoint& inner, QRTPoint& outer) const {
    // 120 degrees (leaning left, no reduction) down to 60 degrees (leaning right, full
    // reduction); screen y grows downwards, and the half point centres the line on pixels.
    const double theta = 2.0 * std::numbers::pi / 3.0 - value * std::numbers::pi / 3.0;
    const double c = std::cos(theta), s = std::sin(theta);
    inner = {mPivot.x + 0.5 + mInnerRadius * c, mPivot.y + 0.5 - mInnerRadius * s};
    outer = {mPivot.x + 0.5 + mNeedleLength * c, mPivot.y + 0.5 - mNeedleLength * s};
}

void CVelVuMeter2::draw(QRTDrawContext* context) {
    if (!context) return;
    context->setLineWidth(2.0);
    QRTPoint a, b;
    needleEnds(mValue, a, b);
    context->drawBitmap(mLit ? mLitFace : mUnlitFace, mFaceRect, {0, 0}, 1.0f);
    context->setFrameColor(mLit ? kNeedleLitColor : kNeedleUnlitColor);
    context->moveTo(a);
    context->lineTo(b);
    // The face's shroud strip once more, over the needle: its root disappears under the
    // shroud instead of ending squarely at the face's edge.
    const double shroud = std::min(Velmora::kMeterShroudHeight, mFaceRect.height());
    if (shroud > 0.0)
        context->drawBitmap(mLit ? mLitFace : mUnlitFace,
                            {mFaceRect.left, mFaceRect.bottom - shroud, mFaceRect.right, mFaceRect.bottom},
                            {0, mFaceRect.height() - shroud}, 1.0f);
}
