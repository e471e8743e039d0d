// clap-render: renders a generated test signal through a CLAP plug-in and writes the
// output samples as they are (32-bit floats, interleaved, the machine's byte order). It is
// built for Linux and for Windows from this one file, so the same cases can be rendered
// through the Linux module and, under Wine, through the Windows one, and the two files
// compared byte for byte. The input is made with additions and multiplications only (no
// maths library), so it is the same on both systems.
//
//   clap-render MODULE.clap OUT.raw [--id ID] [--rate HZ] [--seconds S] [--blocks N[,N...]]
//               [--preset INDEX] [--set NAME=VALUE]... [--at FRAME:NAME=VALUE]... [--repeat K]
//   clap-render MODULE.clap --cases FILE OUTDIR
//
// --cases renders every line of FILE ("NAME OPTIONS...", # starts a comment) into
// OUTDIR/NAME.raw with the module loaded once.
// --blocks cycles through the block sizes; --preset loads a factory preset through the
// plug-in's preset-load extension before processing; --set sends parameter values before
// the first sample, --at at a frame (automation, inside whichever block holds it);
// --repeat renders the signal K times in one instance and prints the processing time
// (the file holds the last pass). Exit status: 0 success, 1 failure, 2 usage.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "QRT_DPF_ClapPresetTypes.h"
#include "TestSignal.h"
#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/params.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"

namespace {

// Prints the reason after the tool's name on stderr and ends the process with status 1. It is used
// for every failure after the command line was accepted, so a case that fails stops the whole run,
// including the rest of a --cases file.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "clap-render: %s\n", what.c_str());
    std::exit(1);
}

// Status 2 tells a bad command line apart from a failure while rendering. The reason comes first,
// then the synopsis.
[[noreturn]] void usage(const std::string& what) {
    std::fprintf(stderr,
                 "clap-render: %s\nusage: clap-render MODULE.clap OUT.raw [--id ID] [--rate HZ] [--seconds S]\n"
                 "       [--blocks N[,N...]] [--preset INDEX] [--set NAME=VALUE]... [--at FRAME:NAME=VALUE]...\n"
                 "       [--repeat K]\n",
                 what.c_str());
    std::exit(2);
}

// Returns null for every extension id, so the plug-in is offered no host extensions. The restart,
// process and callback requests are accepted and ignored.
const void* hostExtension(const clap_host_t*, const char*) { return nullptr; }
void hostRequest(const clap_host_t*) {}
// Passed to create_plugin for every instance. host_data is null and the url is empty; the three
// request slots all point at the no-op above.
const clap_host_t kHost = {CLAP_VERSION, nullptr, "clap-render", "QRT", "", "1.0",
                           &hostExtension, &hostRequest, &hostRequest, &hostRequest};

// The module's entry point, from a UTF-8 path; loaded once per process.
const clap_plugin_entry_t* loadEntry(const std::string& path) {
    // These statics make the module load once per process. renderCases calls render, and so this
    // function, once per case line; with the same path it returns the cached entry without loading
    // the library or calling init again.
    static std::string loadedPath;
    static const clap_plugin_entry_t* loaded = nullptr;
    if (loaded && path == loadedPath) return loaded;
#ifdef _WIN32
    // The first call asks for the wide length, terminator included, because -1 marks the source as
    // null-terminated. The buffer has at least one element, so data() is usable even when the
    // conversion reports 0, and LoadLibraryW takes paths that are not ASCII.
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    HMODULE handle = LoadLibraryW(wide.c_str());
    if (!handle) fail("cannot load " + path + " (error " + std::to_string(GetLastError()) + ")");
    auto* entry = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(handle, "clap_entry"));
#else
    // RTLD_NOW resolves every symbol during the load, so a missing one fails here and not partway
    // through a render. RTLD_LOCAL keeps the module's symbols out of later lookups.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) fail("cannot load " + path + ": " + dlerror());
    auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
#endif
    // A missing clap_entry and a refused init end the run the same way. The entry is cached only
    // after init succeeded.
    if (!entry || !entry->init(path.c_str())) fail("no usable clap_entry in " + path);
    loadedPath = path;
    loaded = entry;
    return entry;
}

// One requested parameter value, found by its display name, at an absolute frame of the rendered
// signal. --set uses frame 0.
struct Change {
    uint32_t frame;
    std::string name;
    double value;
};

