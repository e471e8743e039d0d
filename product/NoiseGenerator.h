#pragma once

#include <cstdint>

namespace Velmora {

// Three-register Tausworthe generator; its tiny output keeps the recursive filters away
// from subnormal numbers on digital silence.
struct NoiseGenerator {
    uint32_t s1 = 592, s2 = 153768, s3 = 1526;

    uint32_t nextRaw() {
        s1 = ((((s1 >> 9) ^ s1) >> 6) & 0x1FFFu) ^ (s1 << 13);
        s2 = ((((s2 >> 2) ^ s2) >> 7) & 0xFFFFFu) ^ (s2 << 20);
        s3 = ((((s3 >> 6) ^ s3) >> 8) & 0x1FFFFu) ^ (s3 << 17);
        return s1 ^ s2 ^ s3;
    }

    // A value in [-1e-10, 1e-10): ((r * 2.3283064365e-10) * 2 - 1) * 1e-10. Doubling is
    // exact in binary floating point, so it is folded into the scale factor.
    double next() { return (static_cast<double>(nextRaw()) * (2.3283064365e-10 * 2.0) - 1.0) * 1e-10; }
};

}  // namespace Velmora
