// claphost gui: N instances of one CLAP plug-in in one process, each with its editor
// embedded in a top-level X11 window of ours, while an audio thread plays a steady tone
// through every instance. It exists to test what only a real host shows: that editors of
// one module do not share state they should not, that an editor's own size changes (its
// zoom) reach the host window, and that one editor closing leaves the others working.
//
// What the plug-in gets from us, and why:
//  - clap.gui (host side): request_resize resizes our window at once and accepts; the
//    editor sizes itself only after we agree.
//  - clap.timer-support: the only way a CLAP editor on Linux gets its idle calls (DPF's
//    wrapper refuses to open an editor without it). Timers fire from the one main loop,
//    which also serves our X connection and stdin.
//  - clap.thread-check, clap.params, clap.latency and request_callback: small, but a
//    wrapper may rely on them; request_callback is answered with on_main_thread.
// Audio: one thread processes every instance in blocks of 256 frames at 48 kHz, paced to
// real time, so meters move as they would in a DAW.
//
// What it prints on stdout (line by line, for tests):
//   instance I: editor 0xWINDOW WxH        the editor is open in that window
//   instance I: NAME = VALUE "TEXT"        the plug-in reported a new value (its editor's
//                                          edit, as an output event of process)
//   instance I: begin NAME / end NAME      the edit gestures around those values
//   instance I: window WxH                 the editor asked for a new size and got it
//   instance I: resize hints: ...          what get_resize_hints answered as the editor opened
//   instance I: flush                      the plug-in asked for a flush and got one (--stopped)
//   instance I: editor closed
// Commands on stdin, one a line:
//   values             every parameter of every instance as it holds it, in the form
//                      above, then "values end"
//   set I NAME VALUE   the host changes a parameter of instance I (as automation would)
//   close I            closes instance I's editor (the instance keeps processing)
//   quit
// --stopped: no audio thread, the instances stay inactive (a host whose transport and engine
// stand); the plug-in's edits then reach us only through params.flush, which we call on the
// main thread when the plug-in asks with request_flush.
// Closing a window (WM_DELETE_WINDOW) closes that editor. The host ends when no editor is
// left open, on `quit`, or after --seconds (600 unless given); the end of stdin only stops
// the reading of commands.
#include "claphost_gui.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/latency.h"
#include "clap/ext/params.h"
#include "clap/ext/thread-check.h"
#include "clap/ext/timer-support.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"

