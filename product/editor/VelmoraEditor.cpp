/*
 * Builds and drives the compressor's editor panel. open() makes a main and an about container from
 * artwork bitmaps, adds the Process switch, the knobs listed in kKnobs, the meter and the about
 * opener, and keeps a pointer to each control its container accepted. controlChanged turns user
 * gestures into engine parameters and shows or hides the about container. updateDisplay pushes
 * host values back into the controls, stores gain-reduction targets with their arrival times and
 * resizes the editor. onIdle then moves the meter needle on each tick from those targets using
 * now(); close() only forgets pointers and resets that animation state.
 */
#include "VelmoraEditor.h"

#include <chrono>
#include <cmath>

#include "VelmoraArtwork.h"
#include "VelmoraParameters.h"

namespace {

// A NaN fails both comparisons and comes back unchanged, which is why callers test isnan
// separately.
double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// One row of kKnobs: the parameter tag, the knob's rectangle, the artwork id passed to
// getArtworkBitmap with its frame count and grid columns, the reset value, the wheel step and its
// fine factor, optional drag ranges and the hover text.
struct KnobLayout {
    int32_t tag;
    QRTRect rect;
    int32_t bitmap;
    int32_t frames;
    int32_t columns;
    double defaultValue;
    double wheelStep;
    double fineFactor;
    double dragRange;  // 0: keep the knob's own ranges
    // Read only together with dragRange; open() ignores it when dragRange is 0.
    double fineDragRange;
    const char* hint;
};

// In the order they are added: later knobs lie above earlier ones.
constexpr KnobLayout kKnobs[] = {
    {Velmora::Time, {28, 143, 142, 257}, 12173, 21, 5, 0.5, 0.1, 0.5, 0, 0,
     "Sets up the combined attack and release time"},
    {Velmora::Compression, {143, 143, 257, 257}, 12171, 41, 7, 0.5, 0.05, 0.2, 0, 0,
     "Controls the amount of gain reduction by adjusting the threshold point"},
    {Velmora::Output, {258, 143, 372, 257}, 12177, 61, 8, 0.0, 1.0 / 60.0, 0.2, 0, 0,
     "Controls the level of the processed signal"},
    {Velmora::Ratio, {50, 50, 120, 120}, 12181, 7, 1, 0.5, 1.0 / 6.0, 1.0, 150, 150,
     "Controls current compression ratio"},
    // One seventh per wheel step on seven positions, as the panel always had it.
    {Velmora::AttackRatio, {31, 123, 62, 154}, 12130, 7, 1, 0.5, 1.0 / 7.0, 1.0, 100, 100,
     "Controls the ratio between the attack and release"},
    {Velmora::ValveLevel, {267, 92, 298, 123}, 12139, 7, 1, 0.5, 1.0 / 7.0, 1.0, 100, 100,
     "Sets up a valve processing reference level"},
};

// Used for both containers and the about panel; the browser-closed code restores mRect to it.
constexpr QRTRect kEditorRect{0, 0, 400, 275};
constexpr QRTRect kProcessSwitchRect{262, 46, 368, 124};
constexpr QRTRect kMeterRect{150, 66, 250, 109};
constexpr QRTRect kAboutOpenerRect{85, 5, 313, 45};
// Pivot, inner radius and needle length go unchanged to the meter's constructor; the length is
// shared with the parameter definitions.
constexpr QRTPoint kMeterPivot{200, 155};
constexpr double kMeterInnerRadius = 3.0;
constexpr double kMeterNeedleLength = Velmora::kMeterNeedleLength;

constexpr const char* kProcessHint = "Engages compression (Valve / Clear) or disengages (Off) plug-in's processing";
constexpr const char* kAboutOpenerHint = "Click on the plug-in's name to open the about box";

}  // namespace

// Only sets the panel rectangle; no view or control exists until open().
VelmoraEditor::VelmoraEditor(QRTMasterGraphicalEngine* engine) : QRTBaseEditor(engine) { mRect = kEditorRect; }

// Whole milliseconds since the steady clock's epoch; now() falls back to this when mClock is
// empty.
double VelmoraEditor::systemMilliseconds() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The clock is read only through now(), when a gain-reduction target arrives and on each onIdle
// that is not a snap.
void VelmoraEditor::setClock(Clock clock) { mClock = std::move(clock); }

template <class C>
C* VelmoraEditor::add(QRTViewContainer* container, C* control) {
    // On success the container keeps the control and the same pointer is returned for the editor's
    // field. On failure the caller always gets null, and only a control without an engine view is
    // deleted here.
    if (container->addControl(control)) return control;
    // Not taken: a control without a backing view is still ours to free.
    if (!control->getEngineView()) delete control;
    return nullptr;
}

// Must map the same tags as the assignment switch in open(); it gives null for other tags, before
// open, after close, and when the knob's artwork or its insertion failed.
QRTAnimKnob* VelmoraEditor::getKnob(int32_t tag) const {
    switch (tag) {
        case Velmora::Ratio: return mRatioKnob;
        case Velmora::AttackRatio: return mAttackRatioKnob;
        case Velmora::Time: return mTimeKnob;
        case Velmora::Compression: return mCompressionKnob;
        case Velmora::Output: return mOutputKnob;
        case Velmora::ValveLevel: return mValveLevelKnob;
        default: return nullptr;
    }
}

