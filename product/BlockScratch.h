#pragma once

#include <cstdint>

namespace Velmora {

// Work arrays of the processor's block routine, part of the processor so that the audio
// thread never allocates. A host block is worked in chunks of at most kFrames frames, each
// chunk in passes (see VelmoraSignalPath.cpp); a pass leaves here what later passes read.
// Each array has room for a chunk rounded up to whole vectors of four lanes; the lanes
// past the chunk's end repeat its last frame, so whole-vector passes see ordinary numbers.
struct BlockScratch {
    static constexpr int32_t kFrames = 64;

    // Smoothed drive and output gain of each frame.
    double drive[kFrames] = {}, outputGain[kFrames] = {};
    // The driven signal, first channel then second; later the gained and shaped signal.
    double signal[2 * kFrames] = {};
    // The noise generator's numbers for each frame, first channel then second; the driven
    // signal bounded for the side-chain (two channels: the pair of each frame side by side).
    uint32_t noiseRaw[2 * kFrames] = {};
    double bounded[2 * kFrames] = {};
    // Detector signal and its fast and slow averages.
    double level[kFrames] = {}, fast[kFrames] = {}, slow[kFrames] = {};
    // The envelope filter's corner as an angle, its sine and cosine, and the coefficients.
    double angle[kFrames] = {}, sine[kFrames] = {}, cosine[kFrames] = {};
    double a1[kFrames] = {}, a2[kFrames] = {}, b0[kFrames] = {}, b1[kFrames] = {};
    // Square root of the envelope, the curve's arctangent and tanh terms, the gain.
    double root[kFrames] = {}, atanTerm[kFrames] = {}, tanhTerm[kFrames] = {}, gain[kFrames] = {};
    // The valve stage's arguments sorted by the half of the curve they take, and where
    // each came from in `signal`. The sort writes four lanes at a time, up to three past
    // the last argument.
    double atanArgument[2 * kFrames + 4] = {}, tanhArgument[2 * kFrames + 4] = {};
    int16_t atanFrom[2 * kFrames] = {}, tanhFrom[2 * kFrames] = {};
};

}  // namespace Velmora
