// The shared block loop, audio files and timing (see BlockLoop.h for why they are shared).

#include "BlockLoop.h"

#include <sndfile.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace lv2host {

// Reads the whole file as float frames and splits the interleaved data into one vector per
// channel, so stereo L0 R0 L1 R1 becomes {L0, L1} and {R0, R1}. A file with zero frames gives
// empty channels, and a short read throws.
Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw Error("cannot read '" + path + "': " + sf_strerror(nullptr));
    if (info.channels < 1 || info.frames < 0) {
        sf_close(file);
        throw Error("'" + path + "' holds no audio channels");
    }
    const auto frames = static_cast<size_t>(info.frames);
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<float> interleaved(frames * channels);
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (got != info.frames) throw Error("'" + path + "' ended early (damaged file?)");
    Audio audio;
    audio.rate = info.samplerate;
    audio.channels.assign(channels, std::vector<float>(frames));
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c) audio.channels[c][f] = interleaved[f * channels + c];
    return audio;
}

void writeAudioFloat(const std::string& path, const Audio& audio) {
    if (audio.channels.empty()) throw Error("no audio to write to '" + path + "'");
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temp = (slash == std::string::npos ? std::string("./") : dir) + ".lv2host-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw Error("cannot write in '" + dir + "': " + std::strerror(errno));
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(audio.rate));
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // SF_TRUE gives the descriptor to libsndfile, which closes it in sf_close; only a failed open
    // closes it here.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        close(fd);
        unlink(temp.c_str());
        throw Error("cannot write '" + path + "': " + sf_strerror(nullptr));
    }
    // No PEAK chunk: it carries a time stamp, and equal audio should give equal files.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const size_t frames = audio.frames(), channels = audio.channels.size();
    std::vector<float> interleaved(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c) interleaved[f * channels + c] = audio.channels[c][f];
    const sf_count_t put = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    const int closed = sf_close(file);
    if (put != static_cast<sf_count_t>(frames) || closed != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        // errno is taken before unlink, which could overwrite it.
        const std::string why = std::strerror(errno);
        unlink(temp.c_str());
        throw Error("cannot write '" + path + "': " + why);
    }
}

namespace {

// Takes the whole text in base 10, from 1 to kMaxBlock. A leading minus is refused outright, since
// strtoul would accept it and negate the result.
uint32_t parseSize(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < 1 || v > kMaxBlock || text[0] == '-')
        throw Error("block size '" + text + "' is not a whole number from 1 to " + std::to_string(kMaxBlock));
    return static_cast<uint32_t>(v);
}

}  // namespace

