/*
 * Builds a two-second loop sample by sample from a decaying kick plus one deterministic noise
 * stream shared by the snare and the hats.
 */
#include "DemoSignals.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace QRTTools {

std::vector<float> drumLoop(double sampleRate) {
    uint32_t noiseState = 22222u;
    std::vector<float> loop(static_cast<size_t>(2.0 * sampleRate));
    for (size_t i = 0; i < loop.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double beat = std::fmod(t, 0.5);
        const int beatIndex = static_cast<int>(t / 0.5);
        // Kick: a sine sweeping from 110 Hz down to 50 Hz under a fast decay.
        double s = 0.8 * std::exp(-beat * 18.0) *
                   std::sin(2.0 * std::numbers::pi * (50.0 + 60.0 * std::exp(-beat * 30.0)) * beat);
        noiseState = noiseState * 1664525u + 1013904223u;
        // The top 24 bits of the state divided by 8388608 span 0 to just under 2, so noise lies in
        // [-1, 1).
        const double noise = (static_cast<double>(noiseState >> 8) / 8388608.0) - 1.0;
        // beatIndex 1 and 3 are the second and fourth beats.
        if (beatIndex % 2 == 1) s += 0.5 * std::exp(-beat * 25.0) * noise;
        s += 0.12 * std::exp(-std::fmod(t, 0.25) * 80.0) * noise;
        loop[i] = static_cast<float>(s);
    }
    return loop;
}

}  // namespace QRTTools
