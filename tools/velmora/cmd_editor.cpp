// `velmora editor`: the plug-in's editor in a window for a person to try, driven by a
// small stand-in host that runs the compressor on a generated drum loop so the meter
// moves; or the same editor rendered headless into a PNG file.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QRTMasterController.h"
#include "QRTPluginFormat.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"
#include "QRTResources.h"
#include "QRTSettingsStore.h"
#include "QRTVSTGUIEditorWrapperV4_PresetBar.h"
#include "VelmoraEditor.h"
#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"
#include "DemoSignals.h"
#include "cli.h"
#include "toolkit/FileDialog.h"
#include "toolkit/Headless.h"
#include "toolkit/PlatformFactory.h"
#include "toolkit/Timer.h"

#ifdef VELMORA_EDITOR_WINDOW
#include "toolkit/dgl/DglFileDialog.h"
#include "toolkit/dgl/DglWindow.h"
#include "toolkit/dgl/X11Support.h"
#endif

namespace velmora_cli {

namespace {

constexpr const char* kUsage =
    "Usage: velmora editor [--zoom F] [--parent WINDOW-ID | --embed] [--seconds S] [--still] [--quiet]\n"
    "                      [--format F]\n"
    "       velmora editor --render OUT.png [--zoom F] [--gr V] [--about] [--format F]\n"
    "                      [--browser [application|designer|my] | --config] [--message TEXT]\n"
    "                      [--save-as TEXT]\n"
    "\n"
    "Opens the plug-in's editor in a window. A stand-in host runs the compressor on a\n"
    "generated drum loop: turn the knobs and the gain-reduction meter follows. Every\n"
    "change is printed as the host would show it, with the value (0..1), and so is\n"
    "every hint that appears or goes.\n"
    "\n"
    "  --zoom F        editor zoom, 0.7 to 4 (default: the zoom stored by the bar)\n"
    "  --parent ID     open inside the X11 window ID (decimal or 0x hex), as a host does\n"
    "  --embed         open inside a plain window of our own standing in for a host\n"
    "  --seconds S     close after S seconds (default: when the window is closed)\n"
    "  --still         no drum loop: the meter rests at 0\n"
    "  --quiet         print nothing but the window line\n"
    "  --format F      the plug-in format whose texts the editor shows: aax (default),\n"
    "                  lv2, vst3, clap or jack\n"
    "  --render OUT    draw the editor into a PNG file instead (no display needed)\n"
    "  --gr V          with --render: the meter's value, 0..1 (default 0)\n"
    "  --about         with --render: show the about box\n"
    "  --browser [G]   with --render: the preset browser open (on group G)\n"
    "  --config        with --render: the configuration menu open\n"
    "  --message TEXT  with --render: a message box showing TEXT\n"
    "  --save-as TEXT  with --render: the bar's own name field (Save where no system\n"
    "                  dialog opens) holding TEXT, its last word selected\n"
    "  --answer-file-dialogs PATH|cancel\n"
    "                  answer every file dialog with PATH (or cancel it) without showing it\n";

// A parameter value the way the host shows it: "Ratio: 4:1".
std::string describe(int32_t id, double value) {
    char name[Velmora::kParameterTextSize] = {};
    char text[Velmora::kParameterTextSize] = {};
    Velmora::getParameterName(static_cast<uint32_t>(id), name);
    Velmora::getParameterDisplay(static_cast<uint32_t>(id), value, text);
    return std::string(name) + ": " + text;
}

// The host side of one editor: keeps the parameter values, echoes edits back to the
// editor the way a host does, feeds the processor, and owns the instance's preset
// manager (which talks to the "host" through the controller below).
class StandInHost : public Vantreel::QRTVSTGUIEditorWrapperV4_PresetBar {
public:
    // Starts from factory preset 0 so the editor opens on real values. The sample rate is set
    // before the values are pushed into the effect.
    explicit StandInHost(bool quiet)
        : QRTVSTGUIEditorWrapperV4_PresetBar(&VelmoraEditor::create, nullptr), mQuiet(quiet), mController(*this) {
        Velmora::getFactoryPreset(0, mValues, nullptr, nullptr);
        mEffect.setSampleRate(kSampleRate);
        // Every stored parameter reaches the processor, so the meter's compression matches the
        // values the editor will show.
        for (int id = 0; id < Velmora::kStoredParameterCount; ++id)
            mEffect.setParameterValue(static_cast<uint32_t>(id), mValues[id]);
        // The manager is made in the body, after mController is constructed, and is then handed to
        // the wrapper base.
        mManager = std::make_unique<QRTPresetManager>(&mController);
        setPresetManager(mManager.get());
    }

