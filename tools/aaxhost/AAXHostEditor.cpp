// `aaxhost editor`: a host window that embeds the plug-in's editor through the
// effect-GUI object, as a digital audio workstation shows a plug-in window:
//  - the window takes the size the GUI object asks for (GetViewSize, then SetViewSize
//    whenever the editor changes size, e.g. its zoom);
//  - a host timer of about 30 Hz calls the instance's timers (direct data, parameters,
//    GUI TimerWakeup), which is also when the editor handles its window events;
//  - an audio thread renders IN (or a generated drum loop) in a loop, silently, so the
//    gain-reduction meter moves;
//  - every change of a host parameter is printed, whoever made it, and so is every
//    click the editor hands to the host;
//  - lines on standard input act as the host: "set ID=VALUE" plays automation,
//    "zoom F" restores the instance's state at another zoom, "reopen" closes and opens
//    the plug-in window, "quit" ends.
// With --render the same editor is opened in an offscreen view and its picture written
// to a PNG file; no display is needed.

#include "AAXHostEditor.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include <cairo.h>

#include "AAXHostAudioFile.h"
#include "AAXHostInstance.h"
#include "AAXHostModule.h"
#include "AAXHostTool.h"
#include "DemoSignals.h"

// Xlib last: its macros (None, Bool, Status, Success) must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace aaxhost {

namespace {

constexpr AAX_CTypeID kFullStateChunkID = 0x416C6C20;
// The zoom percent inside the full-state chunk: prefix (8) + container header offset 33.
constexpr size_t kChunkZoomOffset = 8 + 33;
constexpr int kTimerMs = 33;
constexpr int32_t kBlock = 256;
constexpr float kDefaultRate = 48000.0f;

const char* const kUsage =
    "usage: aaxhost editor --variant mono|stereo [IN] [--zoom F] [--seconds S] [--render OUT.png]\n"
    "\n"
    "Opens the plug-in's editor inside a host window. An audio thread plays IN (or a\n"
    "generated drum loop) through the plug-in in a loop, silently, so the meter moves.\n"
    "Every change of a host parameter is printed; so is every click the editor hands to\n"
    "the host. Lines on standard input act as the host:\n"
    "  set ID=VALUE   automation: the host moves a parameter (\"set 4: Time=0.8\")\n"
    "  zoom F         restore the instance's state at zoom F (0.7..4)\n"
    "  reopen         close the plug-in window and open it again\n"
    "  quit           end\n"
    "\n"
    "  --variant V    mono or stereo (default stereo)\n"
    "  --zoom F       open at zoom F, 0.7..4 (the instance's state is restored with it)\n"
    "  --seconds S    end after S seconds (with --render: how long the audio plays\n"
    "                 before the picture is taken, default 1)\n"
    "  --render OUT   draw the hosted editor without a display into a PNG file\n";

std::atomic<bool> gInterrupted{false};

// Xlib's default error handler ends the process, and its handler is one for every
// connection of the process, the plug-in's included. Like other hosts, this one keeps
// running: a plug-in window's teardown produces stray errors about windows that are
// already gone (seen with DGL's embedded windows), which harm nothing.
int gXErrors = 0;
int onXError(Display*, XErrorEvent*) {
    ++gXErrors;
    return 0;
}
void onSignal(int) { gInterrupted.store(true); }

struct Options {
    std::string variant = "stereo";
    std::string input;
    double zoom = 0.0;  // 0: as the instance has it
    double seconds = 0.0;
    std::string render;
};

struct UsageError {
    std::string text;
};

double number(const std::vector<std::string>& args, size_t& i, const char* what) {
    if (i + 1 >= args.size()) throw UsageError{std::string(what) + " needs a value"};
    const std::string& text = args[++i];
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(v)) throw UsageError{std::string("not a number for ") + what + ": " + text};
    return v;
}