namespace claphost {

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBlock = 256;
constexpr double kRate = 48000.0;
constexpr uint32_t kMaxChannels = 8;

// A single-producer single-consumer queue without locks or allocation, between the
// audio thread and the main loop.
struct Event {
    uint16_t type = 0;  // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
    clap_id id = 0;
    double value = 0.0;
};
template <size_t N>
class Ring {
public:
    bool push(const Event& e) {
        const size_t h = head_.load(std::memory_order_relaxed);
        if (h - tail_.load(std::memory_order_acquire) >= N) return false;
        items_[h % N] = e;
        head_.store(h + 1, std::memory_order_release);
        return true;
    }
    bool pop(Event& e) {
        const size_t t = tail_.load(std::memory_order_relaxed);
        if (t == head_.load(std::memory_order_acquire)) return false;
        e = items_[t % N];
        tail_.store(t + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<Event, N> items_{};
    std::atomic<size_t> head_{0}, tail_{0};
};

struct Param {
    clap_id id = 0;
    std::string name;
    bool output = false;
};

struct Host;

struct Instance {
    Host* owner = nullptr;
    int number = 0;
    clap_host_t host{};
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_timer_support_t* timer = nullptr;
    std::vector<Param> paramList;
    std::unique_ptr<std::atomic<double>[]> values;  // by index in paramList; written by audio
    Ring<4096> fromAudio;                           // the plug-in's output events
    Ring<256> toAudio;                              // the host's parameter changes
    uint32_t inChannels = 0, outChannels = 0;
    ::Window window = 0;
    bool editorOpen = false;
    std::atomic<bool> callbackRequested{false};
    std::atomic<bool> flushRequested{false};

    int slotOf(clap_id id) const {
        for (size_t i = 0; i < paramList.size(); ++i)
            if (paramList[i].id == id) return static_cast<int>(i);
        return -1;
    }
};

struct Timer {
    Instance* instance = nullptr;
    clap_id id = 0;
    std::chrono::milliseconds period{16};
    Clock::time_point due;
};

struct Host {
    Display* display = nullptr;
    Atom wmDelete = 0;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<Timer> timers;
    clap_id nextTimer = 1;
    std::thread::id mainThread;
    std::atomic<std::thread::id> audioThread{};  // set by the audio thread as it starts
    std::atomic<bool> running{true};
    bool stopped = false;  // no processing: edits come through params.flush
};

Instance& from(const clap_host_t* h) { return *static_cast<Instance*>(h->host_data); }

// ------------------------------------------------------------------ host extensions

void hintsChanged(const clap_host_t*) {}

bool requestResize(const clap_host_t* h, uint32_t width, uint32_t height) {
    Instance& in = from(h);
    // Called by the editor on the main thread; a resize from elsewhere is not ours to do.
    if (std::this_thread::get_id() != in.owner->mainThread || !in.window || width == 0 || height == 0) return false;
    XResizeWindow(in.owner->display, in.window, width, height);
    XFlush(in.owner->display);
    std::printf("instance %d: window %ux%u\n", in.number, width, height);
    return true;
}
bool requestShowHide(const clap_host_t*) { return true; }
void guiClosed(const clap_host_t* h, bool) {
    std::printf("instance %d: the plug-in closed its editor\n", from(h).number);
}
const clap_host_gui_t kHostGui = {&hintsChanged, &requestResize, &requestShowHide, &requestShowHide, &guiClosed};

bool registerTimer(const clap_host_t* h, uint32_t periodMs, clap_id* id) {
    Instance& in = from(h);
    Host& host = *in.owner;
    Timer t;
    t.instance = &in;
    t.id = host.nextTimer++;
    t.period = std::chrono::milliseconds(std::max<uint32_t>(periodMs, 1));
    t.due = Clock::now() + t.period;
    host.timers.push_back(t);
    *id = t.id;
    return true;
}
bool unregisterTimer(const clap_host_t* h, clap_id id) {
    Host& host = *from(h).owner;
    const auto before = host.timers.size();
    host.timers.erase(std::remove_if(host.timers.begin(), host.timers.end(), [&](const Timer& t) { return t.id == id; }),
                      host.timers.end());
    return host.timers.size() != before;
}
const clap_host_timer_support_t kHostTimer = {&registerTimer, &unregisterTimer};

bool isMainThread(const clap_host_t* h) { return std::this_thread::get_id() == from(h).owner->mainThread; }
bool isAudioThread(const clap_host_t* h) { return std::this_thread::get_id() == from(h).owner->audioThread.load(); }
const clap_host_thread_check_t kThreadCheck = {&isMainThread, &isAudioThread};

void paramsRescan(const clap_host_t*, clap_param_rescan_flags) {}
void paramsClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
// While the audio thread runs, its next block serves; stopped, the main loop flushes.
void paramsFlush(const clap_host_t* h) { from(h).flushRequested = true; }
const clap_host_params_t kHostParams = {&paramsRescan, &paramsClear, &paramsFlush};

void latencyChanged(const clap_host_t*) {}
const clap_host_latency_t kHostLatency = {&latencyChanged};

const void* hostExtension(const clap_host_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kHostGui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kHostTimer;
    if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &kThreadCheck;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kHostParams;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kHostLatency;
    return nullptr;
}
void requestNothing(const clap_host_t*) {}
void requestCallback(const clap_host_t* h) { from(h).callbackRequested = true; }

// ------------------------------------------------------------------ audio

struct InEvents {
    std::array<clap_event_param_value_t, 64> events{};
    uint32_t count = 0;
    static uint32_t size(const clap_input_events_t* list) { return static_cast<const InEvents*>(list->ctx)->count; }
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index) {
        return &static_cast<const InEvents*>(list->ctx)->events[index].header;
    }
};

bool pushOut(const clap_output_events_t* list, const clap_event_header_t* e) {
    Instance& in = *static_cast<Instance*>(list->ctx);
    if (e->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
    if (e->type == CLAP_EVENT_PARAM_VALUE) {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
        const int slot = in.slotOf(v->param_id);
        if (slot < 0) return true;
        in.values[static_cast<size_t>(slot)].store(v->value, std::memory_order_relaxed);
        // Meters change every block: kept, not reported.
        if (!in.paramList[static_cast<size_t>(slot)].output) in.fromAudio.push({e->type, v->param_id, v->value});
    } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
        const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(e);
        in.fromAudio.push({e->type, g->param_id, 0.0});
    }
    return true;
}

void audioThread(Host& host) {
    host.audioThread = std::this_thread::get_id();
    for (auto& in : host.instances) in->plugin->start_processing(in->plugin);
    std::array<std::array<float, kBlock>, kMaxChannels> inBuf{}, outBuf{};
    std::array<float*, kMaxChannels> inPtr{}, outPtr{};
    for (uint32_t c = 0; c < kMaxChannels; ++c) {
        inPtr[c] = inBuf[c].data();
        outPtr[c] = outBuf[c].data();
    }
    InEvents events;
    const clap_input_events_t inEvents{&events, &InEvents::size, &InEvents::get};
    const auto blockTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBlock / kRate));
    auto next = Clock::now();
    int64_t steady = 0;
    double phase = 0.0;
    while (host.running.load()) {
        // A 1 kHz tone at half scale: enough for the compressor to work on (the detector
        // ignores a constant signal).
        for (uint32_t i = 0; i < kBlock; ++i) {
            const auto s = static_cast<float>(0.5 * std::sin(phase));
            phase += 2.0 * M_PI * 1000.0 / kRate;
            if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
            for (uint32_t c = 0; c < kMaxChannels; ++c) inBuf[c][i] = s;
        }
        for (auto& in : host.instances) {
            events.count = 0;
            Event e;
            while (events.count < events.events.size() && in->toAudio.pop(e)) {
                clap_event_param_value_t& v = events.events[events.count++];
                v = {};
                v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                v.param_id = e.id;
                v.note_id = -1;
                v.port_index = v.channel = v.key = -1;
                v.value = e.value;
            }
            const clap_output_events_t outEvents{in.get(), &pushOut};
            clap_audio_buffer_t inAudio{inPtr.data(), nullptr, in->inChannels, 0, 0};
            clap_audio_buffer_t outAudio{outPtr.data(), nullptr, in->outChannels, 0, 0};
            clap_process_t proc{};
            proc.steady_time = steady;
            proc.frames_count = kBlock;
            proc.audio_inputs = &inAudio;
            proc.audio_outputs = &outAudio;
            proc.audio_inputs_count = in->inChannels ? 1 : 0;
            proc.audio_outputs_count = in->outChannels ? 1 : 0;
            proc.in_events = &inEvents;
            proc.out_events = &outEvents;
            in->plugin->process(in->plugin, &proc);
        }
        steady += kBlock;
        next += blockTime;
        const auto now = Clock::now();
        if (now > next + std::chrono::milliseconds(100)) next = now;  // fell behind: do not race
        std::this_thread::sleep_until(next);
    }
    for (auto& in : host.instances) in->plugin->stop_processing(in->plugin);
}

