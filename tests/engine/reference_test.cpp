// The processor's block routine is arranged for speed (passes over chunks, state in
// locals, paired filter steps, hoisted sums). This file keeps the algorithm in its plain
// per-sample form and checks, for every mode, curve, attack, valve level, channel count and
// sample type, that the fast routine gives the same bits when it uses the C library's
// functions, and samples within one float ULP of them when it uses SLEEF's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "BiquadFilter.h"
#include "BlockMath.h"
#include "NoiseGenerator.h"
#include "VelmoraEffect.h"
#include "VelmoraParameters.h"

using namespace Velmora;

namespace {

struct PlainCompressor {
    // Quantities derived from the parameters, exactly as the processor derives them.
    int mode = 2, ratio = 3, attack = 3, valveLevel = 3;
    double driveTarget, outputGainTarget, timeConstant, valveDrive = 1.0, valveCeiling = 1.0;
    double drive, outputGain, envelope = 0.0001, meterGain = 1.0;
    NoiseGenerator noise;
    BiquadFilter sideL{48000.0, kHighPass, 40.0, 0.3, 0.0}, sideR{48000.0, kHighPass, 40.0, 0.3, 0.0};
    BiquadFilter fast{48000.0, kLowPass, 5.0, 0.5, 0.0}, slow{48000.0, kLowPass, 2.0, 0.5, 0.0};
    BiquadFilter env{48000.0, kLowPass, 1.0, 0.1, 0.0};
    BiquadFilter meter{48000.0, kLowPass, 2.3333333333333335, 0.583, 0.0};

    explicit PlainCompressor(const VelmoraEffect& fx)
        : mode(fx.getMode()),
          ratio(fx.getRatioIndex()),
          attack(fx.getAttackRatioIndex()),
          driveTarget(fx.getDriveTarget()),
          outputGainTarget(fx.getOutputGainTarget()),
          timeConstant(fx.getTimeConstant()),
          valveDrive(fx.getValveDriveFactor()),
          valveCeiling(fx.getValveCeilingFactor()),
          drive(driveTarget),
          outputGain(outputGainTarget) {
        // A fresh processor's meter filter has been settled at 1.0.
        meter = fx.meterFilter();
    }