// Returns false without an engine, otherwise true exactly when the main container exists. A
// missing bitmap only leaves out its control.
bool VelmoraEditor::open() {
    if (!mEngine) return false;
    QRTBitmap* background = Velmora::getArtworkBitmap(11128);
    if (background) mEngine->setBackgroundBitmap(background);

    mMainContainer = mEngine->createViewContainer(kEditorRect);
    if (mMainContainer) {
        if (background) mMainContainer->setBackground(background);
        // The main container is attached at once; the about container made below stays detached
        // until the opener is clicked.
        mEngine->attachContainer(mMainContainer);

        if (QRTBitmap* strip = Velmora::getArtworkBitmap(12129)) {
            auto* sw = new QRTHorizontalSwitch(kProcessSwitchRect, Velmora::Process, strip, 3, QRTViewKind::kSwitch);
            // The switch runs Valve, Clear, Off from left to right: the inverse of the
            // parameter, so its reset gesture lands on the parameter's default (Valve).
            sw->setDefaultValue(1.0 - Velmora::getParameterDefault(Velmora::Process));
            sw->setHint(kProcessHint);
            mProcessSwitch = add(mMainContainer, sw);
        }
        // A missing bitmap skips that knob, so its field stays null and updateDisplay ignores its
        // tag.
        for (const KnobLayout& k : kKnobs) {
            QRTBitmap* bitmap = Velmora::getArtworkBitmap(k.bitmap);
            if (!bitmap) continue;
            auto* knob = new QRTAnimKnob(k.rect, k.tag, bitmap, k.frames, k.columns);
            knob->setDefaultValue(k.defaultValue);
            knob->setWheelStep(k.wheelStep);
            knob->setWheelFineFactor(k.fineFactor);
            // Only the three small knobs (Ratio at 150, AttackRatio and ValveLevel at 100) set
            // drag ranges; the three large ones keep the knob's own.
            if (k.dragRange > 0) {
                knob->setDragRange(k.dragRange);
                knob->setFineDragRange(k.fineDragRange);
            }
            knob->setHint(k.hint);
            // add can return null, so the field stored below may be null even though the bitmap
            // was found.
            knob = add(mMainContainer, knob);
            switch (k.tag) {
                case Velmora::Time: mTimeKnob = knob; break;
                case Velmora::Compression: mCompressionKnob = knob; break;
                case Velmora::Output: mOutputKnob = knob; break;
                case Velmora::Ratio: mRatioKnob = knob; break;
                case Velmora::AttackRatio: mAttackRatioKnob = knob; break;
                case Velmora::ValveLevel: mValveLevelKnob = knob; break;
                default: break;
            }
        }
        QRTBitmap* lit = Velmora::getArtworkBitmap(12151);
        QRTBitmap* patch = Velmora::getArtworkBitmap(12152);
        QRTBitmap* unlit = Velmora::getArtworkBitmap(12153);
        // The meter needs all three bitmaps. Without any of them mMeter stays null, which turns
        // off the meter lighting, the gain-reduction targets and onIdle.
        if (lit && patch && unlit) {
            auto* meter =
                new CVelVuMeter2(kMeterRect, lit, patch, unlit, kMeterPivot, kMeterInnerRadius, kMeterNeedleLength);
            meter->setDefaultValue(0.0);
            meter->setValue(0.0);
            mMeter = add(mMainContainer, meter);
        }
        // The opener needs no artwork, so it is created whenever the main container exists; its
        // clicks reach controlChanged as kAboutOpenerTag.
        auto* opener = new QRTKickButton(kAboutOpenerRect, kAboutOpenerTag);
        opener->setHint(kAboutOpenerHint);
        mAboutOpener = add(mMainContainer, opener);
    }

    // Made even when the main container failed, but not attached here: controlChanged attaches it
    // for the opener and detaches it for kAboutPanelTag.
    mAboutContainer = mEngine->createViewContainer(kEditorRect);
    if (mAboutContainer) {
        mAboutContainer->setBackgroundColor({0, 0, 0, 0});
        if (QRTBitmap* plate = Velmora::getArtworkBitmap(12200)) {
            auto* info = new CInfo(kEditorRect, plate);
            info->setDefaultValue(0.5);
            info->setValue(0.0);
            mAboutPanel = add(mAboutContainer, info);
        }
    }

    // Zero targets and times with mSnap set make the first onIdle show 0 before any gain reduction
    // has arrived.
    mPreviousTarget = mLatestTarget = mPreviousTime = mLatestTime = 0.0;
    mSnap = true;
    return mMainContainer != nullptr;
}

