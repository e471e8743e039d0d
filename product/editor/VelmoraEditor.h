#pragma once

#include <functional>

#include "CInfo.h"
#include "CVelVuMeter2.h"
#include "QRTControls.h"
#include "QRTMasterGraphicalEngine.h"

// The product's editor: a 400 x 275 point panel with the Process switch, six knobs,
// the gain-reduction meter and the about box. It talks only to its engine.
class VelmoraEditor : public QRTBaseEditor {
public:
    // Control codes besides the parameter ids.
    static constexpr int32_t kGainReductionCode = 13;
    static constexpr int32_t kAboutOpenerTag = 14;
    static constexpr int32_t kAboutPanelTag = 28;
    static constexpr int32_t kBrowserOpenedCode = 89;
    static constexpr int32_t kBrowserClosedCode = 90;

    // Milliseconds of a steady clock; the meter animation runs on it.
    using Clock = std::function<double()>;

    explicit VelmoraEditor(QRTMasterGraphicalEngine* engine);
    static QRTBaseEditor* create(QRTMasterGraphicalEngine* engine) { return new VelmoraEditor(engine); }

    bool open() override;
    void close() override;
    void updateDisplay(int32_t tag, double value) override;
    void controlChanged(int32_t tag, double value) override;
    void onIdle() override;

    // Replaces the clock (an empty function restores the system's).
    void setClock(Clock clock);
    static double systemMilliseconds();

    // The views while open (null otherwise or when their artwork is missing).
    QRTHorizontalSwitch* getProcessSwitch() const { return mProcessSwitch; }
    QRTAnimKnob* getKnob(int32_t tag) const;
    CVelVuMeter2* getMeter() const { return mMeter; }
    QRTKickButton* getAboutOpener() const { return mAboutOpener; }
    CInfo* getAboutPanel() const { return mAboutPanel; }
    QRTViewContainer* getMainContainer() const { return mMainContainer; }
    QRTViewContainer* getAboutContainer() const { return mAboutContainer; }

private:
    double now() const { return mClock ? mClock() : systemMilliseconds(); }
    // Adds the control to the container, or deletes it when that fails; the pointer
    // the editor keeps follows.
    template <class C>
    C* add(QRTViewContainer* container, C* control);

    QRTViewContainer* mMainContainer = nullptr;
    QRTViewContainer* mAboutContainer = nullptr;
    QRTHorizontalSwitch* mProcessSwitch = nullptr;
    QRTAnimKnob* mAttackRatioKnob = nullptr;
    QRTAnimKnob* mTimeKnob = nullptr;
    QRTAnimKnob* mRatioKnob = nullptr;
    QRTAnimKnob* mValveLevelKnob = nullptr;
    QRTAnimKnob* mOutputKnob = nullptr;
    QRTAnimKnob* mCompressionKnob = nullptr;
    CVelVuMeter2* mMeter = nullptr;
    QRTKickButton* mAboutOpener = nullptr;
    CInfo* mAboutPanel = nullptr;

    // Meter animation: the needle glides from the previous target to the latest one
    // over the time that passed between their arrivals.
    double mPreviousTarget = 0.0;
    double mLatestTarget = 0.0;
    double mPreviousTime = 0.0;
    double mLatestTime = 0.0;
    bool mSnap = true;

    Clock mClock;
};