// ------------------------------------------------------------------ main loop

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "claphost: %s\n", what.c_str());
    std::exit(1);
}

std::string valueText(const Instance& in, const Param& p, double value) {
    char text[256] = {};
    if (!in.params->value_to_text(in.plugin, p.id, value, text, sizeof text)) return {};
    return text;
}

void printValue(const Instance& in, const Param& p, double value) {
    std::printf("instance %d: %s = %.6g \"%s\"\n", in.number, p.name.c_str(), value, valueText(in, p, value).c_str());
}

bool openEditor(Host& host, Instance& in, int x, int y) {
    if (!in.gui || !in.gui->is_api_supported(in.plugin, CLAP_WINDOW_API_X11, false)) return false;
    if (!in.gui->create(in.plugin, CLAP_WINDOW_API_X11, false)) return false;
    uint32_t w = 0, h = 0;
    if (!in.gui->get_size(in.plugin, &w, &h) || w == 0 || h == 0) w = 400, h = 300;
    const int screen = DefaultScreen(host.display);
    in.window = XCreateSimpleWindow(host.display, RootWindow(host.display, screen), x, y, w, h, 0,
                                    BlackPixel(host.display, screen), BlackPixel(host.display, screen));
    const std::string title = "claphost " + std::to_string(in.number);
    XStoreName(host.display, in.window, title.c_str());
    XSetWMProtocols(host.display, in.window, &host.wmDelete, 1);
    XMapWindow(host.display, in.window);
    XSync(host.display, False);
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = in.window;
    if (!in.gui->set_parent(in.plugin, &parent)) return false;
    // The editor may open at another size than it first said (a stored zoom): ask again.
    uint32_t w2 = w, h2 = h;
    if (in.gui->get_size(in.plugin, &w2, &h2) && (w2 != w || h2 != h) && w2 > 0 && h2 > 0) {
        XResizeWindow(host.display, in.window, w2, h2);
        w = w2, h = h2;
    }
    if (!in.gui->show(in.plugin)) return false;
    XSync(host.display, False);
    in.editorOpen = true;
    std::printf("instance %d: editor 0x%lx %ux%u\n", in.number, static_cast<unsigned long>(in.window), w, h);
    clap_gui_resize_hints_t hints{};
    if (!in.gui->get_resize_hints(in.plugin, &hints))
        std::printf("instance %d: resize hints: none given\n", in.number);
    else
        std::printf("instance %d: resize hints: %s\n", in.number,
                    hints.can_resize_horizontally || hints.can_resize_vertically ? "resizable" : "fixed size");
    return true;
}

