// lv2host: renders and times audio files through one LV2 plug-in (see --help and README.md).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "BlockLoop.h"
#include "Lv2Host.h"

namespace {

using lv2host::Error;

constexpr const char* kUsage =
    "Usage: lv2host list [--bundle DIR]...\n"
    "       lv2host info URI [--bundle DIR]...\n"
    "       lv2host render URI IN OUT [options]\n"
    "       lv2host time URI IN [--rounds N] [options]\n"
    "       lv2host save URI STATE [options]\n"
    "       lv2host mix URI IN [--instances N] [options]\n"
    "\n"
    "A small LV2 host for offline work: it feeds an audio file through one plug-in block by\n"
    "block and writes the output as 32-bit float WAV (render), times the block loop alone in\n"
    "CPU time (time), or saves the plug-in's state after the settings (save).\n"
    "\n"
    "  list    every plug-in found, as URI<TAB>name\n"
    "  info    ports (symbol, direction, type, range), presets (URI and label), required\n"
    "          features\n"
    "  render  IN (any format libsndfile reads) through the plug-in into OUT (float WAV, at\n"
    "          IN's sample rate, one channel per audio output); OUT appears only complete\n"
    "  time    runs IN through the plug-in N times (default 5), each pass from activation,\n"
    "          timing only the block loop with this thread's CPU clock; prints each round\n"
    "          and a summary line: cpu_median_s=... rounds=... frames=... blocks=...\n"
    "          in_rms_db=... out_rms_db=...\n"
    "  save    applies the settings and saves the state (no audio)\n"
    "  mix     N instances (default 100) in this one process, as a mix with N tracks of the\n"
    "          plug-in: the time to instantiate them all (with the settings), the memory they\n"
    "          take, and the CPU time of one pass of IN through all of them, block by block,\n"
    "          each with output buffers of its own; prints one summary line:\n"
    "          instances=... instantiate_s=... (wall) instantiate_cpu_s=... first_kib=...\n"
    "          kib_per_instance=... host_kib_per_instance=... (of those, the host's buffers)\n"
    "          cpu_s=... audio_s=... load=... (cpu_s / audio_s: cores kept busy)\n"
    "\n"
    "Settings, applied in the order given, before processing:\n"
    "  --state PATH        restore a saved state: a folder holding state.ttl, or a .ttl file\n"
    "  --preset P          apply a preset, by URI or by its label\n"
    "  --set SYMBOL=VALUE  set a control input port, in the plug-in's own units, or to the\n"
    "                      scale point of that label (--set ratio=6:1)\n"
    "Options:\n"
    "  --block PLAN        host block sizes, 1..8192 (default 512): N; N,N,... used in turn;\n"
    "                      rand:MIN-MAX[:SEED] drawn by a fixed generator (repeatable)\n"
    "  --worker sync|thread  run the plug-in's worker inside the block (default: repeatable)\n"
    "                      or on a thread of its own, as a live host does\n"
    "  --save-state PATH   after render or time, save the state (a folder, or a .ttl file)\n"
    "  --out FILE          (time) also write the last round's output\n"
    "  --show-outputs      after render or time, print the output control ports (meters,\n"
    "                      gain reduction) as output: SYMBOL=VALUE\n"
    "  --inline WxH        (render) afterwards, draw the plug-in's inline display (Ardour's\n"
    "                      mixer strip) W pixels wide and at most H high; prints\n"
    "                      inline: WIDTHxHEIGHT stride=... redraw_requests=... (the requests\n"
    "                      its run() made during the render)\n"
    "  --inline-png FILE   (render, with --inline) also write that image as PNG\n"
    "  --rate HZ           (save) sample rate to instantiate at (default 48000)\n"
    "  --bundle DIR        load only this bundle (repeatable) instead of every installed\n"
    "                      one (LV2_PATH or lilv's default path)\n"
    "\n"
    "Inputs: the plug-in's main audio inputs take the file's channels in order (a mono file\n"
    "feeds all of them); side-chain inputs get silence; CV and atom ports get empty buffers.\n"
    "The plug-in is offered URID map/unmap, options (block-length bounds, nominal length\n"
    "when fixed, sample rate, sequence size), worker, log and bounded block length.\n"
    "Exit status: 0 success, 1 an error (message on standard error), 2 a usage error.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Setting {
    enum Kind { State, Preset, Control } kind;
    std::string text;
};

struct Options {
    std::string command;
    std::vector<std::string> words;
    std::vector<std::string> bundles;
    std::vector<Setting> settings;
    lv2host::BlockPlan plan{512};
    lv2host::WorkerMode worker = lv2host::WorkerMode::Sync;
    std::string saveState, out, inlinePng;
    uint32_t inlineWidth = 0, inlineHeight = 0;
    int rounds = 5;
    int instances = 100;
    bool showOutputs = false;
    double rate = 48000.0;
};

