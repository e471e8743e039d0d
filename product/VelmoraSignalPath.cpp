// The per-sample compressor: drive, side-chain detector with a material-dependent
// envelope, ratio curve, optional valve stage, output gain. All arithmetic is 64-bit.
//
// The block routine copies the filters and the smoothers into locals for the length of a
// block, so the compiler keeps them out of memory, and works out once per attack sample
// what the held-input filter steps share. Neither changes a single bit of the result.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "VelmoraEffect.h"
#include "VelmoraParameters.h"

// On x86-64 the block routine is built twice: for processors of the x86-64-v3 level
// (AVX2: three-operand instructions and per-lane shifts make the loop about an eighth
// shorter) and for any x86-64. Both compute the same bits, since floating-point contraction
// is off for the whole build; which one runs is decided once, when the library loads.
// (GCC only: clang cannot ask the processor for its arch level.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_MODERN_X86 1
#define VELMORA_TARGET_MODERN __attribute__((target("arch=x86-64-v3")))
#else
#define VELMORA_MODERN_X86 0
#define VELMORA_TARGET_MODERN
#endif

namespace Velmora {

namespace {

constexpr double kValveCeiling[7] = {22.4, 15.839039999999997, 8.0, 5.6568, 4.0, 2.82, 2.8};

template <typename Sample>
int32_t attackSteps(int32_t index) {
    static constexpr int32_t kFloat[7] = {56, 33, 20, 10, 5, 3, 1};
    static constexpr int32_t kDouble[7] = {40, 25, 16, 10, 6, 4, 2};
    if (index < 0 || index > 6) return 10;
    return std::is_same_v<Sample, float> ? kFloat[index] : kDouble[index];
}

// A sample that is not a finite number counts as silence: an infinity would otherwise
// poison the filter memories for good.
inline double readSample(double x) {
    return std::isfinite(x) ? x : 0.0;
}

// Asymmetric saturator: a soft arctangent above zero, a harder tanh bend below it.
inline double valveStage(double y, double v, double w) {
    if (y >= 0.0) return std::atan(y * v) * w;
    return -std::tanh(-v * y * 0.64) * w / 0.64;
}

// Seven soft curves from level to gain: no threshold, no knee, each falling from 1
// towards its floor.
inline double ratioCurveGain(int32_t ratioIndex, double g) {
    switch (ratioIndex) {
        case 0:
            return 0.6 / (1.0 + 0.4 * g) + 0.4;
        case 1:
            return 0.8 / (1.0 + 0.4 * g) + 0.2;
        case 2:
            return ((std::atan(1.2 * g) * 0.92 / 1.2 + 0.08 * g) * 0.3 +
                    (0.9 * g / (0.35 * g + 1.0) + 0.1 * g) * 0.7) /
                   g;
        case 3:
            return ((std::atan(1.2 * g) * 0.95 / 1.2 + 0.05 * g) * 0.65 +
                    (0.95 * g / (0.35 * g + 1.0) + 0.05 * g) * 0.35) /
                   g;
        case 4:
            return (std::atan(1.2 * g) * 0.97 / 1.2 + 0.03 * g) / g;
        case 5:
            return ((std::atan(1.2 * g) * 0.982 / 1.2 + 0.018 * g) * 0.5 +
                    (std::tanh(g) * 0.982 + 0.018 * g) * 0.5) /
                   g;
        case 6:
            return (std::tanh(g) * 0.99 + 0.01 * g) / g;
        default:
            return 1.0;
    }
}

// Two filters stepped side by side in one pair of SIMD lanes. Each lane performs exactly
// the operations of BiquadFilter::step in the same order, so the results are the same to
// the bit; the pair only halves the instruction count.
typedef double Pair __attribute__((vector_size(16)));

struct BiquadPair {
    Pair b0, b1, b2, a1, a2, x1, x2, y1, y2;

