#pragma once

#include <cmath>

// The elementary functions the signal path takes one value at a time: the filter designs
// (a new sample rate) and the parameter laws (a parameter change). With SLEEF
// (VELMORA_SLEEF on) they come from SLEEF's scalar functions, within one unit in the last
// place and computed by the same code on every system, like the block routine's vector
// functions (BlockMath.h); the platform's C library would give other last bits on Windows
// than on Linux, and so another sound. With the option off, the C library's.
#if VELMORA_SLEEF
extern "C" {
double Sleef_sin_u10(double);
double Sleef_cos_u10(double);
double Sleef_pow_u10(double, double);
}
#endif

namespace Velmora::ScalarMath {

#if VELMORA_SLEEF
inline double sin(double x) { return Sleef_sin_u10(x); }
inline double cos(double x) { return Sleef_cos_u10(x); }
inline double pow(double x, double y) { return Sleef_pow_u10(x, y); }
#else
inline double sin(double x) { return std::sin(x); }
inline double cos(double x) { return std::cos(x); }
inline double pow(double x, double y) { return std::pow(x, y); }
#endif

}  // namespace Velmora::ScalarMath
