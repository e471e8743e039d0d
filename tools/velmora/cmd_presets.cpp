// `velmora presets [list]`: the factory bank with the panel texts of every preset.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"
#include "cli.h"
#include "preset_files.h"
#include "settings.h"

namespace velmora_cli {

namespace {

// Builds the factory table: a header of "#", "name", "category" and one column per entry of
// kUserControls, then one row per preset index from 0 to kFactoryPresetCount - 1. Every row
// therefore has the header's cell count. It returns kExitOk.
constexpr const char* kUsage =
    "Usage: velmora presets [list]\n"
    "       velmora presets save NAME [--preset P | --preset-file FILE.qrt] [--param NAME=VALUE]\n"
    "                                 [--ratio R ...] [--force]\n"
    "       velmora presets show FILE.qrt\n"
    "\n"
    "list  the factory presets: index, name, category and the panel text of each control\n"
    "      ('velmora process --preset' takes the name or the index), then the user presets\n"
    "      in ~/Documents/Vantreel/User Presets/QRT Velmora by folder, as the plug-in's\n"
    "      browser shows them (USERPROFILE, when set, replaces the home folder).\n"
    "save  writes NAME.qrt into that folder: a factory preset (default \"Default\") or a user\n"
    "      preset file, with the overrides of 'velmora process'; an existing file is kept\n"
    "      unless --force is given.\n"
    "show  prints a preset file's header and records with the panel text of each value.\n";

// Prints the table with each column as wide as its longest cell plus two spaces; the last cell
// gets no padding.
int listFactoryPresets() {
    using namespace Velmora;
    // Every row as cells first, so the columns can be as wide as their longest text.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"#", "name", "category"};
    for (uint32_t id : kUserControls) {
        char name[kParameterTextSize] = {};
        getParameterName(id, name);
        header.emplace_back(name);
    }
    rows.push_back(header);
    for (uint32_t index = 0; index < kFactoryPresetCount; ++index) {
        ControlSettings settings;
        settings.loadFactoryPreset(index);
        PresetGrouping grouping;
        // Set before the lookup so the field holds a defined category even if getFactoryPreset
        // writes nothing into it.
        grouping.category = kCategoryNone;
        getFactoryPreset(index, nullptr, nullptr, &grouping);
        const char* category = getFactoryCategoryName(grouping.category);
        std::vector<std::string> row = {std::to_string(index), settings.presetName,
                                        *category ? category : "-"};
        // The panel text shows the value the preset really applies, taken from finalValue rather
        // than a raw stored number.
        for (uint32_t id : kUserControls) row.push_back(displayText(id, settings.finalValue(id)));
        rows.push_back(std::move(row));
    }
    // Sized from the header, which is safe because every row has as many cells as the header.
    std::vector<size_t> widths(header.size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // For example, a column width of 8 and the cell "Default" (7 characters) give 8 - 7 +
            // 2 = 3 spaces before the next column.
            if (c + 1 < row.size()) line.append(widths[c] - row[c].size() + 2, ' ');
        }
        std::printf("%s\n", line.c_str());
    }
    return kExitOk;
}

// The words after `velmora presets`; the first entry is also what a bare `presets` does.
struct Action {
    const char* word;
    // Receives only the words after the action word.
    int (*run)(std::span<const std::string> args);
};
const Action kActions[] = {
    {"list",
     [](std::span<const std::string> args) {
         // A bare `presets` arrives here with an empty span, so it passes this check.
         if (!args.empty()) throw UsageError("'presets list' takes no arguments");
         const int code = listFactoryPresets();
         // The factory table comes first and then the user presets. The action returns the factory
         // listing's code.
         listUserPresets();
         return code;
     }},
    {"save", &savePresetCommand},
    {"show", &showPresetCommand},
};

int run(std::span<const std::string> args) {
    // Without an action word, the first table entry runs; that entry is "list".
    if (args.empty()) return kActions[0].run(args);
    for (const Action& a : kActions)
        if (args[0] == a.word) return a.run(args.subspan(1));
    throw UsageError("unknown action '" + args[0] + "'; 'velmora presets --help' lists them");
}

// Registers run under the word "presets" with its summary and usage text.
const Registration kRegistration{{"presets", "list, save and show presets", kUsage, &run, 20}};

}  // namespace

}  // namespace velmora_cli
