/*
 * Turns command-line choices into the compressor's control values. A factory preset fills
 * presetValues, and each --param or panel option adds an Override that finalValue and applyTo let
 * win over the preset, in the order given. A panel option is matched by stepping through the
 * control's normalised positions and comparing the parameter table's display text, either as typed
 * or as a number once the control's prefix and suffix are dropped. describeControls reports the
 * final values in that same display text.
 */
#include "settings.h"

#include <cmath>

#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "cli.h"

namespace velmora_cli {

namespace {

using namespace Velmora;

// applyTo sets only these ids from presetValues; any other id the effect gets comes from an
// override.
constexpr uint32_t kPresetIds[] = {Process, Ratio, AttackRatio, Time, Compression, Output, ValveLevel};

std::string nameOf(uint32_t id) {
    char name[kParameterTextSize] = {};
    getParameterName(id, name);
    return name;
}

// A panel control as the command line offers it. Every position k of 0..steps is the
// normalised value k / steps; its display text is what the user may type.
struct PanelControl {
    const char* option;
    uint32_t id;
    int steps;
    const char* prefix;  // dropped before comparing numbers ("x" of "x1.6")
    const char* suffix;  // likewise (":1" of "3:1", "dB" of "4.5dB")
    const char* scale;   // named in the error message
};

// The scale text is used only in the error message. Matching uses displayText at each k / steps,
// so steps must agree with how the parameter table shows the control.
constexpr PanelControl kPanelControls[] = {
    {"process", Process, 2, "", "", "off, clear or valve"},
    {"ratio", Ratio, 6, "", ":1", "1.2:1, 1.5:1, 2:1, 3:1, 4:1, 6:1 or 10:1"},
    {"attack", AttackRatio, 6, "x", "", "x0.25, x0.4, x0.6, x1, x1.6, x2.5 or x4"},
    {"time", Time, 20, "", "", "0 to 10 in steps of 0.5"},
    {"compression", Compression, 40, "", "", "0 to 10 in steps of 0.25"},
    {"output", Output, 60, "", "db", "0 to 30 dB in steps of 0.5"},
    {"valve", ValveLevel, 6, "", "", "-3, -2, -1, 0, +1, +2 or +3"},
};

const PanelControl* findPanelControl(std::string_view option) {
    for (const PanelControl& c : kPanelControls)
        if (option == c.option) return &c;
    return nullptr;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The number a panel text stands for, without the control's prefix and suffix.
std::optional<double> panelNumber(const PanelControl& c, std::string_view text) {
    // Lower-casing makes the prefix and suffix checks case-insensitive, so the lowercase "db"
    // suffix also strips "dB". For attack, "x1.6" becomes 1.6; for ratio, "3:1" becomes 3.
    std::string lower = toLower(trim(text));
    std::string_view s = lower;
    const std::string_view prefix = c.prefix, suffix = c.suffix;
    if (!prefix.empty() && s.starts_with(prefix)) s.remove_prefix(prefix.size());
    if (!suffix.empty() && s.ends_with(suffix)) s.remove_suffix(suffix.size());
    return parseNumber(trim(s));
}

}  // namespace

void ControlSettings::loadFactoryPreset(uint32_t index) {
    // Zeroing first means any value getFactoryPreset leaves unwritten reads as 0.
    presetValues.fill(0.0);
    char name[32] = {};
    getFactoryPreset(index, presetValues.data(), name, nullptr);
    // Forcing the last byte to null keeps the name terminated even when it fills all 32 bytes.
    name[sizeof name - 1] = '\0';
    presetName = name;
}

double ControlSettings::finalValue(uint32_t id) const {
    // Ids past the stored array fall back to the parameter's default. The loop runs through every
    // override, so the last one for id wins, the same order in which applyTo sets them.
    double value = id < presetValues.size() ? presetValues[id] : getParameterDefault(id);
    for (const Override& o : overrides)
        if (o.id == id) value = o.value;
    return value;
}

void ControlSettings::applyTo(VelmoraEffect& effect) const {
    for (uint32_t id : kPresetIds) effect.setParameterValue(id, presetValues[id]);
    for (const Override& o : overrides) effect.setParameterValue(o.id, o.value);
}

uint32_t resolveFactoryPreset(std::string_view text) {
    // Any text parseIndex accepts is taken as an index and never looked up by name.
    if (const auto index = parseIndex(text)) {
        if (*index >= kFactoryPresetCount)
            throw UsageError("preset index " + std::string(text) + " is out of range 0.." +
                             std::to_string(kFactoryPresetCount - 1));
        return static_cast<uint32_t>(*index);
    }
    const int32_t found = findFactoryPreset(std::string(text).c_str());
    if (found < 0)
        throw UsageError("unknown preset '" + std::string(text) +
                         "'; 'velmora presets' lists the factory presets");
    return static_cast<uint32_t>(found);
}

Override parseParamOverride(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
        throw UsageError("--param wants NAME=VALUE, got '" + std::string(text) + "'");
    const std::string_view name = text.substr(0, eq), valueText = text.substr(eq + 1);
    uint32_t id = 0;
    bool found = false;
    // The loop has no break, so if two controls matched, the later one in kUserControls would win.
    for (uint32_t candidate : kUserControls) {
        if (equalsIgnoreCase(name, nameOf(candidate))) {
            id = candidate;
            found = true;
        }
    }
    if (!found)
        throw UsageError("unknown parameter '" + std::string(name) +
                         "'; use Process, Ratio, AttackRatio, Time, Compression, Output or ValveLevel");
    const auto value = parseNumber(valueText);
    // Both ends are accepted: 0 and 1 pass, while 1.5 or -0.1 throw.
    if (!value || *value < 0.0 || *value > 1.0)
        throw UsageError("--param " + nameOf(id) + ": '" + std::string(valueText) +
                         "' is not a normalised value from 0 to 1");
    return {id, *value};
}

bool isPanelOption(std::string_view option) {
    return findPanelControl(option) != nullptr;
}

Override parsePanelOption(std::string_view option, std::string_view value) {
    const PanelControl* c = findPanelControl(option);
    if (!c) throw UsageError("unknown option '--" + std::string(option) + "'");
    const auto wanted = panelNumber(*c, value);
    // With ratio's 6 steps this tries 0, 1/6, ..., 1. A value matches first by exact display text
    // (ignoring case), then by number within 1e-9. The first k that matches wins.
    for (int k = 0; k <= c->steps; ++k) {
        const double v = static_cast<double>(k) / c->steps;
        const std::string shown = displayText(c->id, v);
        if (equalsIgnoreCase(trim(value), shown)) return {c->id, v};
        const auto number = panelNumber(*c, shown);
        if (wanted && number && std::fabs(*wanted - *number) < 1e-9) return {c->id, v};
    }
    throw UsageError("--" + std::string(option) + " '" + std::string(value) +
                     "' is not on the control's scale: " + c->scale);
}

std::string displayText(uint32_t id, double value) {
    char text[kParameterTextSize] = {};
    getParameterDisplay(id, value, text);
    // Terminates the buffer even if getParameterDisplay writes up to its end.
    text[kParameterTextSize - 1] = '\0';
    return text;
}

std::string describeControls(const ControlSettings& settings) {
    std::string line;
    for (uint32_t id : kUserControls) {
        if (!line.empty()) line += ", ";
        // Uses finalValue, so the line shows overrides rather than the preset's own values.
        line += nameOf(id) + " " + displayText(id, settings.finalValue(id));
    }
    return line;
}

}  // namespace velmora_cli
