/*
 * Implements the aaxhost command-line tool: parseCommandLine splits the arguments into a module
 * path, a command and its options; describe prints what the module registered; render streams an
 * audio file through one plug-in instance on its audio thread and writes the result. render reads
 * the input a block at a time into a ring of kRingBlocks slots, allows each block to the audio
 * thread once its slot is filled and its automation posted, and writes each slot to the output
 * file before reusing it. State files are read and written as one chunk ID, and exit codes
 * separate usage errors from failures.
 */
#include "AAXHostTool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>

#include "AAXHostAudioFile.h"
#include "AAXHostInstance.h"
#include "AAXHostModule.h"

namespace aaxhost {
namespace {

// Used by both --load-state and --save-state, so a saved file can be loaded back.
constexpr AAX_CTypeID kFullStateChunkID = 0x416C6C20;

// Prints the value's bits as unsigned eight-digit hex, so a negative value shows its
// two's-complement form: -1 gives 0xFFFFFFFF.
std::string hex(int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(v));
    return text;
}

// Manufacturer, product and plug-in IDs print as quoted four-character codes, stem formats as hex,
// and every other property as a decimal number.
std::string propertyText(int32_t property, int32_t value) {
    switch (property) {
        case AAX_eProperty_ManufacturerID:
        case AAX_eProperty_ProductID:
        case AAX_eProperty_PlugInID_Native:
        case AAX_eProperty_PlugInID_AudioSuite: return "'" + fourChar(static_cast<AAX_CTypeID>(value)) + "'";
        case AAX_eProperty_InputStemFormat:
        case AAX_eProperty_OutputStemFormat: return hex(value);
        default: return std::to_string(value);
    }
}

const char* kindText(FieldKind k) {
    switch (k) {
        case FieldKind::AudioIn: return "audio in";
        case FieldKind::AudioOut: return "audio out";
        case FieldKind::BufferLength: return "buffer length";
        case FieldKind::SampleRate: return "sample rate";
        case FieldKind::Meters: return "meters";
        case FieldKind::MidiNode: return "MIDI node";
        case FieldKind::DataInPort: return "data-in port";
        case FieldKind::PrivateData: return "private data";
    }
    // Reached only by a value outside the enumerators, which a cast can produce.
    return "?";
}

const char* factoryText(int32_t id) {
    switch (id) {
        case AAX_eProcPtrID_Create_EffectParameters: return "effect parameters";
        case AAX_eProcPtrID_Create_EffectGUI: return "effect GUI";
        case AAX_eProcPtrID_Create_EffectDirectData: return "direct data";
        default: return "other";
    }
}

// Accepts only text that strtod consumes completely into a finite number: "0.5" passes, while
// "0.5x", "inf" and "nan" fail. value is written even when the result is false.
bool parseDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

std::string dbText(float v) {
    // The negated comparison sends zero, negative and NaN levels here; otherwise the level is
    // 20·log10(v), so 0.5 gives -6.02 dBFS.
    if (!(v > 0.0f)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dBFS", 20.0 * std::log10(static_cast<double>(v)));
    return text;
}

}  // namespace

// The description is printed whatever the registration result, so a partial registration still
// shows what it declared; the result is printed and returned. A module without the SDK-version
// entry point prints version 0x0.
AAX_Result describe(Module& module, std::ostream& out) {
    const AAX_Result r = module.startupAndRegister();
    uint64_t version = 0;
    if (module.entry().getSDKVersion) module.entry().getSDKVersion(&version);
    char v[32];
    std::snprintf(v, sizeof v, "0x%llX", static_cast<unsigned long long>(version));
    out << "module: " << (module.path().empty() ? "(in process)" : module.path()) << "\n";
    out << "platform version: " << v << "\n";
    out << "registration: " << r << "\n";
    const Description& d = module.description();
    out << "manufacturer: \"" << d.manufacturer << "\"\n";
    out << "package names:";
    for (const auto& n : d.packageNames) out << " \"" << n << "\"";
    out << "\npackage version: " << d.packageVersion << "\n";
    for (const EffectData* e : d.effects) {
        out << "effect \"" << e->identifier << "\"\n";
        for (const auto& n : e->names) out << "  name: \"" << n << "\"\n";
        for (int32_t c : e->categories) out << "  category: " << c << "\n";
        int ci = 0;
        for (const ComponentData& c : e->components) {
            out << "  component " << ++ci << "\n";
            for (const ProcessProc& p : c.procs) {
                out << "    native render procedure, properties:";
                for (const auto& [prop, value] : p.properties->properties)
                    out << " " << prop << "=" << propertyText(prop, value);
                out << "\n";
            }
            for (const FieldDescription& f : c.fields) {
                out << "    field " << f.index << ": " << kindText(f.kind);
                if (f.kind == FieldKind::DataInPort || f.kind == FieldKind::PrivateData)
                    out << ", " << f.size << " bytes, " << (f.kind == FieldKind::DataInPort ? "type " : "options ")
                        << f.type;
                if (f.kind == FieldKind::MidiNode)
                    out << ", type " << f.type << ", \"" << f.name << "\", mask " << hex(static_cast<int32_t>(f.mask));
                if (f.kind == FieldKind::Meters) out << ", " << f.meters.size() << " taps";
                out << "\n";
            }
        }
        for (const auto& [id, proc] : e->procPtrs) out << "  factory " << id << ": " << factoryText(id) << "\n";
        for (const auto& [type, name] : e->resources) {
            // Resources are looked for beside the module file only when the module came from a
            // path; an in-process module reports each one missing.
            const bool present = !module.path().empty() &&
                                 std::filesystem::exists(std::filesystem::path(module.folder()) / name);
            out << "  resource type " << type << ": \"" << name << "\" ("
                << (present ? "beside the module" : "missing") << ")\n";
        }
        out << "  meters: " << e->meters.size() << "\n";
        int mi = 0;
        for (const MeterDescription& m : e->meters) {
            out << "    " << ++mi << " '" << fourChar(m.id) << "' \"" << m.name << "\"";
            if (m.properties)
                for (const auto& [prop, value] : m.properties->properties) out << " " << prop << "=" << value;
            out << "\n";
        }
    }
    return r;
}

// The last '=' splits id from value, so an id may itself contain '=' ("a=b=0.5" gives id "a=b"); a
// leading '=' would give an empty id and fails.
bool parseSetting(const std::string& text, ParameterChange& change) {
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) return false;
    change.id = text.substr(0, eq);
    // Values are normalised: anything outside 0..1 is a mistake, not something to clamp.
    return parseDouble(text.substr(eq + 1), change.value) && change.value >= 0.0 && change.value <= 1.0;
}