// Defaults are 44100 Hz, 4 seconds, a single block size of 512, no preset (-1) and one pass.
struct Options {
    std::string module, out, id;
    double rate = 44100.0, seconds = 4.0;
    // Must never be empty: render takes its largest element and cycles through it by index modulo
    // its size. Parsing rejects an empty --blocks.
    std::vector<uint32_t> blocks{512};
    int preset = -1;
    std::vector<Change> changes;  // frame 0 for --set
    int repeat = 1;
};

// Presents a vector of parameter-value events through clap_input_events_t, with ctx pointing back
// at this object. get relies on the plug-in asking only for indices below size().
struct EventList {
    std::vector<clap_event_param_value_t> events;
    static uint32_t size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->events.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index) {
        return &static_cast<const EventList*>(list->ctx)->events[index].header;
    }
};
// Accepts every event the plug-in emits (returns true) and drops it.
bool discard(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// Order of the plug-in lifecycle here: create and init, optional preset, resolve the changes,
// activate, start_processing, process every block of every pass, stop, deactivate, destroy. The
// file is written only after that, so a failure anywhere leaves no output file.
int render(const Options& o) {
    const clap_plugin_entry_t* entry = loadEntry(o.module);
    auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) == 0) fail("no plug-in in " + o.module);
    // An empty --id selects the factory's first descriptor.
    const std::string id = o.id.empty() ? factory->get_plugin_descriptor(factory, 0)->id : o.id;
    const clap_plugin_t* p = factory->create_plugin(factory, &kHost, id.c_str());
    if (!p || !p->init(p)) fail("cannot create plug-in " + id);
    // Either extension may be null. Without params, any --set or --at fails with "no parameter
    // named".
    auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    auto* ports = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
    // Reads the channel count of port 0 only. It gives 0 when the ports extension is missing, the
    // port count is 0, or get fails; a plug-in whose port 0 is stereo gives 2.
    auto channelsOf = [&](bool input) -> uint32_t {
        clap_audio_port_info_t info{};
        if (!ports || ports->count(p, input) < 1 || !ports->get(p, 0, input, &info)) return 0;
        return info.channel_count;
    };
    const uint32_t inChannels = channelsOf(true), outChannels = channelsOf(false);
    // The two counts may differ: the signal is made with inChannels and the file holds outChannels
    // interleaved.
    if (inChannels == 0 || outChannels == 0) fail("the plug-in has no audio input or output");

    // The preset is loaded before activation and before any change event is delivered, so --set
    // and --at values override what the preset sets.
    if (o.preset >= 0) {
        const void* ext = p->get_extension(p, kQrtClapExtPresetLoad);
        // If the plug-in does not answer the first extension id, the compat id is tried.
        if (!ext) ext = p->get_extension(p, kQrtClapExtPresetLoadCompat);
        if (!ext) fail("the plug-in cannot load presets");
        const auto* load = static_cast<const qrt_clap_plugin_preset_load_t*>(ext);
        // The key is the index after "factory:", so --preset 3 asks for "factory:3" from the
        // plug-in location, with a null location string.
        const std::string key = "factory:" + std::to_string(o.preset);
        if (!load->from_location(p, QRT_CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key.c_str()))
            fail("cannot load preset " + key);
    }

    // Parameter changes as events, by name.
    std::vector<clap_event_param_value_t> changes;
    // Each name is matched exactly against every parameter's info in index order. The first match
    // supplies the id and cookie, and found stops the search.
    for (const Change& c : o.changes) {
        bool found = false;
        for (uint32_t i = 0; params && i < params->count(p) && !found; ++i) {
            clap_param_info_t info{};
            if (!params->get_info(p, i, &info) || c.name != info.name) continue;
            clap_event_param_value_t e{};
            // At this point the header time holds the absolute frame; it is made block-relative
            // when the event is sent. The flags are 0.
            e.header = {sizeof e, c.frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = info.id;
            e.cookie = info.cookie;
            // -1 in each of these fields means the value is not tied to any note, port, channel or
            // key.
            e.note_id = -1;
            e.port_index = e.channel = e.key = -1;
            e.value = c.value;
            changes.push_back(e);
            found = true;
        }
        if (!found) fail("no parameter named " + c.name);
    }
    // Events must reach the plug-in in time order. The stable sort keeps command-line order among
    // changes at the same frame, so of two --set for one name the later one is delivered last.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.header.time < b.header.time; });

    // The plug-in is activated with 1 as the minimum and the largest cycled size as the maximum,
    // the same size the per-block buffers get.
    const uint32_t maxBlock = *std::max_element(o.blocks.begin(), o.blocks.end());
    if (!p->activate(p, o.rate, 1, maxBlock)) fail("cannot activate the plug-in");
    if (!p->start_processing(p)) fail("cannot start processing");

    // The frame count is truncated: 44100 Hz for 4 s gives 176400 frames.
    const auto frames = static_cast<uint32_t>(o.rate * o.seconds);
    const std::vector<float> input = makeSignal(frames, inChannels, o.rate);
    std::vector<float> output(static_cast<size_t>(frames) * outChannels);
    // Planar scratch buffers for one block. The pointer arrays taken from them stay valid because
    // these vectors are never resized afterwards.
    std::vector<std::vector<float>> in(inChannels, std::vector<float>(maxBlock)),
        out(outChannels, std::vector<float>(maxBlock));
    std::vector<float*> inPtr(inChannels), outPtr(outChannels);
    for (uint32_t c = 0; c < inChannels; ++c) inPtr[c] = in[c].data();
    for (uint32_t c = 0; c < outChannels; ++c) outPtr[c] = out[c].data();

    // Only time spent inside process calls is summed; copying and event setup are left out.
    double seconds = 0.0;
    // Every pass uses the same instance, so its internal state carries over from pass to pass.
    // Each pass overwrites output, so the file holds the last one.
    for (int pass = 0; pass < o.repeat; ++pass) {
        // Each pass starts again at the first block size and the first change.
        size_t nextChange = 0;
        size_t blockIndex = 0;
        for (uint32_t at = 0; at < frames;) {
            // Block sizes cycle, and the last block is cut to the frames left. With --blocks
            // 512,100 and 1000 frames the blocks are 512, 100 and 388.
            const uint32_t n = std::min(o.blocks[blockIndex++ % o.blocks.size()], frames - at);
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < inChannels; ++c) in[c][i] = input[static_cast<size_t>(at + i) * inChannels + c];
            EventList events;
            // Changes are delivered in the first pass only. Later passes run on whatever values
            // the plug-in already holds.
            if (pass == 0) {
                // Every unsent change whose frame falls before this block's end goes into this
                // block, with its time made relative to the block start. Frame 600 in a block
                // starting at 512 becomes time 88; the min keeps the time from going below 0.
                while (nextChange < changes.size() && changes[nextChange].header.time < at + n) {
                    clap_event_param_value_t e = changes[nextChange++];
                    e.header.time -= std::min(e.header.time, at);
                    events.events.push_back(e);
                }
            }
            // Built on the stack for this one call, pointing at this block's EventList.
            const clap_input_events_t inEvents{&events, &EventList::size, &EventList::get};
            const clap_output_events_t outEvents{nullptr, &discard};
            // 32-bit channel pointers only (data64 null), with latency 0 and constant mask 0.
            clap_audio_buffer_t inBuffer{inPtr.data(), nullptr, inChannels, 0, 0};
            clap_audio_buffer_t outBuffer{outPtr.data(), nullptr, outChannels, 0, 0};
            clap_process_t process{};
            // -1 says no steady sample clock is given.
            process.steady_time = -1;
            process.frames_count = n;
            process.audio_inputs = &inBuffer;
            process.audio_outputs = &outBuffer;
            process.audio_inputs_count = process.audio_outputs_count = 1;
            process.in_events = &inEvents;
            process.out_events = &outEvents;
            const auto t0 = std::chrono::steady_clock::now();
            // Only CLAP_PROCESS_ERROR counts as a failure; every other status is treated the same
            // way.
            if (p->process(p, &process) == CLAP_PROCESS_ERROR) fail("process failed");
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // Interleaves the block's output back at its absolute frames.
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < outChannels; ++c) output[static_cast<size_t>(at + i) * outChannels + c] = out[c][i];
            at += n;
        }
    }
    // The instance is torn down before the file is written.
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);

    // Raw 32-bit floats in machine byte order, with no header. 176400 stereo frames make 1411200
    // bytes. A failed open, a short write or a failed close all count as failure.
    FILE* f = std::fopen(o.out.c_str(), "wb");
    if (!f || std::fwrite(output.data(), sizeof(float), output.size(), f) != output.size() || std::fclose(f) != 0)
        fail("cannot write " + o.out);
    // Printed only when --repeat is above 1. The ratio is audio seconds times passes over the
    // summed processing time: 4 s, 10 passes and 2 s of processing give 20.0.
    if (o.repeat > 1)
        std::printf("processed %.1f s of audio %d times in %.3f s (%.1f x real time)\n", o.seconds, o.repeat, seconds,
                    o.seconds * o.repeat / seconds);
    return 0;
}

