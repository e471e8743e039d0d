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
        const double w = lowPassAngle(f, sampleRate);
        setLowPass(lowPassFromSinCos(std::sin(w), std::cos(w), q));
    }

    // The two halves of designLowPassFast, for one value (T = double) or for a vector of
    // them (a GCC vector of doubles), so that the block routine can take the sine and
    // cosine of many corners at once and still compute every coefficient the same way.
    template <typename T>
    struct LowPass {
        T a0, a1, a2, b0, b1;  // b2 equals b0
    };

    // The corner's angle 2 pi fc / rate, with fc limited as designLowPassFast says.
    template <typename T>
    static T lowPassAngle(const T& f, double rate) {
        const T low = T{} + 0.001, high = T{} + 0.499 * rate;  // as many lanes as T has
        const T fc = f < low ? low : (high < f ? high : f);
        return fc * 6.283185307179586 / rate;
    }

    template <typename T>
    static LowPass<T> lowPassFromSinCos(const T& sine, const T& cosine, double quality) {
        const T alpha = sine / (2.0 * quality);
        const T inv = 1.0 / (1.0 + alpha);
        return {1.0 + alpha, -2.0 * cosine * inv, (1.0 - alpha) * inv, (1.0 - cosine) * 0.5 * inv,
                inv * (1.0 - cosine)};
    }

    void setLowPass(const LowPass<double>& c) {
        a0 = c.a0;
        a1 = c.a1;
        a2 = c.a2;
        b0 = b2 = c.b0;
        b1 = c.b1;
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
    //
    // The guard of `step` leaves any value of magnitude 2^-28 or more as it is (1e-25 is
    // then under half a unit in its last place) and so is left out of the held steps,
    // which shortens the chain each step waits on by two additions. The steps are watched
    // for a smaller value (an attack out of near-silence), and only then taken again with
    // the guard, from the same start: the result is always that of as many single steps.
    double stepHeld(double x, int32_t steps) {
        double y = step(x);
        if (steps == 1) return y;
        y = step(x);
        if (steps == 2) return y;
        const double feedForward = b1 * x + b0 * x + b2 * x;
        double r1 = y1, r2 = y2;
        double smallest = 1.0;
        for (int32_t s = 2; s < steps; ++s) {
            y = feedForward - a1 * r1 - a2 * r2;
            smallest = std::min(smallest, std::fabs(y));
            r2 = r1;
            r1 = y;
        }
        if (smallest < 0x1p-28) {
            r1 = y1;
            r2 = y2;
            for (int32_t s = 2; s < steps; ++s) {
                y = feedForward - a1 * r1 - a2 * r2;
                y = (y + 1e-25) - 1e-25;
                r2 = r1;
                r1 = y;
            }
        }
        y2 = r2;
        y1 = y0 = y;
        return y;
    }
};

}  // namespace Velmora
