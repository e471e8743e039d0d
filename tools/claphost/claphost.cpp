// claphost: a small CLAP host of our own, for tests and for trying a CLAP plug-in without a
// DAW (no packaged Linux host runs CLAP headless). It loads a module, lists what it offers,
// renders a sound file through one plug-in at any block size, and saves or restores the
// plug-in's state. It offers the host no extensions at all (every one is optional), so a
// plug-in that calls one without asking first shows up as a crash here.
//
//   claphost describe MODULE.clap
//   claphost render MODULE.clap IN OUT [--id ID] [--blocks N[,N...]] [--set NAME=VALUE]...
//            [--bypass] [--program NAME] [--load-state FILE] [--save-state FILE] [--stream-chunk N]
//   claphost compare A B        exit 0 when both files hold the same samples
//   claphost texts MODULE.clap NAME=VALUE|NAME:TEXT...   value texts (see texts.h)
//   claphost gui MODULE.clap [--instances N] ...   editors in windows (claphost_gui.h)
//   claphost presets MODULE.clap [--file PATH]    what a preset browser finds (presets.h)
//   claphost load MODULE.clap plugin KEY | file PATH   a load through the preset load extension
//
// Values for --set are in the plug-in's own (display) units, as hosts show them. --blocks
// cycles through the given block sizes. --stream-chunk N lets the state streams move at
// most N bytes a call (CLAP allows short reads and writes). Exit status: 0 success, 1 failure, 2 usage.
#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"
#include "clap/stream.h"
#include "presets.h"
#include "texts.h"

#ifdef CLAPHOST_GUI
#include "claphost_gui.h"
#endif

namespace {

// Prints the reason on stderr and ends the process with status 1. Objects still in scope, Module
// and Plugin included, are not destroyed.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "claphost: %s\n", what.c_str());
    std::exit(1);
}

// Returns null for every extension id and ignores every request, so the plug-in is offered no host
// extensions.
const void* hostExtension(const clap_host_t*, const char*) { return nullptr; }
void hostRequest(const clap_host_t*) {}

// Passed to every create_plugin call, including the probe with an unknown id in describe.
const clap_host_t kHost = {CLAP_VERSION,      nullptr,     "claphost",  "QRT", "", "1.0",
                           &hostExtension,    &hostRequest, &hostRequest, &hostRequest};

// Owns the loaded library for its lifetime. Every Plugin made from it must be destroyed first,
// which holds here because each Module is declared before its Plugins in the same scope.
struct Module {
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

    // Loads the library, resolves clap_entry, calls init and fetches the factory. Any step failing
    // ends the process, so a constructed Module always has a factory with at least one plug-in.
    explicit Module(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) fail(std::string("cannot load ") + path + ": " + dlerror());
        entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
        if (!entry || !entry->init(path.c_str())) fail("no usable clap_entry in " + path);
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (!factory || factory->get_plugin_count(factory) == 0) fail("no plug-in in " + path);
    }
    // deinit runs before dlclose, while the entry's code is still mapped.
    ~Module() {
        if (entry) entry->deinit();
        if (handle) dlclose(handle);
    }
};

// One initialised instance. Any of the three extension pointers may be null, and every use checks
// for that.
struct Plugin {
    const clap_plugin_t* p = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;

    Plugin(const Module& m, const std::string& id) {
        std::string use = id;
        // An empty id picks the factory's first descriptor; main's texts command relies on this.
        if (use.empty()) use = m.factory->get_plugin_descriptor(m.factory, 0)->id;
        p = m.factory->create_plugin(m.factory, &kHost, use.c_str());
        if (!p || !p->init(p)) fail("cannot create plug-in " + use);
        params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
        ports = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
    }
    ~Plugin() {
        if (p) p->destroy(p);
    }

    // The parameter whose name is `name`, or fail.
    clap_param_info_t find(const std::string& name) const {
        // A linear search by exact name that fails when nothing matches. The null params check
        // makes the loop run zero times.
        for (uint32_t i = 0; params && i < params->count(p); ++i) {
            clap_param_info_t info{};
            if (params->get_info(p, i, &info) && name == info.name) return info;
        }
        fail("no parameter named " + name);
    }
    // Channel count of port 0 only. It gives 0 when the ports extension is missing, no port
    // exists, or get fails.
    uint32_t channels(bool input) const {
        clap_audio_port_info_t info{};
        if (!ports || ports->count(p, input) < 1 || !ports->get(p, 0, input, &info)) return 0;
        return info.channel_count;
    }
};

