#pragma once

// The presets as a host's preset browser sees them (CLAP's preset discovery and preset
// load), taken from the same preset library the editor's browser shows: the factory bank
// with the categories the browser files each preset under, and the user's .qrt files in
// the user preset folder (its root and its first level of folders, as the browser scans).
//
// Who calls what, on which thread:
//  - factoryPresets(), userPresetInfo(): the host's indexer, on any thread and possibly
//    on several at once (each call builds what it needs and shares nothing);
//  - loadPreset(): the host's main thread (the plug-in's UI thread), on the instance's
//    preset manager, exactly as a choice in the preset bar's browser: one undoable step
//    that names the setup after the preset.
// No DPF and no CLAP here; QRT_DPF_ClapPresets.cpp speaks CLAP.

#include <cstdint>
#include <string>
#include <vector>

class QRTPresetManager;

namespace QRT_DPF {

struct CataloguedPreset {
    std::string name;
    std::string loadKey;                  // factory presets: "factory:N" (bank index N)
    std::vector<std::string> categories;  // the browser's columns that hold it, "All" left out
};

// Where a preset lies: in the plug-in (a factory preset, by load key) or in a file.
enum class PresetLocation : uint32_t { File = 0, Plugin = 1 };

// The factory bank in bank order.
std::vector<CataloguedPreset> factoryPresets();

// The user preset folder the browser scans ("" when HOME is unset); created when missing.
std::string userPresetFolder();
// The extension of preset files, without the dot.
inline constexpr const char* kPresetFileExtension = "qrt";

// A user preset file's name as the browser shows it and its category (the folder under
// the user preset folder it lies in). False, with the system error (0 when none) and a
// reason, when the file cannot be read or is not a preset.
bool userPresetInfo(const std::string& path, CataloguedPreset& preset, int32_t& osError, std::string& error);

// Loads a preset into the instance's current setup as the browser does. A factory preset
// comes by load key; a file must be a preset in the user preset folder (the folder is
// rescanned first, so a file saved since is found). False, with the system error (0 when
// none) and a reason, when there is no such preset; the setup is then unchanged.
bool loadPreset(QRTPresetManager& manager, PresetLocation where, const char* location, const char* loadKey,
                int32_t& osError, std::string& error);

}  // namespace QRT_DPF
