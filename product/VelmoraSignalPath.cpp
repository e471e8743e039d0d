// The per-sample compressor: drive, side-chain detector with a material-dependent
// envelope, ratio curve, optional valve stage, output gain. All arithmetic is 64-bit.
//
// How a block runs. The algorithm is one long chain of operations per sample, but few of
// its links carry anything from one sample to the next: the smoothers, the noise, the
// side-chain and detector filters, the envelope filter and the meter. The costly links (the
// sine and cosine of the envelope filter's corner, the arctangent and tanh of the curve and
// of the valve stage) need only values those recursions have produced, and none needs
// another sample's result. Run sample by sample, the processor would wait on each library
// call in turn. So a block is worked in chunks of up to BlockScratch::kFrames frames, and
// each chunk in passes. A pass either runs one recursion along the chunk, or applies one
// step of the algorithm to every frame of the chunk at once: the library calls then go out
// for whole vectors (BlockMath), the plain arithmetic runs four lanes at a time.
//
//   1. front     smoothers, noise, drive, side-chain, detector averages   (recursive)
//   2. corner    the envelope filter's corner, its sine and cosine, its coefficients
//   3. envelope  attack or release steps of the envelope filter           (recursive)
//   4. curve     the gain for each frame's level
//   5. meter     the meter's smoothing filter (recursive; run alongside the next chunk's
//                front pass, or at the end of the block)
//   6. valve     gain and valve stage, both channels
//   7. output    drive divided out, output gain, rounding to the sample type
//
// Every frame goes through the same operations in the same order as in the per-sample
// algorithm, a lane computes exactly what the scalar code would, and floating-point
// contraction is off for the whole build: the passes change no bit. With the C library's
// functions the output is that of the plain per-sample loop (the reference test holds the
// routine to it). With SLEEF's (the default build) a function's result may differ from the
// C library's in its last bits, which moves an output sample by at most one float ULP (the
// reference test checks that too). How the host cuts the audio into blocks never moves it;
// the dispatch level (BlockMath.h) may, by that ULP: the levels without fused multiply-add
// give the same bits on every x86-64 machine, the FMA levels the same bits as each other.
//
// The recursions keep their state in locals for the length of a block, so the compiler
// keeps them out of memory, and the envelope works out once per attack sample what the
// held-input filter steps share. Input and output may be the same buffers: a chunk's
// input is read in the first pass, before any of its output is written.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "BlockMath.h"
#include "VelmoraEffect.h"
#include "VelmoraParameters.h"

// On x86-64 the block routine is built twice: for processors of the x86-64-v3 level
// (AVX2: three-operand instructions, per-lane shifts and four-lane vectors make the loop
// shorter) and for any x86-64. Both compute the same bits, since floating-point contraction
// is off for the whole build; only the BlockMath variants the dispatch level picks can
// differ. Which runs is decided once, when the library loads.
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

// The most the side-chain takes, in input terms: 16 is about +24 dBFS, far above anything
// real material reaches, so real material never meets it. A finite but absurd input (a
// block of 1e20 from a broken upstream plug-in) would otherwise charge the detector's
// averages so far that the gain stayed down for tens of seconds; bounded, it costs no more
// than a burst at +24 dBFS. Only the detector is bounded: the audio path keeps the sample.
constexpr double kDetectorCeiling = 16.0;

// Four doubles side by side, for the passes that treat every frame alike. GCC spreads them
// over two SSE registers or one AVX register; each lane does exactly the scalar operation.
// Quads pass only between functions that are always inlined, never through a call, so
// GCC's note that a 32-byte vector's calling convention differs with AVX does not apply
// (it is silenced at the top of this file, before the headers whose templates take Quads).
typedef double Quad __attribute__((vector_size(32)));
constexpr int32_t kQuad = 4;
static_assert(BlockMath::kLanes == kQuad && BlockScratch::kFrames % kQuad == 0);

[[gnu::always_inline]] inline Quad loadQuad(const double* p) {
    Quad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}

[[gnu::always_inline]] inline void storeQuad(double* p, const Quad& q) {
    std::memcpy(p, &q, sizeof q);
}

// Repeats a chunk's last value in the lanes up to the next whole vector.
inline void padLanes(double* a, int32_t len, int32_t lanes) {
    for (int32_t i = len; i < lanes; ++i) a[i] = a[len - 1];
}

// The recursive filters' guard against subnormal numbers, (y + 1e-25) - 1e-25, changes
// only a value under 2^-28 in magnitude: from there up, 1e-25 is less than half a unit in
// the value's last place, so the sum rounds back to the value (BiquadFilter::stepHeld
// relies on the same). Material at ordinary levels never comes near that, so the
// recursive passes run a chunk first without the guard ("guard-free"), noting the smallest
// value each guarded filter produced, and take the chunk again from the same start with
// the guard only if one came under 2^-28. Every value is then the guarded one, and each
// step waits on two additions fewer. A chunk that needed the guard makes the next one start
// with it (digital silence needs it throughout), until a guarded chunk stays clear of 2^-28.
//
// `smallest` keeps the smallest value seen (a value that is not a number never replaces it;
// it is the same with or without the guard). Callers pass the value itself where it cannot
// be negative except by coming near zero (a negative one counts as small), or its square.
constexpr double kGuardFree = 0x1p-28;
constexpr double kGuardFreeSquare = 0x1p-56;  // h*h > 2^-56 only when |h| >= 2^-28

template <bool Guarded, typename T>
[[gnu::always_inline]] inline T guardStep(const T& y) {
    if constexpr (Guarded)
        return (y + 1e-25) - 1e-25;
    else
        return y;
}

