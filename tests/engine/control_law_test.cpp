/*
 * Pins the compressor's control law with exact or tightly bounded numbers. It covers the noise
 * generator's seed sequence and output range, and the seven-row gain curve at three levels. It
 * checks how each parameter value becomes a drive, output gain, time constant or stepped index,
 * and that extreme values on every id still leave a processable effect. It also checks the
 * biquad's coefficients, its corner clamping, and that its held step reproduces repeated single
 * steps bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BiquadFilter.h"
#include "NoiseGenerator.h"
#include "VelmoraEffect.h"
#include "VelmoraParameters.h"

using namespace Velmora;

TEST(NoiseGenerator, SequenceFromTheSeeds) {
    NoiseGenerator g;
    EXPECT_EQ(g.nextRaw(), 2166752657u);
    // After one nextRaw the three state words must hold these exact values, so a change to the
    // seeds or to the update order fails here even when the returned word still matches.
    EXPECT_EQ(g.s1, 4849673u);
    EXPECT_EQ(g.s2, 2323645853u);
    EXPECT_EQ(g.s3, 200015877u);
    EXPECT_EQ(g.nextRaw(), 433761069u);
    EXPECT_EQ(g.nextRaw(), 2733492204u);
    NoiseGenerator h;
    // A fresh generator starts again from the seeds; over 100000 draws next() must stay in the
    // half-open range -1e-10 <= n < 1e-10, far from the raw 32-bit words.
    for (int i = 0; i < 100000; ++i) {
        const double n = h.next();
        ASSERT_GE(n, -1e-10);
        ASSERT_LT(n, 1e-10);
    }
}

TEST(ControlLaw, CurveGainsAtReferenceLevels) {
    // Rows are curveGain's first argument 0..6, columns the levels 0.1, 1 and 10; in each row the
    // gain falls as the level rises, and the tolerance of 5e-7 matches the six stored decimals.
    const double expected[7][3] = {
        {0.976923, 0.828571, 0.520000}, {0.969231, 0.771429, 0.360000}, {0.977382, 0.762160, 0.268216},
        {0.985817, 0.747101, 0.200441}, {0.995384, 0.738147, 0.150252}, {0.996033, 0.750396, 0.127970},
        {0.996713, 0.763978, 0.109000},
    };
    const double levels[3] = {0.1, 1.0, 10.0};
    for (int r = 0; r < 7; ++r)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(VelmoraEffect::curveGain(r, levels[j]), expected[r][j], 5e-7) << r << " " << j;
    // An index past the seven rows gives exactly 1.0, unity gain, at any level.
    EXPECT_EQ(VelmoraEffect::curveGain(9, 3.0), 1.0);
}

TEST(ControlLaw, QuantitiesFromParameterValues) {
    VelmoraEffect fx;
    // Drive is round(v^0.7071 × 40) quarter-steps fed to 1024^(step/40) × 0.125: v = 0.5 gives
    // 0.5^0.7071 × 40 ≈ 24.5, rounded to 25, and 2^6.25 × 0.125 ≈ 9.5137; v = 0.25 gives ≈ 15.01,
    // so 15 and 2^3.75 × 0.125 ≈ 1.6818.
    fx.setParameterValue(Compression, 0.0);
    EXPECT_EQ(fx.getDriveTarget(), 0.125);
    fx.setParameterValue(Compression, 1.0);
    EXPECT_DOUBLE_EQ(fx.getDriveTarget(), 128.0);
    fx.setParameterValue(Compression, 0.5);
    EXPECT_NEAR(fx.getDriveTarget(), 9.513656920021768, 1e-12);
    fx.setParameterValue(Compression, 0.25);
    EXPECT_NEAR(fx.getDriveTarget(), 1.6817928305074290, 1e-12);

    // Output gain is 31.6228^(round(v × 60) / 60), i.e. half-dB steps up to 30 dB: 0.15 × 60 = 9
    // steps, 4.5 dB.
    fx.setParameterValue(Output, 0.0);
    EXPECT_EQ(fx.getOutputGainTarget(), 1.0);
    fx.setParameterValue(Output, 1.0);
    EXPECT_DOUBLE_EQ(fx.getOutputGainTarget(), 31.622776601683793);
    fx.setParameterValue(Output, 0.15);
    EXPECT_NEAR(fx.getOutputGainTarget(), std::pow(10.0, 4.5 / 20.0), 1e-12);

    // Time constant is 100^v × 0.005, so 0, 0.5 and 1 give 5 ms, 50 ms and 500 ms.
    fx.setParameterValue(Time, 0.0);
    EXPECT_DOUBLE_EQ(fx.getTimeConstant(), 0.005);
    fx.setParameterValue(Time, 1.0);
    EXPECT_DOUBLE_EQ(fx.getTimeConstant(), 0.5);
    fx.setParameterValue(Time, 0.5);
    EXPECT_DOUBLE_EQ(fx.getTimeConstant(), 0.05);

    // 0.5 lands on index 3, the centre, where the valve drive factor is exactly 1.
    fx.setParameterValue(ValveLevel, 0.5);
    EXPECT_EQ(fx.getValveLevelIndex(), 3);
    EXPECT_EQ(fx.getValveDriveFactor(), 1.0);
    fx.setParameterValue(ValveLevel, 1.0);
    EXPECT_EQ(fx.getValveDriveFactor(), 2.5);
    EXPECT_EQ(fx.getValveCeilingFactor(), 0.4);
    fx.setParameterValue(ValveLevel, 4.0 / 6.0);
    EXPECT_EQ(fx.getValveDriveFactor(), 1.4141);

    // Indices come from the value rounded to 32-bit float, except AttackRatio.
    fx.setParameterValue(Ratio, 1.0 / 12.0);
    EXPECT_EQ(fx.getRatioIndex(), 1);
    fx.setParameterValue(Process, 0.74);
    EXPECT_EQ(fx.getMode(), Clear);
    fx.setParameterValue(Process, 1.3);
    // A Process value above 1 yields mode 3, past Valve; the display test shows such a value as
    // Off.
    EXPECT_EQ(fx.getMode(), 3);
    fx.setParameterValue(AttackRatio, 0.0);
    EXPECT_EQ(fx.getAttackRatioIndex(), 0);
}

TEST(ControlLaw, HostileParameterValuesStayDefined) {
    VelmoraEffect fx;
    // Every id from 0 to 28, reserved ones included, receives NaN, a negative value, ±1e300 and
    // infinity; the test passes only if a 64-sample mono block then processes without crashing.
    for (double v : {std::nan(""), -1.0, 1e300, -1e300, HUGE_VAL}) {
        for (uint32_t id = 0; id < 29; ++id) fx.setParameterValue(id, v);
        // Only the first sample is 0.5 and the rest are zero, so each pass feeds one impulse.
        float in[64] = {0.5f}, out[64];
        float* i[2] = {in, nullptr};
        float* o[2] = {out, nullptr};
        fx.processFloat(i, o, 64);
    }
    SUCCEED();
}

TEST(BiquadFilter, DcGainAndCoefficients) {
    const BiquadFilter hp(44100.0, kHighPass, 40.0, 0.3, 0.0);
    const double w = 2.0 * M_PI * 40.0 / 44100.0;
    // This alpha uses the plain Q of 0.3; the design scales Q by 1 − (f/(0.5001·rate))^6, which
    // here is about (1.8e-3)^6 ≈ 3.6e-17 and so is far under the 1e-14 tolerance.
    const double alpha = std::sin(w) / (2.0 * 0.3);
    EXPECT_NEAR(hp.b0, (1.0 + std::cos(w)) / 2.0 / (1.0 + alpha), 1e-14);
    EXPECT_EQ(hp.b0, hp.b2);
    // A high-pass must have zero gain at DC, so its three numerator taps cancel.
    EXPECT_NEAR(hp.b0 + hp.b1 + hp.b2, 0.0, 1e-15);

    // The corners include 5, 2 and 2.3333… Hz, which the processor test also uses for the detector
    // and meter filters; the lowpass DC gain (b0+b1+b2)/(1+a1+a2) must be 1.
    for (double f : {2.0, 5.0, 20.0, 2.3333333333333335}) {
        const BiquadFilter lp(48000.0, kLowPass, f, 0.5, 0.0);
        // The denominator is tiny for such low corners, so the ratio is only good to ~1e-7.
        EXPECT_NEAR((lp.b0 + lp.b1 + lp.b2) / (1.0 + lp.a1 + lp.a2), 1.0, 1e-6) << f;
    }
}

TEST(BiquadFilter, CornerAboveNyquistIsClamped) {
    BiquadFilter f(44100.0, kLowPass, 30000.0, 0.5, 0.0);
    // A corner above Nyquist is stored as 0.499 × rate, so 30 kHz at 44.1 kHz becomes 22005.9 Hz.
    EXPECT_DOUBLE_EQ(f.frequency, 0.499 * 44100.0);
    f.frequency = 100000.0;
    f.setSampleRate(8000.0);  // unusable rate: corner limited by 44.1 kHz, then by the rate
    EXPECT_DOUBLE_EQ(f.frequency, 0.499 * 8000.0);
    EXPECT_TRUE(std::isfinite(f.b0));

    BiquadFilter env(48000.0, kLowPass, 1.0, 0.1, 0.0);
    // A zero corner is kept as given, yet the coefficients must still be finite.
    env.designLowPassFast(0.0);
    EXPECT_EQ(env.frequency, 0.0);  // stored unclamped
    EXPECT_TRUE(std::isfinite(env.a1));
}

// Held steps equal as many single steps to the bit, on the envelope filter's corners, from
// memories and inputs of every size: down where the single step's guard against tiny
// values rounds (memories and inputs far under 2^-28), across it, and in ordinary ranges.
TEST(BiquadFilter, HeldStepsEqualSingleSteps) {
    for (double corner : {0.14, 1.0, 57.0, 2000.0}) {
        for (double memory : {0.0, 1e-300, 1e-30, 3e-26, 1e-20, 1e-9, 0.3}) {
            for (double input : {1e-300, 1e-40, 1e-26, 1e-12, 2e-9, 0.001, 0.7}) {
                for (int32_t steps : {1, 2, 3, 10, 56}) {
                    BiquadFilter held(48000.0, kLowPass, 1.0, 0.1, 0.0);
                    held.designLowPassFast(corner);
                    held.x1 = held.x2 = memory;
                    held.y1 = held.y2 = memory;
                    // The copy starts with the same coefficients and memories, so any difference
                    // after stepping comes from stepHeld itself.
                    BiquadFilter single = held;
                    double y = 0.0;
                    for (int32_t s = 0; s < steps; ++s) y = single.step(input);
                    const double h = held.stepHeld(input, steps);
                    SCOPED_TRACE(testing::Message() << "corner " << corner << " memory " << memory << " input "
                                                    << input << " steps " << steps);
                    // Exact equality, not a tolerance: one call of stepHeld with `steps` repeats
                    // of the same input must return the last single-step output and leave all four
                    // memories identical.
                    EXPECT_EQ(h, y);
                    EXPECT_EQ(held.y1, single.y1);
                    EXPECT_EQ(held.y2, single.y2);
                    EXPECT_EQ(held.x1, single.x1);
                    EXPECT_EQ(held.x2, single.x2);
                }
            }
        }
    }
}