void closeEditor(Host& host, Instance& in) {
    if (!in.editorOpen) return;
    in.gui->hide(in.plugin);
    in.gui->destroy(in.plugin);
    in.editorOpen = false;
    // Timers the editor left behind would fire into a closed editor.
    const bool leftTimers = std::any_of(host.timers.begin(), host.timers.end(),
                                        [&](const Timer& t) { return t.instance == &in; });
    if (leftTimers) {
        std::printf("instance %d: the closed editor left a timer registered\n", in.number);
        host.timers.erase(std::remove_if(host.timers.begin(), host.timers.end(),
                                         [&](const Timer& t) { return t.instance == &in; }),
                          host.timers.end());
    }
    XDestroyWindow(host.display, in.window);
    XSync(host.display, False);
    in.window = 0;
    std::printf("instance %d: editor closed\n", in.number);
}

Instance* instanceByNumber(Host& host, const std::string& word) {
    const int n = std::atoi(word.c_str());
    if (n < 1 || n > static_cast<int>(host.instances.size())) return nullptr;
    return host.instances[static_cast<size_t>(n - 1)].get();
}

void command(Host& host, const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb.empty()) return;
    if (verb == "quit") {
        host.running = false;
    } else if (verb == "values") {
        // As each instance holds them (not as we last heard): which instance an edit
        // reached is the question tests ask.
        for (auto& in : host.instances)
            for (size_t i = 0; i < in->paramList.size(); ++i) {
                double v = in->values[i].load();
                in->params->get_value(in->plugin, in->paramList[i].id, &v);
                printValue(*in, in->paramList[i], v);
            }
        std::printf("values end\n");
    } else if (verb == "close") {
        std::string n;
        words >> n;
        if (Instance* in = instanceByNumber(host, n)) closeEditor(host, *in);
        else std::printf("no instance %s\n", n.c_str());
    } else if (verb == "set") {
        std::string n, rest;
        words >> n;
        std::getline(words, rest);
        Instance* in = instanceByNumber(host, n);
        // NAME may hold spaces: the value is the last word.
        const size_t cut = rest.find_last_of(' ');
        const std::string name = cut == std::string::npos ? "" : rest.substr(1, cut - 1);
        const int slot = [&] {
            if (!in) return -1;
            for (size_t i = 0; i < in->paramList.size(); ++i)
                if (in->paramList[i].name == name) return static_cast<int>(i);
            return -1;
        }();
        if (slot < 0) {
            std::printf("no parameter \"%s\" on instance %s\n", name.c_str(), n.c_str());
            return;
        }
        const double value = std::strtod(rest.c_str() + cut + 1, nullptr);
        in->toAudio.push({CLAP_EVENT_PARAM_VALUE, in->paramList[static_cast<size_t>(slot)].id, value});
        in->values[static_cast<size_t>(slot)] = value;
    } else {
        std::printf("unknown command: %s\n", verb.c_str());
    }
}

