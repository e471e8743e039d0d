#pragma once

#include <cstdint>

// The elementary functions of the signal path, applied to whole arrays: the block routine
// gathers each function's arguments for a chunk of samples and calls these once per chunk.
//
// Two libraries can stand behind them, chosen when the project is configured:
// - SLEEF (VELMORA_SLEEF on, the default): its u10 vector functions, within one unit in the
//   last place of the correctly rounded result. Only the variants that use no fused
//   multiply-add are called; they give the same bits whether they work on one, two or four
//   values at a time, so the result depends neither on how a host cuts the audio into
//   blocks nor on which build of the loop the processor runs.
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

// `modern` selects code for processors of the x86-64-v3 level (AVX); callers pass it only
// where the processor has been found to be one.
void sinCos(const double* x, double* sine, double* cosine, int32_t n, bool modern);
// y may be x.
void atan(const double* x, double* y, int32_t n, bool modern);
void tanh(const double* x, double* y, int32_t n, bool modern);

}  // namespace Velmora::BlockMath
