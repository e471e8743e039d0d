#include "BiquadFilter.h"

#include <algorithm>
#include <cmath>

#include "ScalarMath.h"

namespace Velmora {

namespace {
constexpr double kTwoPi = 6.283185307179586;

// The usable rate for corner limits: rates outside the supported span fall back to
// 44.1 kHz.
double usableRate(double rate) { return rate >= 20000.0 && rate <= 200000.0 ? rate : 44100.0; }
}  // namespace

BiquadFilter::BiquadFilter(double rate, BiquadType filterType, double freq, double quality, double gain)
    : sampleRate(rate), type(filterType), frequency(freq), q(quality), gainDb(gain) {
    clear();
    design();
}

void BiquadFilter::setSampleRate(double rate) {
    sampleRate = rate;
    const double r = usableRate(rate);
    if (frequency > r * 0.499) frequency = r * 0.499;
    design();
}

void BiquadFilter::design() {
    const double fs = sampleRate;
    if (frequency > 0.499 * fs) frequency = 0.499 * fs;
    const double fc = frequency;
    const double w = fc * kTwoPi / fs;
    const double c = ScalarMath::cos(w);
    const double s = ScalarMath::sin(w);
    // Pull Q down as the corner nears Nyquist so the response stays well behaved there.
    const bool highPass = type == kHighPass;
    const double m = highPass ? 0.5001 : 0.50001;
    const double e = highPass ? 6.0 : 8.0;
    const double warpedQ = q * (1.0 - ScalarMath::pow(fc / (fs * m), e));
    const double alpha = s / (2.0 * warpedQ);
    a0 = 1.0 + alpha;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
    if (highPass) {
        b0 = b2 = (1.0 + c) * 0.5 / a0;
        b1 = -(1.0 + c) / a0;
    } else {
        b0 = b2 = (1.0 - c) * 0.5 / a0;
        b1 = (1.0 - c) / a0;
    }
}

}  // namespace Velmora