// Splits at the first '=', so the name can hold no '=', and an empty name is refused. strtod must
// stop at the end of the text, so "Gain=0.5dB" is a usage error.
Change parseChange(const std::string& text, uint32_t frame) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) usage("a parameter change is NAME=VALUE");
    char* end = nullptr;
    const double v = std::strtod(text.c_str() + eq + 1, &end);
    if (*end != '\0') usage("not a number: " + text.substr(eq + 1));
    return {frame, text.substr(0, eq), v};
}

// The first two words are positional. Every option that follows takes exactly one value, so
// options are read in pairs and a trailing option with no value is a usage error.
Options parse(const std::vector<std::string>& a) {
    if (a.size() < 2) usage("MODULE and OUT are needed");
    Options o;
    o.module = a[0];
    o.out = a[1];
    for (size_t i = 2; i < a.size(); ++i) {
        const std::string& k = a[i];
        if (i + 1 >= a.size()) usage(k + " needs a value");
        const std::string& v = a[++i];
        if (k == "--id") {
            o.id = v;
        } else if (k == "--rate") {
            // atof gives 0 for text that is not a number, which fails the range. The negated
            // comparison also refuses NaN.
            o.rate = std::atof(v.c_str());
            if (!(o.rate >= 8000.0 && o.rate <= 384000.0)) usage("--rate takes 8000..384000");
        } else if (k == "--seconds") {
            o.seconds = std::atof(v.c_str());
            if (!(o.seconds > 0.0 && o.seconds <= 600.0)) usage("--seconds takes 0..600");
        } else if (k == "--blocks") {
            o.blocks.clear();
            // Splits on commas and parses each piece with atol. An empty piece, as in "512,,64",
            // reads as 0 and is refused. A trailing comma ends the loop, so "512," gives just 512.
            for (size_t s = 0; s < v.size();) {
                const size_t comma = std::min(v.find(',', s), v.size());
                const long n = std::atol(v.substr(s, comma - s).c_str());
                if (n < 1 || n > 65536) usage("block sizes are 1..65536");
                o.blocks.push_back(static_cast<uint32_t>(n));
                s = comma + 1;
            }
            if (o.blocks.empty()) usage("--blocks needs a size");
        } else if (k == "--preset") {
            // No range check: any negative value means no preset.
            o.preset = std::atoi(v.c_str());
        } else if (k == "--set") {
            o.changes.push_back(parseChange(v, 0));
        } else if (k == "--at") {
            const size_t colon = v.find(':');
            if (colon == std::string::npos) usage("--at takes FRAME:NAME=VALUE");
            // atol reads the frame from the whole text and stops at ':'. "2000:Gain=0.5" gives
            // frame 2000; the part after the colon goes to parseChange.
            o.changes.push_back(parseChange(v.substr(colon + 1), static_cast<uint32_t>(std::atol(v.c_str()))));
        } else if (k == "--repeat") {
            // Values below 1, and text that is not a number, become a single pass.
            o.repeat = std::max(1, std::atoi(v.c_str()));
        } else {
            usage("unknown option " + k);
        }
    }
    return o;
}

