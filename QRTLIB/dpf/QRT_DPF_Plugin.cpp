// The DSP side of the DPF host adapter. See QRT_DPF_Plugin.h for the threads and the
// call order; the reasons for the less obvious rules are given where they apply.
#include "QRT_DPF_Plugin.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QRTPresetManager.h"
#include "QRTSettingsStore.h"
#include "QRT_DPF_InlineDisplay.h"
#include "QRT_DPF_PresetCatalogue.h"
#include "QRT_DPF_StateText.h"
#include "QRT_DPF_ValueText.h"

namespace QRT_DPF {

double toNormalised(const QRT_DPF_Parameter& p, float hostValue) {
    const double span = static_cast<double>(p.maximum) - p.minimum;
    if (!(span > 0.0)) return 0.0;
    const double v = (static_cast<double>(hostValue) - p.minimum) / span;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

float toHost(const QRT_DPF_Parameter& p, double normalised) {
    const double v = normalised < 0.0 ? 0.0 : (normalised > 1.0 ? 1.0 : normalised);
    const double x = v * (static_cast<double>(p.maximum) - p.minimum);
    // A stepped control shows the step the processor takes: the nearest, halves upward
    // (0.75 of seven steps is the sixth, "6:1"; DPF would cut 4.5 to 4).
    return static_cast<float>(p.minimum + (p.integer ? std::floor(x + 0.5) : x));
}

float reductionToMeterDb(double reduction) {
    const double gain = 1.0 - reduction;
    if (!(gain > 0.0)) return kMeterRangeDb;  // also NaN
    const double db = -20.0 * std::log10(gain);
    return db > kMeterRangeDb ? kMeterRangeDb : (db < 0.0 ? 0.0f : static_cast<float>(db));
}

double meterDbToReduction(float db) {
    if (!(db < kMeterRangeDb)) return 1.0;
    return db <= 0.0f ? 0.0 : 1.0 - std::pow(10.0, -db / 20.0);
}

// ---------------------------------------------------------------- controller wrapper

ControllerWrapper::~ControllerWrapper() { destroy(); }

void ControllerWrapper::create(bool withPresetManager) {
    product_ = plugin_.product().createController(this);
    // The preset manager scans the user's preset folders and reads the settings: not for
    // the throw-away instances DPF makes to describe the plug-in (while building, too).
    if (withPresetManager) manager_ = std::make_unique<QRTPresetManager>(this);
}

void ControllerWrapper::destroy() {
    product_.reset();
    manager_.reset();  // stores its settings
    editorSink_ = nullptr;
    editorContext_ = nullptr;
}

void ControllerWrapper::notifyProduct(int32_t id, double value) {
    if (!product_ || inParameterChanged_) return;
    inParameterChanged_ = true;
    product_->parameterChanged(id, value);
    inParameterChanged_ = false;
}

void ControllerWrapper::setParameter(int32_t id, double value) {
    notifyProduct(id, value);
    const QRT_DPF_Product& product = plugin_.product();
    if (id >= 0 && id < product.storedParameterCount())
        plugin_.setProductValue(id, value);
    else if (id >= 0 && id < product.channelCount())
        plugin_.queueFurtherValue(id, value);
    toEditor(id, value);
}

void ControllerWrapper::editorParameter(int32_t tag, double value) {
    const QRT_DPF_Product& product = plugin_.product();
    if (tag >= 0 && tag < product.storedParameterCount()) {
        if (manager_ && product.isStored(tag)) manager_->onParameterChanged(tag, value);
        return;
    }
    notifyProduct(tag, value);
    if (tag >= product.storedParameterCount() && tag < product.channelCount()) plugin_.queueFurtherValue(tag, value);
    if (tag >= product.storedParameterCount()) toEditor(tag, value);
}

int32_t ControllerWrapper::writeSetting(int32_t settingId, double value) {
    return QRTSettingsStore::writeSetting(settingId, value);
}

int32_t ControllerWrapper::readSetting(int32_t settingId, double& value) {
    return QRTSettingsStore::readSetting(settingId, value);
}

// ---------------------------------------------------------------- plug-in

namespace {

uint32_t programCountOf(const QRT_DPF_Product& p) {
#if DISTRHO_PLUGIN_WANT_PROGRAMS
    return p.programCount();
#else
    (void)p;
    return 0;
#endif
}

constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();

// The host bypass switch's texts.
constexpr const char* kBypassOn = "On";
constexpr const char* kBypassOff = "Off";

void logRefusedState(const char* reason) {
    d_stderr2("QRT Velmora: a saved state was refused (%s); the settings are kept as they were", reason);
}

}  // namespace

Plugin::Plugin()
    : DISTRHO::Plugin(static_cast<uint32_t>(QRT_DPF_GetProduct().parameters().size()),
                      programCountOf(QRT_DPF_GetProduct()), 1),
      product_(QRT_DPF_GetProduct()),
      params_(product_.parameters()),
      processor_(product_.createProcessor()),
      controller_(*this) {
    storedCount_ = std::min(product_.storedParameterCount(), kMaxChannelIds);
    channelCount_ = std::min(product_.channelCount(), kMaxChannelIds);
    hostIndexOfId_.fill(-1);
    hostValues_ = std::make_unique<std::atomic<float>[]>(params_.size());
    for (int32_t id = 0; id < kMaxChannelIds; ++id) {
        productValues_[static_cast<size_t>(id)].store(
            id < storedCount_ ? static_cast<float>(product_.initialValue(id)) : 0.0f);
        managerPending_[static_cast<size_t>(id)].store(false);
        queued_[static_cast<size_t>(id)].store(-1.0f);
        meters_[static_cast<size_t>(id)].store(0.0f);
    }
    renderCache_.fill(kUnset);
    for (int32_t id = 0; id < storedCount_; ++id) automatable_[static_cast<size_t>(id)] = product_.isAutomatable(id);
    for (size_t i = 0; i < params_.size(); ++i) {
        const QRT_DPF_Parameter& p = params_[i];
        if (p.kind == QRT_DPF_Parameter::kMeter && p.productId >= 0 && p.productId < kMaxChannelIds &&
            meterCount_ < kMaxChannelIds)
            meterIds_[static_cast<size_t>(meterCount_++)] = p.productId;
        float v = p.defaultValue;
        if (p.kind == QRT_DPF_Parameter::kControl && p.productId >= 0 && p.productId < storedCount_) {
            hostIndexOfId_[static_cast<size_t>(p.productId)] = static_cast<int32_t>(i);
            v = toHost(p, productValues_[static_cast<size_t>(p.productId)].load());
        }
        if (p.kind == QRT_DPF_Parameter::kBypass) bypassIndex_ = static_cast<int32_t>(i);
        if (p.kind == QRT_DPF_Parameter::kMeter && inlineMeterId_ < 0 && p.productId >= 0 && p.productId < kMaxChannelIds)
            inlineMeterId_ = p.productId;
        hostValues_[i].store(v);
    }
    const uint32_t programs = product_.programCount();
    programValues_.resize(static_cast<size_t>(programs) * static_cast<size_t>(storedCount_));
    for (uint32_t k = 0; k < programs; ++k) {
        double values[kMaxChannelIds] = {};
        product_.programValues(k, values);
        for (int32_t id = 0; id < storedCount_; ++id)
            programValues_[k * static_cast<size_t>(storedCount_) + static_cast<size_t>(id)] = static_cast<float>(values[id]);
    }
    programHostValues_.resize(programValues_.size());
    for (size_t k = 0; k < programHostValues_.size(); ++k) {
        const auto id = static_cast<int32_t>(k % static_cast<size_t>(storedCount_));
        const int32_t index = hostIndexOfId_[static_cast<size_t>(id)];
        programHostValues_[k] = index < 0 ? programValues_[k] : shownHostValue(params_[static_cast<size_t>(index)], programValues_[k]);
    }
    controller_.create(!isDummyInstance());
}

double Plugin::normalisedFromHost(const QRT_DPF_Parameter& p, float hostValue) const {
    const auto id = static_cast<size_t>(p.productId);
    for (size_t k = id; k < programValues_.size(); k += static_cast<size_t>(storedCount_))
        if (toHost(p, programValues_[k]) == hostValue) return programValues_[k];
    return toNormalised(p, hostValue);
}

float Plugin::shownHostValue(const QRT_DPF_Parameter& p, double normalised) const {
    const float exact = toHost(p, normalised);
    if (p.kind != QRT_DPF_Parameter::kControl || p.integer || !p.enumLabels.empty()) return exact;
    std::string text;
    double shown = 0.0;
    if (!product_.valueText(p.productId, normalised, text) || !parseNumber(withoutUnit(text.c_str(), p.unit), shown) ||
        !(shown >= p.minimum && shown <= p.maximum))
        return exact;
    return static_cast<float>(shown);
}

float Plugin::hostValueOf(int32_t id, const QRT_DPF_Parameter& p, double normalised) const {
    const auto stored = static_cast<size_t>(storedCount_);
    const auto value = static_cast<float>(normalised);
    for (size_t k = static_cast<size_t>(id); k < programValues_.size(); k += stored)
        if (programValues_[k] == value) return programHostValues_[k];
    return toHost(p, normalised);
}

void Plugin::takeProgramOfHostValues() {
    const auto stored = static_cast<size_t>(storedCount_);
    for (size_t k = 0; stored > 0 && (k + 1) * stored <= programHostValues_.size(); ++k) {
        bool same = true;
        for (size_t id = 0; id < stored && same; ++id) {
            const int32_t index = hostIndexOfId_[id];
            if (index < 0 || !product_.isStored(static_cast<int32_t>(id))) continue;
            same = hostValues_[static_cast<size_t>(index)].load(std::memory_order_relaxed) == programHostValues_[k * stored + id];
        }
        if (!same) continue;
        for (size_t id = 0; id < stored; ++id)
            if (hostIndexOfId_[id] >= 0 && product_.isStored(static_cast<int32_t>(id)))
                productValues_[id].store(programValues_[k * stored + id], std::memory_order_relaxed);
        return;
    }
}

Plugin::~Plugin() {
    controller_.destroy();
    if (inlineSurface_) cairo_surface_destroy(inlineSurface_);
}

double Plugin::meterValue(int32_t productId) const {
    if (productId < 0 || productId >= kMaxChannelIds) return 0.0;
    return meters_[static_cast<size_t>(productId)].load(std::memory_order_relaxed);
}

int32_t Plugin::programWithValues(const float* values) const {
    const auto stored = static_cast<size_t>(storedCount_);
    for (size_t k = 0; stored > 0 && (k + 1) * stored <= programValues_.size(); ++k) {
        bool same = true;
        for (size_t id = 0; id < stored && same; ++id)
            same = !product_.isStored(static_cast<int32_t>(id)) || programValues_[k * stored + id] == values[id];
        if (same) return static_cast<int32_t>(k);
    }
    return -1;
}

void Plugin::flushHostChangesToManager() {
    QRTPresetManager* manager = controller_.getPresetManager();
    float values[kMaxChannelIds] = {};
    bool pending[kMaxChannelIds] = {};
    int32_t changed = 0;
    for (int32_t id = 0; id < storedCount_; ++id) {
        const auto i = static_cast<size_t>(id);
        pending[i] = managerPending_[i].exchange(false);
        values[i] = productValues_[i].load();
        changed += pending[i] && product_.isStored(id) ? 1 : 0;
    }
    int32_t program = hostProgram_.exchange(-1);
    // LV2 hosts apply a preset as control values: several at once that are exactly a
    // factory preset's are that preset (one value alone is a knob turn).
    if (program < 0 && changed >= 2) program = programWithValues(values);
    if (!manager) return;
    if (program >= 0) {
        applyingHostPreset_ = true;
        manager->hostLoadedFactoryPreset(program);
        applyingHostPreset_ = false;
        // A value the host changed after the program is kept, as an edit of the preset.
        for (int32_t id = 0; id < storedCount_; ++id) {
            const auto i = static_cast<size_t>(id);
            if (!product_.isStored(id) || values[i] == programValues_[static_cast<size_t>(program) * static_cast<size_t>(storedCount_) + i]) continue;
            setProductValue(id, values[i]);
            manager->onParameterChanged(id, values[i]);
        }
        return;
    }
    for (int32_t id = 0; id < storedCount_; ++id)
        if (pending[static_cast<size_t>(id)] && product_.isStored(id)) manager->onParameterChanged(id, values[id]);
}

void Plugin::setProductValue(int32_t id, double normalised) {
    if (id < 0 || id >= storedCount_ || std::isnan(normalised)) return;
    const double v = normalised < 0.0 ? 0.0 : (normalised > 1.0 ? 1.0 : normalised);
    productValues_[static_cast<size_t>(id)].store(static_cast<float>(v));
    // The host's value follows, so that its echo of that value changes nothing here and
    // the processor keeps the exact normalised value.
    const int32_t index = hostIndexOfId_[static_cast<size_t>(id)];
    if (index >= 0) hostValues_[static_cast<size_t>(index)].store(hostValueOf(id, params_[static_cast<size_t>(index)], v));
}

void Plugin::queueFurtherValue(int32_t id, double normalised) {
    if (id < storedCount_ || id >= channelCount_ || !(normalised >= 0.0)) return;
    queued_[static_cast<size_t>(id)].store(static_cast<float>(normalised));
}

void Plugin::initAudioPort(bool input, uint32_t index, DISTRHO::AudioPort& port) {
    DISTRHO::Plugin::initAudioPort(input, index, port);
#if DISTRHO_PLUGIN_NUM_INPUTS == 1
    port.groupId = DISTRHO::kPortGroupMono;
#else
    port.groupId = DISTRHO::kPortGroupStereo;
#endif
}

void Plugin::initParameter(uint32_t index, DISTRHO::Parameter& parameter) {
    if (index >= params_.size()) return;
    const QRT_DPF_Parameter& p = params_[index];
    if (p.kind == QRT_DPF_Parameter::kBypass) {
        parameter.initDesignation(DISTRHO::kParameterDesignationBypass);
        // "On"/"Off" rather than DPF's numbers, and no other text taken for the switch.
        parameter.hints |= DISTRHO::kParameterHasText;
        return;
    }
    parameter.name = p.name.c_str();
    parameter.shortName = p.name.c_str();
    parameter.symbol = p.symbol.c_str();
    parameter.unit = p.unit.c_str();
    parameter.ranges.min = p.minimum;
    parameter.ranges.max = p.maximum;
    if (p.kind == QRT_DPF_Parameter::kMeter) {
        parameter.hints = DISTRHO::kParameterIsOutput | DISTRHO::kParameterHasText;
        parameter.ranges.def = p.defaultValue;
        return;
    }
    parameter.hints = DISTRHO::kParameterIsAutomatable | DISTRHO::kParameterHasText;
    if (p.integer) parameter.hints |= DISTRHO::kParameterIsInteger;
    parameter.ranges.def = hostValues_[index].load();
    if (!p.enumLabels.empty()) {
        const auto count = static_cast<uint8_t>(p.enumLabels.size());
        auto* values = new DISTRHO::ParameterEnumerationValue[count];
        for (uint8_t k = 0; k < count; ++k) {
            values[k].label = p.enumLabels[k].c_str();
            values[k].value = p.minimum + k;
        }
        parameter.enumValues.count = count;
        parameter.enumValues.restrictedMode = true;
        parameter.enumValues.values = values;  // DPF frees it
    }
}

void Plugin::initProgramName(uint32_t index, DISTRHO::String& name) { name = product_.programName(index).c_str(); }

void Plugin::initState(uint32_t index, DISTRHO::State& state) {
    if (index != 0) return;
    // Not host-readable: DPF then uses one state key everywhere (instance state and the
    // generated presets), which the exporter gets wrong for readable states.
    state.hints = 0;
    state.key = kStateKey;
    state.defaultValue = "";
    state.label = "Setups, extra state and zoom";
}

float Plugin::getParameterValue(uint32_t index) const {
    if (index >= params_.size()) return 0.0f;
    const QRT_DPF_Parameter& p = params_[index];
    if (p.kind == QRT_DPF_Parameter::kMeter) return reductionToMeterDb(meterValue(p.productId));
    return hostValues_[index].load(std::memory_order_relaxed);
}

void Plugin::setParameterValue(uint32_t index, float value) {
    if (index >= params_.size() || std::isnan(value)) return;
    const QRT_DPF_Parameter& p = params_[index];
    if (p.kind == QRT_DPF_Parameter::kMeter) return;
    // Every host value enters here (LV2 ports, VST3 and CLAP events, restored parameter
    // values): one outside the control's range is taken as its nearest end, so that the
    // host is never told, nor saves, a value the control cannot have.
    if (p.kind == QRT_DPF_Parameter::kBypass)
        value = std::clamp(value, 0.0f, 1.0f);
    else
        value = std::clamp(value, p.minimum, p.maximum);
    std::atomic<float>& host = hostValues_[index];
    if (host.load(std::memory_order_relaxed) == value) return;
    host.store(value, std::memory_order_relaxed);
    if (p.kind != QRT_DPF_Parameter::kControl || p.productId < 0 || p.productId >= storedCount_) return;
    const auto id = static_cast<size_t>(p.productId);
    productValues_[id].store(static_cast<float>(normalisedFromHost(p, value)), std::memory_order_relaxed);
    managerPending_[id].store(true, std::memory_order_release);
    takeProgramOfHostValues();
}

bool Plugin::getParameterText(uint32_t index, float value, DISTRHO::String& text) const {
    if (index >= params_.size() || !std::isfinite(value)) return false;
    const QRT_DPF_Parameter& p = params_[index];
    std::string s;
    if (p.kind == QRT_DPF_Parameter::kBypass) {
        s = value > 0.5f ? kBypassOn : kBypassOff;
    } else if (p.kind == QRT_DPF_Parameter::kMeter) {
        s = fixedText(std::clamp(value, p.minimum, p.maximum), 2);
    } else if (p.kind == QRT_DPF_Parameter::kControl && p.productId >= 0 && p.productId < storedCount_) {
        // The value the processor would get for this host value, as the panel shows it: the
        // same mapping as setParameterValue, narrowed to the float the product receives.
        const double normalised = static_cast<float>(normalisedFromHost(p, std::clamp(value, p.minimum, p.maximum)));
        if (!product_.valueText(p.productId, normalised, s)) return false;
    } else {
        return false;
    }
    text = s.c_str();
    return true;
}

bool Plugin::getParameterValueForText(uint32_t index, const char* text, float& value) const {
    if (index >= params_.size() || !text) return false;
    const QRT_DPF_Parameter& p = params_[index];
    if (p.kind == QRT_DPF_Parameter::kBypass) {
        // The words in any case, or exactly "0" and "1"; no other number, since a switch
        // has no other value to name.
        const std::string_view typed = withoutUnit(text, "");
        const int k = typed == "0" ? 0 : typed == "1" ? 1 : findLabel(typed, {kBypassOff, kBypassOn});
        if (k < 0) return false;
        value = static_cast<float>(k);
        return true;
    }
    const std::string_view typed = withoutUnit(text, p.unit);
    if (typed.empty()) return false;
    if (p.kind == QRT_DPF_Parameter::kMeter) {
        double db = 0.0;
        if (!parseNumber(typed, db) || db < p.minimum || db > p.maximum) return false;
        value = static_cast<float>(db);
        return true;
    }
    if (p.kind != QRT_DPF_Parameter::kControl || p.productId < 0 || p.productId >= storedCount_) return false;
    double normalised = 0.0;
    if (!product_.valueFromText(p.productId, typed, normalised) || !(normalised >= 0.0 && normalised <= 1.0))
        return false;
    value = toHost(p, normalised);
    return true;
}

void Plugin::loadProgram(uint32_t index) {
    if (index >= product_.programCount()) return;
    double values[kMaxChannelIds] = {};
    for (int32_t id = 0; id < storedCount_; ++id) values[id] = productValues_[static_cast<size_t>(id)].load();
    product_.programValues(index, values);
    // Like a host edit of every stored value: the preset manager hears of it on the main
    // thread (DPF may call this from the audio thread for LV2's program selection).
    for (int32_t id = 0; id < storedCount_; ++id) {
        setProductValue(id, values[id]);
        managerPending_[static_cast<size_t>(id)].store(true, std::memory_order_release);
    }
    // The preset bar shows the program by name (main thread, flushHostChangesToManager).
    hostProgram_.store(static_cast<int32_t>(index), std::memory_order_release);
}

DISTRHO::String Plugin::getState(const char* key) const {
    if (!key || std::strcmp(key, kStateKey) != 0) return DISTRHO::String();
    auto& self = const_cast<Plugin&>(*this);
    if (!self.controller_.getPresetManager()) return DISTRHO::String();
    // What the host set since the last report belongs in the saved setup.
    self.flushHostChangesToManager();
    QRTBaseParametersController* product = self.controller_.getParametersController();
    void* block = nullptr;
    const int32_t length = product ? product->getState(&block) : 0;
    if (length <= 0 || !block) return DISTRHO::String();
    return DISTRHO::String(encodeState(block, static_cast<size_t>(length)).c_str());
}

bool Plugin::isStateAcceptable(const char* key, const char* value) const {
    if (!key || std::strcmp(key, kStateKey) != 0) return true;  // not ours to judge
    std::vector<uint8_t> block;
    const char* reason = "";
    if (checkStateText(value, block, reason)) return true;
    logRefusedState(reason);
    return false;
}

uint32_t Plugin::getStateMaxLength(const char* key) const {
    return key && std::strcmp(key, kStateKey) == 0 ? static_cast<uint32_t>(kMaxStateTextSize) : 0;
}

void Plugin::setState(const char* key, const char* value) {
    if (!key || std::strcmp(key, kStateKey) != 0 || !value) return;
    // Checked whole before anything is applied (the wrappers asked isStateAcceptable
    // already for a host's restore; other callers get the same check here).
    std::vector<uint8_t> block;
    const char* reason = "";
    if (!checkStateText(value, block, reason)) {
        logRefusedState(reason);
        return;
    }
    // Empty: the default, and what the generated factory presets carry (a factory preset
    // sets the controls only and leaves setups and zoom alone).
    if (block.empty()) return;
    QRTBaseParametersController* product = controller_.getParametersController();
    if (!product || !controller_.getPresetManager()) return;
    // The restored setup replaces whatever the host changed or loaded before.
    for (auto& pending : managerPending_) pending.store(false);
    hostProgram_.store(-1);
    product->setState(block.data(), static_cast<int32_t>(block.size()));
    // A session saved with an edited preset (factory or the user's) shows it edited again
    // ("Name *"), an untouched one as itself.
    if (QRTPresetManager* manager = controller_.getPresetManager()) manager->referToPresetByName();
}

void Plugin::activate() {
    rate_.store(getSampleRate());
    activation_.fetch_add(1, std::memory_order_release);
}

void Plugin::readTransport() {
#if DISTRHO_PLUGIN_WANT_TIMEPOS
    const DISTRHO::TimePosition& t = getTimePosition();
    hostInfo_.samplePosition = static_cast<double>(t.frame);
    if (t.bbt.valid) {
        hostInfo_.tempo = t.bbt.beatsPerMinute;
        hostInfo_.flags |= QRTHostInfo::kTempoValid;
        const double beatsPerBar = t.bbt.beatsPerBar > 0.0f ? t.bbt.beatsPerBar : 4.0;
        const double ticks = t.bbt.ticksPerBeat > 0.0 ? t.bbt.tick / t.bbt.ticksPerBeat : 0.0;
        hostInfo_.musicalPosition = (t.bbt.bar - 1) * beatsPerBar + (t.bbt.beat - 1) + ticks;
        hostInfo_.flags |= QRTHostInfo::kMusicalPositionValid;
    } else {
        hostInfo_.flags &= ~(QRTHostInfo::kTempoValid | QRTHostInfo::kMusicalPositionValid);
    }
    const bool wasPlaying = (hostInfo_.flags & QRTHostInfo::kPlaying) != 0;
    if (t.playing != wasPlaying) {
        hostInfo_.flags |= QRTHostInfo::kPlayStateChanged;
        if (t.playing)
            hostInfo_.flags |= QRTHostInfo::kPlaying;
        else
            hostInfo_.flags &= ~QRTHostInfo::kPlaying;
    }
#endif
}

void Plugin::run(const float** inputs, float** outputs, uint32_t frames) {
    QRTBaseAudioProcessor& processor = *processor_;
    readTransport();

    for (int32_t id = 0; id < storedCount_; ++id) {
        if (!automatable_[static_cast<size_t>(id)]) continue;
        const float v = productValues_[static_cast<size_t>(id)].load(std::memory_order_relaxed);
        float& cached = renderCache_[static_cast<size_t>(id)];
        if (!(v == cached)) {
            cached = v;
            processor.setParameterValue(static_cast<uint32_t>(id), v);
        }
    }
    // After (re)activation the rate goes after the controls: preparing for a rate settles
    // the processor's gain glides on their targets, so it starts at the host's settings
    // instead of gliding there from the previous ones. The reset clears what the last run
    // left in the detector and filters: a host that stops and starts again, or changes
    // the rate, expects no tail of the audio it played before.
    const uint32_t activation = activation_.load(std::memory_order_acquire);
    if (activation != lastActivation_) {
        lastActivation_ = activation;
        const double rate = rate_.load(std::memory_order_relaxed);
        inlineMinFrames_ = rate > 30.0 ? static_cast<uint32_t>(rate / 30.0) : 1u;
        processor.setSampleRate(rate);
        processor.reset();
    }
    for (int32_t id = storedCount_; id < channelCount_; ++id) {
        const float q = queued_[static_cast<size_t>(id)].exchange(-1.0f, std::memory_order_acq_rel);
        if (q >= 0.0f) processor.setParameterValue(static_cast<uint32_t>(id), q);
    }
    (void)processor.getLatencySamples();  // always 0: the plug-in reports no latency
    processor.hostInfo = this;

    if (frames == 0) return;
    framesSinceInlineRequest_ = frames > UINT32_MAX - framesSinceInlineRequest_ ? UINT32_MAX : framesSinceInlineRequest_ + frames;
    // The processor reads two channel pointers; a null second one means mono.
    float* in[2] = {const_cast<float*>(inputs[0]), nullptr};
    float* out[2] = {outputs[0], nullptr};
#if DISTRHO_PLUGIN_NUM_INPUTS >= 2
    in[1] = const_cast<float*>(inputs[1]);
    out[1] = outputs[1];
#endif
    const auto n = static_cast<int32_t>(frames);
    const bool bypassed = bypassIndex_ >= 0 && hostValues_[static_cast<size_t>(bypassIndex_)].load() > 0.5f;
    if (bypassed)
        processor.bypassFloat(in, out, n);
    else
        processor.processFloat(in, out, n);

    for (int32_t k = 0; k < meterCount_; ++k) {
        const int32_t id = meterIds_[static_cast<size_t>(k)];
        double v = 0.0;
        if (processor.getOutputValue(static_cast<uint32_t>(id), v))
            meters_[static_cast<size_t>(id)].store(static_cast<float>(v), std::memory_order_relaxed);
    }
}

bool Plugin::loadPresetFromLocation(uint32_t locationKind, const char* location, const char* loadKey,
                                    DISTRHO::String& error, int32_t& osError) {
    QRTPresetManager* manager = controller_.getPresetManager();
    if (!manager) {
        error = "this instance keeps no presets";
        osError = 0;
        return false;
    }
    // The host's edits so far belong to the setup an undo returns to.
    flushHostChangesToManager();
    std::string why;
    if (!loadPreset(*manager, static_cast<PresetLocation>(locationKind), location, loadKey, osError, why)) {
        error = why.c_str();
        return false;
    }
    return true;
}

const Plugin::InlineDisplayImage* Plugin::renderInlineDisplay(uint32_t width, uint32_t maxHeight) {
    const QRT_DPF_InlineDisplay* display = product_.inlineDisplay();
    // A strip is never wider than a screen; anything larger is a host's mistake.
    constexpr uint32_t kLargest = 4096;
    if (!display || inlineMeterId_ < 0 || width == 0 || maxHeight == 0 || width > kLargest) return nullptr;
    const int w = static_cast<int>(width);
    const int h = std::clamp(display->height(w, static_cast<int>(std::min(maxHeight, kLargest))), 1,
                             static_cast<int>(std::min(maxHeight, kLargest)));
    if (!inlineSurface_ || cairo_image_surface_get_width(inlineSurface_) != w ||
        cairo_image_surface_get_height(inlineSurface_) != h) {
        if (inlineSurface_) cairo_surface_destroy(inlineSurface_);
        inlineSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(inlineSurface_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(inlineSurface_);
            inlineSurface_ = nullptr;
            return nullptr;
        }
    }
    const double reductionDb = reductionToMeterDb(meterValue(inlineMeterId_));
    cairo_t* cr = cairo_create(inlineSurface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    display->draw(cr, w, h, reductionDb);
    cairo_destroy(cr);
    cairo_surface_flush(inlineSurface_);
    const double step = display->visibleStepDb(w);
    inlineStepDb_.store(step > 0.0 ? static_cast<float>(step) : 0.5f, std::memory_order_relaxed);
    inlineImage_ = {cairo_image_surface_get_data(inlineSurface_), w, h, cairo_image_surface_get_stride(inlineSurface_)};
    return &inlineImage_;
}

bool Plugin::inlineDisplayChanged() {
    if (inlineMeterId_ < 0 || framesSinceInlineRequest_ < inlineMinFrames_) return false;
    const QRT_DPF_InlineDisplay* display = product_.inlineDisplay();
    if (!display) return false;
    // Beyond the display's range the image no longer changes.
    const auto range = static_cast<float>(display->rangeDb());
    const float db = std::min(reductionToMeterDb(meters_[static_cast<size_t>(inlineMeterId_)].load(std::memory_order_relaxed)), range);
    if (std::fabs(db - inlineRequestedDb_) < inlineStepDb_.load(std::memory_order_relaxed)) return false;
    inlineRequestedDb_ = db;
    framesSinceInlineRequest_ = 0;
    return true;
}

}  // namespace QRT_DPF

START_NAMESPACE_DISTRHO
Plugin* createPlugin() { return new QRT_DPF::Plugin(); }
END_NAMESPACE_DISTRHO