// Events handed to the plug-in in one process call.
struct EventList {
    // Events sent in one process call, in order of addition.
    std::vector<clap_event_param_value_t> events;
    // Holds this as ctx, so copying or moving an EventList would leave ctx pointing at the
    // original. Each one is used only where it was built.
    clap_input_events_t in{this, &size, &get};
    static uint32_t size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->events.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index) {
        return &static_cast<const EventList*>(list->ctx)->events[index].header;
    }
    // Every event gets time 0, so all of them take effect at the start of the block that carries
    // them.
    void add(clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back(e);
    }
};

// Accepts every output event and drops it.
bool discard(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// State streams. CLAP lets a stream read or write fewer bytes than asked (a host's file or
// network stream may); `chunk` is the most one call moves, so tests can hold a plug-in to it.
struct WriteStream {
    std::string data;
    size_t chunk = SIZE_MAX;
};
// Stores at most chunk bytes and reports how many it took. With chunk 3, a 10-byte write stores 3
// and returns 3, and the plug-in must call again for the rest.
int64_t writeStreamCall(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    auto* out = static_cast<WriteStream*>(s->ctx);
    const size_t n = std::min<size_t>(size, out->chunk);
    out->data.append(static_cast<const char*>(buffer), n);
    return static_cast<int64_t>(n);
}

struct ReadStream {
    std::string data;
    size_t pos = 0;
    size_t chunk = SIZE_MAX;
};
// Moves the least of the requested size, the bytes remaining and chunk. It returns 0 once every
// byte has been read, which marks the end of the stream.
int64_t readStreamCall(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto* in = static_cast<ReadStream*>(s->ctx);
    const size_t n = std::min<size_t>({size, in->data.size() - in->pos, in->chunk});
    std::memcpy(buffer, in->data.data() + in->pos, n);
    in->pos += n;
    return static_cast<int64_t>(n);
}

// Reads the whole file in binary in 4096-byte pieces. An empty file gives an empty string.
std::string readFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot read " + path);
    std::string data;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
    std::fclose(f);
    return data;
}

// Writes PATH.part and then renames it, so an existing PATH is replaced only by complete data. The
// inner scope closes the stream, flushing it, before the rename.
void writeFile(const std::string& path, const std::string& data) {
    const std::string tmp = path + ".part";
    {
        std::ofstream f(tmp, std::ios::binary);
        f.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!f) fail("cannot write " + path);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) fail("cannot write " + path);
}

// For each descriptor this prints its identity, features and port counts, then probes how the
// plug-in answers out-of-range requests. A new instance is made for each descriptor and destroyed
// at the end of its iteration.
int describe(const std::string& path) {
    Module m(path);
    const uint32_t count = m.factory->get_plugin_count(m.factory);
    for (uint32_t k = 0; k < count; ++k) {
        const clap_plugin_descriptor_t* d = m.factory->get_plugin_descriptor(m.factory, k);
        std::printf("plugin %s \"%s\" by \"%s\" version %s\n", d->id, d->name, d->vendor, d->version);
        std::printf("features:");
        for (const char* const* f = d->features; f && *f; ++f) std::printf(" %s", *f);
        std::printf("\n");
        Plugin pl(m, d->id);
        std::printf("audio ports: in %u channels, out %u channels\n", pl.channels(true), pl.channels(false));
        // What a host asking out of bounds gets: nothing, and a clear "no".
        const clap_plugin_t* other = m.factory->create_plugin(m.factory, &kHost, "no.such.plugin");
        std::printf("unknown plug-in id: %s\n", other ? "a plug-in (wrong)" : "none");
        if (other) other->destroy(other);
        if (pl.params) {
            const uint32_t n = pl.params->count(pl.p);
            clap_param_info_t past{};
            double value = 0.0;
            // Index n is one past the last parameter, so get_info there should return false.
            std::printf("parameter %u (past the last): %s\n", n, pl.params->get_info(pl.p, n, &past) ? "described (wrong)" : "none");
            // Asks for a value by an id that the parameter list is expected not to contain.
            std::printf("value of unknown id: %s\n", pl.params->get_value(pl.p, 0xfffffff0u, &value) ? "answered (wrong)" : "none");
        }
        // The result of get_info is not checked, so a failed call leaves info zeroed. The default
        // value is converted to text through the plug-in's own formatter.
        for (uint32_t i = 0; pl.params && i < pl.params->count(pl.p); ++i) {
            clap_param_info_t info{};
            pl.params->get_info(pl.p, i, &info);
            char text[256] = {};
            pl.params->value_to_text(pl.p, info.id, info.default_value, text, sizeof text);
            // The automatable, stepped and bypass flags are appended as words; read-only
            // parameters are labelled "output".
            std::printf("param %u \"%s\" %g..%g default %g \"%s\"%s%s%s%s\n", info.id, info.name, info.min_value,
                        info.max_value, info.default_value, text,
                        (info.flags & CLAP_PARAM_IS_AUTOMATABLE) ? " automatable" : "",
                        (info.flags & CLAP_PARAM_IS_STEPPED) ? " stepped" : "",
                        (info.flags & CLAP_PARAM_IS_BYPASS) ? " bypass" : "",
                        (info.flags & CLAP_PARAM_IS_READONLY) ? " output" : "");
        }
    }
    return 0;
}