bool parseAutomation(const std::string& text, int sampleRate, ParameterChange& change) {
    // Frames are counted exactly up to 2^53; no audio file comes near it.
    constexpr double kLastFrame = 9007199254740992.0;
    const auto at = text.rfind('@');
    if (at == std::string::npos || !parseSetting(text.substr(0, at), change)) return false;
    std::string when = text.substr(at + 1);
    if (!when.empty() && when.back() == 's') {
        when.pop_back();
        double seconds = 0.0;
        if (!parseDouble(when, seconds) || seconds < 0.0) return false;
        // The rate is held at 1 or more so that a zero or negative rate cannot map every time to
        // frame 0 or a negative frame.
        const double frame = std::round(seconds * std::max(sampleRate, 1));
        // The negated comparison also rejects an infinite product from an enormous number of
        // seconds.
        if (!(frame <= kLastFrame)) return false;
        change.frame = static_cast<int64_t>(frame);
        return true;
    }
    int64_t frame = 0;
    const char* first = when.data();
    const char* last = first + when.size();
    const auto [end, ec] = std::from_chars(first, last, frame);
    if (when.empty() || ec != std::errc() || end != last || frame < 0 || static_cast<double>(frame) > kLastFrame)
        return false;
    change.frame = frame;
    return true;
}

namespace {

// Blocks in flight between the file and the audio thread: enough to keep it busy while
// the main thread reads and writes, small enough that memory stays flat.
constexpr int32_t kRingBlocks = 16;

}  // namespace