template <typename T>
[[gnu::always_inline]] inline void noteSmallest(T& smallest, const T& y) {
    smallest = y < smallest ? y : smallest;
}

// One BiquadFilter::step on a filter record, with or without the guard.
template <bool Guarded>
[[gnu::always_inline]] inline double filterStep(BiquadFilter& f, double x) {
    double y = f.b1 * f.x1 + f.b0 * x + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
    y = guardStep<Guarded>(y);
    f.x0 = x;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    f.y0 = y;
    return y;
}

// Material-dependent speed of the envelope: a fast average running ahead of a slow one
// speeds it up; after a drop it slows down, giving the program-dependent release. Returns
// the envelope filter's corner frequency. T is double or Quad.
template <typename T>
[[gnu::always_inline]] inline T envelopeCorner(const T& fast, const T& slow, double timeConstant) {
    const T floor = T{} + 1e-6;  // std::max(x, 1e-6), lane by lane
    const T balance = 0.2 * (fast < floor ? floor : fast) / (slow < floor ? floor : slow);
    return (4.0 * balance / (balance + 1.0) + 0.1) * 0.7 / timeConstant;
}

// Seven soft curves from level g (square root of the envelope) to gain: no threshold, no
// knee, each falling from 1 towards its floor. `atanTerm` is atan(1.2 g) and `tanhTerm`
// tanh(g); only the curves that curveUsesAtan and curveUsesTanh name read them, so the
// block routine takes these functions for a whole chunk before it forms the curve.
// T is double or Quad.
inline bool curveUsesAtan(int32_t ratioIndex) { return ratioIndex >= 2 && ratioIndex <= 5; }
inline bool curveUsesTanh(int32_t ratioIndex) { return ratioIndex == 5 || ratioIndex == 6; }

template <typename T>
[[gnu::always_inline]] inline T curveFromTerms(int32_t ratioIndex, const T& g, const T& atanTerm, const T& tanhTerm) {
    switch (ratioIndex) {
        case 0:
            return 0.6 / (1.0 + 0.4 * g) + 0.4;
        case 1:
            return 0.8 / (1.0 + 0.4 * g) + 0.2;
        case 2:
            return ((atanTerm * 0.92 / 1.2 + 0.08 * g) * 0.3 + (0.9 * g / (0.35 * g + 1.0) + 0.1 * g) * 0.7) / g;
        case 3:
            return ((atanTerm * 0.95 / 1.2 + 0.05 * g) * 0.65 + (0.95 * g / (0.35 * g + 1.0) + 0.05 * g) * 0.35) /
                   g;
        case 4:
            return (atanTerm * 0.97 / 1.2 + 0.03 * g) / g;
        case 5:
            return ((atanTerm * 0.982 / 1.2 + 0.018 * g) * 0.5 + (tanhTerm * 0.982 + 0.018 * g) * 0.5) / g;
        case 6:
            return (tanhTerm * 0.99 + 0.01 * g) / g;
        default:
            return T{} + 1.0;
    }
}

