/*
 * Turns host calls into compressor state. Parameter values become targets and indices. Sample-rate
 * changes redesign the detector, envelope, side-chain and meter filters. Each block goes either to
 * the pass-through or to the one- or two-channel block routine. The constructor builds six
 * filters, settles the meter, loads every parameter's default, resets, and then applies the rate.
 * Both reset and setSampleRate end in prepareForSampleRate, which snaps the smoothed drive and
 * output gain to their targets.
 */
#include "VelmoraEffect.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "ScalarMath.h"
#include "VelmoraParameters.h"

namespace Velmora {

namespace {

// Integer part of x, toward zero. Values a host should never send (NaN, huge) map to
// 0 or saturate instead of invoking undefined behaviour.
int32_t truncToInt(double x) {
    // NaN is the only value unequal to itself, so this test catches it before any comparison could
    // misbehave.
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

struct ValveFactors {
    double drive, ceiling;
};
// Drive and ceiling for valve indices 0..6. In each pair the product is 1, or very close to 1 for
// the fifth, so a higher drive always meets a proportionally lower ceiling.
constexpr ValveFactors kValveFactors[7] = {
    {0.14285714285714285, 7.0}, {0.3333333333333333, 3.0}, {0.5555555555555556, 1.8}, {1.0, 1.0},
    {1.4141, 0.7071},           {2.0, 0.5},                 {2.5, 0.4},
};

}  // namespace

VelmoraEffect::VelmoraEffect() {
    hostInfo = nullptr;
    sampleRate_ = 44100.0;
    meterFilter_ = std::make_unique<BiquadFilter>(44100.0, kLowPass, 2.0, 0.583, 0.0);
    fastDetector_ = std::make_unique<BiquadFilter>(44100.0, kLowPass, 5.0, 0.5, 0.0);
    slowDetector_ = std::make_unique<BiquadFilter>(44100.0, kLowPass, 20.0, 0.5, 0.0);
    envelopeFilter_ = std::make_unique<BiquadFilter>(44100.0, kLowPass, 1.0, 0.1, 0.0);
    sidechainLeft_ = std::make_unique<BiquadFilter>(44100.0, kHighPass, 40.0, 0.3, 0.0);
    sidechainRight_ = std::make_unique<BiquadFilter>(44100.0, kHighPass, 40.0, 0.3, 0.0);
    noise_ = NoiseGenerator{};
    meterGain_ = 1.0;
    // Settle the meter at rest so a new instance shows no reduction and no start-up sweep:
    // a second of steps at unity gain, the same for every instance, so worked out once per
    // process (a mix with a hundred instances would otherwise take them a hundred times).
    static const BiquadFilter settledMeter = [] {
        // A function-local static is built once, by the first construction, with initialisation
        // that C++11 makes thread-safe; each later instance only copies its state.
        BiquadFilter meter(44100.0, kLowPass, 2.0, 0.583, 0.0);
        meter.clear();
        meter.design();
        for (int i = 0; i < 44100; ++i) meter.step(1.0);
        return meter;
    }();
    *meterFilter_ = settledMeter;
    // Unity until the loop below applies the ValveLevel default through the same law as a host
    // change.
    valveDriveFactor_ = valveCeilingFactor_ = 1.0;
    // Every slot goes through setParameterValue, so targets and indices start from
    // getParameterDefault; reset then copies those targets into drive_ and outputGain_.
    for (uint32_t id = 0; id < static_cast<uint32_t>(kParameterSlotCount); ++id)
        setParameterValue(id, getParameterDefault(id));
    reset();
    // reset has already prepared the filters once; this call adds the rate check and prepares them
    // again at the stored rate.
    setSampleRate(sampleRate_);
}

VelmoraEffect::~VelmoraEffect() = default;

void VelmoraEffect::setParameterValue(uint32_t id, double value) {
    // Most laws below read the value narrowed to 32-bit float, so double precision beyond float is
    // dropped before rounding to a step.
    const float p = static_cast<float>(value);
    const double pd = p;
    switch (id) {
        // Nearest of three steps: 0 gives 0, 0.5 gives 1.5 truncated to 1, and 1 gives 2.5
        // truncated to 2.
        case Process: mode_ = truncToInt(pd * 2.0 + 0.5); break;
        // Nearest of seven steps: 0.5 gives 3.5, truncated to index 3.
        case Ratio: ratioIndex_ = truncToInt(pd * 6.0 + 0.5); break;
        case AttackRatio: attackRatioIndex_ = truncToInt(value * 6.0 + 0.5); break;
        // Exponential law: 0.005 at 0, 0.05 at 0.5 (10 × 0.005), 0.5 at 1.
        case Time: timeConstant_ = ScalarMath::pow(100.0, pd) * 0.005; break;
        case Compression: {
            const int32_t k = truncToInt(ScalarMath::pow(pd, 0.7071) * 40.0 + 0.5);
            driveTarget_ = ScalarMath::pow(1024.0, k / 40.0) * 0.125;
            break;
        }
        case Output: {
            const int32_t k = truncToInt(pd * 60.0 + 0.5);
            outputGainTarget_ = ScalarMath::pow(31.622776601683793, k / 60.0);
            break;
        }
        case ValveLevel: {
            // The product is formed in float, then rounded. For example, 0.5 gives 3.0 + 0.5,
            // which is index 3 with factors 1 and 1; an index outside 0..6 falls back to unity
            // factors.
            valveLevelIndex_ = truncToInt(static_cast<double>(p * 6.0f) + 0.5);
            const bool known = valveLevelIndex_ >= 0 && valveLevelIndex_ <= 6;
            valveDriveFactor_ = known ? kValveFactors[valveLevelIndex_].drive : 1.0;
            valveCeilingFactor_ = known ? kValveFactors[valveLevelIndex_].ceiling : 1.0;
            break;
        }
        default: break;
    }
}

bool VelmoraEffect::getOutputValue(uint32_t id, double& value) {
    // Gain reduction is reported as 1 minus the meter's gain, held to [0, 1]; any other id is not
    // an output.
    if (id != GainReduction) return false;
    double v = 1.0 - meterGain_;
    if (v < 0.0) v = 0.0;
    if (v > 1.0) v = 1.0;
    value = v;
    return true;
}

bool VelmoraEffect::setSampleRate(double rate) {
    sampleRate_ = rate;
    bool ok = true;
    // Out-of-range rates are clamped to 22050..192000 and reported with false, but the filters are
    // still prepared at the clamped rate.
    if (!(rate >= 22050.0)) {  // also catches NaN
        sampleRate_ = 22050.0;
        ok = false;
    } else if (rate > 192000.0) {
        sampleRate_ = 192000.0;
        ok = false;
    }
    prepareForSampleRate();
    return ok;
}

void VelmoraEffect::reset() {
    // Forgets the channel pointers kept from the last block.
    floatIn_.clear();
    floatOut_.clear();
    doubleIn_.clear();
    doubleOut_.clear();
    // clearState runs first, so that prepareForSampleRate, which empties most filters again, has
    // the last word.
    clearState();
    prepareForSampleRate();
}

void VelmoraEffect::clearState() {
    // Smoothed values jump straight to their targets. The meter filter alone keeps its memory; the
    // five others are redesigned and emptied.
    drive_ = driveTarget_;
    outputGain_ = outputGainTarget_;
    for (BiquadFilter* f : {sidechainLeft_.get(), sidechainRight_.get(), envelopeFilter_.get(),
                            fastDetector_.get(), slowDetector_.get()}) {
        f->design();
        f->clear();
    }
    meterGain_ = 1.0;
    envelope_ = 0.0001;
}

void VelmoraEffect::prepareForSampleRate() {
    // The meter keeps its memory so a rate change does not make the needle jump.
    meterFilter_->sampleRate = sampleRate_;
    // The meter now runs with a corner of 2.333, not the 2.0 it was settled at. Redesigning keeps
    // its memory, so it starts from the settled state.
    meterFilter_->frequency = 2.3333333333333335;
    meterFilter_->design();

    // setSampleRate keeps sampleRate_ within 22050..192000, so after any such call r equals it;
    // the 44100 fallback covers only values outside 20000..200000.
    const double r = sampleRate_ >= 20000.0 && sampleRate_ <= 200000.0 ? sampleRate_ : 44100.0;
    envelopeFilter_->sampleRate = r;
    envelopeFilter_->design();
    envelopeFilter_->clear();
    // The fast and slow detectors get corners of 5 and 2 at Q 0.5; the slow one was constructed at
    // 20.
    for (BiquadFilter* f : {fastDetector_.get(), slowDetector_.get()}) f->sampleRate = r;
    fastDetector_->frequency = 5.0;
    fastDetector_->q = 0.5;
    slowDetector_->frequency = 2.0;
    slowDetector_->q = 0.5;
    for (BiquadFilter* f : {fastDetector_.get(), slowDetector_.get(), sidechainLeft_.get(),
                            sidechainRight_.get()}) {
        f->sampleRate = r;
        f->design();
        f->clear();
    }
    drive_ = driveTarget_;
    outputGain_ = outputGainTarget_;
}

void VelmoraEffect::processFloat(QRT::ChannelBuffers<float> in, QRT::ChannelBuffers<float> out, int32_t n) {
    dispatch(in, out, n, floatIn_, floatOut_);
}

void VelmoraEffect::processDouble(QRT::ChannelBuffers<double> in, QRT::ChannelBuffers<double> out,
                                  int32_t n) {
    dispatch(in, out, n, doubleIn_, doubleOut_);
}

void VelmoraEffect::bypassFloat(QRT::ChannelBuffers<float> in, QRT::ChannelBuffers<float> out, int32_t n) {
    passThrough(in, out, n);
}

void VelmoraEffect::bypassDouble(QRT::ChannelBuffers<double> in, QRT::ChannelBuffers<double> out,
                                 int32_t n) {
    passThrough(in, out, n);
}

template <typename Sample>
void VelmoraEffect::dispatch(QRT::ChannelBuffers<Sample> in, QRT::ChannelBuffers<Sample> out, int32_t n,
                             Buffers<Sample>& inCopy, Buffers<Sample>& outCopy) {
    // Stores the host's pointers, with the second channel repeating the first for mono, in the
    // form processBlock reads.
    inCopy.set(in);
    outCopy.set(out);
    // Off skips the signal path entirely; the bypass routine still moves the meter toward unity.
    if (mode_ == Off) {
        if constexpr (std::is_same_v<Sample, float>)
            bypassFloat(in, out, n);
        else
            bypassDouble(in, out, n);
        return;
    }
    // A second input channel selects the two-channel build.
    if (in[1])
        processBlock<Sample, 2>(inCopy, outCopy, n);
    else
        processBlock<Sample, 1>(inCopy, outCopy, n);
}

template <typename Sample>
void VelmoraEffect::passThrough(QRT::ChannelBuffers<Sample> in, QRT::ChannelBuffers<Sample> out, int32_t n) {
    if (n <= 0) return;
    Sample* in0 = in[0];
    // With mono buffers both pointers alias one channel, so the loop writes the same sample twice.
    Sample* in1 = in[1] ? in[1] : in[0];
    Sample* out0 = out[0];
    Sample* out1 = out[1] ? out[1] : out[0];
    BiquadFilter& meter = *meterFilter_;
    double meterGain = meterGain_;
    for (int32_t i = 0; i < n; ++i) {
        out0[i] = in0[i];
        out1[i] = in1[i];
        // Steps the meter with unity gain on every sample, so while bypassed the reading falls
        // back to no reduction at the meter's own speed.
        meterGain = meter.step(1.0);
    }
    meterGain_ = meterGain;
}

}  // namespace Velmora