// Drops every pointer without deleting anything, and resets the animation as open() does, so a
// later open starts by snapping to zero.
void VelmoraEditor::close() {
    mMainContainer = mAboutContainer = nullptr;
    mProcessSwitch = nullptr;
    mAttackRatioKnob = mTimeKnob = mRatioKnob = mValveLevelKnob = mOutputKnob = mCompressionKnob = nullptr;
    mMeter = nullptr;
    mAboutOpener = nullptr;
    mAboutPanel = nullptr;
    mPreviousTarget = mLatestTarget = mPreviousTime = mLatestTime = 0.0;
    mSnap = true;
}

// Does nothing without an engine; tags that are neither parameters nor about codes are ignored.
void VelmoraEditor::controlChanged(int32_t tag, double value) {
    if (!mEngine) return;
    switch (tag) {
        case Velmora::Process:
            // Inverts back to the parameter: a switch at 0 (leftmost) sends 1.0, at 1 sends 0.0,
            // and 0.5 stays 0.5.
            mEngine->sendParameter(Velmora::Process, 1.0 - value);
            break;
        case Velmora::Ratio:
        case Velmora::AttackRatio:
        case Velmora::Time:
        case Velmora::Compression:
        case Velmora::Output:
        case Velmora::ValveLevel:
            mEngine->sendParameter(tag, value);
            break;
        case kAboutOpenerTag:
            // The null checks cover a failed createViewContainer in open().
            if (mAboutContainer) mEngine->attachContainer(mAboutContainer);
            break;
        case kAboutPanelTag:
            if (mAboutContainer) mEngine->detachContainer(mAboutContainer);
            break;
        default:
            break;
    }
}

// Unlike controlChanged this runs without an engine; only the two resize cases use the engine, and
// they still set mRect without it.
void VelmoraEditor::updateDisplay(int32_t tag, double value) {
    switch (tag) {
        case Velmora::Process:
            if (mProcessSwitch) {
                // The same inversion as in controlChanged, so the switch shows the parameter's
                // position.
                mProcessSwitch->setValue(1.0 - value);
                if (QRTEngineView* v = mProcessSwitch->getEngineView()) v->invalidate();
            }
            if (mMeter && !std::isnan(value)) {
                // Off darkens the meter; Clear and Valve light it. Hosts may send
                // anything: limit first, so the conversion is defined for every value.
                const int32_t mode = static_cast<int32_t>(2.0 * clamp01(value) + 0.5);
                // Any mode other than Clear or Valve darkens the meter.
                mMeter->setLit(mode == Velmora::Clear || mode == Velmora::Valve);
                if (QRTEngineView* v = mMeter->getEngineView()) v->invalidate();
            }
            break;
        case Velmora::Ratio:
        case Velmora::AttackRatio:
        case Velmora::Time:
        case Velmora::Compression:
        case Velmora::Output:
        case Velmora::ValveLevel:
            if (QRTAnimKnob* knob = getKnob(tag)) {
                knob->setValue(value);
                if (QRTEngineView* v = knob->getEngineView()) v->invalidate();
            }
            break;
        // The needle does not move here: the latest target becomes the previous one, the new value
        // and its arrival time are stored, and onIdle animates between the two.
        case kGainReductionCode:
            if (mMeter && !std::isnan(value)) {
                mPreviousTarget = mLatestTarget;
                mPreviousTime = mLatestTime;
                // The needle shows 0..1 only; limiting here keeps the glide between
                // targets finite (an infinite target would make it inf - inf).
                mLatestTarget = clamp01(value);
                mLatestTime = now();
                // The next onIdle then shows the previous target once before the glide starts.
                mSnap = true;
            }
            break;
        case kBrowserOpenedCode:
            // Enlarges the editor to 420 x 415 points; the browser-closed code below restores 400
            // x 275.
            mRect = {0, 0, 420, 415};
            if (mEngine) mEngine->resizeEditor(420, 415);
            break;
        case kBrowserClosedCode:
            mRect = kEditorRect;
            if (mEngine) mEngine->resizeEditor(400, 275);
            break;
        default:
            break;
    }
}

// Nothing happens until the meter exists.
void VelmoraEditor::onIdle() {
    if (!mMeter) return;
    double v;
    // A snap shows the previous target for one tick and then clears itself, so the glide that
    // follows starts from that value.
    if (mSnap) {
        v = mPreviousTarget;
        mSnap = false;
    } else {
        const double t = now();
        const double t0 = mPreviousTime, t1 = mLatestTime;
        const double p = mPreviousTarget, q = mLatestTarget;
        // The needle runs the last interval again, one interval late, and keeps going
        // in the same direction until the scale ends or a newer value arrives.
        const double x = t > t1 ? t - t1 + t0 : t1;
        // When two targets arrive in the same millisecond or the clock runs backwards, t1 <= t0
        // and the needle holds the previous target, which also avoids dividing by zero.
        v = t1 > t0 ? p + (q - p) * (x - t0) / (t1 - t0) : p;
    }
    v = clamp01(v);
    // A NaN that clamp01 let through is shown as 0.
    if (std::isnan(v)) v = 0.0;
    mMeter->setValue(v);
    if (QRTEngineView* view = mMeter->getEngineView()) {
        // The view gets the same value directly as well as through setValue, then is redrawn.
        view->setDisplayValue(v);
        view->invalidate();
    }
}