// Variant and block are checked here as well as by the option parser, and the input file is opened
// and checked before the module is registered, so a bad file or option fails without starting the
// plug-in.
int render(Module& module, const RenderOptions& o, std::ostream& out, std::ostream& err) {
    if (o.variant != "mono" && o.variant != "stereo") {
        err << "aaxhost: --variant must be mono or stereo\n";
        return kExitUsage;
    }
    if (o.block < 1 || o.block > kMaxBlock) {
        err << "aaxhost: --block must be a whole number from 1 to " << kMaxBlock << "\n";
        return kExitUsage;
    }
    const bool stereo = o.variant == "stereo";
    const size_t wantChannels = stereo ? 2 : 1;
    const int32_t block = o.block;
    std::string error;
    AudioReader in;
    if (!in.open(o.input, &error)) {
        err << "aaxhost: " << error << "\n";
        return kExitFailure;
    }
    if (static_cast<size_t>(in.channels()) != wantChannels) {
        err << "aaxhost: " << o.input << " has " << in.channels() << " channel(s); the " << o.variant
            << " variant takes " << wantChannels << "\n";
        return kExitFailure;
    }
    std::vector<ParameterChange> sets, automation;
    for (const auto& s : o.settings) {
        ParameterChange c;
        if (!parseSetting(s, c)) {
            err << "aaxhost: bad --set \"" << s << "\" (expected \"ID=VALUE\" with VALUE from 0 to 1)\n";
            return kExitUsage;
        }
        sets.push_back(c);
    }
    for (const auto& s : o.automations) {
        ParameterChange c;
        if (!parseAutomation(s, in.sampleRate(), c)) {
            err << "aaxhost: bad --automate \"" << s
                << "\" (expected \"ID=VALUE@FRAME\" or \"ID=VALUE@SECONDSs\" with VALUE from 0 to 1)\n";
            return kExitUsage;
        }
        automation.push_back(c);
    }
    // A stable sort keeps the command-line order among changes at the same frame, so the one given
    // later is posted later.
    std::stable_sort(automation.begin(), automation.end(),
                     [](const ParameterChange& a, const ParameterChange& b) { return a.frame < b.frame; });

    const AAX_Result reg = module.startupAndRegister();
    if (reg != AAX_SUCCESS) {
        err << "aaxhost: registration failed (" << reg << ")\n";
        return kExitFailure;
    }
    InstanceOptions io;
    io.sampleRate = static_cast<float>(in.sampleRate());
    io.maxBlock = block;
    // The plug-in ID follows the variant, and maxBlock is the chosen block size, which no rendered
    // block exceeds.
    auto inst = Instance::create(module.description(), AAX_FourChar(stereo ? "VLMs" : "VLMm"), io, &error);
    if (!inst) {
        err << "aaxhost: " << error << "\n";
        return kExitFailure;
    }
    if (!o.loadState.empty()) {
        std::vector<unsigned char> state;
        if (!readFile(o.loadState, state, &error)) {
            err << "aaxhost: --load-state: " << error << "\n";
            return kExitFailure;
        }
        // Remembers how many trace lines already exist, so only those the plug-in writes during
        // setChunk are added to the message.
        const size_t traced = module.host().traces.size();
        const AAX_Result r = inst->setChunk(kFullStateChunkID, state.data(), state.size());
        if (r != AAX_SUCCESS) {
            err << "aaxhost: the plug-in refused the state in " << o.loadState << " (" << r << ")";
            // The plug-in says why through the host's trace service.
            for (size_t k = traced; k < module.host().traces.size(); ++k) err << ": " << module.host().traces[k];
            err << "\n";
            return kExitFailure;
        }
    }
    // Settings are applied as user edits after any loaded state, so --set overrides values from
    // --load-state; bypass comes last, and the timer call then runs before any audio is rendered.
    for (const auto& c : sets) {
        const AAX_Result r = inst->hostEdit(c.id, c.value);
        if (r != AAX_SUCCESS) {
            err << "aaxhost: --set \"" << c.id << "\": no such parameter (" << r << ")\n";
            return kExitUsage;
        }
    }
    if (o.bypass) inst->hostEdit("MasterBypassID", 1.0);
    inst->timer();

    AudioWriter output;
    if (!output.open(o.output, in.sampleRate(), static_cast<int>(wantChannels), &error)) {
        err << "aaxhost: " << error << "\n";
        return kExitFailure;
    }
    // Planar ring buffers the audio thread renders from and into, and one interleaved
    // block for the file on each side.
    const size_t ringFrames = static_cast<size_t>(kRingBlocks) * static_cast<size_t>(block);
    std::vector<std::vector<float>> ringIn(wantChannels, std::vector<float>(ringFrames));
    std::vector<std::vector<float>> ringOut(wantChannels, std::vector<float>(ringFrames));
    std::vector<int32_t> lengths(kRingBlocks, 0);
    std::vector<float> interleaved(static_cast<size_t>(block) * wantChannels);
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (size_t c = 0; c < wantChannels; ++c) {
        inPtrs.push_back(ringIn[c].data());
        outPtrs.push_back(ringOut[c].data());
    }
    // Writes the rendered block b (the audio thread is done with it) to the file.
    auto drain = [&](int64_t b) {
        const auto slot = static_cast<size_t>(b % kRingBlocks);
        const int32_t n = lengths[slot];
        const size_t base = slot * static_cast<size_t>(block);
        for (int32_t i = 0; i < n; ++i)
            for (size_t c = 0; c < wantChannels; ++c)
                interleaved[static_cast<size_t>(i) * wantChannels + c] = ringOut[c][base + static_cast<size_t>(i)];
        return output.write(interleaved.data(), n, &error);
    };
    auto stop = [&](const std::string& message, int code) {
        inst->stopAudioThread();
        err << "aaxhost: " << message << "\n";
        return code;
    };

    // From here on, errors return through stop so that the audio thread is stopped before the ring
    // buffers it renders from and into go out of scope.
    inst->startStreamingThread(inPtrs, outPtrs, block, kRingBlocks);
    int64_t blocks = 0, frames = 0;
    size_t next = 0;
    for (;; ++blocks) {
        const int64_t b = blocks;
        // Slot b % 16 last held block b − 16, so that block must be rendered and written before
        // the slot is refilled: at b = 16, waitRendered(1) waits for block 0, which is then
        // drained and slot 0 reused.
        if (b >= kRingBlocks) {
            inst->waitRendered(b - kRingBlocks + 1);
            if (!drain(b - kRingBlocks)) return stop(error, kExitFailure);
        }
        const int64_t got = in.read(interleaved.data(), block, &error);
        if (got < 0) return stop(error, kExitFailure);
        // At the end of the input block b is neither filled nor allowed, so blocks ends as the
        // number of blocks rendered.
        if (got == 0) break;
        const auto slot = static_cast<size_t>(b % kRingBlocks);
        const size_t base = slot * static_cast<size_t>(block);
        for (int64_t i = 0; i < got; ++i)
            for (size_t c = 0; c < wantChannels; ++c)
                ringIn[c][base + static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i) * wantChannels + c];
        lengths[slot] = static_cast<int32_t>(got);
        // The length is named before allowBlocks below, as the streaming thread requires, so a
        // last partial block renders only its got frames.
        inst->setStreamBlockLength(b, static_cast<int32_t>(got));
        frames += got;

        // Automation takes effect from the block holding its frame.
        const int64_t end = b * block + got;
        for (; next < automation.size() && automation[next].frame < end; ++next)
            if (inst->automationPlayback(automation[next].id, automation[next].value) != AAX_SUCCESS)
                return stop("--automate \"" + automation[next].id + "\": no such parameter", kExitUsage);
        // From block timerEvery on, every timerEvery-th block waits for blocks 0 to b − 1 and runs
        // the timer before block b is allowed.
        if (o.timerEvery > 0 && b > 0 && b % o.timerEvery == 0) {
            // Let the block before catch up, so that the timer's hand-over lands at the
            // same place in every run.
            inst->waitRendered(b);
            inst->timer();
        }
        inst->allowBlocks(b + 1);
    }
    // Waits for every allowed block, then writes those still in the ring: with 20 blocks the final
    // pass wrote block 4, leaving 5 to 19; with 3 blocks nothing was written yet and 0 to 2
    // follow.
    inst->waitRendered(blocks);
    // The pass that found the end has already written block blocks - kRingBlocks.
    for (int64_t b = std::max<int64_t>(0, blocks - kRingBlocks + 1); b < blocks; ++b)
        if (!drain(b)) return stop(error, kExitFailure);
    // One last timer after the final block; the thread is then stopped before the state is read or
    // the output committed.
    inst->timer();
    inst->stopAudioThread();
    // An automation change never posted had a frame at or past the end of the input; this is a
    // usage error and the output is not committed.
    if (next < automation.size()) {
        err << "aaxhost: --automate \"" << automation[next].id << "\" at frame " << automation[next].frame
            << " is past the end of " << o.input << " (" << frames << " frames)\n";
        return kExitUsage;
    }

    if (!o.saveState.empty()) {
        std::vector<uint8_t> state;
        const AAX_Result r = inst->getChunk(kFullStateChunkID, &state);
        // One message covers both failures: the result code when getChunk failed, otherwise the
        // file error.
        if (r != AAX_SUCCESS || !writeFileAtomically(o.saveState, state, &error)) {
            err << "aaxhost: cannot save the state: " << (r != AAX_SUCCESS ? std::to_string(r) : error) << "\n";
            return kExitFailure;
        }
    }
    // Commit comes after state saving, so every earlier error return skips it.
    if (!output.commit(&error)) {
        err << "aaxhost: " << error << "\n";
        return kExitFailure;
    }

    out << "rendered " << frames << " frames, " << wantChannels << " channel(s) at " << in.sampleRate()
        << " Hz, " << blocks << " blocks of " << block << " on the audio thread\n";
    out << "meter Input (peak): " << inst->meter(0) << " (" << dbText(inst->meter(0)) << ")\n";
    out << "meter Output (peak): " << inst->meter(1) << " (" << dbText(inst->meter(1)) << ")\n";
    out << "meter GainReduction: " << inst->meter(2) << "\n";
    const float custom = inst->meter(3);
    out << "meter Custom 1 (gain reduction of the last block): " << custom;
    // Meter 3 is printed raw, and when it lies in 0.1 to 1.1 also less 0.1: a reading of 0.35 adds
    // "value 0.25".
    if (custom >= 0.1f && custom <= 1.1f) out << " (value " << custom - 0.1f << ")";
    out << "\n";
    out << "latency: " << inst->hostLatency() << " samples (host told " << inst->latencyChanges() << " time(s))\n";
    return kExitOk;
}