// The state paths are empty unless the option was given. Names in sets are resolved by display
// name at render time.
struct RenderOptions {
    std::string module, in, out, id, loadState, saveState;
    std::vector<uint32_t> blocks{512};
    std::vector<std::pair<std::string, double>> sets;
    bool bypass = false;
    size_t streamChunk = SIZE_MAX;  // most bytes a state stream moves per call
};

// Reads the whole input file as floats and checks the plug-in's ports against it. It loads state
// before activating, processes every block, and then stops and deactivates. Only after that is
// state saved, so the saved state includes the --set and bypass values. The output is a float WAV
// written through a temporary file.
int render(const RenderOptions& o) {
    SF_INFO inInfo{};
    SNDFILE* inFile = sf_open(o.in.c_str(), SFM_READ, &inInfo);
    if (!inFile) fail("cannot read " + o.in);
    // The file's channel count sets every buffer size here; the input holds frames times channels
    // floats.
    const auto channels = static_cast<uint32_t>(inInfo.channels);
    std::vector<float> input(static_cast<size_t>(inInfo.frames) * channels);
    sf_readf_float(inFile, input.data(), inInfo.frames);
    sf_close(inFile);

    Module m(o.module);
    Plugin pl(m, o.id);
    // Both ports must have exactly the file's channel count, so a mono file through a stereo
    // plug-in fails.
    if (pl.channels(true) != channels || pl.channels(false) != channels)
        fail("the plug-in's ports do not match the file's " + std::to_string(channels) + " channel(s)");

    // State is loaded before activation and before the first block's events, so --set values
    // override what the state holds.
    if (!o.loadState.empty()) {
        if (!pl.state) fail("the plug-in keeps no state");
        // The chunk limit applies to reads as well as writes.
        ReadStream rs{readFile(o.loadState), 0, o.streamChunk};
        clap_istream_t is{&rs, &readStreamCall};
        if (!pl.state->load(pl.p, &is)) fail("the plug-in refused the state in " + o.loadState);
    }

    // The plug-in is activated with the file's sample rate, minimum 1 and the largest block size
    // as maximum.
    const uint32_t maxBlock = *std::max_element(o.blocks.begin(), o.blocks.end());
    if (!pl.p->activate(pl.p, inInfo.samplerate, 1, maxBlock)) fail("cannot activate");
    if (!pl.p->start_processing(pl.p)) fail("cannot start processing");

    // first holds every --set and bypass event and goes only with the first block (pos 0). Later
    // blocks get the empty list none.
    EventList first;
    for (const auto& [name, value] : o.sets) first.add(pl.find(name).id, value);
    // Every parameter flagged bypass is set to 1.0. The run fails only when no parameter has that
    // flag.
    if (o.bypass) {
        bool found = false;
        for (uint32_t i = 0; pl.params && i < pl.params->count(pl.p); ++i) {
            clap_param_info_t info{};
            if (pl.params->get_info(pl.p, i, &info) && (info.flags & CLAP_PARAM_IS_BYPASS)) {
                first.add(info.id, 1.0);
                found = true;
            }
        }
        if (!found) fail("the plug-in has no bypass parameter");
    }
    EventList none;
    // A single output list is shared by every block.
    clap_output_events_t outEvents{nullptr, &discard};

    const auto frames = static_cast<uint64_t>(inInfo.frames);
    std::vector<float> output(input.size());
    std::vector<std::vector<float>> inBuf(channels, std::vector<float>(maxBlock));
    std::vector<std::vector<float>> outBuf(channels, std::vector<float>(maxBlock));
    std::vector<float*> inPtr(channels), outPtr(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        inPtr[c] = inBuf[c].data();
        outPtr[c] = outBuf[c].data();
    }
    uint64_t pos = 0;
    size_t blockIndex = 0;
    while (pos < frames) {
        // Block sizes cycle, and the last block is cut to the frames left in the file.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(o.blocks[blockIndex % o.blocks.size()], frames - pos));
        ++blockIndex;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c) inBuf[c][i] = input[(pos + i) * channels + c];
        clap_audio_buffer_t inAudio{inPtr.data(), nullptr, channels, 0, 0};
        clap_audio_buffer_t outAudio{outPtr.data(), nullptr, channels, 0, 0};
        clap_process_t proc{};
        // Steady time counts frames from the start of the file: with 512-frame blocks the third
        // block gets 1024.
        proc.steady_time = static_cast<int64_t>(pos);
        proc.frames_count = n;
        proc.audio_inputs = &inAudio;
        proc.audio_outputs = &outAudio;
        proc.audio_inputs_count = 1;
        proc.audio_outputs_count = 1;
        // Only the block at position 0 carries first.
        proc.in_events = pos == 0 ? &first.in : &none.in;
        proc.out_events = &outEvents;
        // Only CLAP_PROCESS_ERROR is treated as a failure.
        if (pl.p->process(pl.p, &proc) == CLAP_PROCESS_ERROR) fail("the plug-in failed to process");
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c) output[(pos + i) * channels + c] = outBuf[c][i];
        pos += n;
    }
    // Processing stops before any state save, and the plug-in is saved while deactivated.
    pl.p->stop_processing(pl.p);
    pl.p->deactivate(pl.p);

    // A failure here ends the process before the output file is written.
    if (!o.saveState.empty()) {
        if (!pl.state) fail("the plug-in keeps no state");
        WriteStream ws{{}, o.streamChunk};
        clap_ostream_t os{&ws, &writeStreamCall};
        if (!pl.state->save(pl.p, &os)) fail("the plug-in could not save its state");
        writeFile(o.saveState, ws.data);
    }

    // 32-bit float WAV with the input's rate and channel count. It goes to OUT.part.wav and is
    // renamed over OUT only after sf_close.
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const std::string tmp = o.out + ".part.wav";
    SNDFILE* outFile = sf_open(tmp.c_str(), SFM_WRITE, &outInfo);
    if (!outFile) fail("cannot write " + o.out);
    sf_writef_float(outFile, output.data(), inInfo.frames);
    sf_close(outFile);
    if (std::rename(tmp.c_str(), o.out.c_str()) != 0) fail("cannot write " + o.out);
    return 0;
}

