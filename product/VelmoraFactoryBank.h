#pragma once

#include <cstdint>

#include "presets/QRTPresetRecord.h"

// The 33 factory presets compiled into the plug-in. Index 0..32 selects a named preset;
// any other index gives the fallback "Init".
namespace Velmora {

inline constexpr uint32_t kFactoryPresetCount = 33;

enum FactoryCategory : int32_t {
    kCategoryNone = -1,
    kCategoryBusCompression = 0,
    kCategoryDrums = 1,
    kCategoryVocals = 2,
    kCategorySpecial = 3,
};
inline constexpr int32_t kFactoryCategoryCount = 4;
const char* getFactoryCategoryName(int32_t category);  // "" for an unknown index

struct PresetGrouping {
    int32_t category = kCategoryNone;
    int32_t designer = 0;
};

// Fills whichever outputs are present. `values` (ids 0..11) gets only the ids the
// preset defines, so callers clear it first; `name` is copied with a bound of 24 bytes;
// the grouping's category is left alone for presets that belong to no category.
void getFactoryPreset(uint32_t index, double* values, char* name, PresetGrouping* grouping);

// The preset as a record: cleared values narrowed to 32-bit float, name NUL-terminated.
QRTPresetRecord makeFactoryRecord(uint32_t index);

// Case-insensitive lookup by name; -1 when no factory preset has that name.
int32_t findFactoryPreset(const char* name);

}  // namespace Velmora