Options parse(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--variant") {
            if (i + 1 >= args.size()) throw UsageError{"--variant needs a value"};
            o.variant = args[++i];
            if (o.variant != "mono" && o.variant != "stereo") throw UsageError{"--variant must be mono or stereo"};
        } else if (a == "--zoom") {
            o.zoom = number(args, i, "--zoom");
            if (o.zoom < 0.7 || o.zoom > 4.0) throw UsageError{"--zoom must lie in 0.7..4"};
        } else if (a == "--seconds") {
            o.seconds = number(args, i, "--seconds");
            if (o.seconds <= 0.0 || o.seconds > 1e6) throw UsageError{"--seconds must lie above 0"};
        } else if (a == "--render") {
            if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError{"--render needs a file"};
            o.render = args[++i];
        } else if (a == "--") {
            if (i + 1 < args.size()) o.input = args[++i];
            if (i + 1 < args.size()) throw UsageError{"one input file at most"};
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError{"unknown option: " + a};
        } else {
            if (!o.input.empty()) throw UsageError{"one input file at most"};
            o.input = a;
        }
    }
    return o;
}

// The host's side of the plug-in window: an X11 window of ours, or an offscreen surface
// that keeps the last picture.
class HostView final : public AAX_IViewContainer, public AAX_IViewSurface {
public:
    HostView(std::ostream& out, Display* display, ::Window window) : out_(out), display_(display), window_(window) {}

    int32_t GetType() override { return display_ ? kX11 : kOffscreen; }
    void* GetPtr() override {
        if (display_) return reinterpret_cast<void*>(static_cast<uintptr_t>(window_));
        return static_cast<AAX_IViewSurface*>(this);
    }
    AAX_Result SetViewSize(float vertical, float horizontal) override {
        const auto w = static_cast<unsigned>(std::max(1.0f, std::round(horizontal)));
        const auto h = static_cast<unsigned>(std::max(1.0f, std::round(vertical)));
        if (w == width_ && h == height_) return AAX_SUCCESS;
        width_ = w;
        height_ = h;
        if (display_) {
            XResizeWindow(display_, window_, w, h);
            XFlush(display_);
        }
        out_ << "host window resized to " << w << "x" << h << std::endl;
        return AAX_SUCCESS;
    }
    AAX_Result HandleParameterMouseDown(const char* id, uint32_t modifiers) override {
        out_ << "host: click on \"" << (id ? id : "") << "\" with modifiers " << modifiers << std::endl;
        return AAX_SUCCESS;
    }
    void Present(const unsigned char* pixels, int32_t width, int32_t height, int32_t stride) override {
        if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return;
        picture_.assign(pixels, pixels + static_cast<size_t>(stride) * static_cast<size_t>(height));
        pictureWidth_ = width;
        pictureHeight_ = height;
        pictureStride_ = stride;
    }

    void setSize(unsigned w, unsigned h) {
        width_ = w;
        height_ = h;
    }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    bool hasPicture() const { return !picture_.empty(); }
    // The last picture as PNG bytes.
    bool pictureAsPNG(std::vector<unsigned char>& png) const {
        if (picture_.empty()) return false;
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            const_cast<unsigned char*>(picture_.data()), CAIRO_FORMAT_ARGB32, pictureWidth_, pictureHeight_,
            pictureStride_);
        png.clear();
        const cairo_status_t status = cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* data, unsigned int length) {
                auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
                bytes->insert(bytes->end(), data, data + length);
                return CAIRO_STATUS_SUCCESS;
            },
            &png);
        cairo_surface_destroy(surface);
        return status == CAIRO_STATUS_SUCCESS;
    }

private:
    std::ostream& out_;
    Display* display_;
    ::Window window_;
    unsigned width_ = 0, height_ = 0;
    std::vector<unsigned char> picture_;
    int32_t pictureWidth_ = 0, pictureHeight_ = 0, pictureStride_ = 0;
};

// Prints every host parameter whose value changed since the last call.
class ParameterWatch {
public:
    explicit ParameterWatch(Instance& inst) : inst_(inst) { poll(nullptr); }