const char* usageText() {
    return "usage: aaxhost [--module PATH] describe\n"
           "       aaxhost [--module PATH] render --variant mono|stereo IN OUT\n"
           "               [--set \"ID=VALUE\"]... [--automate \"ID=VALUE@FRAME|SECONDSs\"]...\n"
           "               [--save-state FILE] [--load-state FILE] [--bypass] [--block N]\n"
           "       aaxhost [--module PATH] editor --variant mono|stereo [IN] [--zoom F] [--seconds S]\n"
           "               [--render OUT.png]   ('aaxhost editor --help' tells more)\n"
           "IDs are the host identifiers (\"2: Ratio\", \"MasterBypassID\"); values are 0..1;\n"
           "N is 1..8192 (default 512). PATH is the module file or its .aaxplugin folder.\n"
           "Options take their value as the next word or after '=' (--block=256); '--' ends\n"
           "the options, for file names that begin with '-'.\n"
           "Exit status: 0 success, 1 a file, the module or the plug-in failed, 2 a usage error.\n";
}

namespace {

// One option of a subcommand: its name, whether it takes a value, and what it does with
// it (false and a reason for a value it cannot take).
struct OptionEntry {
    const char* name;
    bool takesValue;
    bool (*apply)(RenderOptions& o, const std::string& value, std::string& why);
};

// Only a whole number with nothing after it, from 1 to kMaxBlock, is taken: "256" passes, while
// "", "256k", "0" and text too large for int32_t fail. block stays unchanged on failure.
bool parseBlock(const std::string& text, int32_t& block) {
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxBlock)
        return false;
    block = value;
    return true;
}

