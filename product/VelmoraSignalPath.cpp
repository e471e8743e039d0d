// The per-sample compressor: drive, side-chain detector with a material-dependent
// envelope, ratio curve, optional valve stage, output gain. All arithmetic is 64-bit.
#include <algorithm>
#include <cmath>

#include "VelmoraEffect.h"
#include "VelmoraParameters.h"

namespace Velmora {

namespace {

constexpr double kValveCeiling[7] = {22.4, 15.839039999999997, 8.0, 5.6568, 4.0, 2.82, 2.8};

template <typename Sample>
int32_t attackSteps(int32_t index) {
    static constexpr int32_t kFloat[7] = {56, 33, 20, 10, 5, 3, 1};
    static constexpr int32_t kDouble[7] = {40, 25, 16, 10, 6, 4, 2};
    if (index < 0 || index > 6) return 10;
    return std::is_same_v<Sample, float> ? kFloat[index] : kDouble[index];
}

// A sample that is not a finite number counts as silence: an infinity would otherwise
// poison the filter memories for good.
inline double readSample(double x) { return std::isfinite(x) ? x : 0.0; }

inline double smooth(double target, double value) {
    value = (target - value) * 0.001 + value;
    return (value + 1e-14) - 1e-14;
}

inline double valveStage(double y, double v, double w) {
    if (y >= 0.0) return std::atan(y * v) * w;
    return -std::tanh(-v * y * 0.64) * w / 0.64;
}

}  // namespace

template <typename Sample>
void VelmoraEffect::processMono(const Buffers<Sample>& in, const Buffers<Sample>& out, int32_t n) {
    ratioIndex_ = std::clamp(ratioIndex_, 0, 6);
    const double w = kValveCeiling[ratioIndex_] * valveCeilingFactor_;
    const double v = 1.0 / kValveCeiling[ratioIndex_] * valveDriveFactor_;
    if (n <= 0) return;
    const int32_t steps = attackSteps<Sample>(attackRatioIndex_);
    const bool valve = mode_ == Valve;
    BiquadFilter& sidechain = *sidechainLeft_;
    BiquadFilter& fast = *fastDetector_;
    BiquadFilter& slow = *slowDetector_;
    BiquadFilter& env = *envelopeFilter_;
    BiquadFilter& meter = *meterFilter_;
    for (int32_t i = 0; i < n; ++i) {
        drive_ = smooth(driveTarget_, drive_);
        inverseDrive_ = 1.0 / drive_;
        outputGain_ = smooth(outputGainTarget_, outputGain_);

        const double x = readSample(in.ptr[0][i]);
        const double p = noise_.next() + drive_ * x;
        const double d = std::fabs(sidechain.step(p));
        const double fastAvg = fast.step(d);
        const double slowAvg = slow.step(d);
        const double balance = 0.2 * std::max(fastAvg, 1e-6) / std::max(slowAvg, 1e-6);
        env.designLowPassFast((4.0 * balance / (balance + 1.0) + 0.1) * 0.7 / timeConstant_);
        double e;
        if (d > envelope_) {
            int32_t s = steps;
            e = 0.0;
            for (; s >= 4; s -= 4) e = env.step4(d);
            for (; s > 0; --s) e = env.step(d);
        } else {
            e = env.step(d);
        }
        if (std::isnan(e)) e = 0.0;
        if (e < 0.001) e = 0.001;
        envelope_ = e;
        double k = curveGain(ratioIndex_, std::sqrt(e));
        if (std::isnan(k)) k = 0.0;
        meterGain_ = meter.step(k);

        double y = k * p;
        if (valve) y = valveStage(y, v, w);
        const auto o = static_cast<Sample>(y * inverseDrive_ * outputGain_);
        out.ptr[0][i] = o;
        out.ptr[1][i] = o;
    }
}

template <typename Sample>
void VelmoraEffect::processStereo(const Buffers<Sample>& in, const Buffers<Sample>& out, int32_t n) {
    ratioIndex_ = std::clamp(ratioIndex_, 0, 6);
    const double w = kValveCeiling[ratioIndex_] * valveCeilingFactor_;
    const double v = 1.0 / kValveCeiling[ratioIndex_] * valveDriveFactor_;
    if (n <= 0) return;
    const int32_t steps = attackSteps<Sample>(attackRatioIndex_);
    const bool valve = mode_ == Valve;
    BiquadFilter& sidechainL = *sidechainLeft_;
    BiquadFilter& sidechainR = *sidechainRight_;
    BiquadFilter& fast = *fastDetector_;
    BiquadFilter& slow = *slowDetector_;
    BiquadFilter& env = *envelopeFilter_;
    BiquadFilter& meter = *meterFilter_;
    for (int32_t i = 0; i < n; ++i) {
        drive_ = smooth(driveTarget_, drive_);
        inverseDrive_ = 1.0 / drive_;
        outputGain_ = smooth(outputGainTarget_, outputGain_);

        const double x1 = readSample(in.ptr[0][i]);
        const double x2 = readSample(in.ptr[1][i]);
        const double n1 = noise_.next();
        const double n2 = noise_.next();
        const double p1 = n1 + drive_ * x1;
        const double p2 = n2 + drive_ * x2;
        const double h1 = std::fabs(sidechainL.step(p1));
        const double h2 = std::fabs(sidechainR.step(p2));
        const double d = 0.7071 * (h1 * h1 + h2 * h2);
        const double fastAvg = fast.step(d);
        const double slowAvg = slow.step(d);
        const double balance = 0.2 * std::max(fastAvg, 1e-6) / std::max(slowAvg, 1e-6);
        env.designLowPassFast((4.0 * balance / (balance + 1.0) + 0.1) * 0.7 / timeConstant_);
        double e;
        if (d > envelope_) {
            int32_t s = steps;
            e = 0.0;
            for (; s >= 4; s -= 4) e = env.step4(d);
            for (; s > 0; --s) e = env.step(d);
        } else {
            e = env.step(d);
        }
        if (std::isnan(e)) e = 0.0;
        if (e < 0.001) e = 0.001;
        envelope_ = e;
        double k = curveGain(ratioIndex_, std::sqrt(e));
        if (std::isnan(k)) k = 0.0;
        meterGain_ = meter.step(k);

        double y1 = k * p1;
        double y2 = k * p2;
        if (valve) {
            y1 = valveStage(y1, v, w);
            y2 = valveStage(y2, v, w);
        }
        out.ptr[0][i] = static_cast<Sample>(y1 * inverseDrive_ * outputGain_);
        out.ptr[1][i] = static_cast<Sample>(y2 * inverseDrive_ * outputGain_);
    }
}

template void VelmoraEffect::processMono<float>(const Buffers<float>&, const Buffers<float>&, int32_t);
template void VelmoraEffect::processMono<double>(const Buffers<double>&, const Buffers<double>&, int32_t);
template void VelmoraEffect::processStereo<float>(const Buffers<float>&, const Buffers<float>&, int32_t);
template void VelmoraEffect::processStereo<double>(const Buffers<double>&, const Buffers<double>&, int32_t);

}  // namespace Velmora