    template <typename Sample>
    void process(const Sample* in1, const Sample* in2, Sample* out1, Sample* out2, int n) {
        static const int floatSteps[7] = {56, 33, 20, 10, 5, 3, 1};
        static const int doubleSteps[7] = {40, 25, 16, 10, 6, 4, 2};
        static const double ceilings[7] = {22.4, 15.839039999999997, 8.0, 5.6568, 4.0, 2.82, 2.8};
        ratio = std::clamp(ratio, 0, 6);
        const double w = ceilings[ratio] * valveCeiling;
        const double v = 1.0 / ceilings[ratio] * valveDrive;
        const int steps = std::is_same_v<Sample, float> ? floatSteps[attack] : doubleSteps[attack];
        for (int i = 0; i < n; ++i) {
            drive = (driveTarget - drive) * 0.001 + drive;
            drive = (drive + 1e-14) - 1e-14;
            const double inverseDrive = 1.0 / drive;
            outputGain = (outputGainTarget - outputGain) * 0.001 + outputGain;
            outputGain = (outputGain + 1e-14) - 1e-14;

            auto read = [](double x) { return std::isnan(x) ? 0.0 : x; };
            double p1, p2 = 0.0, d;
            // The side-chain takes at most 16 (about +24 dBFS) times the drive.
            auto bound = [&](double p) { return std::clamp(p, -16.0 * drive, 16.0 * drive); };
            if (!in2) {
                p1 = noise.next() + drive * read(in1[i]);
                d = std::fabs(sideL.step(bound(p1)));
            } else {
                const double x1 = read(in1[i]), x2 = read(in2[i]);
                const double n1 = noise.next(), n2 = noise.next();
                p1 = n1 + drive * x1;
                p2 = n2 + drive * x2;
                const double h1 = std::fabs(sideL.step(bound(p1))), h2 = std::fabs(sideR.step(bound(p2)));
                d = 0.7071 * (h1 * h1 + h2 * h2);
            }
            const double f = fast.step(d), s = slow.step(d);
            const double balance = 0.2 * std::max(f, 1e-6) / std::max(s, 1e-6);
            env.designLowPassFast((4.0 * balance / (balance + 1.0) + 0.1) * 0.7 / timeConstant);
            double e = 0.0;
            if (d > envelope)
                for (int k = 0; k < steps; ++k) e = env.step(d);
            else
                e = env.step(d);
            if (std::isnan(e)) e = 0.0;
            if (e < 0.001) e = 0.001;
            envelope = e;
            double k = VelmoraEffect::curveGain(ratio, std::sqrt(e));
            if (std::isnan(k)) k = 0.0;
            meterGain = meter.step(k);

            auto valveStage = [&](double y) {
                if (mode != 2) return y;
                return y >= 0.0 ? std::atan(y * v) * w : -std::tanh(-v * y * 0.64) * w / 0.64;
            };
            const double y1 = valveStage(k * p1);
            out1[i] = static_cast<Sample>(y1 * inverseDrive * outputGain);
            if (in2)
                out2[i] = static_cast<Sample>(valveStage(k * p2) * inverseDrive * outputGain);
            else
                out2[i] = out1[i];
        }
    }
};

// Loud and quiet stretches of a tone with a little noise, after `silent` frames of digital
// silence.
template <typename Sample>
std::vector<Sample> signal(int n, double freq, uint32_t seed, int silent = 0) {
    std::vector<Sample> s(n);
    for (int i = silent; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double burst = (i / 4000) % 2 ? 0.9 : 0.05;  // loud and quiet stretches
        s[i] = static_cast<Sample>(burst * std::sin(2.0 * M_PI * freq * i / 48000.0) +
                                   0.02 * ((seed >> 8) / 16777216.0 - 0.5));
    }
    return s;
}

// Whether a and b are at most one float ULP apart (the spacing of floats at b's magnitude).
bool withinOneFloatUlp(double a, double b) {
    const float m = std::fabs(static_cast<float>(b));
    return std::fabs(a - b) <= static_cast<double>(std::nextafter(m, INFINITY) - m);
}

// Runs the processor and the plain transcription side by side; returns how many output
// samples differ (always 0 with the C library's functions, where every bit must agree).
template <typename Sample>
long compare(const double (&settings)[8], bool stereo, int silent = 0) {
    VelmoraEffect fx;
    for (uint32_t id : kUserControls) fx.setParameterValue(id, settings[id]);
    fx.setSampleRate(48000.0);
    PlainCompressor plain(fx);

    const int n = 12000;
    const auto l = signal<Sample>(n, 220.0, 7, silent), r = signal<Sample>(n, 330.0, 9, silent);
    std::vector<Sample> fastL(n), fastR(n), plainL(n), plainR(n);
    for (int at = 0; at < n; at += 500) {
        const int len = std::min(500, n - at);
        Sample* in[2] = {const_cast<Sample*>(l.data() + at),
                         stereo ? const_cast<Sample*>(r.data() + at) : nullptr};
        Sample* out[2] = {fastL.data() + at, fastR.data() + at};
        if constexpr (std::is_same_v<Sample, float>)
            fx.processFloat(in, out, len);
        else
            fx.processDouble(in, out, len);
        plain.process<Sample>(l.data() + at, stereo ? r.data() + at : nullptr, plainL.data() + at,
                              plainR.data() + at, len);
    }
    double meterValue = 0.0;
    fx.getOutputValue(GainReduction, meterValue);
    const double plainMeterValue = std::clamp(1.0 - plain.meterGain, 0.0, 1.0);
    if (!BlockMath::kUsesSleef) {
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(fastL[i], plainL[i]) << "sample " << i;
            EXPECT_EQ(fastR[i], plainR[i]) << "sample " << i;
            if (fastL[i] != plainL[i] || fastR[i] != plainR[i]) return 1;
        }
        EXPECT_EQ(meterValue, plainMeterValue);
        return 0;
    }
    long differing = 0;
    for (int i = 0; i < n; ++i) {
        for (auto [a, b] : {std::pair{fastL[i], plainL[i]}, std::pair{fastR[i], plainR[i]}}) {
            differing += a != b;
            EXPECT_TRUE(withinOneFloatUlp(a, b)) << "sample " << i << ": " << a << " vs " << b;
        }
    }
    EXPECT_NEAR(meterValue, plainMeterValue, 1e-9);
    return differing;
}