    // The editor is closed and the base's manager pointer is cleared before mManager, a member, is
    // destroyed after this body.
    ~StandInHost() override {
        close();
        setPresetManager(nullptr);
    }

    // After the editor opened: every parameter once, as hosts do.
    void reportAll() {
        for (int id = 0; id < Velmora::kStoredParameterCount; ++id) updateParameter(id, mValues[id]);
    }

    // A user edit from the editor, or one of the bar's control codes.
    void sendParameter(int32_t tag, double value) override {
        // The codes from kBrowserOpened to kConfigMenuClosed index kCodes by their offset; for
        // example kBrowserOpened + 2 prints "configuration menu opened".
        if (tag >= QRTControlCode::kBrowserOpened && tag <= QRTControlCode::kConfigMenuClosed) {
            static const char* const kCodes[] = {"browser opened", "browser closed", "configuration menu opened",
                                                 "configuration menu closed"};
            say(kCodes[tag - QRTControlCode::kBrowserOpened]);
            // A host returns codes above the parameters to the editor.
            updateParameter(tag, value);
            return;
        }
        // Tags outside the stored parameters and NaN values are dropped without a message.
        if (tag < 0 || tag >= Velmora::kStoredParameterCount || std::isnan(value)) return;
        // As a host does: the preset manager hears of the edit, then the host echoes it.
        if (mManager) mManager->onParameterChanged(tag, std::clamp(value, 0.0, 1.0));
        setHostValue(tag, value);
    }

    // Also tells when a hint appears or goes.
    // Also tells when the preset name or the zoom change.
    void idle() override {
        // The base idle runs first. Nothing is reported before a frame exists or under --quiet.
        QRTVSTGUIEditorWrapperV4_PresetBar::idle();
        if (!mFrame || mQuiet) return;
        if (nameControl) {
            // A modified preset shows as its name plus " *". Each string is printed only when it
            // differs from the one printed last, so idle calls stay silent while nothing changes.
            const std::string shown = nameControl->getName() + (nameControl->isModified() ? " *" : "");
            if (shown != mShownName) say("preset: " + (mShownName = shown));
        }
        if (zoomButton && zoomButton->getLabel() != mShownZoom) say("zoom: " + (mShownZoom = zoomButton->getLabel()));
        // The tooltip text is compared with the last one reported, so each appearance and
        // disappearance is printed once.
        const std::string& text = mFrame->getTooltipText();
        if (text == mShownHint) return;
        mShownHint = text;
        if (text.empty())
            say("hint hidden");
        else
            say("hint shown: " + text);
    }

    double value(int32_t id) const { return mValues[id]; }
    QRTPresetManager* manager() const { return mManager.get(); }

    // Runs the compressor over the drum loop up to `nowMs` and sends the meter value.
    void feedMeter(uint64_t nowMs) {
        // The first call only starts the clock, so no audio is processed until the next tick.
        if (mLastFeed == 0) mLastFeed = nowMs;
        // Elapsed milliseconds become frames; for example, 50 ms at 48000 Hz is 2400 frames.
        auto frames = static_cast<int64_t>((nowMs - mLastFeed) * kSampleRate / 1000.0);
        // The count is capped at a fifth of a second (9600 frames), so a stalled timer never makes
        // one call work through a long backlog.
        frames = std::min<int64_t>(frames, static_cast<int64_t>(kSampleRate / 5));
        mLastFeed = nowMs;
        // The drum loop is generated once, on first use, at the effect's sample rate.
        if (mLoop.empty()) mLoop = QRTTools::drumLoop(kSampleRate);
        while (frames > 0) {
            // Blocks are at most kBlock frames long, so 2400 frames make nine blocks of 256 and
            // one of 96.
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, kBlock));
            for (int32_t i = 0; i < n; ++i) {
                mBlock[i] = mLoop[mPosition];
                // The read position wraps modulo the loop's length, so the loop repeats without
                // end.
                mPosition = (mPosition + 1) % mLoop.size();
            }
            // One channel (the second pointer null) is enough to drive the meter.
            float* in[2] = {mBlock, nullptr};
            float* out[2] = {mBlock, nullptr};
            // Processing is in place: the input and output pointers both name mBlock.
            mEffect.processFloat(in, out, n);
            frames -= n;
        }
        double gr = 0.0;
        // A meter value is sent only when the effect reports one, and it goes out under the
        // editor's gain-reduction code, not a stored parameter id.
        if (mEffect.getOutputValue(Velmora::GainReduction, gr)) updateParameter(VelmoraEditor::kGainReductionCode, gr);
    }