// Each apply stores its value before checking it and fills why in advance for parseOptions to
// report on failure. --set and --automate keep the raw text, which render parses again, for
// automation with the input file's rate.
const OptionEntry kRenderOptions[] = {
    {"variant", true,
     [](RenderOptions& o, const std::string& v, std::string& why) {
         o.variant = v;
         why = "--variant must be mono or stereo";
         return v == "mono" || v == "stereo";
     }},
    {"set", true,
     [](RenderOptions& o, const std::string& v, std::string& why) {
         ParameterChange c;
         why = "bad --set \"" + v + "\" (expected \"ID=VALUE\" with VALUE from 0 to 1)";
         o.settings.push_back(v);
         return parseSetting(v, c);
     }},
    {"automate", true,
     [](RenderOptions& o, const std::string& v, std::string& why) {
         ParameterChange c;
         why = "bad --automate \"" + v +
               "\" (expected \"ID=VALUE@FRAME\" or \"ID=VALUE@SECONDSs\" with VALUE from 0 to 1)";
         o.automations.push_back(v);
         // The rate is the file's; the highest one checks a position in seconds for range.
         return parseAutomation(v, 768000, c);
     }},
    {"save-state", true,
     [](RenderOptions& o, const std::string& v, std::string& why) {
         o.saveState = v;
         why = "--save-state needs a file name";
         return !v.empty();
     }},
    {"load-state", true,
     [](RenderOptions& o, const std::string& v, std::string& why) {
         o.loadState = v;
         why = "--load-state needs a file name";
         return !v.empty();
     }},
    {"block", true,
     [](RenderOptions& o, const std::string& v, std::string& why) {
         why = "--block must be a whole number from 1 to " + std::to_string(kMaxBlock) + " (got \"" + v + "\")";
         return parseBlock(v, o.block);
     }},
    {"bypass", false,
     [](RenderOptions& o, const std::string&, std::string&) {
         o.bypass = true;
         return true;
     }},
};