    void poll(std::ostream* out) {
        AAX_IEffectParameters& p = inst_.parameters();
        int32_t count = 0;
        p.GetNumberOfParameters(&count);
        for (int32_t i = 0; i < count; ++i) {
            std::string id;
            double v = 0.0;
            if (p.GetParameterIDFromIndex(i, &id) != AAX_SUCCESS || p.GetParameterNormalizedValue(id.c_str(), &v))
                continue;
            auto [it, fresh] = values_.try_emplace(id, v);
            if (!fresh && it->second == v) continue;
            it->second = v;
            if (!out || fresh) continue;
            std::string text;
            if (p.GetParameterStringFromValue(id.c_str(), v, &text, 32) != AAX_SUCCESS)
                p.GetParameterValueString(id.c_str(), &text, 32);
            char value[32];
            std::snprintf(value, sizeof value, "%.4f", v);
            *out << "parameter " << id << " = " << text << " (" << value << ")" << std::endl;
        }
    }

private:
    Instance& inst_;
    std::map<std::string, double> values_;
};

// Restores the instance's own state with another zoom, as loading a project saved at
// that zoom does.
bool restoreAtZoom(Instance& inst, double zoom, std::ostream& err) {
    std::vector<uint8_t> state;
    if (inst.getChunk(kFullStateChunkID, &state) != AAX_SUCCESS || state.size() < kChunkZoomOffset + 4) {
        err << "aaxhost: the plug-in gave no state to restore the zoom with\n";
        return false;
    }
    const auto percent = static_cast<int32_t>(std::lround(zoom * 100.0));
    std::memcpy(state.data() + kChunkZoomOffset, &percent, 4);
    const AAX_Result r = inst.setChunk(kFullStateChunkID, state.data(), state.size());
    if (r != AAX_SUCCESS) {
        err << "aaxhost: the plug-in refused its state at zoom " << zoom << " (" << r << ")\n";
        return false;
    }
    return true;
}

struct Source {
    std::vector<std::vector<float>> channels;  // one per plug-in channel
    float rate = kDefaultRate;
};

bool loadSource(const Options& o, size_t wanted, Source& source, std::ostream& err) {
    if (o.input.empty()) {
        const std::vector<float> loop = QRTTools::drumLoop(kDefaultRate);
        source.channels.assign(wanted, loop);
        return true;
    }
    AudioData in;
    std::string error;
    if (!readAudio(o.input, in, &error)) {
        err << "aaxhost: " << error << "\n";
        return false;
    }
    if (in.frames() == 0 || in.channels.empty()) {
        err << "aaxhost: " << o.input << " holds no audio\n";
        return false;
    }
    source.rate = static_cast<float>(in.sampleRate);
    // A mono file feeds both channels of the stereo variant; the mono variant plays
    // the first channel of anything.
    for (size_t c = 0; c < wanted; ++c) source.channels.push_back(in.channels[std::min(c, in.channels.size() - 1)]);
    return true;
}

std::unique_ptr<Instance> makeInstance(Module& module, const Options& o, float rate, std::ostream& err) {
    const AAX_Result reg = module.startupAndRegister();
    if (reg != AAX_SUCCESS) {
        err << "aaxhost: registration failed (" << reg << ")\n";
        return nullptr;
    }
    InstanceOptions io;
    io.sampleRate = rate;
    io.maxBlock = kBlock;
    std::string error;
    auto inst = Instance::create(module.description(), AAX_FourChar(o.variant == "mono" ? "VLMm" : "VLMs"), io, &error);
    if (!inst) {
        err << "aaxhost: " << error << "\n";
        return nullptr;
    }
    if (!inst->gui()) {
        err << "aaxhost: the plug-in has no editor\n";
        return nullptr;
    }
    if (o.zoom > 0.0 && !restoreAtZoom(*inst, o.zoom, err)) return nullptr;
    return inst;
}

