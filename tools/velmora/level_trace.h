#pragma once

// Levels and gain reduction gathered block by block while a file is processed: the
// numbers of --report and the curves of --plot.

#include <cstdint>
#include <vector>

namespace velmora_cli {

// Decibels of a linear amplitude; -infinity for 0.
double toDecibels(double linear);

class LevelTrace {
public:
    struct Block {
        double endSeconds;   // time at the end of the block
        double inputPeakDb;  // peak input level in the block, dBFS
        double gainDb;       // gain reduction read from the meter after the block (<= 0)
    };

    explicit LevelTrace(double sampleRate) : sampleRate_(sampleRate) {}

    // One processed block: planar input and output of `channels` channels, and the
    // meter's value (1 - smoothed gain) read after the block.
    void addBlock(const float* const* in, const float* const* out, int channels, int64_t frames,
                  double meterValue);

    double peakInputDb() const { return toDecibels(peakIn_); }
    double peakOutputDb() const { return toDecibels(peakOut_); }
    // The deepest reduction seen (most negative dB) and the mean over all blocks.
    double maxGainReductionDb() const;
    double meanGainReductionDb() const;
    int64_t frames() const { return frames_; }
    double sampleRate() const { return sampleRate_; }
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    double sampleRate_;
    int64_t frames_ = 0;
    double peakIn_ = 0.0, peakOut_ = 0.0;
    double gainSum_ = 0.0;
    std::vector<Block> blocks_;
};

}  // namespace velmora_cli
