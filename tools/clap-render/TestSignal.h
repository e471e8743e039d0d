#pragma once

#include <cstdint>
#include <vector>

// The input clap-render and engine-render process, interleaved.
// A deterministic drum-like test signal: noise bursts and a falling square-ish tone on
// each beat, with a quiet passage, made with arithmetic only.
inline std::vector<float> makeSignal(uint32_t frames, uint32_t channels, double rate) {
    std::vector<float> x(static_cast<size_t>(frames) * channels);
    uint32_t seed = 0x1234567u;
    const auto beat = static_cast<uint32_t>(rate / 4.0);
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t t = i % beat;
        const double decay = 1.0 - static_cast<double>(t) / beat;
        const double env = decay * decay * decay;
        phase += (60.0 + 200.0 * env) / rate;
        if (phase >= 1.0) phase -= 1.0;
        const double tone = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;  // a triangle
        const bool quiet = (i / beat) % 8 == 7;
        for (uint32_t c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
            const double level = quiet ? 0.01 : 0.9;
            x[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(level * env * (0.6 * tone + 0.4 * noise * (c == 0 ? 1.0 : 0.8)));
        }
    }
    return x;
}

