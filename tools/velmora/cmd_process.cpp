// `velmora process IN OUT [options]`: compress an audio file with the plug-in's engine.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "VelmoraEffect.h"
#include "audio_io.h"
#include "cli.h"
#include "level_trace.h"
#include "plot.h"
#include "preset_files.h"
#include "progress.h"
#include "settings.h"

namespace velmora_cli {

namespace {

// The block size of every run: the engine sees the file as a host would at 512 frames.
constexpr int kBlockFrames = 512;

// parseArguments and run enforce the rules this text states: exactly two file names, '--' ending
// the options, options applied in order, and OUT differing from IN.
constexpr const char* kUsage =
    "Usage: velmora process IN OUT [options]\n"
    "\n"
    "Compresses the audio file IN with the Velmora opto compressor and writes OUT in the\n"
    "format its extension names (.wav, .flac, .ogg, .opus, .mp3, .aiff, .caf, .w64, .au, ...;\n"
    "another extension keeps IN's format), with IN's sample type where that format can\n"
    "hold it. Mono and stereo files only.\n"
    "OUT appears only when it is complete; IN is never overwritten.\n"
    "\n"
    "Settings (a preset first, then the other options in the order given):\n"
    "  --preset NAME|INDEX     factory preset by name (any case) or index 0..32;\n"
    "                          default \"Default\" ('velmora presets' lists them)\n"
    "  --preset-file FILE.qrt  a user preset file instead ('velmora presets save' writes one)\n"
    "  --param NAME=VALUE      set a control to a normalised value 0..1; NAME is Process,\n"
    "                          Ratio, AttackRatio, Time, Compression, Output or ValveLevel\n"
    "  --process off|clear|valve\n"
    "  --ratio R               1.2:1, 1.5:1, 2:1, 3:1, 4:1, 6:1 or 10:1\n"
    "  --attack A              x0.25, x0.4, x0.6, x1, x1.6, x2.5 or x4 (AttackRatio)\n"
    "  --time T                0 to 10 in steps of 0.5\n"
    "  --compression C         0 to 10 in steps of 0.25\n"
    "  --output DB             0 to 30 dB in steps of 0.5\n"
    "  --valve V               -3, -2, -1, 0, +1, +2 or +3 (ValveLevel)\n"
    "\n"
    "Output:\n"
    "  --float                 write 32-bit float samples (not possible in FLAC or Ogg)\n"
    "  --bypass                pass the audio through unchanged, as the host's bypass does\n"
    "  --report                print peak levels and gain reduction when done\n"
    "  --plot FILE.png         draw input level and gain reduction over time\n"
    "\n"
    "Options take their value as the next word or after '=' (--ratio=4:1). '--' ends the\n"
    "options, for file names that begin with '-'.\n"
    "Exit status: 0 success, 1 a file could not be read or written, 2 a usage error.\n";

struct ProcessOptions {
    // Collects every word that is not an option; parseArguments requires exactly two.
    std::vector<std::string> files;
    // Starts as factory preset 0. Each option then changes it in command-line order.
    ControlSettings settings;
    bool forceFloat = false;
    bool bypass = false;
    bool report = false;
    // Empty means no plot is drawn.
    std::string plotPath;
};

// One option of this command. Add an entry here to add an option.
struct OptionEntry {
    // Compared with the text between "--" and any '='.
    const char* name;  // without the leading "--"
    // An option without a value rejects a "--name=value" form.
    bool takesValue;
    void (*apply)(ProcessOptions& options, const std::string& value);
};

// Each apply runs when its option is read, so order counts. For example, "--preset 3 --param
// Ratio=0.5" appends the override after the preset has loaded.
const OptionEntry kOptions[] = {
    {"preset", true,
     [](ProcessOptions& o, const std::string& v) { o.settings.loadFactoryPreset(resolveFactoryPreset(v)); }},
    {"preset-file", true, [](ProcessOptions& o, const std::string& v) { loadPresetFile(o.settings, v); }},
    {"param", true,
     [](ProcessOptions& o, const std::string& v) { o.settings.overrides.push_back(parseParamOverride(v)); }},
    {"float", false, [](ProcessOptions& o, const std::string&) { o.forceFloat = true; }},
    {"bypass", false, [](ProcessOptions& o, const std::string&) { o.bypass = true; }},
    {"report", false, [](ProcessOptions& o, const std::string&) { o.report = true; }},
    {"plot", true,
     [](ProcessOptions& o, const std::string& v) {
         // "--plot=" reaches this point with an empty value, which is rejected here.
         if (v.empty()) throw UsageError("--plot needs a file name");
         o.plotPath = v;
     }},
};

ProcessOptions parseArguments(std::span<const std::string> args) {
    ProcessOptions options;
    // Loaded first, so settings are complete even when no --preset is given.
    options.settings.loadFactoryPreset(0);
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Plain words, a lone "-", one-character words and every word after "--" are file names.
        // "-" stays a name rather than an option.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A single-dash word such as "-x" is rejected instead of being read as a file.
        if (!arg.starts_with("--"))
            throw UsageError("unknown option '" + arg + "'; 'velmora process --help' lists the options");
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        // "ratio=4:1" splits into the name "ratio" and the value "4:1". "plot=" gives an empty
        // value, not a missing one.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionEntry* entry = nullptr;
        // The scan has no break, so the last matching entry would win.
        for (const OptionEntry& s : kOptions)
            if (name == s.name) entry = &s;
        // Panel options such as --ratio are recognised outside kOptions. They always take a value
        // and are checked before the table entry.
        const bool panel = isPanelOption(name);
        if (!entry && !panel)
            throw UsageError("unknown option '--" + name + "'; 'velmora process --help' lists the options");
        // Here entry is non-null whenever panel is false, because the check above threw otherwise.
        const bool takesValue = panel || entry->takesValue;
        if (!takesValue && value) throw UsageError("--" + name + " takes no value");
        // With no '=', optionValue receives the position i so it can supply the following word.
        if (takesValue && !value) value = optionValue(args, i, "--" + name);
        // A panel option becomes an override appended after any earlier ones.
        if (panel)
            options.settings.overrides.push_back(parsePanelOption(name, *value));
        else
            entry->apply(options, value.value_or(""));
    }
    // With three names, the message quotes the third one.
    if (options.files.size() != 2)
        throw UsageError(options.files.size() < 2
                             ? "needs an input file and an output file: velmora process IN OUT [options]"
                             : "too many file names ('" + options.files[2] + "')");
    return options;
}

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // Only '/' is treated as a separator; "a/b.wav" gives "b.wav", and a path with no slash is
    // returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string formatDb(double db, const char* unit) {
    // Non-finite values print as "+inf" or "-inf" with the unit instead of printf's own spelling.
    if (!std::isfinite(db)) return std::string(db > 0 ? "+inf " : "-inf ") + unit;
    char text[32];
    // Comparing equal to 0.0 turns -0.0 into 0.0, so "-0.00" is never printed.
    std::snprintf(text, sizeof text, "%.2f %s", db == 0.0 ? 0.0 : db, unit);
    return text;
}