inline double ratioCurveGain(int32_t ratioIndex, double g) {
    const double atanTerm = curveUsesAtan(ratioIndex) ? std::atan(1.2 * g) : 0.0;
    const double tanhTerm = curveUsesTanh(ratioIndex) ? std::tanh(g) : 0.0;
    return curveFromTerms(ratioIndex, g, atanTerm, tanhTerm);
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

    template <bool Guarded>
    Pair step(Pair x) {
        Pair y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        y = guardStep<Guarded>(y);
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

    uint32_t nextRaw() {
        const Lanes a{9, 2, 6, 0}, b{6, 7, 8, 0}, c{13, 20, 17, 0};
        const Lanes mask{0x1FFFu, 0xFFFFFu, 0x1FFFFu, 0};
        s = ((((s >> a) ^ s) >> b) & mask) ^ (s << c);
        return s[0] ^ s[1] ^ s[2];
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
    uint32_t nextRaw() { return g.nextRaw(); }
    void storeInto(NoiseGenerator& to) const { to = g; }
};

// The two builds of the block routine: the noise registers one after another (any
// x86-64) or side by side in vector lanes (x86-64-v3), and the matching BlockMath code.
struct PortableBuild {
    using Noise = NoiseScalar;
    static constexpr bool kModern = false;
};
struct ModernBuild {
    using Noise = NoiseLanes;
    static constexpr bool kModern = true;
};

// The state that runs from sample to sample, held in locals for the length of a block.
template <typename Noise>
struct Recursions {
    Pair targets, smoothed;  // drive, output gain
    Noise noise;
    BiquadFilter sideL;  // the one-channel side-chain
    BiquadPair sides;    // the two-channel side-chain, left and right
    BiquadPair detectors;
    BiquadFilter env, meter;
    double envelope, meterGain;
};

// Pass 5, recursive: the meter follows the gain through its smoothing filter, here over
// the gains from `from` to `len` that the curve pass left.
// The filter's memory and coefficients are copied into locals for the loop, so that none
// of them goes through memory between steps (the steps are BiquadFilter::step's).
template <bool Guarded, typename Noise>
[[gnu::always_inline]] inline void meterPass(Recursions<Noise>& r, const BlockScratch& s, int32_t from,
                                             int32_t len, double& smallest) {
    if (from >= len) return;
    BiquadFilter& m = r.meter;
    const double b0 = m.b0, b1 = m.b1, b2 = m.b2, a1 = m.a1, a2 = m.a2;
    double x1 = m.x1, x2 = m.x2, y1 = m.y1, y2 = m.y2;
    double least = smallest;
    for (int32_t i = from; i < len; ++i) {
        const double x = s.gain[i];
        double y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        y = guardStep<Guarded>(y);
        noteSmallest(least, y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    smallest = least;
    m.x0 = m.x1 = x1;
    m.x2 = x2;
    m.y0 = m.y1 = y1;
    m.y2 = y2;
    r.meterGain = y1;
}

// The smoothers' step (drive, output gain), both in one pair of lanes.
[[gnu::always_inline]] inline Pair smootherStep(const Pair& targets, const Pair& smoothed) {
    const Pair next = (targets - smoothed) * 0.001 + smoothed;
    return (next + 1e-14) - 1e-14;
}

// Pass 1, in three parts. The first two prepare what the recursions take, the third runs
// them; only the third meets the filters' guard (kGuardFree), so only it is taken again
// when a chunk needs the guard.
//
// 1a. The smoothers glide the drive and the output gain (recursive; `Steady`: they stand
//     still, a step leaves them where they are and so does every further one, and the
//     chunk's drive and output gain are one value each). The noise generator draws the
//     chunk's numbers, first channel then second for each frame (recursive, on integers).
template <int Channels, bool Steady, typename Noise>
[[gnu::always_inline]] inline void glideAndNoisePass(Recursions<Noise>& r, BlockScratch& s, int32_t len) {
    constexpr int32_t kFrames = BlockScratch::kFrames;
    if constexpr (Steady) {
        for (int32_t i = 0; i < len; ++i) {
            s.drive[i] = r.smoothed[0];
            s.outputGain[i] = r.smoothed[1];
        }
    } else {
        for (int32_t i = 0; i < len; ++i) {
            r.smoothed = smootherStep(r.targets, r.smoothed);
            s.drive[i] = r.smoothed[0];
            s.outputGain[i] = r.smoothed[1];
        }
    }
    for (int32_t i = 0; i < len; ++i)
        for (int32_t c = 0; c < Channels; ++c) s.noiseRaw[c * kFrames + i] = r.noise.nextRaw();
}

// 1b, whole chunk: per frame and channel, read the input (a sample that is not a finite
// number counts as silence), scale the noise number as NoiseGenerator::next does, add it to
// the driven input (the signal the later passes shape), and bound that for the side-chain
// (kDetectorCeiling times the drive). Two channels leave the bounded pair side by side for
// the recursions to take in one load. Four frames at a time, the chunk's last few one by
// one (the host's buffers end at the chunk).
template <int Channels, typename Sample>
[[gnu::always_inline]] inline void drivePass(BlockScratch& s, const Sample* in0, const Sample* in1, int32_t len) {
    constexpr int32_t kFrames = BlockScratch::kFrames;
    typedef uint32_t Raw4 __attribute__((vector_size(16)));
    const Sample* in[2] = {in0, in1};
    const int32_t whole = len / kQuad * kQuad;
    for (int32_t i = 0; i < whole; i += kQuad) {
        const Quad drive = loadQuad(s.drive + i);
        const Quad ceiling = drive * kDetectorCeiling;
        const Quad floor = -ceiling;
        Quad bounded[2];
        for (int32_t c = 0; c < Channels; ++c) {
            const Sample* from = in[c] + i;
            Quad x{static_cast<double>(from[0]), static_cast<double>(from[1]), static_cast<double>(from[2]),
                   static_cast<double>(from[3])};
            const Quad magnitude = x < 0.0 ? -x : x;
            x = magnitude < __builtin_inf() ? x : Quad{};  // readSample, lane by lane
            Raw4 raw;
            std::memcpy(&raw, s.noiseRaw + c * kFrames + i, sizeof raw);
            const Quad noise = (__builtin_convertvector(raw, Quad) * (2.3283064365e-10 * 2.0) - 1.0) * 1e-10;
            const Quad p = noise + drive * x;
            storeQuad(s.signal + c * kFrames + i, p);
            if constexpr (Channels == 1) {
                // std::min(std::max(p, -ceiling), ceiling), lane by lane
                const Quad upper = p < floor ? floor : p;
                bounded[c] = ceiling < upper ? ceiling : upper;
            } else {
                const Quad lower = ceiling < p ? ceiling : p;
                bounded[c] = lower < floor ? floor : lower;
            }
        }
        if constexpr (Channels == 1) {
            storeQuad(s.bounded + i, bounded[0]);
        } else {
            storeQuad(s.bounded + 2 * i, __builtin_shufflevector(bounded[0], bounded[1], 0, 4, 1, 5));
            storeQuad(s.bounded + 2 * i + kQuad, __builtin_shufflevector(bounded[0], bounded[1], 2, 6, 3, 7));
        }
    }
    for (int32_t i = whole; i < len; ++i) {
        const double drive = s.drive[i];
        const double ceiling = kDetectorCeiling * drive;
        for (int32_t c = 0; c < Channels; ++c) {
            const double x = readSample(in[c][i]);
            const double noise =
                (static_cast<double>(s.noiseRaw[c * kFrames + i]) * (2.3283064365e-10 * 2.0) - 1.0) * 1e-10;
            const double p = noise + drive * x;
            s.signal[c * kFrames + i] = p;
            if constexpr (Channels == 1) {
                s.bounded[i] = std::min(std::max(p, -ceiling), ceiling);
            } else {
                double b = ceiling < p ? ceiling : p;
                b = b < -ceiling ? -ceiling : b;
                s.bounded[2 * i + c] = b;
            }
        }
    }
}

// 1c, recursive: high-pass the side-chain, form the detector signal, run its fast and slow
// averages.
//
// The meter's steps for the previous chunk (`meterSteps` gains, 0 for a block's first
// chunk) ride along: a filter step waits on the one before it, and alone the meter's
// recursion would leave the processor idle most of the time, while here it overlaps with
// recursions it does not depend on.
//
// Answers whether every guarded filter stayed clear of 2^-28 (see kGuardFree).
template <int Channels, bool Guarded, typename Noise>
[[gnu::always_inline]] inline bool detectorPass(Recursions<Noise>& r, BlockScratch& s, int32_t len,
                                                int32_t meterSteps) {
    Pair squares{1.0, 1.0}, averagesLeast{1.0, 1.0};
    double meterLeast = 1.0, sideLeast = 1.0;
    for (int32_t i = 0; i < len; ++i) {
        if (i < meterSteps) {
            r.meterGain = filterStep<Guarded>(r.meter, s.gain[i]);
            noteSmallest(meterLeast, r.meterGain);
        }
        double d;
        if constexpr (Channels == 1) {
            d = std::fabs(filterStep<Guarded>(r.sideL, s.bounded[i]));
            noteSmallest(sideLeast, d);
        } else {
            Pair bounded;
            std::memcpy(&bounded, s.bounded + 2 * i, sizeof bounded);
            const Pair h = r.sides.template step<Guarded>(bounded);
            // The two-channel detector works on the sum of squares (|h|*|h| is h*h).
            const Pair hh = h * h;
            noteSmallest(squares, hh);
            d = 0.7071 * (hh[0] + hh[1]);
        }
        const Pair averages = r.detectors.template step<Guarded>(Pair{d, d});
        noteSmallest(averagesLeast, averages);
        s.level[i] = d;
        s.fast[i] = averages[0];
        s.slow[i] = averages[1];
    }
    meterPass<Guarded>(r, s, len, meterSteps, meterLeast);
    const bool sidesClear = Channels == 1 ? sideLeast >= kGuardFree
                                          : (squares[0] > kGuardFreeSquare && squares[1] > kGuardFreeSquare);
    return sidesClear && averagesLeast[0] >= kGuardFree && averagesLeast[1] >= kGuardFree &&
           meterLeast >= kGuardFree;
}

// The sine and cosine of angles no larger than kSmallAngle by their Taylor series, in
// plain arithmetic. The first omitted terms (x^15/15!, x^14/14!) are under 1e-21 there, far
// below half a unit in the last place, and the small terms are summed before they meet the
// leading one, so the results are the correctly rounded ones almost always (within one
// unit in the last place always), like the libraries', in a fraction of the instructions.
// The envelope's corner never asks for more than about 0.164 rad (its fastest corner at the
// lowest sample rate); a larger angle, or one that is not a number, takes the library.
constexpr double kSmallAngle = 0.2;

[[gnu::always_inline]] inline void smallSinCos(const Quad& x, Quad& sine, Quad& cosine) {
    const Quad x2 = x * x;
    const Quad sp =
        ((((x2 * (1.0 / 6227020800.0) - 1.0 / 39916800.0) * x2 + 1.0 / 362880.0) * x2 - 1.0 / 5040.0) * x2 +
         1.0 / 120.0) * x2 - 1.0 / 6.0;
    sine = x + x * (x2 * sp);
    const Quad cp =
        ((((x2 * (1.0 / 479001600.0) - 1.0 / 3628800.0) * x2 + 1.0 / 40320.0) * x2 - 1.0 / 720.0) * x2 +
         1.0 / 24.0) * x2 - 0.5;
    cosine = 1.0 + x2 * cp;
}

// Pass 2, whole chunk. The envelope filter is redesigned every frame for the corner its
// averages ask for; the sines and cosines of the chunk's corners are taken in one go.
// With the C library they are its functions (the per-sample algorithm's bits); otherwise
// the short series above when every angle of the chunk is small enough, as it is on any
// ordinary setting, else SLEEF's functions.
[[gnu::always_inline]] inline void cornerPass(BlockScratch& s, int32_t lanes, double timeConstant, const BiquadFilter& env,
                       BlockMath::Level level) {
    typedef int64_t Mask __attribute__((vector_size(32)));
    Mask small = Mask{} - 1;
    for (int32_t i = 0; i < lanes; i += kQuad) {
        const Quad f = envelopeCorner(loadQuad(s.fast + i), loadQuad(s.slow + i), timeConstant);
        const Quad w = BiquadFilter::lowPassAngle(f, env.sampleRate);
        small &= w <= kSmallAngle;  // false for a lane that is not a number
        storeQuad(s.angle + i, w);
    }
    const bool allSmall = (small[0] & small[1] & small[2] & small[3]) != 0;
    if (BlockMath::kUsesSleef && allSmall) {
        for (int32_t i = 0; i < lanes; i += kQuad) {
            Quad sine, cosine;
            smallSinCos(loadQuad(s.angle + i), sine, cosine);
            storeQuad(s.sine + i, sine);
            storeQuad(s.cosine + i, cosine);
        }
    } else {
        BlockMath::sinCos(s.angle, s.sine, s.cosine, lanes, level);
    }
    for (int32_t i = 0; i < lanes; i += kQuad) {
        const auto c = BiquadFilter::lowPassFromSinCos(loadQuad(s.sine + i), loadQuad(s.cosine + i), env.q);
        storeQuad(s.a1 + i, c.a1);
        storeQuad(s.a2 + i, c.a2);
        storeQuad(s.b0 + i, c.b0);
        storeQuad(s.b1 + i, c.b1);
    }
}

// Pass 3, recursive. A detector signal above the envelope (the value the previous frame
// left) is an attack: the filter takes `steps` steps with it held, so the attack setting
// decides how fast the envelope rises; a release always takes exactly one step. An envelope
// that is not a number becomes 0, and 0.001 is its floor (so the curves, which divide by
// its root, never divide by zero); the filter's memory keeps the unguarded value.
//
// Guarded, the steps are BiquadFilter's own. Guard-free (see kGuardFree), they are the
// same steps without the guard, in locals, and the answer says whether every value the
// filter produced stayed clear of 2^-28; the caller takes the chunk again guarded if not.
template <bool Guarded, typename Noise>
[[gnu::always_inline]] inline bool envelopePass(Recursions<Noise>& r, BlockScratch& s, int32_t len,
                                                int32_t steps) {
    BiquadFilter& env = r.env;
    double envelope = r.envelope;
    if constexpr (Guarded) {
        for (int32_t i = 0; i < len; ++i) {
            env.a1 = s.a1[i];
            env.a2 = s.a2[i];
            env.b0 = env.b2 = s.b0[i];
            env.b1 = s.b1[i];
            const double d = s.level[i];
            double e = d > envelope ? env.stepHeld(d, steps) : env.step(d);
            if (std::isnan(e)) e = 0.0;
            if (e < 0.001) e = 0.001;
            envelope = e;
            s.root[i] = std::sqrt(e);
        }
        r.envelope = envelope;
        return true;
    } else {
        double x1 = env.x1, x2 = env.x2, y1 = env.y1, y2 = env.y2;
        double least = 1.0;
        for (int32_t i = 0; i < len; ++i) {
            const double a1 = s.a1[i], a2 = s.a2[i], b0 = s.b0[i], b1 = s.b1[i], b2 = b0;
            const double d = s.level[i];
            double y = b1 * x1 + b0 * d + b2 * x2 - a1 * y1 - a2 * y2;
            noteSmallest(least, y);
            x2 = x1;
            x1 = d;
            y2 = y1;
            y1 = y;
            if (d > envelope && steps > 1) {
                y = b1 * x1 + b0 * d + b2 * x2 - a1 * y1 - a2 * y2;
                noteSmallest(least, y);
                x2 = x1;
                y2 = y1;
                y1 = y;
                if (steps > 2) {
                    // As BiquadFilter::stepHeld: the feed-forward sum of the held input, once.
                    const double feedForward = b1 * d + b0 * d + b2 * d;
                    double r1 = y1, r2 = y2;
                    for (int32_t k = 2; k < steps; ++k) {
                        y = feedForward - a1 * r1 - a2 * r2;
                        noteSmallest(least, y);
                        r2 = r1;
                        r1 = y;
                    }
                    y2 = r2;
                    y1 = y;
                }
            }
            double e = y;
            if (std::isnan(e)) e = 0.0;
            if (e < 0.001) e = 0.001;
            envelope = e;
            s.root[i] = std::sqrt(e);
        }
        env.a1 = s.a1[len - 1];
        env.a2 = s.a2[len - 1];
        env.b0 = env.b2 = s.b0[len - 1];
        env.b1 = s.b1[len - 1];
        env.x0 = env.x1 = x1;
        env.x2 = x2;
        env.y0 = env.y1 = y1;
        env.y2 = y2;
        r.envelope = envelope;
        return least >= kGuardFree;
    }
}

// Pass 4, whole chunk: the gain of the ratio curve for every frame. A gain that is not a
// number becomes 0, so one bad value cannot lock the detector.
[[gnu::always_inline]] inline void curvePass(BlockScratch& s, int32_t lanes, int32_t ratio, BlockMath::Level level) {
    if (curveUsesAtan(ratio)) {
        for (int32_t i = 0; i < lanes; i += kQuad) storeQuad(s.atanTerm + i, 1.2 * loadQuad(s.root + i));
        BlockMath::atan(s.atanTerm, s.atanTerm, lanes, level);
    }
    if (curveUsesTanh(ratio)) BlockMath::tanh(s.root, s.tanhTerm, lanes, level);
    for (int32_t i = 0; i < lanes; i += kQuad) {
        const Quad k =
            curveFromTerms(ratio, loadQuad(s.root + i), loadQuad(s.atanTerm + i), loadQuad(s.tanhTerm + i));
        storeQuad(s.gain + i, k == k ? k : Quad{});
    }
}

// Pass 6, whole chunk: the gain applied to each channel's driven signal, then, in Valve
// mode, the asymmetric saturator: a soft arctangent above zero, a harder tanh bend below
//     y >= 0:  atan(y v) w          y < 0:  -tanh(-v y 0.64) w / 0.64
// Since the two halves need different functions, the frames are sorted by sign into two
// lists (without branching: the sign of audio is not predictable), each list goes through
// its function in one call, and the results go back where they came from.
//
// The x86-64-v3 build sorts four frames at a time: the signs of four frames form a number
// from 0 to 15, a table gives for each the lane order that puts the frames of one sign
// first, and one permute and one store file four arguments at once (the lanes past the
// last kept one are overwritten by the next store). The results come back through the
// inverse order and a blend by sign. Every frame meets the same operations as in the
// frame-by-frame sort, and the functions' bits do not depend on the lane a value takes.
#if VELMORA_MODERN_X86
struct LaneOrders {
    int32_t gather[16][8];   // for signs b: the lanes whose bit is set, first
    int32_t scatter[16][8];  // for signs b: where each set lane's value lies in the gathered list
};

constexpr LaneOrders makeLaneOrders() {
    LaneOrders t{};
    for (int32_t b = 0; b < 16; ++b) {
        int32_t rank = 0;
        for (int32_t k = 0; k < 4; ++k) {
            t.scatter[b][2 * k] = 0;
            t.scatter[b][2 * k + 1] = 1;
            if (b & (1 << k)) {
                t.gather[b][2 * rank] = 2 * k;
                t.gather[b][2 * rank + 1] = 2 * k + 1;
                t.scatter[b][2 * k] = 2 * rank;
                t.scatter[b][2 * k + 1] = 2 * rank + 1;
                ++rank;
            }
        }
        for (int32_t k = rank; k < 4; ++k) {
            t.gather[b][2 * k] = 0;
            t.gather[b][2 * k + 1] = 1;
        }
    }
    return t;
}
alignas(32) constexpr LaneOrders kLaneOrders = makeLaneOrders();

// The valve stage's sort and unsort for `frames` frames of one channel at y.
VELMORA_TARGET_MODERN void sortBySign(const double* y, int32_t frames, double v, double* atanArgument,
                                      int32_t& atans, double* tanhArgument, int32_t& tanhs) {
    const __m256d vv = _mm256_set1_pd(v), minusV = _mm256_set1_pd(-v), scale = _mm256_set1_pd(0.64);
    const __m256d zero = _mm256_setzero_pd();
    int32_t a = atans, t = tanhs;
    const int32_t tail = (1 << (frames & 3)) - 1;  // the frames of a last, partial group
    for (int32_t i = 0; i < frames; i += kQuad) {
        const int32_t valid = i + kQuad <= frames ? 15 : tail;
        const __m256d x = _mm256_loadu_pd(y + i);
        const int32_t positive = _mm256_movemask_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ)) & valid;
        const int32_t negative = positive ^ valid;
        const __m256d atanArg = _mm256_mul_pd(x, vv);
        const __m256d tanhArg = _mm256_mul_pd(_mm256_mul_pd(minusV, x), scale);
        const __m256i toFront = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOrders.gather[positive]));
        const __m256i toBack = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOrders.gather[negative]));
        _mm256_storeu_pd(atanArgument + a,
                         _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(atanArg), toFront)));
        _mm256_storeu_pd(tanhArgument + t,
                         _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(tanhArg), toBack)));
        a += __builtin_popcount(static_cast<unsigned>(positive));
        t += __builtin_popcount(static_cast<unsigned>(negative));
    }
    atans = a;
    tanhs = t;
}

