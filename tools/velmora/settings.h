#pragma once

// What the compressor's controls are set to for one run: a preset's values, then the
// overrides of the command line in the order they were given.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VelmoraParameters.h"

namespace Velmora {
class VelmoraEffect;
}

namespace velmora_cli {

struct Override {
    uint32_t id;
    double value;  // normalised 0..1
};

struct ControlSettings {
    std::string presetName = "Default";  // shown in reports
    // Normalised values of ids 0..11 as the preset gives them.
    std::array<double, Velmora::kStoredParameterCount> presetValues{};
    std::vector<Override> overrides;

    // Loads factory preset `index` (0..32) into presetValues and presetName.
    void loadFactoryPreset(uint32_t index);
    // The value a user control ends up with: the last override of `id`, else the preset's.
    double finalValue(uint32_t id) const;
    // The order every run uses: ids 0 and 2..7 from the preset, then each override.
    void applyTo(Velmora::VelmoraEffect& effect) const;
};

// Index of the factory preset named (case-insensitively) or numbered (0..32) by `text`.
// Throws UsageError for an unknown name or an index out of range.
uint32_t resolveFactoryPreset(std::string_view text);

// "--param NAME=VALUE": NAME is a user control of the parameter table (case-insensitive),
// VALUE a normalised number 0..1. Throws UsageError otherwise.
Override parseParamOverride(std::string_view text);

// The panel-unit options (--process, --ratio, --attack, --time, --compression, --output,
// --valve). `option` is the name without dashes.
bool isPanelOption(std::string_view option);
// Maps a panel value to the normalised value whose display text matches it. Throws
// UsageError, naming the control's scale, when the value is not on it.
Override parsePanelOption(std::string_view option, std::string_view value);

// The text the panel shows for `value` of user control `id`.
std::string displayText(uint32_t id, double value);
// One line naming every user control with its panel text, e.g. "Process Valve, Ratio 3:1, ...".
std::string describeControls(const ControlSettings& settings);

}  // namespace velmora_cli
