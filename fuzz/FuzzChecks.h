#pragma once

#include <cmath>
#include <cstring>

#include "QRTPresetRecord.h"

// A broken invariant is a crash libFuzzer reports with the input that caused it.
#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) __builtin_trap(); \
    } while (0)

inline bool nameTerminated(const QRTPresetRecord& r) {
    return std::memchr(r.name, 0, sizeof r.name) != nullptr;
}

inline bool valuesInRange(const QRTPresetRecord& r) {
    for (float v : r.values)
        if (!(v >= 0.0f && v <= 1.0f)) return false;
    return true;
}

inline QRTPresetRecord probeRecord() {
    QRTPresetRecord r;
    std::strcpy(r.name, "probe");
    for (float& v : r.values) v = 0.25f;
    return r;
}
