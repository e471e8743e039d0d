#pragma once

#include <cstdint>

// What the host tells the processor about time and transport. The host side fills it
// before every block; a processor that does not care about tempo ignores it.
struct QRTHostInfo {
    enum Flags : int32_t {
        kPlayStateChanged = 0x1,
        kPlaying = 0x2,
        kMusicalPositionValid = 0x200,
        kTempoValid = 0x400,
    };

    double samplePosition = 0.0;
    double unused1 = 0.0;
    double unused2 = 0.0;
    double musicalPosition = 0.0;  // quarter notes
    double tempo = 0.0;            // beats per minute
    double unused3[3] = {};
    int32_t unusedInts[5] = {};
    int32_t flags = 0;
};
