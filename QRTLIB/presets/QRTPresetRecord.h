#pragma once

#include <cstdint>

// One preset as it lives in memory: a NUL-terminated name and the normalised values of
// the twelve stored parameter ids (slot n holds id n).
struct QRTPresetRecord {
    static constexpr int kNameSize = 24;
    static constexpr int kValueCount = 12;

    char name[kNameSize] = {};
    float values[kValueCount] = {};
};
static_assert(sizeof(QRTPresetRecord) == 72);