// Shapes must match in channels and frames; the sample rate is not compared. Samples are compared
// bit for bit with memcmp, so +0 and -0 differ, and two NaNs with the same bits count as equal.
int compare(const std::string& a, const std::string& b) {
    SF_INFO ia{}, ib{};
    SNDFILE* fa = sf_open(a.c_str(), SFM_READ, &ia);
    SNDFILE* fb = sf_open(b.c_str(), SFM_READ, &ib);
    if (!fa || !fb) fail("cannot read " + (fa ? b : a));
    if (ia.channels != ib.channels || ia.frames != ib.frames) {
        std::printf("different shape: %d x %lld vs %d x %lld\n", ia.channels, static_cast<long long>(ia.frames),
                    ib.channels, static_cast<long long>(ib.frames));
        return 1;
    }
    std::vector<float> da(static_cast<size_t>(ia.frames * ia.channels)), db(da.size());
    sf_readf_float(fa, da.data(), ia.frames);
    sf_readf_float(fb, db.data(), ib.frames);
    sf_close(fa);
    sf_close(fb);
    size_t differ = 0, firstDiff = 0;
    for (size_t i = 0; i < da.size(); ++i)
        if (std::memcmp(&da[i], &db[i], sizeof(float)) != 0 && differ++ == 0) firstDiff = i;
    if (differ == 0) {
        std::printf("identical: %zu samples\n", da.size());
        return 0;
    }
    // Dividing the sample index by the channel count gives the frame: stereo index 7 is frame 3.
    std::printf("%zu of %zu samples differ, first at frame %zu (%.9g vs %.9g)\n", differ, da.size(),
                firstDiff / static_cast<size_t>(ia.channels), static_cast<double>(da[firstDiff]),
                static_cast<double>(db[firstDiff]));
    return 1;
}