constexpr BlockMath::Level kLevels[] = {BlockMath::Level::Portable, BlockMath::Level::Avx, BlockMath::Level::Fma,
                                        BlockMath::Level::Avx512};

}  // namespace

TEST(FastRoutineMatchesPlainAlgorithm, EverySettingChannelCountAndSampleType) {
    // Every dispatch level this processor has.
    const BlockMath::Level atStart = VelmoraEffect::dispatchLevel();
    for (BlockMath::Level wanted : kLevels) {
        const BlockMath::Level level = VelmoraEffect::useDispatchLevel(wanted);
        if (level != wanted) continue;  // not on this processor
        SCOPED_TRACE(BlockMath::levelName(level));
        // Process, -, Ratio, AttackRatio, Time, Compression, Output, ValveLevel. The last
        // row's Time, below the control's range, asks for corners whose sine and cosine
        // the short series does not cover.
        const double settings[][8] = {
            {1.0, 0, 0.5, 0.5, 0.5, 0.5, 0.15, 0.5},
            {0.5, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0},
            {1.0, 0, 1.0 / 6, 1.0 / 6, 0.2, 0.8, 0.3, 1.0 / 6},
            {1.0, 0, 2.0 / 6, 2.0 / 6, 0.9, 0.3, 0.0, 2.0 / 6},
            {0.5, 0, 4.0 / 6, 4.0 / 6, 0.35, 0.6, 0.5, 4.0 / 6},
            {1.0, 0, 5.0 / 6, 5.0 / 6, 0.1, 0.9, 0.2, 5.0 / 6},
            {1.0, 0, 1.0, 1.0, 1.0, 0.7, 0.1, 1.0},
            {1.0, 0, 0.5, 0.5, -1.0, 0.5, 0.15, 0.5},
        };
        long floatsDiffering = 0, doublesDiffering = 0, samples = 0;
        for (const auto& s : settings) {
            for (bool stereo : {false, true}) {
                SCOPED_TRACE(testing::Message() << "ratio " << s[2] << " time " << s[4] << " stereo " << stereo);
                floatsDiffering += compare<float>(s, stereo);
                doublesDiffering += compare<double>(s, stereo);
                samples += 2 * 12000;
            }
        }
        // An attack out of a long digital silence at the slowest Time and the longest
        // attack: the envelope filter's held steps start from the noise floor and climb in
        // steps far under 2^-28, where the filter's tiny-value guard rounds.
        const double afterSilence[8] = {1.0, 0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.5};
        for (bool stereo : {false, true}) {
            SCOPED_TRACE(testing::Message() << "attack after silence, stereo " << stereo);
            floatsDiffering += compare<float>(afterSilence, stereo, 6000);
            doublesDiffering += compare<double>(afterSilence, stereo, 6000);
            samples += 2 * 12000;
        }
        std::printf("%s maths, level %s: %ld of %ld float and %ld of %ld double output samples differ from "
                    "the per-sample algorithm\n",
                    BlockMath::kUsesSleef ? "SLEEF" : "C library", BlockMath::levelName(level), floatsDiffering,
                    samples, doublesDiffering, samples);
    }
    VelmoraEffect::useDispatchLevel(atStart);
}