// Splits argv into the command, positional words and options. An argument of fewer than three
// characters or not starting with "--" is a word, so "-" and "-x" land in o.words. An option's
// value comes either after its first '=' or from the next argument. For example, "--set=ratio=6:1"
// and "--set ratio=6:1" both give arg "--set" and value "ratio=6:1".
Options parse(int argc, char** argv) {
    Options o;
    if (argc < 2) throw UsageError("needs a command");
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // "--" alone is shorter than three characters, so it becomes a word rather than ending the
        // options.
        if (arg.size() < 3 || arg.rfind("--", 0) != 0) {
            o.words.push_back(arg);
            continue;
        }
        std::string value;
        // Only the first '=' splits, so a value may itself hold '=' (a --set pair).
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (arg == "--show-outputs") {
            o.showOutputs = true;
            continue;
        } else if (arg != "--help") {
            // The next argument is taken as the value even if it starts with "--"; only running
            // out of arguments is an error.
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            value = argv[++i];
        }
        // --bundle and the three settings accumulate in order; every other option overwrites, so
        // the last one given wins.
        if (arg == "--bundle") o.bundles.push_back(value);
        else if (arg == "--state") o.settings.push_back({Setting::State, value});
        else if (arg == "--preset") o.settings.push_back({Setting::Preset, value});
        else if (arg == "--set") o.settings.push_back({Setting::Control, value});
        else if (arg == "--block") o.plan = lv2host::BlockPlan::parse(value);
        else if (arg == "--save-state") o.saveState = value;
        else if (arg == "--out") o.out = value;
        else if (arg == "--inline-png") o.inlinePng = value;
        else if (arg == "--inline") {
            unsigned w = 0, h = 0;
            char tail = 0;
            // "%ux%u%c" returns 2 only when nothing follows the height: "300x60" passes,
            // "300x60px" matches the trailing 'p' and returns 3, which is rejected.
            if (std::sscanf(value.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 4096 || h > 4096)
                throw UsageError("--inline takes WIDTHxHEIGHT, each 1..4096");
            o.inlineWidth = w;
            o.inlineHeight = h;
        }
        else if (arg == "--worker") {
            if (value == "sync") o.worker = lv2host::WorkerMode::Sync;
            else if (value == "thread") o.worker = lv2host::WorkerMode::Thread;
            else throw UsageError("--worker is sync or thread");
        } else if (arg == "--rounds") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // *end catches trailing text such as "5x"; strtol stops there and leaves end pointing
            // at it.
            if (value.empty() || *end || n < 1 || n > 1000) throw UsageError("--rounds is a number from 1 to 1000");
            o.rounds = static_cast<int>(n);
        } else if (arg == "--instances") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || n < 1 || n > 10000) throw UsageError("--instances is a number from 1 to 10000");
            o.instances = static_cast<int>(n);
        } else if (arg == "--rate") {
            char* end = nullptr;
            o.rate = std::strtod(value.c_str(), &end);
            // Written as a negated range test so that a NaN, which strtod accepts from "nan",
            // fails both comparisons and is rejected.
            if (value.empty() || *end || !(o.rate >= 1000.0 && o.rate <= 1536000.0))
                throw UsageError("--rate is a sample rate in Hz");
        } else
            throw UsageError("unknown option '" + arg + "'");
    }
    return o;
}

// Replays the settings in command-line order on one instance, so a later --set overrides what an
// earlier --preset or --state set for that port. Errors from the instance propagate as Error (exit
// 1); a malformed --set is a UsageError (exit 2).
void applySettings(lv2host::Instance& plugin, const std::vector<Setting>& settings) {
    for (const Setting& s : settings) {
        switch (s.kind) {
            case Setting::State: plugin.restoreState(s.text); break;
            case Setting::Preset: plugin.applyPreset(s.text); break;
            case Setting::Control: {
                // Splits at the first '='; eq == 0 rejects an empty symbol.
                const size_t eq = s.text.find('=');
                if (eq == std::string::npos || eq == 0) throw UsageError("--set takes SYMBOL=VALUE");
                const std::string number = s.text.substr(eq + 1);
                char* end = nullptr;
                const float v = std::strtof(number.c_str(), &end);
                // A value that is not wholly a number is taken as a scale-point label. For
                // example, "ratio=6:1" makes strtof stop at ':' and looks up the label "6:1",
                // while "gain=-3" sets -3 directly.
                if (number.empty() || *end) plugin.setControlByLabel(s.text.substr(0, eq), number);
                else plugin.setControl(s.text.substr(0, eq), v);
                break;
            }
        }
    }
}

// Resident memory of this process in KiB (/proc/self/statm), 0 when it cannot be read.
long residentKib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    // statm starts with total size and then resident size, both counted in pages.
    if (!(statm >> size >> resident)) return 0;
    // Pages are converted to KiB through the page size, e.g. 4096 bytes gives 4 KiB per page.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Every instance of a mix takes the same input block, each into output buffers of its own