VELMORA_TARGET_MODERN void unsortBySign(double* y, int32_t frames, double w, const double* atanResult,
                                        int32_t& atans, const double* tanhResult, int32_t& tanhs) {
    const __m256d ww = _mm256_set1_pd(w), scale = _mm256_set1_pd(0.64), zero = _mm256_setzero_pd();
    const __m256d sign = _mm256_set1_pd(-0.0);
    int32_t a = atans, t = tanhs;
    const int32_t tail = (1 << (frames & 3)) - 1;  // the frames of a last, partial group
    for (int32_t i = 0; i < frames; i += kQuad) {
        const int32_t valid = i + kQuad <= frames ? 15 : tail;
        const __m256d x = _mm256_loadu_pd(y + i);
        const __m256d isPositive = _mm256_cmp_pd(x, zero, _CMP_GE_OQ);
        const int32_t positive = _mm256_movemask_pd(isPositive) & valid;
        const int32_t negative = positive ^ valid;
        const __m256i fromFront = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOrders.scatter[positive]));
        const __m256i fromBack = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOrders.scatter[negative]));
        const __m256d atans4 = _mm256_castps_pd(
            _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_loadu_pd(atanResult + a)), fromFront));
        const __m256d tanhs4 = _mm256_castps_pd(
            _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_loadu_pd(tanhResult + t)), fromBack));
        const __m256d up = _mm256_mul_pd(atans4, ww);
        const __m256d down = _mm256_div_pd(_mm256_mul_pd(_mm256_xor_pd(tanhs4, sign), ww), scale);
        _mm256_storeu_pd(y + i, _mm256_blendv_pd(down, up, isPositive));
        a += __builtin_popcount(static_cast<unsigned>(positive));
        t += __builtin_popcount(static_cast<unsigned>(negative));
    }
    atans = a;
    tanhs = t;
}
#endif

