#pragma once

#include "QRTControls.h"

// The gain-reduction meter: a needle drawn as a line over a lit or unlit meter face.
// It draws exactly the value it holds (0 no reduction, 1 full), without ballistics; the
// editor smooths the arrivals. It takes no mouse input.
class CVelVuMeter2 : public QRTCustomControl {
public:
    static constexpr int32_t kTag = 15;

    CVelVuMeter2(const QRTRect& rect, QRTBitmap* litFace, QRTBitmap* panelPatch, QRTBitmap* unlitFace,
                 const QRTPoint& pivot, double innerRadius, double needleLength);
    ~CVelVuMeter2() override;

    void draw(QRTDrawContext* context) override;

    void setLit(bool lit) { mLit = lit; }
    bool isLit() const { return mLit; }
    const QRTRect& getFaceRect() const { return mFaceRect; }
    // The needle's visible line for a value: from `inner` to `outer`, editor points.
    void needleEnds(double value, QRTPoint& inner, QRTPoint& outer) const;

private:
    QRTBitmap* mLitFace;
    QRTBitmap* mPanelPatch;  // kept with the meter, never drawn
    QRTBitmap* mUnlitFace;
    double mInnerRadius;
    double mNeedleLength;
    QRTRect mFaceRect;
    QRTPoint mPivot;
    bool mLit = true;
};