// How much less than its header promised an input held, or "" when it held all of it.
std::string describeCut(const SoundInput& input, sf_count_t read) {
    const sf_count_t promised = input.headerFrames();
    const double rate = input.info().samplerate;
    char text[160];
    // A negative count marks a header that promised more than the file held; only the frames read
    // are known then.
    if (promised < 0) {
        std::snprintf(text, sizeof text, "its header promises more than it holds; read %lld frames (%.2f s)",
                      static_cast<long long>(read), static_cast<double>(read) / rate);
        return text;
    }
    // SF_COUNT_MAX: a length libsndfile cannot know (a stream).
    if (promised == SF_COUNT_MAX || read >= promised) return {};
    std::snprintf(text, sizeof text, "expected %lld frames (%.2f s), read %lld frames (%.2f s)",
                  static_cast<long long>(promised), static_cast<double>(promised) / rate,
                  static_cast<long long>(read), static_cast<double>(read) / rate);
    return text;
}

// Checks paths, opens IN, picks the output format and prepares the engine. It then streams
// 512-frame blocks through it, warns about a short input, draws any plot and commits the files.
int run(std::span<const std::string> args) {
    ProcessOptions options = parseArguments(args);
    const std::string& inPath = options.files[0];
    const std::string& outPath = options.files[1];
    // Checked before any file is opened, so a clash leaves nothing behind.
    if (sameFile(inPath, outPath))
        throw UsageError("OUT '" + outPath + "' is the input file; choose another output file");
    if (!options.plotPath.empty() &&
        (sameFile(options.plotPath, inPath) || sameFile(options.plotPath, outPath)))
        throw UsageError("--plot '" + options.plotPath + "' would overwrite the input or the output file");

    SoundInput input(inPath);
    const SF_INFO& inInfo = input.info();
    const int channels = inInfo.channels;
    if (channels != 1 && channels != 2)
        throw IoError("'" + inPath + "' has " + std::to_string(channels) +
                      " channels; only mono and stereo files can be processed");

    SF_INFO outInfo = inInfo;
    outInfo.format = outputFormatFor(outPath, inInfo, options.forceFloat);
    // Format 0 means no output format could be chosen. The error names the container from OUT's
    // extension, or IN's container when the extension names none.
    if (outInfo.format == 0) {
        const int container = containerForName(outPath) ? containerForName(outPath) : inInfo.format & SF_FORMAT_TYPEMASK;
        // The kind is the format description up to its first comma.
        const std::string kind = describeFormat(container).substr(0, describeFormat(container).find(','));
        // With --float the fault is the user's request, so it is a UsageError; otherwise it is an
        // IoError.
        if (options.forceFloat) throw UsageError("--float: " + kind + " files cannot hold 32-bit float samples");
        throw IoError("cannot write " + kind + " files with " + std::to_string(channels) + " channel(s) at " +
                      std::to_string(inInfo.samplerate) + " Hz");
    }

    // The engine, in the order a host prepares it: controls, then the sample rate.
    Velmora::VelmoraEffect effect;
    options.settings.applyTo(effect);
    // A rejected rate only warns. The message reports getSampleRate, the rate the engine then
    // computes its timing for.
    if (!effect.setSampleRate(static_cast<double>(inInfo.samplerate)))
        std::fprintf(stderr,
                     "velmora process: warning: %d Hz is outside 22050..192000 Hz; the compressor's "
                     "timing is computed for %.0f Hz\n",
                     inInfo.samplerate, effect.getSampleRate());

    // Writes go to a file that takes OUT's name only on commit below.
    AtomicFile outFile(outPath);
    SoundOutput output(outFile, outInfo);
    copyTextTags(input, output.handle());

    // One block of the file's interleaved frames. Stereo needs 512 * 2 = 1024 floats.
    std::vector<float> interleaved(static_cast<size_t>(kBlockFrames) * channels);
    // A single allocation split into four planar blocks: input left and right, then output left
    // and right.
    std::vector<float> planes(static_cast<size_t>(kBlockFrames) * 4);
    float* inL = planes.data();
    float* inR = inL + kBlockFrames;
    float* outL = inR + kBlockFrames;
    float* outR = outL + kBlockFrames;
    // A null second pointer makes the engine take its one-channel routine.
    float* const inPtrs[2] = {inL, channels == 2 ? inR : nullptr};
    float* const outPtrs[2] = {outL, channels == 2 ? outR : nullptr};

    // Accumulates levels and the count of frames read; progress, the cut-short check, the plot and
    // the report all use it.
    LevelTrace trace(static_cast<double>(inInfo.samplerate));
    Progress progress(inInfo.frames);
    installInterruptHandler();
    for (;;) {
        // Checked once per block. Throwing here skips the commit below, so OUT never takes its
        // name.
        if (interruptRequested()) throw Interrupted();
        // The final block may hold fewer than 512 frames; 0 ends the loop.
        const auto n = static_cast<int32_t>(input.read(interleaved.data(), kBlockFrames));
        if (n == 0) break;
        for (int32_t i = 0; i < n; ++i) {
            // Frame i of channel c sits at i * channels + c.
            inL[i] = interleaved[static_cast<size_t>(i) * channels];
            if (channels == 2) inR[i] = interleaved[static_cast<size_t>(i) * 2 + 1];
        }
        // The bypass still goes through the engine, so the trace and meter are recorded either
        // way.
        if (options.bypass)
            effect.bypassFloat(inPtrs, outPtrs, n);
        else
            effect.processFloat(inPtrs, outPtrs, n);
        double meter = 0.0;
        // One gain-reduction reading per block, taken after that block is processed.
        effect.getOutputValue(Velmora::GainReduction, meter);
        trace.addBlock(inPtrs, outPtrs, channels, n, meter);
        // Re-interleaves into the same buffer the input used, since that input is no longer
        // needed.
        for (int32_t i = 0; i < n; ++i) {
            interleaved[static_cast<size_t>(i) * channels] = outL[i];
            if (channels == 2) interleaved[static_cast<size_t>(i) * 2 + 1] = outR[i];
        }
        output.write(interleaved.data(), n);
        progress.update(trace.frames());
    }
    progress.finish();
    output.close();
    outFile.finish();

    // A file cut short (a copy or download that stopped) holds less than its header
    // promises: the output has what it holds, and the user is told how much that is.
    const std::string cutShort = describeCut(input, trace.frames());
    if (!cutShort.empty())
        std::fprintf(stderr, "velmora process: warning: '%s' is cut short: %s; the output holds what it read\n",
                     inPath.c_str(), cutShort.c_str());

    // Used as the plot's caption line.
    const std::string settingsLine = (options.bypass ? "bypassed; " : "") + options.settings.presetName +
                                     ": " + describeControls(options.settings);
    // The plot is made before either file takes its name, so a failed plot leaves no output.
    std::optional<AtomicFile> plotFile;
    if (!options.plotPath.empty()) {
        plotFile.emplace(options.plotPath);
        writePlot(trace, {fileName(inPath), settingsLine}, *plotFile);
        plotFile->finish();
    }
    // Checked again so an interrupt during the plot leaves neither file in place.
    if (interruptRequested()) throw Interrupted();
    outFile.commit();
    if (plotFile) plotFile->commit();

    if (options.report) {
        // Uses the frames read, so a cut-short input reports its real length.
        const double seconds = static_cast<double>(trace.frames()) / inInfo.samplerate;
        std::printf("input           %s (%s, %d %s, %d Hz, %.2f s)\n", inPath.c_str(),
                    describeFormat(inInfo.format).c_str(), channels, channels == 1 ? "channel" : "channels",
                    inInfo.samplerate, seconds);
        if (!cutShort.empty()) std::printf("cut short       %s\n", cutShort.c_str());
        std::printf("output          %s (%s)\n", outPath.c_str(), describeFormat(outInfo.format).c_str());
        std::printf("preset          %s%s\n", options.settings.presetName.c_str(),
                    options.bypass ? " (bypassed)" : "");
        std::printf("controls        %s\n", describeControls(options.settings).c_str());
        std::printf("peak input      %s\n", formatDb(trace.peakInputDb(), "dBFS").c_str());
        // Only integer subformats clip above 0 dBFS; float and double files keep those peaks.
        const bool clipped = trace.peakOutputDb() > 0.0 &&
                             (outInfo.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT &&
                             (outInfo.format & SF_FORMAT_SUBMASK) != SF_FORMAT_DOUBLE;
        std::printf("peak output     %s%s\n", formatDb(trace.peakOutputDb(), "dBFS").c_str(),
                    clipped ? " (above full scale: clipped in the file)" : "");
        std::printf("gain reduction  max %s, mean %s\n", formatDb(trace.maxGainReductionDb(), "dB").c_str(),
                    formatDb(trace.meanGainReductionDb(), "dB").c_str());
        if (plotFile) std::printf("plot            %s\n", options.plotPath.c_str());
    }
    return kExitOk;
}

// Registers run under the word "process" with its summary and usage text.
const Registration kRegistration{{"process", "compress an audio file (mono or stereo)", kUsage, &run, 10}};

}  // namespace

}  // namespace velmora_cli