    QRTRect size() const { return frameRect(); }
    // A render shows message boxes in the picture only.
    void setReportMessages(bool on) { mReportMessages = on; }

    // Lines the window tests read; --quiet keeps only the message boxes.
    void say(const std::string& line, bool always = false) {
        // Passing always = true bypasses --quiet, which message boxes use.
        if (mQuiet && !always) return;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

protected:
    void messageShown(const std::string& text, const std::string& caption) override {
        // Shown with always set, so even --quiet prints message boxes unless a render has turned
        // them off.
        if (mReportMessages) say("message box: [" + caption + "] " + text, true);
    }

private:
    static constexpr double kSampleRate = 48000.0;

    // The host's side of the parameter channel as the preset manager sees it.
    class Controller : public QRTMasterController {
    public:
        explicit Controller(StandInHost& host) : mHost(host) {}
        void setParameter(int32_t id, double value) override {
            // A change from the preset manager goes through setHostValue. Only when that accepts
            // it is the stored value sent to the editor again.
            if (mHost.setHostValue(id, value)) mHost.updateParameter(id, mHost.mValues[id]);
        }
        // Settings go straight to QRTSettingsStore, and its return code is passed back unchanged.
        int32_t writeSetting(int32_t id, double value) override { return QRTSettingsStore::writeSetting(id, value); }
        int32_t readSetting(int32_t id, double& value) override { return QRTSettingsStore::readSetting(id, value); }
        QRTPresetManager* getPresetManager() override { return mHost.mManager.get(); }
        // This host offers no parameters controller, so it returns null.
        QRTBaseParametersController* getParametersController() override { return nullptr; }

    private:
        StandInHost& mHost;
    };

    // Takes a parameter value into the host and the processor; prints it when it shows
    // differently. False for anything that is not a stored parameter.
    bool setHostValue(int32_t tag, double value) {
        // NaN is refused before clamping, because std::clamp would let NaN through.
        if (tag < 0 || tag >= Velmora::kStoredParameterCount || std::isnan(value)) return false;
        value = std::clamp(value, 0.0, 1.0);
        // Values are compared as displayed text, so two values that both read "Ratio: 4:1" print
        // nothing, while the new value is still stored and sent.
        const std::string before = describe(tag, mValues[tag]);
        mValues[tag] = value;
        mEffect.setParameterValue(static_cast<uint32_t>(tag), value);
        updateParameter(tag, value);
        const std::string after = describe(tag, value);
        if (after != before) {
            char number[32];
            // The raw 0..1 value is appended with four decimals, for example " (0.2500)".
            std::snprintf(number, sizeof number, " (%.4f)", value);
            say(after + number);
        }
        return true;
    }

    static constexpr int32_t kBlock = 256;

    bool mQuiet;
    Controller mController;
    std::unique_ptr<QRTPresetManager> mManager;
    std::string mShownHint;
    std::string mShownName;
    bool mReportMessages = true;
    std::string mShownZoom;
    // Indexed by parameter id, from 0 to kStoredParameterCount - 1.
    double mValues[Velmora::kStoredParameterCount] = {};
    Velmora::VelmoraEffect mEffect;
    // 0 means the meter has not been fed yet; see feedMeter.
    uint64_t mLastFeed = 0;
    std::vector<float> mLoop;
    // Index into mLoop of the next sample to play.
    size_t mPosition = 0;
    float mBlock[kBlock] = {};
};

struct Options {
    double zoom = 0.0;  // 0: the stored zoom (setting 59)
    bool browser = false;
    int32_t group = -1;  // -1: the manager's own
    bool config = false;
    std::string message;
    std::string saveAs;
    bool hasSaveAs = false;
    std::string dialogAnswer;
    std::string render;
    double gr = 0.0;
    bool about = false;
    // 0 means no parent window, which is why parse refuses 0 as an id.
    uintptr_t parent = 0;
    bool embed = false;
    double seconds = 0.0;
    bool still = false;
    bool quiet = false;
    QRTPluginFormat::Format format = QRTPluginFormat::Format::AAX;
};

double numberArg(std::span<const std::string> args, size_t& i, const char* what) {
    const std::string& text = optionValue(args, i, what);
    auto v = parseNumber(text);
    // args[i] is the value here, because optionValue moved i onto it.
    if (!v) throw UsageError(std::string("not a number for ") + what + ": " + args[i]);
    return *v;
}

Options parse(std::span<const std::string> args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--zoom") {
            o.zoom = numberArg(args, i, "--zoom");
            if (o.zoom < 0.7 || o.zoom > 4.0) throw UsageError("--zoom must lie in 0.7..4");
        } else if (a == "--render") {
            o.render = optionValue(args, i, "--render");
            if (o.render.empty()) throw UsageError("--render needs a file name");
        } else if (a == "--gr") {
            o.gr = numberArg(args, i, "--gr");
            if (o.gr < 0.0 || o.gr > 1.0) throw UsageError("--gr must lie in 0..1");
        } else if (a == "--about") {
            o.about = true;
        } else if (a == "--parent") {
            const std::string& id = optionValue(args, i, "--parent");
            char* end = nullptr;
            const unsigned long long v = std::strtoull(id.c_str(), &end, 0);
            // Base 0 accepts decimal or 0x hex, as in "0x3a00007". The whole text must be
            // consumed, and 0 is refused because it also means "no parent".
            if (id.empty() || *end || v == 0) throw UsageError("not a window id: " + id);
            o.parent = static_cast<uintptr_t>(v);
        } else if (a == "--embed") {
            o.embed = true;
        } else if (a == "--seconds") {
            o.seconds = numberArg(args, i, "--seconds");
            if (o.seconds <= 0.0) throw UsageError("--seconds must be above 0");
        } else if (a == "--still") {
            o.still = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--browser") {
            o.browser = true;
            // The group word is optional: the next argument is taken only if it does not begin
            // with "--", and a bare --browser leaves group at -1.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                const std::string& g = args[++i];
                if (g == "application")
                    o.group = QRTPresetLibrary::kApplication;
                else if (g == "designer")
                    o.group = QRTPresetLibrary::kDesigner;
                else if (g == "my")
                    o.group = QRTPresetLibrary::kMyPresets;
                else
                    throw UsageError("--browser takes application, designer or my: " + g);
            }
        } else if (a == "--format") {
            const std::string& name = optionValue(args, i, "--format");
            if (!QRTPluginFormat::parse(name, o.format))
                throw UsageError("--format takes aax, lv2, vst3, clap or jack: " + name);
        } else if (a == "--config") {
            o.config = true;
        } else if (a == "--save-as") {
            // --save-as, --message and --answer-file-dialogs take the next word as it is, even one
            // beginning with "--", unlike options read through optionValue.
            if (i + 1 >= args.size()) throw UsageError("--save-as needs a text");
            o.saveAs = args[++i];
            o.hasSaveAs = true;
        } else if (a == "--message") {
            if (i + 1 >= args.size()) throw UsageError("--message needs a text");
            o.message = args[++i];
        } else if (a == "--answer-file-dialogs") {
            if (i + 1 >= args.size()) throw UsageError("--answer-file-dialogs needs a path or \"cancel\"");
            o.dialogAnswer = args[++i];
        } else {
            throw UsageError("unknown option: " + a);
        }
    }
    // These combination checks run after the loop, so options may come in any order.
    if (o.parent && o.embed) throw UsageError("--parent and --embed exclude each other");
    if (!o.render.empty() && (o.parent || o.embed || o.seconds > 0 || o.still))
        throw UsageError("--render draws without a window; window options do not apply");
    // --gr is checked by value, so an explicit "--gr 0" looks the same as leaving it out.
    if (o.render.empty() && (o.gr != 0.0 || o.about || o.browser || o.config || !o.message.empty() || o.hasSaveAs))
        throw UsageError("--gr, --about, --browser, --config, --message and --save-as go with --render");
    if (o.browser && o.config) throw UsageError("--browser and --config exclude each other");
    return o;
}