void drainEvents(Instance& in) {
    Event e;
    while (in.fromAudio.pop(e)) {
        const int slot = in.slotOf(e.id);
        if (slot < 0) continue;
        const Param& p = in.paramList[static_cast<size_t>(slot)];
        if (e.type == CLAP_EVENT_PARAM_VALUE)
            printValue(in, p, e.value);
        else
            std::printf("instance %d: %s %s\n", in.number, e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end",
                        p.name.c_str());
    }
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "claphost: %s\nusage: claphost gui MODULE.clap [--id ID] [--instances N] [--seconds S] [--stopped]\n", why);
    std::exit(2);
}

}  // namespace

int runGui(const std::vector<std::string>& args) {
    if (args.empty()) usage("gui needs a module");
    const std::string path = args[0];
    std::string id;
    int count = 1;
    double seconds = 600.0;
    bool stopped = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& k = args[i];
        if (k == "--stopped") {
            stopped = true;
            continue;
        }
        if (i + 1 >= args.size()) usage((k + " needs a value").c_str());
        const std::string& v = args[++i];
        if (k == "--id") {
            id = v;
        } else if (k == "--instances") {
            count = std::atoi(v.c_str());
            if (count < 1 || count > 16) usage("--instances takes 1..16");
        } else if (k == "--seconds") {
            seconds = std::strtod(v.c_str(), nullptr);
            if (!(seconds > 0.0)) usage("--seconds takes a positive number");
        } else {
            usage(("unknown option " + k).c_str());
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    Host host;
    host.stopped = stopped;
    host.mainThread = std::this_thread::get_id();
    host.display = XOpenDisplay(nullptr);
    if (!host.display) fail("cannot open the X display");
    host.wmDelete = XInternAtom(host.display, "WM_DELETE_WINDOW", False);

    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) fail("cannot load " + path + ": " + dlerror());
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    if (!entry || !entry->init(path.c_str())) fail("no usable clap_entry in " + path);
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory || factory->get_plugin_count(factory) == 0) fail("no plug-in in " + path);
    if (id.empty()) id = factory->get_plugin_descriptor(factory, 0)->id;

    for (int n = 1; n <= count; ++n) {
        auto in = std::make_unique<Instance>();
        in->owner = &host;
        in->number = n;
        in->host = {CLAP_VERSION, in.get(), "claphost", "QRT", "", "1.0",
                    &hostExtension, &requestNothing, &requestNothing, &requestCallback};
        in->plugin = factory->create_plugin(factory, &in->host, id.c_str());
        if (!in->plugin || !in->plugin->init(in->plugin)) fail("cannot create plug-in " + id);
        const clap_plugin_t* p = in->plugin;
        in->gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
        in->params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
        in->timer = static_cast<const clap_plugin_timer_support_t*>(p->get_extension(p, CLAP_EXT_TIMER_SUPPORT));
        if (!in->gui || !in->params) fail("the plug-in has no editor or no parameters");
        const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
        clap_audio_port_info_t info{};
        if (ports && ports->count(p, true) > 0 && ports->get(p, 0, true, &info)) in->inChannels = info.channel_count;
        if (ports && ports->count(p, false) > 0 && ports->get(p, 0, false, &info)) in->outChannels = info.channel_count;
        if (in->inChannels > kMaxChannels || in->outChannels > kMaxChannels) fail("too many channels");
        const uint32_t n_params = in->params->count(p);
        in->values = std::make_unique<std::atomic<double>[]>(n_params);
        for (uint32_t i = 0; i < n_params; ++i) {
            clap_param_info_t pi{};
            in->params->get_info(p, i, &pi);
            in->paramList.push_back({pi.id, pi.name, (pi.flags & CLAP_PARAM_IS_READONLY) != 0});
            double v = pi.default_value;
            in->params->get_value(p, pi.id, &v);
            in->values[i] = v;
        }
        if (!stopped && !p->activate(p, kRate, 1, kBlock)) fail("cannot activate");
        host.instances.push_back(std::move(in));
    }
    // Side by side, a little apart; tests move them as they need.
    for (auto& in : host.instances)
        if (!openEditor(host, *in, (in->number - 1) * 420, 0))
            fail("instance " + std::to_string(in->number) + ": cannot open the editor");

    std::thread audio;
    if (!stopped) audio = std::thread(&audioThread, std::ref(host));
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    bool readStdin = true;
    std::string pending;
    while (host.running.load()) {
        auto now = Clock::now();
        if (now >= end) break;
        auto wake = std::min(end, now + std::chrono::milliseconds(50));
        for (const Timer& t : host.timers) wake = std::min(wake, t.due);
        pollfd fds[2] = {{ConnectionNumber(host.display), POLLIN, 0}, {0, POLLIN, 0}};
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        if (XPending(host.display) == 0) poll(fds, readStdin ? 2 : 1, static_cast<int>(std::max<int64_t>(waitMs, 0)));

        while (XPending(host.display) > 0) {
            XEvent ev;
            XNextEvent(host.display, &ev);
            if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == host.wmDelete)
                for (auto& in : host.instances)
                    if (in->window == ev.xclient.window) closeEditor(host, *in);
        }
        if (readStdin && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[1024];
            const ssize_t got = read(0, buffer, sizeof buffer);
            if (got <= 0) {
                readStdin = false;
            } else {
                pending.append(buffer, static_cast<size_t>(got));
                for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                    command(host, pending.substr(0, nl));
                    pending.erase(0, nl + 1);
                }
            }
        }
        // Timers that are due, each once; a timer callback may register or drop timers.
        now = Clock::now();
        std::vector<std::pair<Instance*, clap_id>> due;
        for (Timer& t : host.timers)
            if (t.due <= now) {
                due.emplace_back(t.instance, t.id);
                t.due = std::max(t.due + t.period, now);
            }
        for (const auto& [in, timerId] : due)
            if (in->timer && std::any_of(host.timers.begin(), host.timers.end(),
                                         [&](const Timer& t) { return t.id == timerId; }))
                in->timer->on_timer(in->plugin, timerId);
        for (auto& in : host.instances) {
            if (in->callbackRequested.exchange(false)) in->plugin->on_main_thread(in->plugin);
            // Inactive, a flush belongs on the main thread; its output events take the
            // path process()'s would.
            if (host.stopped && in->flushRequested.exchange(false)) {
                InEvents none;
                const clap_input_events_t inEvents{&none, &InEvents::size, &InEvents::get};
                const clap_output_events_t outEvents{in.get(), &pushOut};
                in->params->flush(in->plugin, &inEvents, &outEvents);
                std::printf("instance %d: flush\n", in->number);
            }
            drainEvents(*in);
        }
        if (std::none_of(host.instances.begin(), host.instances.end(), [](const auto& in) { return in->editorOpen; }))
            break;
    }
    host.running = false;
    if (audio.joinable()) audio.join();
    for (auto& in : host.instances) {
        drainEvents(*in);
        closeEditor(host, *in);
        if (!stopped) in->plugin->deactivate(in->plugin);
        in->plugin->destroy(in->plugin);
    }
    host.instances.clear();
    XCloseDisplay(host.display);
    entry->deinit();
    dlclose(handle);
    return 0;
}

}  // namespace claphost
