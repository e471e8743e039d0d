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
    // limited to 0.001 Hz..0.499 of the rate for the design; Q is not warped). Inline
    // because the envelope runs it every sample.
    void designLowPassFast(double f) {
        frequency = f;
        const double fc = f < 0.001 ? 0.001 : std::min(f, 0.499 * sampleRate);
        const double w = fc * 6.283185307179586 / sampleRate;
        const double c = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q);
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

    // `steps` steps with the same input `x` (at least one). Once the input has been held
    // for two steps the feed-forward part of every further step is the same sum, so it is
    // formed once; the recursion keeps its exact order of operations, and the result is
    // that of as many single steps.
    double stepHeld(double x, int32_t steps) {
        double y = step(x);
        if (steps == 1) return y;
        y = step(x);
        if (steps == 2) return y;
        const double feedForward = b1 * x + b0 * x + b2 * x;
        double r1 = y1, r2 = y2;
        for (int32_t s = 2; s < steps; ++s) {
            y = feedForward - a1 * r1 - a2 * r2;
            y = (y + 1e-25) - 1e-25;
            r2 = r1;
            r1 = y;
        }
        y2 = r2;
        y1 = y0 = y;
        return y;
    }
};

}  // namespace Velmora