int render(const Options& o) {
    int status = kExitOk;
    {
        // A quiet host that does not report message boxes keeps a render silent on stdout; the
        // message appears only in the picture.
        StandInHost host(true);
        host.setReportMessages(false);
        if (!host.open(nullptr, qtk::kPlatformHeadless)) throw IoError("cannot build the editor");
        // Without --zoom the host keeps its own zoom, the one the bar stores.
        if (o.zoom > 0) host.setZoomFactor(o.zoom);
        // Every parameter is sent first, so the controls show the preset's values in the picture.
        host.reportAll();
        auto* editor = static_cast<VelmoraEditor*>(host.getEditor());
        // The meter may be absent, and then --gr has no effect.
        if (CVelVuMeter2* meter = editor->getMeter()) meter->setValue(o.gr);
        if (o.about) editor->controlChanged(VelmoraEditor::kAboutOpenerTag, 1.0);
        if (o.browser) {
            // The browser is opened through the name tag first. A group is chosen only when one
            // was named; it is sent as group * 0.5.
            host.dispatch(QRTPresetBarEditor::kTagName, 1.0);
            if (o.group >= 0) host.dispatch(QRTPresetBarEditor::kTagGroup, o.group * 0.5);
        }
        if (o.config) host.dispatch(QRTPresetBarEditor::kTagConfig, 1.0);
        if (o.hasSaveAs) {
            host.beginSaveAs();
            // The text typed over the selected suggestion, then its last word selected.
            for (size_t i = 0; i < o.saveAs.size(); ++i) host.barKey(0, o.saveAs.substr(i, 1));
            // Each character of the text goes in as its own key press, and then Shift+Control+Left
            // selects the last word.
            host.barKey(QRTBarKeys::kLeft, {}, QRTBarKeys::kModShift | QRTBarKeys::kModControl);
        }
        if (!o.message.empty()) host.showMessage(o.message, "Message");
        // The frame is drawn at scale 1.0, and the surface is destroyed whether or not the PNG was
        // written.
        cairo_surface_t* image = qtk::renderFrame(host.getFrame(), 1.0);
        const bool ok = qtk::writeSurfacePNG(image, o.render);
        cairo_surface_destroy(image);
        if (!ok) status = kExitIoError;
        host.close();
    }
    // The error is thrown only after the scope has closed, so the host and its editor are gone
    // before the IoError leaves.
    if (status != kExitOk) throw IoError("cannot write " + o.render);
    return status;
}

