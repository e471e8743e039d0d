/*
 * Drives VelmoraEffect end to end through processFloat, processDouble and bypassFloat with
 * deterministic synthetic signals. It checks the defaults, sample-rate clamping, bit-exact
 * pass-through, in-place and mono/stereo handling, the Clear and Valve gain limits and attack
 * timing. It also covers non-finite and huge inputs, meter ballistics and reset, and checks that
 * output bits do not depend on how the signal is cut into host blocks or, within stated limits, on
 * the dispatch level. The helpers feed a whole signal through one effect block by block, so its
 * state carries across blocks as it would in a host; a null second pointer marks mono.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

using namespace Velmora;

namespace {

// A deterministic test signal: a tone whose level swings, plus a little noise.
std::vector<float> testSignal(int n, double freq, double phase, double rate = 44100.0) {
    std::vector<float> s(n);
    // Linear congruential noise with a fixed seed, so every call returns the same samples.
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = i / rate;
        // The level envelope runs from 0.05 to 0.95 at 2.5 Hz, so the tone peaks at 0.8 × 0.95 =
        // 0.76. The noise term is the seed's top 24 bits scaled to [0, 1), minus 0.5, times 0.01,
        // i.e. within ±0.005.
        const double swing = 0.5 + 0.45 * std::sin(2.0 * M_PI * 2.5 * t + phase);
        s[i] = static_cast<float>(0.8 * swing * std::sin(2.0 * M_PI * freq * t + phase) +
                                  0.01 * ((seed >> 8) / 16777216.0 - 0.5));
    }
    return s;
}

void applyPreset(VelmoraEffect& fx, uint32_t index) {
    // Zero-filled, because only the user controls are read back and sent to the effect.
    double v[12] = {};
    getFactoryPreset(index, v, nullptr, nullptr);
    for (uint32_t id : kUserControls) fx.setParameterValue(id, v[id]);
}

double meterValue(VelmoraEffect& fx) {
    // Starting at -1 makes a failed getOutputValue show up as a negative reading as well as
    // through the EXPECT.
    double v = -1.0;
    EXPECT_TRUE(fx.getOutputValue(GainReduction, v));
    return v;
}

struct Stereo {
    std::vector<float> l, r;
};

// The length of the next host block: `block`, or for 0 a length from 1 to 700 drawn from
// `seed` (the same sequence for every run).
int nextBlock(int block, uint32_t& seed) {
    if (block > 0) return block;
    seed = seed * 1664525u + 1013904223u;
    // (seed >> 8) % 700 lies in 0..699, so lengths run from 1 to 700.
    return 1 + static_cast<int>((seed >> 8) % 700);
}

// Runs a whole signal through `fx` in blocks, two channels, separate buffers.
Stereo runStereo(VelmoraEffect& fx, const std::vector<float>& l, const std::vector<float>& r, int block = 512) {
    Stereo out{std::vector<float>(l.size()), std::vector<float>(r.size())};
    // Each run restarts the seed at 1, so a block size of 0 cuts every signal at the same points.
    uint32_t seed = 1;
    for (size_t at = 0, n = 0; at < l.size(); at += n) {
        // The last block is shortened to what remains, so a signal length that is not a multiple
        // of the block size still ends exactly.
        n = std::min<size_t>(nextBlock(block, seed), l.size() - at);
        // const_cast only to fit the float* arrays that processFloat takes.
        float* in[2] = {const_cast<float*>(l.data() + at), const_cast<float*>(r.data() + at)};
        float* o[2] = {out.l.data() + at, out.r.data() + at};
        fx.processFloat(in, o, static_cast<int>(n));
    }
    return out;
}

std::vector<float> runMono(VelmoraEffect& fx, const std::vector<float>& x, int block = 512) {
    std::vector<float> out(x.size());
    uint32_t seed = 1;
    for (size_t at = 0, n = 0; at < x.size(); at += n) {
        n = std::min<size_t>(nextBlock(block, seed), x.size() - at);
        // A null second pointer asks the effect for mono processing.
        float* in[2] = {const_cast<float*>(x.data() + at), nullptr};
        float* o[2] = {out.data() + at, nullptr};
        fx.processFloat(in, o, static_cast<int>(n));
    }
    return out;
}

// Whether a and b are at most one float ULP apart.
bool withinOneFloatUlp(float a, float b) {
    const float m = std::fabs(b);
    // The tolerance is the gap from |b| to the next float up; at b = 1.0 that is 2^-23 ≈ 1.19e-7.
    return std::fabs(a - b) <= std::nextafter(m, INFINITY) - m;
}

bool bitEqual(const std::vector<float>& a, const std::vector<float>& b) {
    // memcmp tells -0 from +0 and NaN from NaN by their bits, which == cannot.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

TEST(Processor, NewInstanceShowsNoReduction) {
    VelmoraEffect fx;
    // A fresh instance runs at 44100 Hz in Valve mode (the Process default 1.0) with no latency
    // and a zero meter.
    EXPECT_EQ(meterValue(fx), 0.0);
    EXPECT_EQ(fx.getSampleRate(), 44100.0);
    EXPECT_EQ(fx.getMode(), Valve);
    EXPECT_EQ(fx.getLatencySamples(), 0);
    EXPECT_EQ(fx.getLatencySamplesDouble(), 0);
    EXPECT_TRUE(fx.canProcessFloat());
    EXPECT_TRUE(fx.canProcessDouble());
    double untouched = 42.0;
    // Ids 12 and 14 have no output value: the call returns false and leaves the variable
    // untouched.
    EXPECT_FALSE(fx.getOutputValue(12, untouched));
    EXPECT_FALSE(fx.getOutputValue(14, untouched));
    EXPECT_EQ(untouched, 42.0);
}

TEST(Processor, SampleRateIsClampedAndFiltersFollowIt) {
    VelmoraEffect fx;
    // setSampleRate returns false when it had to clamp: 8000 and NaN both end at the lower bound
    // of 22050, and 200000 ends at 192000.
    EXPECT_FALSE(fx.setSampleRate(8000.0));
    EXPECT_EQ(fx.getSampleRate(), 22050.0);
    EXPECT_FALSE(fx.setSampleRate(200000.0));
    EXPECT_EQ(fx.getSampleRate(), 192000.0);
    EXPECT_FALSE(fx.setSampleRate(std::nan("")));
    EXPECT_EQ(fx.getSampleRate(), 22050.0);
    EXPECT_TRUE(fx.setSampleRate(48000.0));
    EXPECT_EQ(fx.getSampleRate(), 48000.0);

    const BiquadFilter slow48(48000.0, kLowPass, 2.0, 0.5, 0.0);
    // After a rate change each internal filter must hold the same coefficients as a filter built
    // fresh at 48 kHz with its corner and Q.
    EXPECT_EQ(fx.slowDetectorFilter().b0, slow48.b0);
    EXPECT_EQ(fx.slowDetectorFilter().a1, slow48.a1);
    const BiquadFilter side48(48000.0, kHighPass, 40.0, 0.3, 0.0);
    EXPECT_EQ(fx.sidechainFilter(1).b1, side48.b1);
    const BiquadFilter meter48(48000.0, kLowPass, 2.3333333333333335, 0.583, 0.0);
    EXPECT_EQ(fx.meterFilter().a2, meter48.a2);
    // The fast detector keeps its 5 Hz corner across the rate change.
    EXPECT_EQ(fx.fastDetectorFilter().frequency, 5.0);
}

// Off and the host's bypass copy the input exactly, whatever it holds.
TEST(Processor, OffAndBypassAreBitExact) {
    auto l = testSignal(3000, 440.0, 0.0), r = testSignal(3000, 550.0, 1.0);
    // NaN, infinity and -0 must survive byte for byte, which only memcmp can show.
    l[10] = std::numeric_limits<float>::quiet_NaN();
    l[11] = std::numeric_limits<float>::infinity();
    r[12] = -0.0f;
    for (int variant = 0; variant < 2; ++variant) {
        VelmoraEffect fx;
        std::vector<float> ol(l.size()), orr(r.size()), om(l.size());
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        float* inMono[2] = {l.data(), nullptr};
        float* outMono[2] = {om.data(), nullptr};
        if (variant == 0) {
            fx.setParameterValue(Process, 0.0);
            fx.processFloat(in, out, 3000);
            fx.processFloat(inMono, outMono, 3000);
        } else {
            fx.bypassFloat(in, out, 3000);
            fx.bypassFloat(inMono, outMono, 3000);
        }
        // The comparison length is in bytes, four per float sample.
        EXPECT_EQ(std::memcmp(ol.data(), l.data(), l.size() * 4), 0);
        EXPECT_EQ(std::memcmp(orr.data(), r.data(), r.size() * 4), 0);
        EXPECT_EQ(std::memcmp(om.data(), l.data(), l.size() * 4), 0);
    }
    VelmoraEffect fx;
    fx.setParameterValue(Process, 0.0);
    // processDouble in Off mode must copy its input in the same way.
    std::vector<double> dl(100, 0.25), dr(100, -0.5), ol(100), orr(100);
    double* in[2] = {dl.data(), dr.data()};
    double* out[2] = {ol.data(), orr.data()};
    fx.processDouble(in, out, 100);
    EXPECT_EQ(ol, dl);
    EXPECT_EQ(orr, dr);
}

TEST(Processor, InPlaceEqualsOutOfPlace) {
    // Presets 0, 11 and 23 are checked; passing the same arrays as input and output must give the
    // same bits as separate buffers.
    for (uint32_t preset : {0u, 11u, 23u}) {
        const auto l = testSignal(9000, 220.0, 0.3), r = testSignal(9000, 330.0, 2.0);
        VelmoraEffect a, b;
        applyPreset(a, preset);
        applyPreset(b, preset);
        const Stereo separate = runStereo(a, l, r);
        Stereo inPlace{l, r};
        for (size_t at = 0; at < l.size(); at += 512) {
            const int n = static_cast<int>(std::min<size_t>(512, l.size() - at));
            float* io[2] = {inPlace.l.data() + at, inPlace.r.data() + at};
            b.processFloat(io, io, n);
        }
        EXPECT_TRUE(bitEqual(separate.l, inPlace.l)) << preset;
        EXPECT_TRUE(bitEqual(separate.r, inPlace.r)) << preset;
    }
}

TEST(Processor, MonoBlockWritesOneOrTwoOutputs) {
    const auto x = testSignal(4000, 300.0, 0.0);
    VelmoraEffect a, b;
    const auto single = runMono(a, x);
    std::vector<float> o1(x.size()), o2(x.size());
    float* in[2] = {const_cast<float*>(x.data()), nullptr};
    float* out[2] = {o1.data(), o2.data()};
    // One mono input with two output pointers fills both outputs with exactly the single-output
    // mono result.
    b.processFloat(in, out, static_cast<int>(x.size()));
    EXPECT_TRUE(bitEqual(single, o1));
    EXPECT_TRUE(bitEqual(single, o2));
    // The result is really compressed, not copied.
    EXPECT_FALSE(bitEqual(single, x));
}

TEST(Processor, StereoDetectorDiffersFromMono) {
    const auto x = testSignal(8000, 300.0, 0.0);
    VelmoraEffect a, b;
    const auto mono = runMono(a, x);
    const Stereo st = runStereo(b, x, x);
    // Feeding the same signal to both channels does not reproduce the mono result, so the stereo
    // path is not a mono run on one channel.
    EXPECT_FALSE(bitEqual(mono, st.l));
}

TEST(Processor, EmptyBlocksWriteNothing) {
    VelmoraEffect fx;
    float in[4] = {1, 1, 1, 1}, out[4] = {9, 9, 9, 9};
    float* i[2] = {in, nullptr};
    float* o[2] = {out, nullptr};
    // A count of zero or below, in processFloat or bypassFloat, leaves the output buffer
    // untouched.
    fx.processFloat(i, o, 0);
    fx.processFloat(i, o, -5);
    fx.bypassFloat(i, o, 0);
    for (float v : out) EXPECT_EQ(v, 9.0f);
}

TEST(Processor, ClearModeSilenceRestsNearZeroWithTheMeterAtTheCurveFloor) {
    struct Case {
        double ratio;
        double meter;
    };
    // Each case pairs a Ratio value with the meter reading that two seconds of silence settle at,
    // within ±0.0006.
    const Case cases[] = {{0.0, 0.0075}, {1.0 / 6.0, 0.0100}, {2.0 / 6.0, 0.0070}, {0.5, 0.0039}, {1.0, 0.0005}};
    for (const Case& c : cases) {
        VelmoraEffect fx;
        fx.setParameterValue(Process, 0.5);
        fx.setParameterValue(Ratio, c.ratio);
        fx.setParameterValue(Compression, 1.0);
        fx.setParameterValue(Output, 1.0);
        const std::vector<float> silence(2 * 44100, 0.0f);
        const Stereo out = runStereo(fx, silence, silence);
        float peak = 0.0f;
        for (size_t i = 0; i < out.l.size(); ++i) peak = std::max({peak, std::fabs(out.l[i]), std::fabs(out.r[i])});
        // Even at full compression and full output gain, silence comes out below 3e-8.
        EXPECT_LT(peak, 3e-8f) << c.ratio;
        EXPECT_NEAR(meterValue(fx), c.meter, 0.0006) << c.ratio;
        // Silence leaves the envelope at exactly 0.001, a different resting value from the 0.0001
        // that reset gives.
        EXPECT_EQ(fx.getEnvelope(), 0.001);
    }
}

TEST(Processor, LoudInputNeverGoesBelowTheCurveFloor) {
    for (double ratio : {0.0, 1.0}) {
        VelmoraEffect fx;
        fx.setParameterValue(Process, 0.5);
        fx.setParameterValue(Ratio, ratio);
        fx.setParameterValue(Compression, 1.0);
        fx.setParameterValue(Output, 0.0);
        std::vector<float> x(44100);
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(2.0 * M_PI * 100.0 * i / 44100.0));
        runMono(fx, x);
        // The meter must lie between half of 1 − floor and 0.006 above it: for ratio 0 that is 0.3
        // to 0.606, for ratio 1 it is 0.495 to 0.996.
        const double floor = ratio == 0.0 ? 0.4 : 0.01;
        EXPECT_LE(meterValue(fx), 1.0 - floor + 0.006);
        EXPECT_GT(meterValue(fx), (1.0 - floor) * 0.5);
    }
}

TEST(Processor, ValveStageBoundsTheDrivenSignal) {
    // Ratio 10:1 with ValveLevel +3: ceiling 1.12, so the stage stays within -1.75..+1.759,
    // then the drive is divided out.
    VelmoraEffect fx;
    fx.setParameterValue(Ratio, 1.0);
    fx.setParameterValue(ValveLevel, 1.0);
    fx.setParameterValue(Compression, 1.0);
    fx.setParameterValue(Output, 0.0);
    std::vector<float> x(40000);
    // A full-scale square wave with a period of 200 samples.
    for (size_t i = 0; i < x.size(); ++i) x[i] = i % 200 < 100 ? 1.0f : -1.0f;
    const auto out = runMono(fx, x);
    // Past the drive's glide from its default to 128.
    for (size_t i = 20000; i < out.size(); ++i) {
        // Multiplying by 128, the drive at Compression 1, undoes the division so the stage's own
        // bounds can be checked, with a margin of 1e-4.
        ASSERT_LE(out[i] * 128.0, 1.759 * 1.0001) << i;
        ASSERT_GE(out[i] * 128.0, -1.75 * 1.0001) << i;
    }
}

TEST(Processor, FasterAttackReachesTheEnvelopeSooner) {
    // Feeds one sample per call and returns the first index at which the envelope exceeds 2.0, or
    // n if it never does.
    auto samplesToReach = [](double attack, bool useDouble) {
        VelmoraEffect fx;
        fx.setParameterValue(AttackRatio, attack);
        fx.setParameterValue(Compression, 0.5);
        const int n = 44100;
        for (int i = 0; i < n; ++i) {
            const double s = std::sin(2.0 * M_PI * 200.0 * i / 44100.0) * 0.5;
            if (useDouble) {
                double in = s, out;
                double* ip[2] = {&in, nullptr};
                double* op[2] = {&out, nullptr};
                fx.processDouble(ip, op, 1);
            } else {
                float in = static_cast<float>(s), out;
                float* ip[2] = {&in, nullptr};
                float* op[2] = {&out, nullptr};
                fx.processFloat(ip, op, 1);
            }
            if (fx.getEnvelope() > 2.0) return i;
        }
        return n;
    };
    for (bool dbl : {false, true}) {
        // AttackRatio 0 (x0.25) must reach the envelope level before 1 (x4), and the slow case
        // must still get there within one second.
        const int fast = samplesToReach(0.0, dbl), slow = samplesToReach(1.0, dbl);
        EXPECT_LT(fast, slow) << dbl;
        EXPECT_LT(slow, 44100) << dbl;
    }
}

// Non-finite input counts as silence: the compressor keeps working afterwards exactly as
// if the bad sample had been 0.
TEST(Processor, NonFiniteSamplesCountAsSilence) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float b : bad) {
        auto l = testSignal(20000, 440.0, 0.0), r = testSignal(20000, 660.0, 0.5);
        // lz and rz hold the same signals with zero in place of the bad samples, as the reference.
        auto lz = l, rz = r;
        l[5000] = b;
        r[7000] = b;
        lz[5000] = 0.0f;
        rz[7000] = 0.0f;
        VelmoraEffect withBad, withZero;
        const Stereo a = runStereo(withBad, l, r), z = runStereo(withZero, lz, rz);
        EXPECT_TRUE(bitEqual(a.l, z.l));
        EXPECT_TRUE(bitEqual(a.r, z.r));
        // A meter above 0.05 shows that the bad sample did not stop the gain reduction.
        EXPECT_GT(meterValue(withBad), 0.05);

        VelmoraEffect monoBad, monoZero;
        EXPECT_TRUE(bitEqual(runMono(monoBad, l), runMono(monoZero, lz)));
        for (float v : a.l) ASSERT_TRUE(std::isfinite(v));
    }
    VelmoraEffect fx;
    // A whole block of infinities through the double routine must still give only finite output.
    std::vector<double> in(1000, std::numeric_limits<double>::infinity()), out(1000);
    double* ip[2] = {in.data(), nullptr};
    double* op[2] = {out.data(), nullptr};
    fx.processDouble(ip, op, 1000);
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST(Processor, DoubleRoutinesMatchFloatApartFromAttackSteps) {
    // With AttackRatio "x1" both tables use ten steps, so the double routine computes the
    // same 64-bit values and only the final rounding differs.
    const auto l = testSignal(5000, 440.0, 0.0), r = testSignal(5000, 770.0, 1.0);
    VelmoraEffect f, d;
    const Stereo fo = runStereo(f, l, r);
    std::vector<double> dl(l.begin(), l.end()), dr(r.begin(), r.end()), ol(l.size()), orr(r.size());
    double* in[2] = {dl.data(), dr.data()};
    double* out[2] = {ol.data(), orr.data()};
    d.processDouble(in, out, 5000);
    for (size_t i = 0; i < l.size(); ++i) {
        // Every sample of the double output must round to exactly the float result.
        ASSERT_EQ(fo.l[i], static_cast<float>(ol[i])) << i;
        ASSERT_EQ(fo.r[i], static_cast<float>(orr[i])) << i;
    }
}

// The meter follows the gain with the same ballistics up and down.
TEST(Processor, MeterRisesAndFallsWithTheFilterResponse) {
    VelmoraEffect fx;
    fx.setParameterValue(Ratio, 1.0);
    fx.setParameterValue(Compression, 1.0);
    std::vector<float> loud(44100);
    // One second of 0.9-amplitude 100 Hz sine, fed in 441-sample chunks, i.e. 10 ms each, reading
    // the meter after each chunk.
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<float>(0.9 * std::sin(2.0 * M_PI * 100.0 * i / 44100.0));
    std::vector<double> rise;
    for (size_t at = 0; at < loud.size(); at += 441) {
        std::vector<float> chunk(loud.begin() + at, loud.begin() + at + 441);
        runMono(fx, chunk, 441);
        rise.push_back(meterValue(fx));
    }
    // The last reading, after one second, is taken as the settled value.
    const double settled = rise.back();
    EXPECT_GT(settled, 0.5);
    for (double v : rise) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }

    // Switch to Off: audio passes through, the meter falls back to 0 in about 0.22 s (90 %).
    fx.setParameterValue(Process, 0.0);
    int tenths = 0;
    double previous = settled;
    for (int ms = 10; ms <= 600; ms += 10) {
        std::vector<float> chunk(441, 0.5f);
        const auto out = runMono(fx, chunk, 441);
        // In Off mode the 0.5 input passes straight through while the meter keeps falling.
        EXPECT_EQ(out[17], 0.5f);
        const double v = meterValue(fx);
        // Records the first 10 ms mark at which the meter crosses below 10% of its settled value.
        if (previous > 0.1 * settled && v <= 0.1 * settled) tenths = ms;
        previous = v;
    }
    EXPECT_NEAR(tenths, 220, 30);
    // After 600 ms the meter reads exactly 0, not merely a small value.
    EXPECT_EQ(meterValue(fx), 0.0);
}

TEST(Processor, ResetRestoresTheMeterAndEnvelope) {
    VelmoraEffect fx;
    runMono(fx, testSignal(20000, 100.0, 0.0));
    EXPECT_GT(meterValue(fx), 0.0);
    fx.reset();
    EXPECT_EQ(meterValue(fx), 0.0);
    // reset sets the envelope to 0.0001, not to the 0.001 that silence settles at.
    EXPECT_EQ(fx.getEnvelope(), 0.0001);
}

// The block routine works a host block in chunks and takes its library functions for many
// samples at once. At any one dispatch level, how the host cuts the audio may not change a
// bit of the result (block 0 below: sizes drawn at random). The levels without fused
// multiply-add give the same bits as each other, so do the two with it, and the two kinds
// stay within one float ULP of each other.
TEST(Processor, OutputDoesNotDependOnHostBlockSizeAndLevelsAgree) {
    const auto l = testSignal(9000, 220.0, 0.3), r = testSignal(9000, 330.0, 2.0);
    struct Case {
        uint32_t preset;
        double attackRatio;
    };
    // The dispatch level is set through a static call and so applies to every instance; it is
    // saved here and restored at the end so later tests run at the starting level.
    const BlockMath::Level atStart = VelmoraEffect::dispatchLevel();
    // Default (Valve 3:1), Valve 6:1 at x0.25 (every function, longest attacks), and the
    // Clear mode at 10:1.
    for (const Case c : {Case{0, 0.5}, Case{6, 0.0}, Case{0, 1.0}}) {
        auto setUp = [&](VelmoraEffect& fx) {
            applyPreset(fx, c.preset);
            fx.setParameterValue(AttackRatio, c.attackRatio);
            if (c.attackRatio == 1.0) {
                fx.setParameterValue(Process, 0.5);
                fx.setParameterValue(Ratio, 1.0);
            }
        };
        Stereo at[4];
        bool ran[4] = {};
        for (BlockMath::Level level : {BlockMath::Level::Portable, BlockMath::Level::Avx, BlockMath::Level::Fma,
                                       BlockMath::Level::Avx512}) {
            // useDispatchLevel returns the level it actually set; if that is not the one asked
            // for, the level is skipped.
            if (VelmoraEffect::useDispatchLevel(level) != level) continue;  // not on this processor
            // The enum's value indexes at and ran: Portable, Avx, Fma and Avx512 occupy slots 0 to
            // 3.
            const auto k = static_cast<int>(level);
            ran[k] = true;
            VelmoraEffect wholeStereo, wholeMono;
            setUp(wholeStereo);
            setUp(wholeMono);
            // The 512-sample run at this level is the reference for every other block size and for
            // comparing levels.
            at[k] = runStereo(wholeStereo, l, r, 512);
            const std::vector<float> mono = runMono(wholeMono, l, 512);
            // 0 draws random sizes, 1 and 3 are tiny, 64 and 65 sit either side of a power of two,
            // and 9000 passes the whole signal in one call.
            for (int block : {0, 1, 3, 37, 64, 65, 511, 4096, 9000}) {
                SCOPED_TRACE(testing::Message() << "preset " << c.preset << " attack " << c.attackRatio << " block "
                                                << block << " level " << BlockMath::levelName(level));
                VelmoraEffect s, m;
                setUp(s);
                setUp(m);
                const Stereo cut = runStereo(s, l, r, block);
                EXPECT_TRUE(bitEqual(cut.l, at[k].l));
                EXPECT_TRUE(bitEqual(cut.r, at[k].r));
                EXPECT_TRUE(bitEqual(runMono(m, l, block), mono));
                // Meter gain and envelope must match too, so the state is identical after the run,
                // not only the audio.
                EXPECT_EQ(s.getMeterGain(), wholeStereo.getMeterGain());
                EXPECT_EQ(s.getEnvelope(), wholeStereo.getEnvelope());
            }
        }
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << " attack " << c.attackRatio);
        // Slots 0 and 1 are the levels without fused multiply-add and must agree bit for bit;
        // slots 2 and 3 are the two with it.
        if (ran[0] && ran[1]) {
            EXPECT_TRUE(bitEqual(at[0].l, at[1].l) && bitEqual(at[0].r, at[1].r));
        }
        if (ran[2] && ran[3]) {
            EXPECT_TRUE(bitEqual(at[2].l, at[3].l) && bitEqual(at[2].r, at[3].r));
        }
        // Every level that ran must stay within one float ULP of Portable, sample by sample.
        for (int k = 1; k < 4; ++k) {
            if (!ran[k]) continue;
            for (size_t i = 0; i < l.size(); ++i) {
                ASSERT_TRUE(withinOneFloatUlp(at[k].l[i], at[0].l[i])) << "level " << k << " sample " << i;
                ASSERT_TRUE(withinOneFloatUlp(at[k].r[i], at[0].r[i])) << "level " << k << " sample " << i;
            }
        }
    }
    VelmoraEffect::useDispatchLevel(atStart);
}

// One block of absurd but finite input (a broken plug-in upstream) may cost no more than
// a burst at +24 dBFS, the most the detector takes: after it, a full-scale square comes
// back as loud as after that burst, window by window, and the burst itself costs no more
// than a normal release.
TEST(Processor, HugeFiniteInputCostsNoMoreThanAnOrdinaryRelease) {
    // Windows of kRate / 20 = 2205 samples, i.e. 50 ms.
    constexpr int kRate = 44100, kBurst = 512, kAfter = 4 * kRate, kWindow = kRate / 20;
    // The square's level, in dB, in each window after the burst.
    auto levelsAfter = [&](double burst, bool useDouble) {
        VelmoraEffect fx;
        // Two seconds of square wave to settle, the 512-sample burst, then four seconds to watch
        // the recovery.
        std::vector<double> x(2 * kRate + kBurst + kAfter);
        // A ±1 square that flips every 50 samples, a period of 100.
        for (size_t i = 0; i < x.size(); ++i) x[i] = (i / 50) % 2 ? 1.0 : -1.0;
        // The burst alternates sign on every sample at the chosen amplitude.
        for (int i = 0; i < kBurst; ++i) x[2 * kRate + i] = i % 2 ? burst : -burst;
        std::vector<double> y(x.size());
        for (size_t at = 0; at < x.size(); at += 512) {
            const int n = static_cast<int>(std::min<size_t>(512, x.size() - at));
            if (useDouble) {
                // Both channels read the same buffer; the second output goes to a scratch vector
                // and is discarded.
                double* in[2] = {x.data() + at, x.data() + at};
                double* out[2] = {y.data() + at, nullptr};
                std::vector<double> other(n);
                out[1] = other.data();
                fx.processDouble(in, out, n);
            } else {
                std::vector<float> l(x.begin() + at, x.begin() + at + n), ol(n), orr(n);
                float* in[2] = {l.data(), l.data()};
                float* out[2] = {ol.data(), orr.data()};
                fx.processFloat(in, out, n);
                std::copy(ol.begin(), ol.end(), y.begin() + at);
            }
        }
        std::vector<double> levels;
        for (size_t at = 2 * kRate + kBurst; at + kWindow <= y.size(); at += kWindow) {
            double sum = 0.0;
            for (int i = 0; i < kWindow; ++i) sum += y[at + i] * y[at + i];
            // The mean square over the window, in dB.
            levels.push_back(10.0 * std::log10(sum / kWindow));
        }
        return levels;
    };
    const auto undisturbed = levelsAfter(1.0, false);
    const auto loudest = levelsAfter(16.0, false);  // +24 dBFS
    // A burst at the detector's bound is a normal release: within 0.5 dB after a second.
    EXPECT_NEAR(loudest[20], undisturbed[20], 0.5);
    EXPECT_NEAR(loudest.back(), undisturbed.back(), 0.05);
    struct Case {
        double burst;
        bool useDouble;
    };
    // 3e38 is close to the float maximum and 1e300 is possible only in double; every case must
    // stay within 0.1 dB below the +24 dBFS run in each window.
    for (const Case c : {Case{3e38, false}, Case{1e20, false}, Case{1e6, false}, Case{1e300, true}, Case{1e20, true}}) {
        SCOPED_TRACE(testing::Message() << "burst " << c.burst << (c.useDouble ? " double" : " float"));
        const auto levels = levelsAfter(c.burst, c.useDouble);
        ASSERT_EQ(levels.size(), loudest.size());
        for (size_t w = 0; w < levels.size(); ++w) {
            if (!(levels[w] > loudest[w] - 0.1)) {  // also catches a level that is not a number
                ADD_FAILURE() << "window " << w << " (" << (w + 1) * 50 << " ms after the burst): " << levels[w]
                              << " dB, after a +24 dBFS burst " << loudest[w] << " dB";
                // Only the first failing window is reported, so that a single bad case does not
                // flood the log.
                break;
            }
        }
    }
}
