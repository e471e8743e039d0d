#pragma once

// Audio the interactive tools play while an editor is open, so the meter has something to
// show without an input file.

#include <vector>

namespace QRTTools {

// Two seconds at 120 bpm, mono, peaks near 0.9: a kick on every beat, a snare-ish burst on
// two and four, hats in between. The noise is seeded, so every run plays the same loop.
std::vector<float> drumLoop(double sampleRate);

}  // namespace QRTTools