#ifdef VELMORA_EDITOR_WINDOW
// Without a display the window toolkit only asserts and then crashes: find out first.
// The connection stays open while the editor runs: closing the only client's connection
// makes an X server reset, and the toolkit's own connection made during that reset fails.
struct DisplayConnection {
    DisplayConnection() {
        if (qtk::x11::acquirePointerConnection()) return;
        const char* name = std::getenv("DISPLAY");
        // The message names DISPLAY's value when it is set and non-empty.
        throw IoError(name && *name ? std::string("cannot open display '") + name + "'"
                                    : std::string("cannot open display (DISPLAY is not set)"));
    }
    ~DisplayConnection() { qtk::x11::releasePointerConnection(); }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
};

// Our stand-in host window. It must outlive the toolkit's application: destroying it
// takes the editor's window (a child) with it, and drawing the toolkit still had queued
// for that window would then fail with BadDrawable.
struct HostWindow {
    uintptr_t id = 0;
    ~HostWindow() {
        if (id) qtk::x11::destroyHostWindow(id);
    }
};

int runWindow(const Options& o) {
    // Declared first so it is destroyed last, after both the application and the host window.
    const DisplayConnection display;
    HostWindow hostWindow;  // before the application, so it goes after it
    DGL::Application app(true);
    qtk::installDglBackend(app, "QRT Velmora");
    // Without --answer-file-dialogs the real dialog runner is installed; otherwise run() has
    // already installed the scripted one.
    if (o.dialogAnswer.empty()) qtk::setFileDialogRunner(&qtk::runDglFileDialog);
    StandInHost host(o.quiet);
    const QRTRect size = host.size();
    // Without --zoom the manager's stored percentage is used, for example 150 becomes 1.5, limited
    // by limitZoom.
    const double f = o.zoom > 0 ? o.zoom
                                : QRTPresetBarRules::limitZoom(host.manager()->zoomPercent() / 100.0);
    // The window size is truncated, not rounded; for example, a 601-pixel width at zoom 1.5 gives
    // 901.
    const auto w = static_cast<unsigned>(std::trunc(size.width() * f));
    const auto h = static_cast<unsigned>(std::trunc(size.height() * f));

    uintptr_t parent = o.parent;
    if (o.embed) {
        hostWindow.id = qtk::x11::createHostWindow(w, h, "velmora editor host");
        if (!hostWindow.id) throw IoError("cannot open a window (is DISPLAY set?)");
        parent = hostWindow.id;
    } else if (parent && !qtk::x11::windowExists(parent)) {
        throw IoError("no such window: " + std::to_string(parent));
    }
    // The platform type tells the toolkit whether the pointer holds an X11 window id to embed in
    // or nothing at all.
    if (!host.open(reinterpret_cast<void*>(parent), parent ? qtk::kPlatformX11WindowID : qtk::kPlatformDefault))
        throw IoError("cannot open a window (is DISPLAY set?)");
    if (o.zoom > 0) host.setZoomFactor(o.zoom);
    // Only a top-level window is shown here; an embedded one lives inside its parent.
    if (auto* window = dynamic_cast<qtk::DglWindow*>(host.getFrame()->getPlatformFrame()); window && !parent)
        window->show();
    host.reportAll();
    // Printed even under --quiet, since say() is bypassed; this is the window line that the usage
    // says --quiet keeps.
    std::printf("editor window 0x%lx %ux%u%s\n", static_cast<unsigned long>(host.getNativeWindowHandle()), w, h,
                hostWindow.id ? " (inside a host window of our own)" : "");
    std::fflush(stdout);

    // From here on, SIGINT only sets a flag, which the watch timer polls every 100 ms before
    // ending the event loop.
    installInterruptHandler();
    const uint64_t start = qtk::monotonicMs();
    // The meter is fed every 50 ms. With --still the last argument is false, and the meter stays
    // at 0.
    qtk::Timer meterFeed([&] { host.feedMeter(qtk::monotonicMs()); }, 50, !o.still);
    qtk::Timer watch(
        [&] {
            // Example: with --seconds 2 the first tick at or after 2000 ms calls quit.
            if (interruptRequested() || (o.seconds > 0 && qtk::monotonicMs() - start >= o.seconds * 1000.0)) app.quit();
        },
        100);
    app.exec(200);
    // The editor is closed explicitly before the host, application, window and display connection
    // are destroyed in reverse order.
    host.close();
    return kExitOk;
}
#endif

