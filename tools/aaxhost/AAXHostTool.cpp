#include "AAXHostTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "AAXHostAudioFile.h"
#include "AAXHostInstance.h"
#include "AAXHostModule.h"

namespace aaxhost {
namespace {

constexpr AAX_CTypeID kFullStateChunkID = 0x416C6C20;

std::string hex(int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(v));
    return text;
}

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

bool parseDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

std::string dbText(float v) {
    if (!(v > 0.0f)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dBFS", 20.0 * std::log10(static_cast<double>(v)));
    return text;
}

}  // namespace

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

bool parseSetting(const std::string& text, ParameterChange& change) {
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) return false;
    change.id = text.substr(0, eq);
    return parseDouble(text.substr(eq + 1), change.value);
}

bool parseAutomation(const std::string& text, int sampleRate, ParameterChange& change) {
    const auto at = text.rfind('@');
    if (at == std::string::npos || !parseSetting(text.substr(0, at), change)) return false;
    std::string when = text.substr(at + 1);
    double seconds = 0.0;
    if (!when.empty() && when.back() == 's') {
        when.pop_back();
        if (!parseDouble(when, seconds) || seconds < 0.0) return false;
        change.frame = static_cast<int64_t>(std::llround(seconds * sampleRate));
        return true;
    }
    double frame = 0.0;
    if (!parseDouble(when, frame) || frame < 0.0 || frame != std::floor(frame)) return false;
    change.frame = static_cast<int64_t>(frame);
    return true;
}

int render(Module& module, const RenderOptions& o, std::ostream& out, std::ostream& err) {
    if (o.variant != "mono" && o.variant != "stereo") {
        err << "aaxhost: --variant must be mono or stereo\n";
        return 1;
    }
    const bool stereo = o.variant == "stereo";
    const size_t wantChannels = stereo ? 2 : 1;
    const int32_t block = std::clamp(o.block, 1, 8192);
    std::string error;
    AudioData in;
    if (!readAudio(o.input, in, &error)) {
        err << "aaxhost: " << error << "\n";
        return 1;
    }
    if (in.channels.size() != wantChannels) {
        err << "aaxhost: " << o.input << " has " << in.channels.size() << " channel(s); the " << o.variant
            << " variant takes " << wantChannels << "\n";
        return 1;
    }
    std::vector<ParameterChange> sets, automation;
    for (const auto& s : o.settings) {
        ParameterChange c;
        if (!parseSetting(s, c)) {
            err << "aaxhost: bad --set \"" << s << "\" (expected \"ID=VALUE\")\n";
            return 1;
        }
        sets.push_back(c);
    }
    for (const auto& s : o.automations) {
        ParameterChange c;
        if (!parseAutomation(s, in.sampleRate, c)) {
            err << "aaxhost: bad --automate \"" << s << "\" (expected \"ID=VALUE@FRAME\" or \"ID=VALUE@SECONDSs\")\n";
            return 1;
        }
        automation.push_back(c);
    }
    std::stable_sort(automation.begin(), automation.end(),
                     [](const ParameterChange& a, const ParameterChange& b) { return a.frame < b.frame; });

    const AAX_Result reg = module.startupAndRegister();
    if (reg != AAX_SUCCESS) {
        err << "aaxhost: registration failed (" << reg << ")\n";
        return 1;
    }
    InstanceOptions io;
    io.sampleRate = static_cast<float>(in.sampleRate);
    io.maxBlock = block;
    auto inst = Instance::create(module.description(), AAX_FourChar(stereo ? "VLMs" : "VLMm"), io, &error);
    if (!inst) {
        err << "aaxhost: " << error << "\n";
        return 1;
    }
    if (!o.loadState.empty()) {
        std::vector<unsigned char> state;
        if (!readFile(o.loadState, state, &error)) {
            err << "aaxhost: " << error << "\n";
            return 1;
        }
        const size_t traced = module.host().traces.size();
        const AAX_Result r = inst->setChunk(kFullStateChunkID, state.data(), state.size());
        if (r != AAX_SUCCESS) {
            err << "aaxhost: the plug-in refused the state in " << o.loadState << " (" << r << ")";
            // The plug-in says why through the host's trace service.
            for (size_t k = traced; k < module.host().traces.size(); ++k) err << ": " << module.host().traces[k];
            err << "\n";
            return 1;
        }
    }
    for (const auto& c : sets) {
        const AAX_Result r = inst->hostEdit(c.id, c.value);
        if (r != AAX_SUCCESS) {
            err << "aaxhost: --set \"" << c.id << "\": no such parameter (" << r << ")\n";
            return 1;
        }
    }
    if (o.bypass) inst->hostEdit("MasterBypassID", 1.0);
    inst->timer();

    AudioData result;
    result.sampleRate = in.sampleRate;
    result.channels.assign(wantChannels, std::vector<float>(in.frames(), 0.0f));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (size_t c = 0; c < wantChannels; ++c) {
        inPtrs.push_back(in.channels[c].data());
        outPtrs.push_back(result.channels[c].data());
    }
    inst->startAudioThread(inPtrs, outPtrs, static_cast<int64_t>(in.frames()), block);
    const int64_t blocks = inst->blockCount();
    size_t next = 0;
    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t end = (b + 1) * block;
        for (; next < automation.size() && automation[next].frame < end; ++next) {
            if (inst->automationPlayback(automation[next].id, automation[next].value) != AAX_SUCCESS) {
                inst->stopAudioThread();
                err << "aaxhost: --automate \"" << automation[next].id << "\": no such parameter\n";
                return 1;
            }
        }
        if (o.timerEvery > 0 && b > 0 && b % o.timerEvery == 0) {
            // Let the block before catch up, so that the timer's hand-over lands at the
            // same place in every run.
            inst->waitRendered(b);
            inst->timer();
        }
        inst->allowBlocks(b + 1);
    }
    inst->waitRendered(blocks);
    inst->timer();
    inst->stopAudioThread();

    if (!o.saveState.empty()) {
        std::vector<uint8_t> state;
        const AAX_Result r = inst->getChunk(kFullStateChunkID, &state);
        if (r != AAX_SUCCESS || !writeFileAtomically(o.saveState, state, &error)) {
            err << "aaxhost: cannot save the state: " << (r != AAX_SUCCESS ? std::to_string(r) : error) << "\n";
            return 1;
        }
    }
    if (!writeAudio(o.output, result, &error)) {
        err << "aaxhost: " << error << "\n";
        return 1;
    }

    out << "rendered " << in.frames() << " frames, " << wantChannels << " channel(s) at " << in.sampleRate
        << " Hz, " << blocks << " blocks of " << block << " on the audio thread\n";
    out << "meter Input (peak): " << inst->meter(0) << " (" << dbText(inst->meter(0)) << ")\n";
    out << "meter Output (peak): " << inst->meter(1) << " (" << dbText(inst->meter(1)) << ")\n";
    out << "meter GainReduction: " << inst->meter(2) << "\n";
    const float custom = inst->meter(3);
    out << "meter Custom 1 (gain reduction of the last block): " << custom;
    if (custom >= 0.1f && custom <= 1.1f) out << " (value " << custom - 0.1f << ")";
    out << "\n";
    out << "latency: " << inst->hostLatency() << " samples (host told " << inst->latencyChanges() << " time(s))\n";
    return 0;
}

}  // namespace aaxhost