// Status 2 marks a usage error, as opposed to 1 for a failure.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "claphost: %s\nusage: claphost describe MODULE.clap\n"
                 "       claphost render MODULE.clap IN OUT [--id ID] [--blocks N[,N...]] [--set NAME=VALUE]...\n"
                 "                [--bypass] [--load-state FILE] [--save-state FILE] [--stream-chunk N]\n"
                 "       claphost compare A B\n"
                 "       claphost texts MODULE.clap NAME=VALUE|NAME:TEXT...\n"
                 "       claphost presets MODULE.clap [--file PATH]\n"
                 "       claphost load MODULE.clap plugin KEY | file PATH\n",
                 why);
    std::exit(2);
}

}  // namespace

// Dispatches on the first word. describe and compare need an exact argument count; presets and
// load receive every remaining argument.
int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) usage("no command");
    if (a[0] == "describe" && a.size() == 2) return describe(a[1]);
    if (a[0] == "compare" && a.size() == 3) return compare(a[1], a[2]);
    // texts always works on the factory's first plug-in.
    if (a[0] == "texts" && a.size() >= 2) {
        Module m(a[1]);
        Plugin pl(m, "");
        return printTexts(pl.p, pl.params, std::vector<std::string>(a.begin() + 2, a.end()));
    }
    // The words after the command are handed over unparsed.
    if (a[0] == "presets") return presetsCommand({a.begin() + 1, a.end()});
    if (a[0] == "load") return loadCommand({a.begin() + 1, a.end()});
#ifdef CLAPHOST_GUI
    if (a[0] == "gui") return claphost::runGui({a.begin() + 1, a.end()});
#endif
    // render needs the module, input and output before any options.
    if (a[0] != "render" || a.size() < 4) usage("unknown command or missing arguments");
    RenderOptions o;
    o.module = a[1];
    o.in = a[2];
    o.out = a[3];
    for (size_t i = 4; i < a.size(); ++i) {
        const std::string& k = a[i];
        // Consumes the next argument as this option's value; --bypass is the only option that does
        // not call it.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= a.size()) usage((k + " needs a value").c_str());
            return a[++i];
        };
        if (k == "--id") {
            o.id = value();
        } else if (k == "--blocks") {
            o.blocks.clear();
            std::string list = value();
            // The loop also runs at the end of the text, so a trailing comma or an empty list
            // gives an empty piece that reads as 0 and is refused. This keeps blocks from ever
            // being empty.
            for (size_t p = 0; p <= list.size();) {
                const size_t comma = std::min(list.find(',', p), list.size());
                const long n = std::strtol(list.substr(p, comma - p).c_str(), nullptr, 10);
                if (n < 1 || n > 65536) usage("block sizes are 1..65536");
                o.blocks.push_back(static_cast<uint32_t>(n));
                p = comma + 1;
            }
        } else if (k == "--set") {
            const std::string& s = value();
            const size_t eq = s.find('=');
            if (eq == std::string::npos) usage("--set takes NAME=VALUE");
            // Text after the number is ignored, and a value with no number in it reads as 0. The
            // value is sent unchanged, in the parameter's own units.
            o.sets.emplace_back(s.substr(0, eq), std::strtod(s.c_str() + eq + 1, nullptr));
        } else if (k == "--bypass") {
            o.bypass = true;
        } else if (k == "--load-state") {
            o.loadState = value();
        } else if (k == "--save-state") {
            o.saveState = value();
        } else if (k == "--stream-chunk") {
            // Must be at least 1 byte; the limit applies to state loads and saves alike.
            const long n = std::strtol(value().c_str(), nullptr, 10);
            if (n < 1) usage("--stream-chunk takes a positive number of bytes");
            o.streamChunk = static_cast<size_t>(n);
        } else {
            usage(("unknown option " + k).c_str());
        }
    }
    return render(o);
}