template <int Channels, typename Build>
[[gnu::always_inline]] inline void valvePass(BlockScratch& s, int32_t len, int32_t lanes, bool valve, double v, double w,
                      BlockMath::Level level) {
    constexpr int32_t kFrames = BlockScratch::kFrames;
    for (int32_t c = 0; c < Channels; ++c) {
        double* y = s.signal + c * kFrames;
        for (int32_t i = 0; i < lanes; i += kQuad) storeQuad(y + i, loadQuad(s.gain + i) * loadQuad(y + i));
    }
    if (!valve) return;

#if VELMORA_MODERN_X86
    if constexpr (Build::kModern) {
        int32_t atans = 0, tanhs = 0;
        for (int32_t c = 0; c < Channels; ++c)
            sortBySign(s.signal + c * kFrames, len, v, s.atanArgument, atans, s.tanhArgument, tanhs);
        const int32_t atanLanes = (atans + kQuad - 1) / kQuad * kQuad;
        const int32_t tanhLanes = (tanhs + kQuad - 1) / kQuad * kQuad;
        std::fill(s.atanArgument + atans, s.atanArgument + atanLanes, 0.0);
        std::fill(s.tanhArgument + tanhs, s.tanhArgument + tanhLanes, 0.0);
        BlockMath::atan(s.atanArgument, s.atanArgument, atanLanes, level);
        BlockMath::tanh(s.tanhArgument, s.tanhArgument, tanhLanes, level);
        atans = tanhs = 0;
        for (int32_t c = 0; c < Channels; ++c)
            unsortBySign(s.signal + c * kFrames, len, w, s.atanArgument, atans, s.tanhArgument, tanhs);
        return;
    }
#endif

    int32_t atans = 0, tanhs = 0;
    for (int32_t c = 0; c < Channels; ++c) {
        for (int32_t i = c * kFrames; i < c * kFrames + len; ++i) {
            const double y = s.signal[i];
            s.atanArgument[atans] = y * v;
            s.atanFrom[atans] = static_cast<int16_t>(i);
            s.tanhArgument[tanhs] = -v * y * 0.64;
            s.tanhFrom[tanhs] = static_cast<int16_t>(i);
            const bool positive = y >= 0.0;
            atans += positive;
            tanhs += !positive;
        }
    }
    const int32_t atanLanes = (atans + kQuad - 1) / kQuad * kQuad;
    const int32_t tanhLanes = (tanhs + kQuad - 1) / kQuad * kQuad;
    std::fill(s.atanArgument + atans, s.atanArgument + atanLanes, 0.0);
    std::fill(s.tanhArgument + tanhs, s.tanhArgument + tanhLanes, 0.0);
    BlockMath::atan(s.atanArgument, s.atanArgument, atanLanes, level);
    BlockMath::tanh(s.tanhArgument, s.tanhArgument, tanhLanes, level);
    for (int32_t j = 0; j < atans; ++j) s.signal[s.atanFrom[j]] = s.atanArgument[j] * w;
    for (int32_t j = 0; j < tanhs; ++j) s.signal[s.tanhFrom[j]] = -s.tanhArgument[j] * w / 0.64;
}