// (as a mixer's tracks have); the block loop's output is the first instance's.
class Mix final : public lv2host::BlockProcessor {
public:
    // Needs at least one instance, because front() sets the channel count. Each instance other
    // than the first writes into its own scratch block of channels × maxBlock floats,
    // channel-major. With 2 channels and maxBlock 512, channel 1 starts at offset 512. Blocks
    // longer than maxBlock would overrun it.
    Mix(std::vector<std::unique_ptr<lv2host::Instance>>& instances, uint32_t maxBlock)
        : instances_(instances), maxBlock_(maxBlock) {
        const uint32_t channels = instances_.front()->outputChannels();
        scratch_.resize(instances_.size());
        for (auto& s : scratch_) s.assign(static_cast<size_t>(channels) * maxBlock_, 0.0f);
        pointers_.resize(channels);
    }
    // Every instance reads the same input pointers. Only the first writes to the loop's out; each
    // other instance's pointers_ are rebuilt from its own scratch, so no two instances share
    // output memory.
    void process(const float* const* in, float* const* out, uint32_t frames) override {
        instances_.front()->process(in, out, frames);
        for (size_t k = 1; k < instances_.size(); ++k) {
            for (size_t c = 0; c < pointers_.size(); ++c) pointers_[c] = scratch_[k].data() + c * maxBlock_;
            instances_[k]->process(in, pointers_.data(), frames);
        }
    }
    uint32_t outputChannels() const override { return instances_.front()->outputChannels(); }

private:
    // A reference to the caller's vector: the Mix must not outlive it.
    std::vector<std::unique_ptr<lv2host::Instance>>& instances_;
    uint32_t maxBlock_;
    std::vector<std::vector<float>> scratch_;
    std::vector<float*> pointers_;
};

// Requires exactly n positional words; extra or missing words both give the usage shape.
void needWords(const Options& o, size_t n, const char* shape) {
    if (o.words.size() != n) throw UsageError(std::string("usage: lv2host ") + shape);
}

