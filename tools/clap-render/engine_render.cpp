// engine-render: the generated test signal (TestSignal.h) through the engine itself, in 32
// or 64 bits, written as raw samples, as clap-render does through a plug-in module. No
// plug-in format passes 64-bit audio to this product, so this is where Linux and Windows
// builds are compared in double.
//   engine-render OUT.raw [--channels 1|2] [--double] [--rate HZ] [--seconds S]
//                 [--blocks N[,N...]] [--preset INDEX] [--at FRAME:ID=VALUE]...
// Values are the engine's normalised 0..1 parameter values, ids as in VelmoraParameters.h.
// Exit status: 0 success, 1 failure, 2 usage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSignal.h"
#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

using namespace Velmora;

namespace {

[[noreturn]] void usage(const std::string& what) {
    std::fprintf(stderr,
                 "engine-render: %s\nusage: engine-render OUT.raw [--channels 1|2] [--double] [--rate HZ]\n"
                 "       [--seconds S] [--blocks N[,N...]] [--preset INDEX] [--at FRAME:ID=VALUE]...\n",
                 what.c_str());
    std::exit(2);
}

struct Change {
    uint32_t frame, id;
    double value;
};

template <typename Sample>
std::vector<Sample> render(VelmoraEffect& fx, const std::vector<float>& input, uint32_t channels, uint32_t frames,
                           const std::vector<uint32_t>& blocks, const std::vector<Change>& changes) {
    std::vector<Sample> output(input.size());
    const uint32_t maxBlock = *std::max_element(blocks.begin(), blocks.end());
    std::vector<std::vector<Sample>> in(channels, std::vector<Sample>(maxBlock)), out(channels, std::vector<Sample>(maxBlock));
    // The engine reads two pointers each way; a null second one makes a block one-channel.
    Sample* inPtr[2] = {in[0].data(), channels == 2 ? in[1].data() : nullptr};
    Sample* outPtr[2] = {out[0].data(), channels == 2 ? out[1].data() : nullptr};
    size_t next = 0, blockIndex = 0;
    for (uint32_t at = 0; at < frames;) {
        uint32_t n = std::min(blocks[blockIndex++ % blocks.size()], frames - at);
        // A change takes effect at the start of the block that holds its frame (the engine
        // has no sample-accurate events; the plug-in formats split blocks for that).
        while (next < changes.size() && changes[next].frame < at + n) {
            fx.setParameterValue(changes[next].id, changes[next].value);
            ++next;
        }
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c) in[c][i] = static_cast<Sample>(input[static_cast<size_t>(at + i) * channels + c]);
        if constexpr (sizeof(Sample) == 8)
            fx.processDouble(inPtr, outPtr, static_cast<int32_t>(n));
        else
            fx.processFloat(inPtr, outPtr, static_cast<int32_t>(n));
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c) output[static_cast<size_t>(at + i) * channels + c] = out[c][i];
        at += n;
    }
    return output;
}

template <typename Sample>
void write(const std::string& path, const std::vector<Sample>& samples) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(samples.data(), sizeof(Sample), samples.size(), f) != samples.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "engine-render: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) usage("OUT is needed");
    uint32_t channels = 2;
    bool useDouble = false;
    double rate = 44100.0, seconds = 2.0;
    std::vector<uint32_t> blocks{512};
    int preset = -1;
    std::vector<Change> changes;
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& k = a[i];
        if (k == "--double") {
            useDouble = true;
            continue;
        }
        if (i + 1 >= a.size()) usage(k + " needs a value");
        const std::string& v = a[++i];
        if (k == "--channels") {
            channels = static_cast<uint32_t>(std::atoi(v.c_str()));
            if (channels != 1 && channels != 2) usage("--channels is 1 or 2");
        } else if (k == "--rate") {
            rate = std::atof(v.c_str());
        } else if (k == "--seconds") {
            seconds = std::atof(v.c_str());
            if (!(seconds > 0.0 && seconds <= 600.0)) usage("--seconds takes 0..600");
        } else if (k == "--blocks") {
            blocks.clear();
            for (size_t s = 0; s < v.size();) {
                const size_t comma = std::min(v.find(',', s), v.size());
                const long n = std::atol(v.substr(s, comma - s).c_str());
                if (n < 1 || n > 65536) usage("block sizes are 1..65536");
                blocks.push_back(static_cast<uint32_t>(n));
                s = comma + 1;
            }
        } else if (k == "--preset") {
            preset = std::atoi(v.c_str());
        } else if (k == "--at") {
            unsigned frame = 0, id = 0;
            double value = 0.0;
            if (std::sscanf(v.c_str(), "%u:%u=%lf", &frame, &id, &value) != 3) usage("--at takes FRAME:ID=VALUE");
            changes.push_back({frame, id, value});
        } else {
            usage("unknown option " + k);
        }
    }
    if (blocks.empty()) usage("--blocks needs a size");
    std::stable_sort(changes.begin(), changes.end(), [](const Change& x, const Change& y) { return x.frame < y.frame; });

    VelmoraEffect fx;
    fx.setSampleRate(rate);
    if (preset >= 0) {
        double values[kStoredParameterCount] = {};
        for (uint32_t id = 0; id < static_cast<uint32_t>(kStoredParameterCount); ++id)
            values[id] = getParameterDefault(id);
        getFactoryPreset(static_cast<uint32_t>(preset), values, nullptr, nullptr);
        for (uint32_t id = 0; id < static_cast<uint32_t>(kStoredParameterCount); ++id) fx.setParameterValue(id, values[id]);
    }
    fx.reset();
    const auto frames = static_cast<uint32_t>(rate * seconds);
    const std::vector<float> input = makeSignal(frames, channels, rate);
    if (useDouble)
        write(a[0], render<double>(fx, input, channels, frames, blocks, changes));
    else
        write(a[0], render<float>(fx, input, channels, frames, blocks, changes));
    return 0;
}