// Pass 7: the drive divided out again and the output gain applied, o = y / drive * gain
// (as y times 1/drive, then times the gain); the 32-bit routines round o to float. A
// one-channel block writes its result to both output pointers (the same buffer when the
// host gave one output).
template <typename Sample, int Channels>
[[gnu::always_inline]] inline void outputPass(BlockScratch& s, Sample* out0, Sample* out1, int32_t len,
                                              int32_t lanes) {
    constexpr int32_t kFrames = BlockScratch::kFrames;
    for (int32_t i = 0; i < lanes; i += kQuad) {
        const Quad inverseDrive = 1.0 / loadQuad(s.drive + i);
        const Quad gain = loadQuad(s.outputGain + i);
        for (int32_t c = 0; c < Channels; ++c) {
            double* y = s.signal + c * kFrames + i;
            storeQuad(y, loadQuad(y) * inverseDrive * gain);
        }
    }
    for (int32_t i = 0; i < len; ++i) {
        const auto o1 = static_cast<Sample>(s.signal[i]);
        const auto o2 = Channels == 1 ? o1 : static_cast<Sample>(s.signal[kFrames + i]);
        out0[i] = o1;
        out1[i] = o2;
    }
}

// The dispatch level the block routine runs at: the highest the processor supports, or
// lower where the environment variable VELMORA_DISPATCH names a lower one ("portable",
// "avx", "fma"), to compare levels or to give up the FMA variants' bits for the ones every
// x86-64 machine computes. Decided when the library loads, never on the audio thread.
BlockMath::Level levelAtLoad() {
    BlockMath::Level level = BlockMath::supportedLevel(), wanted;
    if (BlockMath::levelFromName(std::getenv("VELMORA_DISPATCH"), wanted) && wanted < level) level = wanted;
    return VELMORA_MODERN_X86 ? level : BlockMath::Level::Portable;
}
BlockMath::Level gLevel = levelAtLoad();