int run(const Options& o) {
    // Checked before any dispatch, so misuse fails before bundles or audio are loaded.
    if (!o.inlinePng.empty() && o.inlineWidth == 0) throw UsageError("--inline-png needs --inline WxH");
    if (o.inlineWidth > 0 && o.command != "render") throw UsageError("--inline is an option of render");
    if (o.command == "list") {
        needWords(o, 0, "list [--bundle DIR]");
        lv2host::World world(o.bundles);
        for (const std::string& row : world.listPlugins()) std::printf("%s\n", row.c_str());
        return 0;
    }
    if (o.command == "info") {
        needWords(o, 1, "info URI");
        lv2host::World world(o.bundles);
        std::printf("%s", world.describe(world.findPlugin(o.words[0])).c_str());
        return 0;
    }
    if (o.command == "save") {
        needWords(o, 2, "save URI STATE [settings]");
        lv2host::World world(o.bundles);
        // Two input channels, as there is no material to take a count from; the count only decides
        // how audio inputs are fed.
        lv2host::Instance plugin(world, o.words[0], o.rate, o.plan, 2, o.worker);
        applySettings(plugin, o.settings);
        plugin.saveState(o.words[1]);
        return 0;
    }
    if (o.command == "mix") {
        needWords(o, 2, "mix URI IN [--instances N] [options]");
        const lv2host::Audio in = lv2host::readAudio(o.words[1]);
        lv2host::World world(o.bundles);
        // Also throws Error for an unknown URI before any instance is created or any memory
        // reading is taken.
        world.findPlugin(o.words[0]);  // lilv's description of the plug-in, loaded before the clock starts
        // Baseline after the world is loaded, so first_kib counts the first instance and the
        // module it brings in, not lilv's data.
        const long before = residentKib();
        std::vector<std::unique_ptr<lv2host::Instance>> instances;
        long afterFirst = before;
        // The process CPU clock sums every thread, including worker threads in thread mode.
        auto processCpu = [] {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
        };
        const double cpuStarted = processCpu();
        const auto started = std::chrono::steady_clock::now();
        // Each instance is created, set and activated before the next. afterFirst is read right
        // after the first begin(), so later growth is split over the remaining N-1.
        for (int k = 0; k < o.instances; ++k) {
            instances.push_back(std::make_unique<lv2host::Instance>(
                world, o.words[0], in.rate, o.plan, static_cast<uint32_t>(in.channels.size()), o.worker));
            applySettings(*instances.back(), o.settings);
            instances.back()->begin();
            if (k == 0) afterFirst = residentKib();
        }
        const double instantiate =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double instantiateCpu = processCpu() - cpuStarted;
        const long instantiated = residentKib();
        // Scratch is sized for the plan's largest block.
        Mix mix(instances, o.plan.maxSize());
        lv2host::BlockPlan plan = o.plan;
        lv2host::Audio out;
        const double cpu = lv2host::runBlockLoop(mix, in, out, plan);
        const long running = residentKib();
        // Deactivated only after the running memory reading, so that reading covers every active
        // instance.
        for (auto& i : instances) i->end();
        // Seconds of material, e.g. 480000 frames at 48000 Hz gives 10 s; with cpu 2.5 s the load
        // printed is 0.25.
        const double audio = static_cast<double>(in.frames()) / in.rate;
        // Memory: the first instance also brings the module's code and data in; the others
        // cost what they add each, once they have run (buffers are touched then). Of that,
        // the host's own buffers for an instance (ports, worker queues, the mix's outputs)
        // are counted apart.
        const double perInstance =
            o.instances > 1 ? static_cast<double>(running - afterFirst) / (o.instances - 1) : static_cast<double>(running - before);
        // The first instance's host buffers plus one set of mix outputs, e.g. 2 channels × 512
        // frames × 4 bytes adds 4 KiB.
        const double hostKib = static_cast<double>(instances.front()->hostBufferBytes() +
                                                   sizeof(float) * mix.outputChannels() * o.plan.maxSize()) / 1024.0;
        // instantiated_kib and running_kib, beyond the fields the usage names, are both relative
        // to the baseline before the first instance.
        std::printf("instances=%d instantiate_s=%.4f instantiate_cpu_s=%.4f first_kib=%ld kib_per_instance=%.1f host_kib_per_instance=%.1f "
                    "instantiated_kib=%ld running_kib=%ld cpu_s=%.4f audio_s=%.2f load=%.4f\n",
                    o.instances, instantiate, instantiateCpu, afterFirst - before, perInstance, hostKib, instantiated - before,
                    running - before, cpu, audio, cpu / audio);
        return 0;
    }
    if (o.command == "render" || o.command == "time") {
        const bool render = o.command == "render";
        needWords(o, render ? 3 : 2, render ? "render URI IN OUT [options]" : "time URI IN [options]");
        const lv2host::Audio in = lv2host::readAudio(o.words[1]);
        lv2host::World world(o.bundles);
        // The file's channel count decides how the main inputs are fed, so a mono file reaches all
        // of them.
        lv2host::Instance plugin(world, o.words[0], in.rate, o.plan, static_cast<uint32_t>(in.channels.size()),
                                 o.worker);
        applySettings(plugin, o.settings);
        // Checked before processing, so a long render is not spent on a plug-in that cannot draw.
        if (o.inlineWidth > 0 && !plugin.hasInlineDisplay()) throw Error("the plug-in has no inline display");
        lv2host::BlockPlan plan = o.plan;
        lv2host::Audio out;
        if (render) {
            // render activates once and deactivates before writing; time leaves activation to
            // timeRounds, each pass from activation.
            plugin.begin();
            lv2host::runBlockLoop(plugin, in, out, plan);
            plugin.end();
            lv2host::writeAudioFloat(o.words[2], out);
        } else {
            out = lv2host::timeRounds(plugin, in, plan, o.rounds);
            if (!o.out.empty()) lv2host::writeAudioFloat(o.out, out);
        }
        // Read after end(), so they hold what the last processed block left.
        if (o.showOutputs)
            for (const std::string& row : plugin.outputControls()) std::printf("output: %s\n", row.c_str());
        if (o.inlineWidth > 0) {
            // Drawn after processing, so drawRequests() counts every redraw asked for during the
            // render or rounds.
            const std::optional<lv2host::InlineImage> image = plugin.renderInlineDisplay(o.inlineWidth, o.inlineHeight);
            if (!image) throw Error("the plug-in drew no inline display");
            std::printf("inline: %dx%d stride=%d redraw_requests=%u\n", image->width, image->height, image->stride,
                        plugin.drawRequests());
            if (!o.inlinePng.empty()) image->writePng(o.inlinePng);
        }
        // Written to standard error, keeping standard output to the result lines; -1 (no latency
        // port) and 0 print nothing.
        if (plugin.latency() > 0) std::fprintf(stderr, "lv2host: the plug-in reports %d frames of latency\n", plugin.latency());
        // Saved after processing, so the state includes whatever the plug-in changed while
        // running.
        if (!o.saveState.empty()) plugin.saveState(o.saveState);
        return 0;
    }
    throw UsageError("unknown command '" + o.command + "'");
}

}  // namespace

// --help and -h are looked for before parsing, anywhere in argv, even as an option's value, so
// usage is shown whatever else is malformed.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    try {
        return run(parse(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "lv2host: %s\n('lv2host --help' shows the usage)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lv2host: %s\n", e.what());
        return 1;
    }
}