int renderPicture(Module& module, const Options& o, std::ostream& out, std::ostream& err) {
    Source source;
    const size_t channels = o.variant == "mono" ? 1 : 2;
    if (!loadSource(o, channels, source, err)) return 1;
    auto inst = makeInstance(module, o, source.rate, err);
    if (!inst) return 1;
    HostView view(out, nullptr, 0);
    AAX_Point size;
    inst->gui()->GetViewSize(&size);
    view.setSize(static_cast<unsigned>(size.horz), static_cast<unsigned>(size.vert));
    inst->gui()->SetViewContainer(&view);

    // The audio plays on this thread between the host's timer ticks, at the pace of
    // the clock, so the meter's needle moves as it would on screen.
    std::vector<float> scratch(kBlock);
    std::vector<std::vector<float>> outBuffers(channels, std::vector<float>(kBlock));
    size_t position = 0;
    const size_t length = source.channels[0].size();
    const double seconds = o.seconds > 0.0 ? o.seconds : 1.0;
    const auto ticks = static_cast<int>(std::ceil(seconds * 1000.0 / kTimerMs));
    const auto framesPerTick = static_cast<size_t>(source.rate * kTimerMs / 1000.0f);
    auto next = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; ++t) {
        for (size_t done = 0; done < framesPerTick;) {
            const auto n = static_cast<int32_t>(std::min<size_t>({static_cast<size_t>(kBlock), framesPerTick - done,
                                                                  length - position}));
            const float* in[2] = {nullptr, nullptr};
            float* outs[2] = {nullptr, nullptr};
            for (size_t c = 0; c < channels; ++c) {
                in[c] = source.channels[c].data() + position;
                outs[c] = outBuffers[c].data();
            }
            inst->render(in, outs, n);
            position = (position + static_cast<size_t>(n)) % length;
            done += static_cast<size_t>(n);
        }
        inst->timer();
        next += std::chrono::milliseconds(kTimerMs);
        std::this_thread::sleep_until(next);
    }
    inst->timer();
    std::vector<unsigned char> png;
    std::string error;
    const bool drawn = view.pictureAsPNG(png);
    inst->gui()->SetViewContainer(nullptr);
    if (!drawn) {
        err << "aaxhost: the plug-in drew nothing\n";
        return 1;
    }
    if (!writeFileAtomically(o.render, png, &error)) {
        err << "aaxhost: " << error << "\n";
        return 1;
    }
    out << "editor drawn into " << o.render << " (" << view.width() << "x" << view.height() << ")" << std::endl;
    return 0;
}

// One line of standard input, as the host acts on it.
enum class Command { Nothing, Quit, Reopen };

Command hostCommand(const std::string& line, Instance& inst, std::ostream& out, std::ostream& err) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb.empty()) return Command::Nothing;
    std::string rest;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    if (verb == "quit") return Command::Quit;
    if (verb == "reopen") return Command::Reopen;
    if (verb == "set") {
        ParameterChange change;
        if (!parseSetting(rest, change) || change.value < 0.0 || change.value > 1.0) {
            err << "aaxhost: set needs ID=VALUE with VALUE in 0..1: " << rest << std::endl;
            return Command::Nothing;
        }
        if (inst.automationPlayback(change.id, change.value) != AAX_SUCCESS)
            err << "aaxhost: no such parameter: " << change.id << std::endl;
        else
            out << "automation " << change.id << " = " << change.value << std::endl;
        return Command::Nothing;
    }
    if (verb == "zoom") {
        char* end = nullptr;
        const double f = std::strtod(rest.c_str(), &end);
        if (rest.empty() || *end || !(f >= 0.7 && f <= 4.0)) {
            err << "aaxhost: zoom needs a factor in 0.7..4: " << rest << std::endl;
            return Command::Nothing;
        }
        restoreAtZoom(inst, f, err);
        return Command::Nothing;
    }
    err << "aaxhost: unknown command: " << verb << " (set, zoom, reopen, quit)" << std::endl;
    return Command::Nothing;
}