// The options and positional words of one subcommand, by its table.
template <size_t N>
bool parseOptions(const std::vector<std::string>& args, size_t i, const OptionEntry (&table)[N], RenderOptions& o,
                  std::vector<std::string>& positional, std::string& error) {
    // Words that do not begin with '-', a lone "-", and every word after "--" are positional. Only
    // long options are looked up in the table, so a single-dash word such as "-b" is reported as
    // unknown. "--block=256" and "--block 256" give the same value.
    bool optionsEnded = false;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a.starts_with("--") ? a.substr(2) : a.substr(1);
        std::optional<std::string> value;
        // Only long options are split at '=', and at the first one, so "--set=a=0.5" gives the
        // value "a=0.5".
        if (const auto eq = name.find('='); eq != std::string::npos && a.starts_with("--")) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionEntry* entry = nullptr;
        for (const OptionEntry& e : table)
            if (a.starts_with("--") && name == e.name) entry = &e;
        if (!entry) {
            error = "unknown option " + a;
            return false;
        }
        if (!entry->takesValue && value) {
            error = "--" + name + " takes no value";
            return false;
        }
        if (entry->takesValue && !value) {
            // A value that is itself an option means the real value was forgotten.
            if (i + 1 >= args.size() || (args[i + 1].starts_with("--") && args[i + 1].size() > 2) ||
                args[i + 1] == "--") {
                error = "--" + name + " needs a value" +
                        (i + 1 < args.size() ? " (got the option " + args[i + 1] + "; write --" + name +
                                                   "=VALUE for a value that begins with '-')"
                                             : std::string());
                return false;
            }
            value = args[++i];
        }
        std::string why;
        // An option that takes no value receives the empty string.
        if (!entry->apply(o, value.value_or(""), why)) {
            error = why;
            return false;
        }
    }
    return true;
}

}  // namespace

// --module is recognised only as the first word, its path as the next word or after '=' (the nine
// characters of "--module=" are dropped); an empty path fails either way, and a next word starting
// with "--" counts as a missing path.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
    line = CommandLine{};
    size_t i = 0;
    if (i < args.size() && (args[i] == "--module" || args[i].starts_with("--module="))) {
        if (args[i] == "--module") {
            if (i + 1 >= args.size() || args[i + 1].starts_with("--")) {
                error = "--module needs a path";
                return false;
            }
            line.modulePath = args[++i];
        } else {
            line.modulePath = args[i].substr(9);
        }
        if (line.modulePath.empty()) {
            error = "--module needs a path";
            return false;
        }
        ++i;
    }
    if (i >= args.size()) {
        error = "no command given";
        return false;
    }
    line.command = args[i++];
    if (line.command == "--help" || line.command == "-h" || line.command == "help") {
        line.command = "help";
        return true;
    }
    // A --help or -h anywhere before "--" turns the command into help, or into the editor's own
    // help for editor; after "--" it stays a positional word.
    for (size_t k = i; k < args.size() && args[k] != "--"; ++k)
        if (args[k] == "--help" || args[k] == "-h") {
            line.command = line.command == "editor" ? "editor-help" : "help";
            return true;
        }
    if (line.command == "editor") {
        // The editor's words are handed on unparsed.
        line.editorArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        return true;
    }
    if (line.command == "describe") {
        if (i < args.size()) {
            error = "describe takes no arguments (got \"" + args[i] + "\")";
            return false;
        }
        return true;
    }
    if (line.command == "render") {
        std::vector<std::string> positional;
        if (!parseOptions(args, i, kRenderOptions, line.render, positional, error)) return false;
        // Exactly two positional words are taken, input then output; with more, the error names
        // the third.
        if (positional.size() != 2) {
            error = positional.size() < 2 ? "render needs an input file and an output file"
                                          : "too many file names (\"" + positional[2] + "\")";
            return false;
        }
        line.render.input = positional[0];
        line.render.output = positional[1];
        return true;
    }
    error = "unknown command \"" + line.command + "\"";
    return false;
}

}  // namespace aaxhost
