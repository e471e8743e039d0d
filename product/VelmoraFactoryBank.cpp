/*
 * Holds the factory bank as a constant table of names, categories and five parameter values, and
 * serves it three ways. getFactoryPreset copies a preset into caller arrays, makeFactoryRecord
 * packs one into a preset record, and findFactoryPreset maps a name back to its index. Indices
 * past the table give the "Init" preset, built from parameter defaults. AttackRatio and ValveLevel
 * are never stored in the table; named presets set both to 0.5.
 */
#include "VelmoraFactoryBank.h"

#include <cstring>
#include <strings.h>

#include "VelmoraParameters.h"

namespace Velmora {
namespace {

// One table row; the five doubles are normalised values for Process, Ratio, Time, Compression and
// Output.
struct FactoryPreset {
    const char* name;
    int32_t category;
    double process, ratio, time, compression, output;
};

// Short aliases for the categories, used only in the table below.
constexpr int32_t N = kCategoryNone, B = kCategoryBusCompression, D = kCategoryDrums, V = kCategoryVocals,
                  S = kCategorySpecial;

// Every preset leaves AttackRatio and ValveLevel in the middle ("x1", "0").
constexpr FactoryPreset kBank[kFactoryPresetCount] = {
    {"Default", N, 1.0, 0.5, 0.5, 0.5, 0.15},
    {"CompressLite1", S, 1.0, 0.0, 0.5, 0.5, 0.15},
    {"CompressLite2", S, 1.0, 0.1667, 0.5, 0.5, 0.15},
    {"CompressMed1", S, 1.0, 0.3333, 0.5, 0.5, 0.15},
    {"CompressMed2", S, 1.0, 0.5, 0.5, 0.5, 0.15},
    {"CompressHeavy1", S, 1.0, 0.6667, 0.5, 0.5, 0.15},
    {"CompressHeavy2", S, 1.0, 0.8333, 0.5, 0.5, 0.15},
    {"SlowLim", S, 1.0, 1.0, 0.5, 0.5, 0.1},
    {"FastLim", S, 1.0, 1.0, 0.2, 0.5, 0.1},
    {"Leveller", S, 1.0, 0.5, 0.8, 0.75, 0.3},
    {"Glue Things Together", B, 1.0, 0.5, 0.6, 0.375, 0.133},
    {"Hats Smasher", D, 1.0, 1.0, 0.0, 0.775, 0.425},
    {"Kick Fattener", D, 1.0, 0.8333, 0.15, 0.5, 0.25},
    {"Make it Pump", S, 1.0, 0.3333, 0.0, 0.65, 0.183},
    {"Snare Puncher", D, 1.0, 0.8333, 0.35, 0.375, 0.166},
    {"Kick", D, 1.0, 0.5, 0.3, 0.5, 0.133},
    {"Pop Rock Vocal", V, 1.0, 0.5, 0.8, 0.75, 0.3},
    {"Room Ambience", S, 1.0, 0.6667, 0.7, 0.275, 0.166},
    {"Snare Bottom", D, 1.0, 0.5, 0.35, 0.225, 0.133},
    {"Snare Piccolo Top 1", D, 1.0, 0.6667, 0.6, 0.3, 0.183},
    {"Snare Piccolo Top 2", D, 1.0, 0.5, 0.4, 0.5, 0.216},
    {"Stereo Drums Over", D, 1.0, 0.6667, 0.55, 0.6, 0.233},
    {"Stereo Toms", D, 1.0, 0.6667, 0.5, 0.625, 0.233},
    {"Vox", V, 0.5, 0.5, 0.35, 0.5, 0.1},
    {"Gently Weeps", S, 1.0, 0.0, 0.1, 0.325, 0.0},
    {"Punchy Kick", D, 1.0, 1.0, 0.45, 0.575, 0.15},
    {"Kick 2", D, 1.0, 0.8333, 0.35, 0.4, 0.133},
    {"Loud Bass", S, 1.0, 0.5, 0.15, 0.675, 0.2},
    {"4k", S, 1.0, 0.3333, 0.35, 0.575, 0.083},
    {"Bus Comp 1", B, 0.5, 0.3333, 0.4, 0.525, 0.116},
    {"Bus Comp 2", B, 0.5, 0.8333, 0.25, 0.525, 0.083},
    {"Bus Comp 3", B, 1.0, 0.3333, 0.15, 0.625, 0.083},
    {"Default", N, 1.0, 0.5, 0.5, 0.5, 0.15},
};

// Indexed by FactoryCategory from 0; kCategoryNone has no entry here and gets "" from
// getFactoryCategoryName.
constexpr const char* kCategoryNames[kFactoryCategoryCount] = {"Bus Compression", "Drums", "Vocals",
                                                                "Special"};

// strncpy fills the rest of the kNameSize bytes with NULs when the name is shorter.
void copyName(char* out, const char* name) {
    std::strncpy(out, name, QRTPresetRecord::kNameSize);
}

}  // namespace

const char* getFactoryCategoryName(int32_t category) {
    return category >= 0 && category < kFactoryCategoryCount ? kCategoryNames[category] : "";
}

void getFactoryPreset(uint32_t index, double* values, char* name, PresetGrouping* grouping) {
    // Out of range: every stored id gets its default, the name is "Init" and the designer is 0,
    // while the category stays as the caller set it.
    if (index >= kFactoryPresetCount) {
        if (values)
            for (uint32_t id = 0; id < static_cast<uint32_t>(kStoredParameterCount); ++id)
                values[id] = getParameterDefault(id);
        if (name) copyName(name, "Init");
        if (grouping) grouping->designer = 0;
        return;
    }
    const FactoryPreset& p = kBank[index];
    if (values) {
        // Only these seven ids are written; any other entries keep whatever the caller put there.
        values[Process] = p.process;
        values[Ratio] = p.ratio;
        values[AttackRatio] = 0.5;
        values[Time] = p.time;
        values[Compression] = p.compression;
        values[Output] = p.output;
        values[ValveLevel] = 0.5;
    }
    if (name) copyName(name, p.name);
    if (grouping) {
        // Presets without a category, such as "Default", leave the caller's category in place.
        if (p.category != kCategoryNone) grouping->category = p.category;
        grouping->designer = 0;
    }
}

QRTPresetRecord makeFactoryRecord(uint32_t index) {
    // Zeroed so that ids the preset does not write are stored as 0.
    double values[kStoredParameterCount] = {};
    char name[QRTPresetRecord::kNameSize] = {};
    getFactoryPreset(index, values, name, nullptr);
    QRTPresetRecord record;
    std::memcpy(record.name, name, sizeof record.name);
    // Forces a terminator in the last byte, so the record's name is a C string even when a name
    // fills all kNameSize bytes.
    record.name[QRTPresetRecord::kNameSize - 1] = '\0';
    // Each stored value is narrowed to 32-bit float, the record's storage type.
    for (int id = 0; id < kStoredParameterCount; ++id) record.values[id] = static_cast<float>(values[id]);
    return record;
}

int32_t findFactoryPreset(const char* name) {
    // Case-insensitive POSIX comparison. The first match wins, so "default" in any case returns 0
    // and never the identical entry at index 32.
    for (uint32_t i = 0; i < kFactoryPresetCount; ++i)
        if (strcasecmp(kBank[i].name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace Velmora
