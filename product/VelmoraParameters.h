#pragma once

#include <cstdint>

// The one parameter model every part of the plug-in speaks: ids, names, host labels,
// the normalised value (0..1), how each value is quantised, its text, default and flags.
namespace Velmora {

enum ParameterId : uint32_t {
    Process = 0,
    Ratio = 2,
    AttackRatio = 3,
    Time = 4,
    Compression = 5,
    Output = 6,
    ValveLevel = 7,
    GainReduction = 13,
};

inline constexpr int kParameterSlotCount = 29;
inline constexpr int kStoredParameterCount = 12;
inline constexpr int kParameterTextSize = 32;

enum ProcessMode : int32_t { Off = 0, Clear = 1, Valve = 2 };

enum ParameterFlags : uint32_t {
    kParamAutomatable = 1,
    kParamMeter = 2,
    kParamKeepOnRecall = 4,
    kParamStored = 8,
};

// The seven user controls in panel order.
inline constexpr uint32_t kUserControls[] = {Process, Ratio, AttackRatio, Time, Compression, Output, ValveLevel};

// Writes the name (at most 31 characters) into `name` (32 bytes); nameless ids get " ".
void getParameterName(uint32_t id, char* name);
// "%d: %s" of id and name: the parameter's identifier towards hosts. Empty for ids
// above 28.
const char* getParameterLabel(uint32_t id);
// Writes the display text into `text` (at least 32 bytes). A stepped value whose index
// falls outside its list leaves `text` as the caller gave it.
void getParameterDisplay(uint32_t id, double value, char* text);
int32_t getParameterSteps(uint32_t id);
int32_t getParameterFineSteps(uint32_t id);
double getParameterDefault(uint32_t id);
uint32_t getParameterFlags(uint32_t id);
// Two-decimal number text, rounded half away from zero, at most 8 characters.
void formatTwoDecimals(float value, char* text);

// The id whose name matches `name` exactly, or -1.
int32_t findParameterByName(const char* name);

// Index of a stepped control: integer part of (v * n + 0.5).
inline int32_t stepIndex(double v, int32_t n) { return static_cast<int32_t>(v * n + 0.5); }

}  // namespace Velmora
