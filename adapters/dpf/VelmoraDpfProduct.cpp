// QRT Velmora as the DPF host adapter sees it: the seven panel controls, the host's bypass
// and the gain-reduction meter as host parameters, the factory bank as host programs, and
// the factories of the processor, the controller and the editor.
//
// Hosts show values in the panel's terms: the stepped controls as enumerations with the
// panel's texts ("4:1", "x0.4", "+1", "Valve"), the continuous ones in the ranges their
// panel texts count in (Time and Compression 0..10, Output 0..30 dB), every value with the
// panel's text ("3.50", "6.00"), and typed texts read back in the same terms.
#include <cmath>
#include <cstdio>

#include "QRT_DPF_Product.h"
#include "QRT_DPF_ValueText.h"
#include "VelmoraController.h"
#include "VelmoraEditor.h"
#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraInlineDisplay.h"
#include "VelmoraParameters.h"

namespace {

using Velmora::ParameterId;

std::vector<std::string> steppedTexts(ParameterId id, int steps) {
    std::vector<std::string> texts;
    for (int k = 0; k <= steps; ++k) {
        char text[Velmora::kParameterTextSize] = {};
        Velmora::getParameterDisplay(id, static_cast<double>(k) / steps, text);
        texts.emplace_back(text);
    }
    return texts;
}

QRT_DPF_Parameter stepped(ParameterId id, const char* symbol, int steps) {
    QRT_DPF_Parameter p;
    p.productId = static_cast<int32_t>(id);
    char name[Velmora::kParameterTextSize] = {};
    Velmora::getParameterName(id, name);
    p.name = name;
    p.symbol = symbol;
    p.minimum = 0.0f;
    p.maximum = static_cast<float>(steps);
    p.integer = true;
    p.enumLabels = steppedTexts(id, steps);
    return p;
}

QRT_DPF_Parameter ranged(ParameterId id, const char* symbol, float maximum, const char* unit) {
    QRT_DPF_Parameter p;
    p.productId = static_cast<int32_t>(id);
    char name[Velmora::kParameterTextSize] = {};
    Velmora::getParameterName(id, name);
    p.name = name;
    p.symbol = symbol;
    p.unit = unit;
    p.minimum = 0.0f;
    p.maximum = maximum;
    return p;
}

class VelmoraDpfProduct final : public QRT_DPF_Product {
public:
    VelmoraDpfProduct() {
        params_.push_back(stepped(Velmora::Process, "process", 2));
        params_.push_back(stepped(Velmora::Ratio, "ratio", 6));
        params_.push_back(stepped(Velmora::AttackRatio, "attack_ratio", 6));
        params_.push_back(ranged(Velmora::Time, "time", 10.0f, ""));
        params_.push_back(ranged(Velmora::Compression, "compression", 10.0f, ""));
        params_.push_back(ranged(Velmora::Output, "output", 30.0f, "dB"));
        params_.push_back(stepped(Velmora::ValveLevel, "valve_level", 6));
        QRT_DPF_Parameter bypass;
        bypass.kind = QRT_DPF_Parameter::kBypass;
        params_.push_back(bypass);
        QRT_DPF_Parameter meter;
        meter.kind = QRT_DPF_Parameter::kMeter;
        meter.productId = Velmora::GainReduction;
        meter.name = "Gain Reduction";
        meter.symbol = "gain_reduction";
        meter.unit = "dB";
        // The reduction in dB, none at the minimum: a host's generic meter is empty at rest.
        meter.minimum = 0.0f;
        meter.maximum = 60.0f;
        meter.defaultValue = 0.0f;
        params_.push_back(meter);
        for (QRT_DPF_Parameter& p : params_)
            if (p.kind == QRT_DPF_Parameter::kControl) p.defaultValue = toHostDefault(p);
    }

    const char* maker() const override { return "Vantreel"; }
    const char* homePage() const override { return "https://www.vantreel.example"; }
    const char* license() const override { return "https://www.vantreel.example/license"; }  // the maker's proprietary licence
    uint32_t version() const override { return (2u << 16) | (2u << 8); }  // 2.2.0, as DPF packs it

