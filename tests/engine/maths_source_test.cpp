// With SLEEF, every number the signal path derives from a parameter change or a sample
// rate comes from SLEEF's scalar functions, which compute the same bits on every system.
// The C library's pow, sin and cos differ from them in the last bit for some of these
// arguments (and Windows' C library from Linux's), which moved the output of the Windows
// plug-in away from the Linux one's. These tests compare with SLEEF itself, to the bit.
#include <gtest/gtest.h>

#include <cstdint>

#include "BiquadFilter.h"
#include "VelmoraEffect.h"
#include "VelmoraParameters.h"

#if VELMORA_SLEEF
extern "C" {
double Sleef_sin_u10(double);
double Sleef_cos_u10(double);
double Sleef_pow_u10(double, double);
}
#endif

using namespace Velmora;

namespace {

#if VELMORA_SLEEF
int32_t roundStep(double x) { return static_cast<int32_t>(x + 0.5); }
#endif

TEST(SignalPathMaths, ParameterLawsTakeSleefsPower) {
#if !VELMORA_SLEEF
    GTEST_SKIP() << "built with the C library's maths";
#else
    VelmoraEffect fx;
    for (int i = 0; i <= 1000; ++i) {
        const double value = i / 1000.0;
        const double pd = static_cast<float>(value);  // hosts' values arrive as floats
        fx.setParameterValue(Time, value);
        fx.setParameterValue(Compression, value);
        fx.setParameterValue(Output, value);
        ASSERT_EQ(fx.getTimeConstant(), Sleef_pow_u10(100.0, pd) * 0.005) << value;
        const int32_t drive = roundStep(Sleef_pow_u10(pd, 0.7071) * 40.0);
        ASSERT_EQ(fx.getDriveTarget(), Sleef_pow_u10(1024.0, drive / 40.0) * 0.125) << value;
        const int32_t output = roundStep(pd * 60.0);
        ASSERT_EQ(fx.getOutputGainTarget(), Sleef_pow_u10(31.622776601683793, output / 60.0)) << value;
    }
#endif
}

TEST(SignalPathMaths, FilterDesignsTakeSleefsSineCosineAndPower) {
#if !VELMORA_SLEEF
    GTEST_SKIP() << "built with the C library's maths";
#else
    struct Case {
        BiquadType type;
        double frequency, q;
    };
    // The processor's side-chain, detector, envelope and meter filters.
    const Case filters[] = {{kHighPass, 40.0, 0.3},
                            {kLowPass, 5.0, 0.5},
                            {kLowPass, 2.0, 0.5},
                            {kLowPass, 1.0, 0.1},
                            {kLowPass, 2.3333333333333335, 0.583}};
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        for (const Case& c : filters) {
            const BiquadFilter f(rate, c.type, c.frequency, c.q, 0.0);
            const double w = c.frequency * 6.283185307179586 / rate;
            const double cosine = Sleef_cos_u10(w), sine = Sleef_sin_u10(w);
            const bool hp = c.type == kHighPass;
            const double warpedQ = c.q * (1.0 - Sleef_pow_u10(c.frequency / (rate * (hp ? 0.5001 : 0.50001)), hp ? 6.0 : 8.0));
            const double alpha = sine / (2.0 * warpedQ);
            const double a0 = 1.0 + alpha;
            EXPECT_EQ(f.a1, -2.0 * cosine / a0) << rate << " " << c.frequency;
            EXPECT_EQ(f.a2, (1.0 - alpha) / a0) << rate << " " << c.frequency;
            EXPECT_EQ(f.b1, hp ? -(1.0 + cosine) / a0 : (1.0 - cosine) / a0) << rate << " " << c.frequency;
        }
    }
#endif
}

}  // namespace