int runWindow(Module& module, const Options& o, std::ostream& out, std::ostream& err) {
    XSetErrorHandler(&onXError);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        err << "aaxhost: cannot open display (is DISPLAY set?); --render draws without one\n";
        return 1;
    }
    struct DisplayCloser {
        Display* d;
        ~DisplayCloser() { XCloseDisplay(d); }
    } closer{display};

    Source source;
    const size_t channels = o.variant == "mono" ? 1 : 2;
    if (!loadSource(o, channels, source, err)) return 1;
    auto inst = makeInstance(module, o, source.rate, err);
    if (!inst) return 1;

    AAX_Point size;
    inst->gui()->GetViewSize(&size);
    const auto w = static_cast<unsigned>(std::max(1.0f, std::round(size.horz)));
    const auto h = static_cast<unsigned>(std::max(1.0f, std::round(size.vert)));
    const int screen = DefaultScreen(display);
    const ::Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, w, h, 0,
                                                BlackPixel(display, screen), BlackPixel(display, screen));
    const std::string title = "aaxhost - QRT Velmora (" + o.variant + ")";
    XStoreName(display, window, title.c_str());
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XSync(display, False);

    HostView view(out, display, window);
    view.setSize(w, h);
    out << "host window 0x" << std::hex << window << std::dec << " " << w << "x" << h << std::endl;
    inst->gui()->SetViewContainer(&view);
    out << "view opened" << std::endl;

    // The loop plays on the audio thread; the host allows it blocks at the clock's pace.
    std::vector<const float*> in;
    std::vector<std::vector<float>> outBuffers(channels, std::vector<float>(source.channels[0].size()));
    std::vector<float*> outs;
    for (size_t c = 0; c < channels; ++c) {
        in.push_back(source.channels[c].data());
        outs.push_back(outBuffers[c].data());
    }
    inst->startAudioThread(in, outs, static_cast<int64_t>(source.channels[0].size()), kBlock, true);

    ParameterWatch watch(*inst);
    gInterrupted.store(false);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    bool stdinOpen = true;
    std::string pending;
    bool quit = false;
    while (!quit && !gInterrupted.load()) {
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (o.seconds > 0.0 && elapsed >= o.seconds) break;
        inst->allowBlocks(static_cast<int64_t>(elapsed * source.rate / kBlock) + 1);
        if (now >= next) {
            inst->timer();
            watch.poll(&out);
            next += std::chrono::milliseconds(kTimerMs);
            if (next < now) next = now + std::chrono::milliseconds(kTimerMs);
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) quit = true;
        }
        // Wait for the next tick, a line of input or an event of the host window.
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        ::poll(fds, stdinOpen ? 2 : 1, static_cast<int>(std::clamp<int64_t>(wait.count(), 0, kTimerMs)));
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                stdinOpen = false;
            } else {
                pending.append(buffer, static_cast<size_t>(n));
                for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                    const std::string line = pending.substr(0, eol);
                    pending.erase(0, eol + 1);
                    switch (hostCommand(line, *inst, out, err)) {
                        case Command::Quit: quit = true; break;
                        case Command::Reopen:
                            inst->gui()->SetViewContainer(nullptr);
                            out << "view closed" << std::endl;
                            inst->gui()->SetViewContainer(&view);
                            out << "view opened" << std::endl;
                            break;
                        case Command::Nothing: break;
                    }
                }
            }
        }
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    inst->stopAudioThread();
    inst->gui()->SetViewContainer(nullptr);
    inst.reset();
    XDestroyWindow(display, window);
    XSync(display, False);
    out << "host window closed" << std::endl;
    return 0;
}

}  // namespace

const char* editorUsage() { return kUsage; }

int editor(Module& module, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    try {
        o = parse(args);
    } catch (const UsageError& e) {
        err << "aaxhost: " << e.text << "\n" << kUsage;
        return 2;
    }
    return o.render.empty() ? runWindow(module, o, out, err) : renderPicture(module, o, out, err);
}

}  // namespace aaxhost