// Two forms: rand:MIN-MAX[:SEED], such as rand:32-512:7, and a comma list such as 64,128,32,
// cycled in order. An empty piece, as in 64,,32 or a trailing comma, fails parseSize, so a parsed
// list is never empty and minSize and maxSize can dereference it.
BlockPlan BlockPlan::parse(const std::string& text) {
    BlockPlan plan;
    plan.sizes_.clear();
    if (text.rfind("rand:", 0) == 0) {
        // rand:MIN-MAX[:SEED]
        std::string rest = text.substr(5);
        std::string seed = "1";
        if (const size_t colon = rest.find(':'); colon != std::string::npos) {
            seed = rest.substr(colon + 1);
            rest.resize(colon);
        }
        const size_t dash = rest.find('-');
        if (dash == std::string::npos) throw Error("random block sizes are written rand:MIN-MAX[:SEED]");
        plan.lo_ = parseSize(rest.substr(0, dash));
        plan.hi_ = parseSize(rest.substr(dash + 1));
        if (plan.lo_ > plan.hi_) throw Error("in '" + text + "' the smallest size is larger than the largest");
        char* end = nullptr;
        // The seed only has to be fully consumed by strtoul. It is cut to 32 bits with its low bit
        // forced on, so seeds 6 and 7 give the same sizes.
        const unsigned long s = std::strtoul(seed.c_str(), &end, 10);
        if (seed.empty() || *end != '\0') throw Error("random seed '" + seed + "' is not a number");
        plan.seed_ = static_cast<uint32_t>(s) | 1u;  // xorshift needs a non-zero state
        plan.random_ = true;
        plan.restart();
        return plan;
    }
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        plan.sizes_.push_back(parseSize(text.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return plan;
}

uint32_t BlockPlan::minSize() const {
    return random_ ? lo_ : *std::min_element(sizes_.begin(), sizes_.end());
}
uint32_t BlockPlan::maxSize() const {
    return random_ ? hi_ : *std::max_element(sizes_.begin(), sizes_.end());
}

// Rewinds both the list position and the random state, so every run of a plan yields the same
// sizes.
void BlockPlan::restart() {
    at_ = 0;
    state_ = seed_;
}

// A list cycles, so 64,128 gives 64, 128, 64 and so on. Random sizes take a xorshift step, which
// never turns a non-zero state into zero, and reduce it modulo the range, so 32-512 gives 32 plus
// a remainder from 0 to 480.
uint32_t BlockPlan::next() {
    if (!random_) {
        const uint32_t n = sizes_[at_];
        at_ = (at_ + 1) % sizes_.size();
        return n;
    }
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return lo_ + state_ % (hi_ - lo_ + 1);
}

// Counts only the calling thread's CPU time, so time spent sleeping or in other threads is
// excluded.
static double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Sizes the output to the processor's channel count and zeroes it, rewinds the plan, then gives
// the processor per-channel pointers offset to each block. The last block is clipped to what is
// left: 1000 frames under plan 256 run as 256, 256, 256 and 232. Only the block walk is timed.
__attribute__((noinline)) double runBlockLoop(BlockProcessor& processor, const Audio& in, Audio& out,
                                               BlockPlan& plan) {
    const size_t frames = in.frames();
    out.rate = in.rate;
    out.channels.resize(processor.outputChannels());
    for (auto& c : out.channels) c.assign(frames, 0.0f);
    std::vector<const float*> inPtr(in.channels.size());
    std::vector<float*> outPtr(out.channels.size());
    plan.restart();

    const double started = threadCpuSeconds();
    for (size_t at = 0; at < frames;) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(plan.next(), frames - at));
        for (size_t c = 0; c < inPtr.size(); ++c) inPtr[c] = in.channels[c].data() + at;
        for (size_t c = 0; c < outPtr.size(); ++c) outPtr[c] = out.channels[c].data() + at;
        processor.process(inPtr.data(), outPtr.data(), n);
        at += n;
    }
    return threadCpuSeconds() - started;
}

// Mean square over every sample of every channel, in dB: a constant 0.5 gives about -6.02 dB, and
// silence or no samples gives minus infinity.
double rmsDb(const Audio& audio) {
    double sum = 0.0;
    size_t count = 0;
    for (const auto& c : audio.channels) {
        for (float s : c) sum += static_cast<double>(s) * s;
        count += c.size();
    }
    if (count == 0 || sum == 0.0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(sum / static_cast<double>(count));
}

double swingDb(const Audio& audio) {
    // Levels of consecutive 50 ms windows. A partial window at the end is dropped, and the 1e-30
    // floor keeps a silent window finite at -300 dB.
    const size_t window = static_cast<size_t>(audio.rate * 0.05);
    std::vector<double> levels;
    for (size_t at = 0; window > 0 && at + window <= audio.frames(); at += window) {
        double sum = 0.0;
        for (const auto& c : audio.channels)
            for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(c[i]) * c[i];
        levels.push_back(10.0 * std::log10(sum / static_cast<double>(window * audio.channels.size()) + 1e-30));
    }
    if (levels.size() < 2) return 0.0;
    std::sort(levels.begin(), levels.end());
    // Spread between the 95th and 5th percentile windows by index: 40 windows use levels[38] minus
    // levels[2].
    return levels[levels.size() * 95 / 100] - levels[levels.size() * 5 / 100];
}

// Runs the plan over the whole input for the given number of rounds, with begin and end around
// each run, and returns the last round's output. The block count replays the plan unclipped, which
// matches the run because a clipped last block still counts once.
Audio timeRounds(BlockProcessor& processor, const Audio& in, BlockPlan& plan, int rounds) {
    std::vector<double> times;
    Audio out;
    size_t blocks = 0;
    for (int r = 1; r <= rounds; ++r) {
        processor.begin();
        times.push_back(runBlockLoop(processor, in, out, plan));
        processor.end();
        std::printf("round %d: cpu %.6f s\n", r, times.back());
        std::fflush(stdout);
    }
    plan.restart();
    for (size_t at = 0; at < in.frames(); ++blocks) at += plan.next();
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    // An even count averages the two middle times.
    const double median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    std::printf("cpu_median_s=%.6f rounds=%d frames=%zu blocks=%zu in_rms_db=%.2f out_rms_db=%.2f "
                "in_swing_db=%.2f out_swing_db=%.2f\n",
                median, rounds, in.frames(), blocks, rmsDb(in), rmsDb(out), swingDb(in), swingDb(out));
    return out;
}

}  // namespace lv2host
