/*
 * Collects peak levels and gain reduction block by block as a file is processed. addBlock scans
 * each block's samples, updates the running input and output peaks and the sum of gain in dB, and
 * appends one Block stamped with the total frames so far divided by the sample rate.
 */
#include "level_trace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora_cli {

double toDecibels(double linear) {
    // The negated test sends NaN and negatives to -infinity as well as 0; 0.5 gives 20·log10(0.5)
    // ≈ -6.02 dB.
    if (!(linear > 0.0)) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(linear);
}

void LevelTrace::addBlock(const float* const* in, const float* const* out, int channels, int64_t frames,
                          double meterValue) {
    double blockPeak = 0.0;
    for (int c = 0; c < channels; ++c) {
        for (int64_t i = 0; i < frames; ++i) {
            const double a = std::fabs(static_cast<double>(in[c][i]));
            const double b = std::fabs(static_cast<double>(out[c][i]));
            if (a > blockPeak) blockPeak = a;  // NaN never wins a comparison
            if (b > peakOut_) peakOut_ = b;
        }
    }
    peakIn_ = std::max(peakIn_, blockPeak);
    frames_ += frames;
    // A meter value of 0.25 gives toDecibels(0.75) ≈ -2.5 dB; a value of 1 or more gives
    // -infinity, which then also makes gainSum_ and the mean -infinity.
    const double gainDb = toDecibels(1.0 - meterValue);
    gainSum_ += gainDb;
    blocks_.push_back({static_cast<double>(frames_) / sampleRate_, toDecibels(blockPeak), gainDb});
}

double LevelTrace::maxGainReductionDb() const {
    double deepest = 0.0;
    for (const Block& b : blocks_) deepest = std::min(deepest, b.gainDb);
    return deepest;
}

double LevelTrace::meanGainReductionDb() const {
    return blocks_.empty() ? 0.0 : gainSum_ / static_cast<double>(blocks_.size());
}

}  // namespace velmora_cli
