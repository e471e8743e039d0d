#pragma once

// What every run of lv2host shares with the benchmarks that time the product without a
// plug-in format: the audio file in memory, the sequence of host block sizes, the block
// loop itself and the CPU timing of that loop. Keeping one loop for both is what makes a
// plug-in's time comparable with the bare processor's: the same buffers, the same block
// boundaries, the same clock around the same code.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv2host {

// Bad input from the user or a file: the tool prints the message and exits 1.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr uint32_t kMaxBlock = 8192;

// De-interleaved audio held in memory.
struct Audio {
    double rate = 48000.0;
    std::vector<std::vector<float>> channels;
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Reads any file libsndfile reads, as float. Throws Error.
Audio readAudio(const std::string& path);
// Writes 32-bit float WAV under a temporary name and renames it over `path` when complete,
// so a failed run never leaves a half-written file behind. Throws Error.
void writeAudioFloat(const std::string& path, const Audio& audio);

// The host block sizes of one run, 1 ... 8192 frames:
//   "512"            every block 512 frames
//   "1,7,512,4096"   these sizes in turn, repeated
//   "rand:MIN-MAX[:SEED]"  sizes drawn uniformly from MIN..MAX by a fixed generator, so a
//                    run is repeatable
// The last block of a file is cut short to what is left.
class BlockPlan {
public:
    static BlockPlan parse(const std::string& text);  // throws Error
    explicit BlockPlan(uint32_t fixed = 512) : sizes_{fixed} {}

    uint32_t minSize() const;
    uint32_t maxSize() const;
    bool fixed() const { return !random_ && sizes_.size() == 1; }
    // Starts the sequence again (each timing round sees the same blocks).
    void restart();
    uint32_t next();

private:
    std::vector<uint32_t> sizes_;
    bool random_ = false;
    uint32_t lo_ = 1, hi_ = 1, seed_ = 1, state_ = 1;
    size_t at_ = 0;
};

// One processor under test, as the block loop sees it.
class BlockProcessor {
public:
    virtual ~BlockProcessor() = default;
    // Before each pass over the file (outside the timed loop): activate, reset.
    virtual void begin() {}
    // `in` holds the file's channels, `out` the processor's output channels, both already
    // offset to the block's first frame.
    virtual void process(const float* const* in, float* const* out, uint32_t frames) = 0;
    // After each pass (outside the timed loop): deactivate, let the worker finish.
    virtual void end() {}
    virtual uint32_t outputChannels() const = 0;
};

// Runs the whole of `in` through `processor` block by block into `out` (resized to the
// processor's outputs) and answers the CPU time of this thread spent in the loop, in
// seconds. Deliberately not inlined: callgrind counts instructions from this function's
// entry (--toggle-collect='lv2host::runBlockLoop*').
double runBlockLoop(BlockProcessor& processor, const Audio& in, Audio& out, BlockPlan& plan);

// RMS level over all channels in dBFS (-inf for silence).
double rmsDb(const Audio& audio);

// How far the level swings: the 95th minus the 5th percentile of the RMS level of 50 ms
// windows, in dB. A compressor that acts on the material makes this smaller.
double swingDb(const Audio& audio);

// `rounds` passes (each begin, timed loop, end) and the median CPU time. Prints one line
// per round and a summary line on standard output:
//   round 3: cpu 0.212345 s
//   cpu_median_s=0.2123 rounds=5 frames=2880000 blocks=5625 in_rms_db=-19.1 out_rms_db=-24.3
//     in_swing_db=17.2 out_swing_db=9.8   (on the same line)
// and answers the output of the last round.
Audio timeRounds(BlockProcessor& processor, const Audio& in, BlockPlan& plan, int rounds);

}  // namespace lv2host