// Work areas shared by the instances of the process. Nothing in a BlockScratch outlives the
// block that filled it, so any free one will do; a host runs many instances one after
// another on its audio thread, and with one shared area their blocks keep reusing memory
// already in the processor's caches instead of each bringing in its own (about 8 % of the
// CPU of 100 instances at 64-frame blocks). A block takes the first free area without
// waiting (one atomic exchange) and the instance's own when all are taken, as when more
// threads than areas process at once.
struct SharedScratch {
    std::atomic<bool> busy{false};
    BlockScratch scratch;
};
constexpr int32_t kSharedScratches = 4;
SharedScratch gSharedScratch[kSharedScratches];

// Releases the area a block took when the block ends.
class ScratchLease {
public:
    explicit ScratchLease(BlockScratch& own) : scratch_(&own) {
        for (SharedScratch& shared : gSharedScratch) {
            if (!shared.busy.load(std::memory_order_relaxed) && !shared.busy.exchange(true, std::memory_order_acquire)) {
                taken_ = &shared;
                scratch_ = &shared.scratch;
                return;
            }
        }
    }
    ~ScratchLease() {
        if (taken_) taken_->busy.store(false, std::memory_order_release);
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    BlockScratch& scratch() const { return *scratch_; }

private:
    SharedScratch* taken_ = nullptr;
    BlockScratch* scratch_;
};

}  // namespace

double VelmoraEffect::curveGain(int32_t ratioIndex, double g) {
    return ratioCurveGain(ratioIndex, g);
}

BlockMath::Level VelmoraEffect::useDispatchLevel(BlockMath::Level level) {
    const BlockMath::Level supported = VELMORA_MODERN_X86 ? BlockMath::supportedLevel() : BlockMath::Level::Portable;
    gLevel = std::min(level, supported);
    return gLevel;
}

BlockMath::Level VelmoraEffect::dispatchLevel() {
    return gLevel;
}

template <typename Sample, int Channels>
void VelmoraEffect::processBlock(const Buffers<Sample>& in, const Buffers<Sample>& out, int32_t n) {
    if (gLevel != BlockMath::Level::Portable)
        processBlockModern<Sample, Channels>(in, out, n);
    else
        runBlock<Sample, Channels, PortableBuild>(in, out, n);
}

