#pragma once

#include <cstdint>

// The elementary functions of the signal path, applied to whole arrays: the block routine
// gathers each function's arguments for a chunk of samples and calls these once per chunk.
//
// Two libraries can stand behind them, chosen when the project is configured:
// - SLEEF (VELMORA_SLEEF on, the default): its vector functions. Which variants run is
//   decided once per process, by what the processor offers (the dispatch level below):
//   without fused multiply-add, the u10 variants (within one unit in the last place of the
//   correctly rounded result) that give the same bits on every x86-64 machine; with AVX2
//   and FMA, the FMA variants (u10 sine and cosine, u35 arctangent and tanh, within 3.5
//   units), several times shorter, whose bits can differ from the others' in the last
//   place. Every variant used gives the same bits whether it works on one, two, four or
//   eight values at a time, so on one machine the result never depends on how a host
//   cuts the audio into blocks.
// - the C library (VELMORA_SLEEF off): std::sin, std::cos, std::atan and std::tanh one value
//   at a time, which gives exactly the bits of the per-sample algorithm.
//
// The counts are whole multiples of kLanes; the arrays hold at least that many values.
// Nothing here allocates, locks or calls the system.
namespace Velmora::BlockMath {

#if VELMORA_SLEEF
constexpr bool kUsesSleef = true;
#else
constexpr bool kUsesSleef = false;
#endif

constexpr int32_t kLanes = 4;

// What the processor offers the signal path, from the least to the most:
//   Portable  any x86-64 (SSE2), and every other architecture
//   Avx       x86-64-v3 (AVX2), the SLEEF variants without fused multiply-add
//   Fma       x86-64-v3 with SLEEF's fused multiply-add variants, four lanes
//   Avx512    as Fma, eight lanes where AVX-512F is there
// With the C library, Avx, Fma and Avx512 run the same code.
enum class Level : int32_t { Portable = 0, Avx = 1, Fma = 2, Avx512 = 3 };

// The highest level this processor supports (under valgrind: the processor it emulates).
Level supportedLevel();
// "portable", "avx", "fma", "avx512".
const char* levelName(Level level);
// The level named by `name` (as levelName spells it); false if the name is unknown.
bool levelFromName(const char* name, Level& level);

// `level` must be one the processor supports.
void sinCos(const double* x, double* sine, double* cosine, int32_t n, Level level);
// y may be x.
void atan(const double* x, double* y, int32_t n, Level level);
void tanh(const double* x, double* y, int32_t n, Level level);

}  // namespace Velmora::BlockMath