    BiquadPair(const BiquadFilter& l, const BiquadFilter& r)
        : b0{l.b0, r.b0},
          b1{l.b1, r.b1},
          b2{l.b2, r.b2},
          a1{l.a1, r.a1},
          a2{l.a2, r.a2},
          x1{l.x1, r.x1},
          x2{l.x2, r.x2},
          y1{l.y1, r.y1},
          y2{l.y2, r.y2} {}

    Pair step(Pair x) {
        Pair y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        y = (y + 1e-25) - 1e-25;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void storeInto(BiquadFilter& l, BiquadFilter& r) const {
        l.x0 = l.x1 = x1[0];
        r.x0 = r.x1 = x1[1];
        l.x2 = x2[0];
        r.x2 = x2[1];
        l.y0 = l.y1 = y1[0];
        r.y0 = r.y1 = y1[1];
        l.y2 = y2[0];
        r.y2 = y2[1];
    }
};

// The noise generator's three registers stepped side by side in vector lanes: the same
// shifts, masks and exclusive-ors per register as NoiseGenerator, so the same numbers. Only
// worth it where the processor shifts each lane by its own amount (AVX2).
typedef uint32_t Lanes __attribute__((vector_size(16)));

struct NoiseLanes {
    Lanes s;

    explicit NoiseLanes(const NoiseGenerator& g) : s{g.s1, g.s2, g.s3, 0} {}

    double next() {
        const Lanes a{9, 2, 6, 0}, b{6, 7, 8, 0}, c{13, 20, 17, 0};
        const Lanes mask{0x1FFFu, 0xFFFFFu, 0x1FFFFu, 0};
        s = ((((s >> a) ^ s) >> b) & mask) ^ (s << c);
        const uint32_t r = s[0] ^ s[1] ^ s[2];
        return (static_cast<double>(r) * (2.3283064365e-10 * 2.0) - 1.0) * 1e-10;
    }