template <typename Sample, int Channels>
VELMORA_TARGET_MODERN void VelmoraEffect::processBlockModern(const Buffers<Sample>& in,
                                                             const Buffers<Sample>& out, int32_t n) {
    runBlock<Sample, Channels, ModernBuild>(in, out, n);
}

template <typename Sample, int Channels, typename Build>
[[gnu::always_inline]] inline void VelmoraEffect::runBlock(const Buffers<Sample>& in,
                                                           const Buffers<Sample>& out, int32_t n) {
    ratioIndex_ = std::clamp(ratioIndex_, 0, 6);
    const double w = kValveCeiling[ratioIndex_] * valveCeilingFactor_;
    const double v = 1.0 / kValveCeiling[ratioIndex_] * valveDriveFactor_;
    if (n <= 0) return;

    const int32_t steps = attackSteps<Sample>(attackRatioIndex_);
    const bool valve = mode_ == Valve;
    const BlockMath::Level level = Build::kModern ? gLevel : BlockMath::Level::Portable;
    Recursions<typename Build::Noise> r{Pair{driveTarget_, outputGainTarget_},
                                        Pair{drive_, outputGain_},
                                        typename Build::Noise(noise_),
                                        *sidechainLeft_,
                                        BiquadPair(*sidechainLeft_, *sidechainRight_),
                                        BiquadPair(*fastDetector_, *slowDetector_),
                                        *envelopeFilter_,
                                        *meterFilter_,
                                        envelope_,
                                        meterGain_};
    const ScratchLease lease(scratch_);
    BlockScratch& s = lease.scratch();

    int32_t meterSteps = 0;  // gains of the last chunk the meter has yet to take
    for (int32_t at = 0; at < n; at += BlockScratch::kFrames) {
        const int32_t len = std::min(BlockScratch::kFrames, n - at);
        const int32_t lanes = (len + kQuad - 1) / kQuad * kQuad;

        const Pair next = smootherStep(r.targets, r.smoothed);
        if (next[0] == r.smoothed[0] && next[1] == r.smoothed[1])
            glideAndNoisePass<Channels, true>(r, s, len);
        else
            glideAndNoisePass<Channels, false>(r, s, len);
        drivePass<Channels>(s, in.ptr[0] + at, in.ptr[1] + at, len);
        // Guard-free first where the last chunk allowed it; the recursions' state is kept
        // for a second, guarded run.
        bool clear = false;
        if (guardFreeFront_) {
            const Recursions<typename Build::Noise> start = r;
            clear = detectorPass<Channels, false>(r, s, len, meterSteps);
            if (!clear) r = start;
        }
        if (!clear) guardFreeFront_ = detectorPass<Channels, true>(r, s, len, meterSteps);
        for (double* a : {s.drive, s.outputGain, s.signal, s.signal + BlockScratch::kFrames, s.level, s.fast, s.slow})
            padLanes(a, len, lanes);
        cornerPass(s, lanes, timeConstant_, r.env, level);
        clear = false;
        if (guardFreeEnvelope_) {
            const BiquadFilter env = r.env;
            const double envelope = r.envelope;
            clear = envelopePass<false>(r, s, len, steps);
            if (!clear) {
                r.env = env;
                r.envelope = envelope;
            }
        }
        if (!clear) {
            envelopePass<true>(r, s, len, steps);
            guardFreeEnvelope_ = r.env.y1 >= kGuardFree && r.env.y2 >= kGuardFree;
        }
        padLanes(s.root, len, lanes);
        curvePass(s, lanes, ratioIndex_, level);
        meterSteps = len;  // taken by the next chunk's front pass, or below
        valvePass<Channels, Build>(s, len, lanes, valve, v, w, level);
        outputPass<Sample, Channels>(s, out.ptr[0] + at, out.ptr[1] + at, len, lanes);

        // The envelope filter's record ends as the last frame's design left it.
        r.env.frequency = envelopeCorner(s.fast[len - 1], s.slow[len - 1], timeConstant_);
        r.env.a0 = BiquadFilter::lowPassFromSinCos(s.sine[len - 1], s.cosine[len - 1], r.env.q).a0;
    }
    {
        const BiquadFilter meter = r.meter;
        const double meterGain = r.meterGain;
        double least = 1.0;
        meterPass<false>(r, s, 0, meterSteps, least);
        if (!(least >= kGuardFree)) {
            r.meter = meter;
            r.meterGain = meterGain;
            meterPass<true>(r, s, 0, meterSteps, least);
        }
    }

    drive_ = r.smoothed[0];
    inverseDrive_ = 1.0 / drive_;
    outputGain_ = r.smoothed[1];
    envelope_ = r.envelope;
    meterGain_ = r.meterGain;
    r.noise.storeInto(noise_);
    if constexpr (Channels == 1)
        *sidechainLeft_ = r.sideL;
    else
        r.sides.storeInto(*sidechainLeft_, *sidechainRight_);
    r.detectors.storeInto(*fastDetector_, *slowDetector_);
    *envelopeFilter_ = r.env;
    *meterFilter_ = r.meter;
}

template void VelmoraEffect::processBlock<float, 1>(const Buffers<float>&, const Buffers<float>&, int32_t);
template void VelmoraEffect::processBlock<float, 2>(const Buffers<float>&, const Buffers<float>&, int32_t);
template void VelmoraEffect::processBlock<double, 1>(const Buffers<double>&, const Buffers<double>&, int32_t);
template void VelmoraEffect::processBlock<double, 2>(const Buffers<double>&, const Buffers<double>&, int32_t);

}  // namespace Velmora
