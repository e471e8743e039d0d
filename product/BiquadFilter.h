#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Velmora {

enum BiquadType : int32_t { kHighPass = 1, kLowPass = 8 };

// Second-order filter record used by every filter of the processor. Coefficients are
// normalised by a0; the memory holds the last two inputs and outputs.
struct BiquadFilter {
    double sampleRate = 44100.0;
    int32_t type = kLowPass;
    double frequency = 1000.0;
    double q = 0.707;
    double gainDb = 0.0;
    double a0 = 1.0;
    double a1 = 0.0, a2 = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double x0 = 0.0, x1 = 0.0, x2 = 0.0;
    double y0 = 0.0, y1 = 0.0, y2 = 0.0;

    BiquadFilter() = default;
    BiquadFilter(double rate, BiquadType filterType, double freq, double quality, double gain);

    // Stores the rate, pulls the corner below 0.499 of the usable rate, designs.
    void setSampleRate(double rate);
    void design();
    void clear() { x0 = x1 = x2 = y0 = y1 = y2 = 0.0; }

    // Per-sample low-pass redesign for a moving corner frequency `f` (stored as given,
    // limited to 0.001 Hz..0.499 of the rate for the design; Q is not warped).
    void designLowPassFast(double f) {
        frequency = f;
        lowPassFastCoefficients(f, sampleRate, q, a0, a1, a2, b0, b1, b2);
    }

    // The coefficients of that design, for callers that keep them outside a record.
    static void lowPassFastCoefficients(double f, double rate, double quality, double& a0, double& a1,
                                        double& a2, double& b0, double& b1, double& b2) {
        const double fc = f < 0.001 ? 0.001 : std::min(f, 0.499 * rate);
        const double w = fc * 6.283185307179586 / rate;
        const double c = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * quality);
        const double inv = 1.0 / (1.0 + alpha);
        a0 = 1.0 + alpha;
        a2 = (1.0 - alpha) * inv;
        a1 = -2.0 * c * inv;
        b0 = b2 = (1.0 - c) * 0.5 * inv;
        b1 = inv * (1.0 - c);
    }

    // One step of the recursion; tiny results are flushed by the add-then-subtract guard.
    double step(double x) {
        double y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        y = (y + 1e-25) - 1e-25;
        x0 = x;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        y0 = y;
        return y;
    }

    // Four steps with the same input.
    double step4(double x) {
        step(x);
        step(x);
        step(x);
        return step(x);
    }
};

}  // namespace Velmora
