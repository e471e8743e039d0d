#pragma once

// User preset files (.qrt) on the command line: loading one into a run's settings,
// listing the user preset folder, saving and showing preset files.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "settings.h"

namespace velmora_cli {

// Loads a .qrt file as the plug-in loads a user preset: the stored controls from the
// file (those it does not mention come out as 0), the name from the file name. Throws
// IoError when the file cannot be read or holds no usable preset.
void loadPresetFile(ControlSettings& settings, const std::string& path);

// `velmora presets` (after the factory table): the user presets by folder, as the
// browser's "My presets" shows them.
void listUserPresets();

// `velmora presets save NAME [--preset …] [--param …] [panel options] [--force]`
int savePresetCommand(std::span<const std::string> args);

// `velmora presets show FILE`
int showPresetCommand(std::span<const std::string> args);
// What `presets show` prints for the bytes read from `path`; throws IoError for bytes
// that hold no container.
int showPresetBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace velmora_cli