int run(std::span<const std::string> args) {
    const Options o = parse(args);
    // Set before any editor is built, so every text shown follows the chosen format.
    QRTPluginFormat::set(o.format);
    // Tests answer the file dialogs themselves: a path, or "cancel".
    if (!o.dialogAnswer.empty()) {
        const std::string answer = o.dialogAnswer;
        // The lambda keeps its own copy of the answer and prints each request's title, name and
        // folder for tests to check.
        qtk::setFileDialogRunner([answer](const qtk::FileDialogRequest& request) -> std::optional<std::string> {
            std::printf("file dialog: %s \"%s\" in \"%s\"\n", request.title.c_str(), request.name.c_str(),
                        request.folder.c_str());
            std::fflush(stdout);
            // "cancel" returns no path; any other answer is returned as the chosen path.
            if (answer == "cancel") return std::nullopt;
            return answer;
        });
    }
    int status = kExitOk;
    try {
        if (!o.render.empty()) {
            status = render(o);
        } else {
#ifdef VELMORA_EDITOR_WINDOW
            status = runWindow(o);
#else
            throw IoError("this build has no window backend; use --render");
#endif
        }
    } catch (...) {
        // GUI resources are released on the failure path too, and the same exception is then
        // rethrown to the caller.
        QRTReleaseGuiResources();
        throw;
    }
    QRTReleaseGuiResources();  // the process ends right after a command
    return status;
}

// Order 65 lists this command after artwork (60) in the help text.
const Registration reg{{"editor", "open the plug-in's editor in a window, or render it to a PNG file", kUsage, &run, 65}};

}  // namespace

}  // namespace velmora_cli