    const std::vector<QRT_DPF_Parameter>& parameters() const override { return params_; }
    int32_t storedParameterCount() const override { return Velmora::kStoredParameterCount; }
    int32_t channelCount() const override { return Velmora::kParameterSlotCount; }
    bool isAutomatable(int32_t id) const override {
        return (Velmora::getParameterFlags(static_cast<uint32_t>(id)) & Velmora::kParamAutomatable) != 0;
    }
    bool isStored(int32_t id) const override {
        return (Velmora::getParameterFlags(static_cast<uint32_t>(id)) & Velmora::kParamStored) != 0;
    }
    double initialValue(int32_t id) const override {
        // As the AAX side: the first factory preset's values for the stored ids.
        double factory[Velmora::kStoredParameterCount] = {};
        Velmora::getFactoryPreset(0, factory, nullptr, nullptr);
        if (id >= 0 && id < Velmora::kStoredParameterCount) return factory[id];
        return Velmora::getParameterDefault(static_cast<uint32_t>(id));
    }

    uint32_t programCount() const override { return Velmora::kFactoryPresetCount; }
    std::string programName(uint32_t index) const override {
        return Velmora::makeFactoryRecord(index).name;
    }
    void programValues(uint32_t index, double* values) const override {
        // The record the preset manager would load: cleared, then narrowed to 32-bit floats.
        const QRTPresetRecord record = Velmora::makeFactoryRecord(index);
        for (int id = 0; id < Velmora::kStoredParameterCount; ++id) values[id] = record.values[id];
    }

    bool valueText(int32_t productId, double normalised, std::string& text) const override {
        if (!find(productId)) return false;
        // A stepped value outside its list leaves the text as given: empty, no text.
        char display[Velmora::kParameterTextSize] = {};
        Velmora::getParameterDisplay(static_cast<uint32_t>(productId), normalised, display);
        text = display;
        return !text.empty();
    }

    bool valueFromText(int32_t productId, std::string_view text, double& normalised) const override {
        const QRT_DPF_Parameter* p = find(productId);
        if (!p) return false;
        if (!p->enumLabels.empty()) {
            // "4:1", "4" or "4.0:1" for Ratio 4:1; "x0.4" or "0.4"; "+1" or "1"; "valve".
            const int k = QRT_DPF::findLabel(text, p->enumLabels);
            if (k < 0) return false;
            const size_t steps = p->enumLabels.size() - 1;
            normalised = steps > 0 ? static_cast<double>(k) / static_cast<double>(steps) : 0.0;
            return true;
        }
        // Time, Compression and Output count in their host ranges ("3.5", "12"). Any value
        // in the range is taken as typed; the panel shows its nearest step.
        double x = 0.0;
        if (!QRT_DPF::parseNumber(text, x) || x < p->minimum || x > p->maximum) return false;
        normalised = (x - p->minimum) / (static_cast<double>(p->maximum) - p->minimum);
        return true;
    }

    std::unique_ptr<QRTBaseAudioProcessor> createProcessor() const override {
        return std::make_unique<Velmora::VelmoraEffect>();
    }
    std::unique_ptr<QRTBaseParametersController> createController(QRTMasterController* master) const override {
        return std::make_unique<Velmora::VelmoraController>(master);
    }
    QRTBaseEditor* createEditor(QRTMasterGraphicalEngine* engine) const override {
        return VelmoraEditor::create(engine);
    }
    int32_t meterEditorCode(int32_t) const override { return VelmoraEditor::kGainReductionCode; }
    const QRT_DPF_InlineDisplay* inlineDisplay() const override { return &inlineDisplay_; }

private:
    const QRT_DPF_Parameter* find(int32_t productId) const {
        for (const QRT_DPF_Parameter& p : params_)
            if (p.kind == QRT_DPF_Parameter::kControl && p.productId == productId) return &p;
        return nullptr;
    }

    float toHostDefault(const QRT_DPF_Parameter& p) const {
        const double v = initialValue(p.productId);
        const double x = v * (static_cast<double>(p.maximum) - p.minimum);
        return static_cast<float>(p.minimum + (p.integer ? std::floor(x + 0.5) : x));
    }

    std::vector<QRT_DPF_Parameter> params_;
    Velmora::InlineDisplay inlineDisplay_;
};

}  // namespace

const QRT_DPF_Product& QRT_DPF_GetProduct() {
    static const VelmoraDpfProduct product;
    return product;
}