// Each line is a command line without the module and output path. Its first word names the case,
// and the output becomes OUTDIR/NAME.raw. A usage error or failure in any case ends the whole run,
// with that exit status.
int renderCases(const std::string& module, const std::string& file, const std::string& outDir) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) fail("cannot read " + file);
    char line[4096];
    int count = 0;
    while (std::fgets(line, sizeof line, f)) {
        std::vector<std::string> words;
        // Tokenising stops at the first word that begins with '#', so a comment may follow a case
        // on the same line. A line holding only a comment or blanks yields no words and is
        // skipped.
        for (char* w = std::strtok(line, " \t\r\n"); w && *w != '#'; w = std::strtok(nullptr, " \t\r\n"))
            words.emplace_back(w);
        if (words.empty()) continue;
        std::vector<std::string> args{module, outDir + "/" + words[0] + ".raw"};
        args.insert(args.end(), words.begin() + 1, words.end());
        // Parsed and rendered like a separate command line. Each case gets a new plug-in instance,
        // but the module itself is loaded only once, through loadEntry's cache.
        render(parse(args));
        ++count;
    }
    std::fclose(f);
    std::printf("rendered %d cases\n", count);
    return 0;
}

}  // namespace

// Exactly four arguments with "--cases" second select the case file mode; anything else is parsed
// as a single render.
int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 4 && a[1] == "--cases") return renderCases(a[0], a[2], a[3]);
    return render(parse(a));
}