    void storeInto(NoiseGenerator& g) const {
        g.s1 = s[0];
        g.s2 = s[1];
        g.s3 = s[2];
    }
};

// The scalar generator with the same face as NoiseLanes.
struct NoiseScalar {
    NoiseGenerator g;
    explicit NoiseScalar(const NoiseGenerator& from) : g(from) {}
    double next() { return g.next(); }
    void storeInto(NoiseGenerator& to) const { to = g; }
};

bool modernX86() {
#if VELMORA_MODERN_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3");
#else
    return false;
#endif
}
bool gModernX86 = modernX86();

}  // namespace

double VelmoraEffect::curveGain(int32_t ratioIndex, double g) {
    return ratioCurveGain(ratioIndex, g);
}

bool VelmoraEffect::usePortableLoop(bool portable) {
    const bool modern = modernX86();
    gModernX86 = modern && !portable;
    return modern;
}

template <typename Sample, int Channels>
void VelmoraEffect::processBlock(const Buffers<Sample>& in, const Buffers<Sample>& out, int32_t n) {
    if (gModernX86)
        processBlockModern<Sample, Channels>(in, out, n);
    else
        runBlock<Sample, Channels, NoiseScalar>(in, out, n);
}

template <typename Sample, int Channels>
VELMORA_TARGET_MODERN void VelmoraEffect::processBlockModern(const Buffers<Sample>& in,
                                                             const Buffers<Sample>& out, int32_t n) {
    runBlock<Sample, Channels, NoiseLanes>(in, out, n);
}

template <typename Sample, int Channels, typename Noise>
[[gnu::always_inline]] inline void VelmoraEffect::runBlock(const Buffers<Sample>& in,
                                                           const Buffers<Sample>& out, int32_t n) {
    ratioIndex_ = std::clamp(ratioIndex_, 0, 6);
    const double w = kValveCeiling[ratioIndex_] * valveCeilingFactor_;
    const double v = 1.0 / kValveCeiling[ratioIndex_] * valveDriveFactor_;
    if (n <= 0) return;

    const int32_t steps = attackSteps<Sample>(attackRatioIndex_);
    const bool valve = mode_ == Valve;
    const int32_t ratio = ratioIndex_;
    const double timeConstant = timeConstant_;
    const Pair targets{driveTarget_, outputGainTarget_};
    Pair smoothed{drive_, outputGain_};
    double inverseDrive = inverseDrive_;
    double envelope = envelope_, meterGain = meterGain_;
    Noise noise(noise_);
    BiquadFilter sideL = *sidechainLeft_;
    BiquadPair sides(*sidechainLeft_, *sidechainRight_);
    BiquadPair detectors(*fastDetector_, *slowDetector_);
    BiquadFilter env = *envelopeFilter_, meter = *meterFilter_;
    const Sample* in0 = in.ptr[0];
    const Sample* in1 = in.ptr[1];
    Sample* out0 = out.ptr[0];
    Sample* out1 = out.ptr[1];

    for (int32_t i = 0; i < n; ++i) {
        // Both smoothers glide in one pair of lanes: drive, then output gain.
        smoothed = (targets - smoothed) * 0.001 + smoothed;
        smoothed = (smoothed + 1e-14) - 1e-14;
        const double drive = smoothed[0];
        inverseDrive = 1.0 / drive;

        double p1, p2 = 0.0, d;
        if constexpr (Channels == 1) {
            const double x = readSample(in0[i]);
            p1 = noise.next() + drive * x;
            d = std::fabs(sideL.step(p1));
        } else {
            const double x1 = readSample(in0[i]);
            const double x2 = readSample(in1[i]);
            const double n1 = noise.next();
            const double n2 = noise.next();
            p1 = n1 + drive * x1;
            p2 = n2 + drive * x2;
            const Pair h = sides.step(Pair{p1, p2});
            // The two-channel detector works on the sum of squares (|h|*|h| is h*h).
            d = 0.7071 * (h[0] * h[0] + h[1] * h[1]);
        }

        // Material-dependent speed: a fast average running ahead of a slow one speeds the
        // envelope up; after a drop it slows down, giving the program-dependent release.
        const Pair averages = detectors.step(Pair{d, d});
        const double balance = 0.2 * std::max(averages[0], 1e-6) / std::max(averages[1], 1e-6);
        env.designLowPassFast((4.0 * balance / (balance + 1.0) + 0.1) * 0.7 / timeConstant);
        double e = d > envelope ? env.stepHeld(d, steps) : env.step(d);
        if (std::isnan(e)) e = 0.0;
        if (e < 0.001) e = 0.001;
        envelope = e;

        double k = ratioCurveGain(ratio, std::sqrt(e));
        if (std::isnan(k)) k = 0.0;
        meterGain = meter.step(k);

        double y1 = k * p1;
        if (valve) y1 = valveStage(y1, v, w);
        if constexpr (Channels == 1) {
            const auto o = static_cast<Sample>(y1 * inverseDrive * smoothed[1]);
            out0[i] = o;
            out1[i] = o;
        } else {
            double y2 = k * p2;
            if (valve) y2 = valveStage(y2, v, w);
            const Pair o = Pair{y1, y2} * inverseDrive * smoothed[1];
            out0[i] = static_cast<Sample>(o[0]);
            out1[i] = static_cast<Sample>(o[1]);
        }
    }

    drive_ = smoothed[0];
    inverseDrive_ = inverseDrive;
    outputGain_ = smoothed[1];
    envelope_ = envelope;
    meterGain_ = meterGain;
    noise.storeInto(noise_);
    if constexpr (Channels == 1)
        *sidechainLeft_ = sideL;
    else
        sides.storeInto(*sidechainLeft_, *sidechainRight_);
    detectors.storeInto(*fastDetector_, *slowDetector_);
    *envelopeFilter_ = env;
    *meterFilter_ = meter;
}

template void VelmoraEffect::processBlock<float, 1>(const Buffers<float>&, const Buffers<float>&, int32_t);
template void VelmoraEffect::processBlock<float, 2>(const Buffers<float>&, const Buffers<float>&, int32_t);
template void VelmoraEffect::processBlock<double, 1>(const Buffers<double>&, const Buffers<double>&, int32_t);
template void VelmoraEffect::processBlock<double, 2>(const Buffers<double>&, const Buffers<double>&, int32_t);

}  // namespace Velmora
