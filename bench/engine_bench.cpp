// Processing speed of the compressor at 48 kHz, reported as frames per second and as a
// realtime factor (how many times faster than the audio plays).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSeconds = 4;

// Noise with a slow level swing, so the detector keeps attacking and releasing.
std::vector<float> material(int frames, uint32_t seed) {
    std::vector<float> s(frames);
    double b0 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double white = (seed >> 8) / 8388608.0 - 1.0;
        // Paul Kellet's economy pink filter.
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        const double pink = (b0 + b1 + b2 + white * 0.1848) * 0.11;
        const double swing = 0.55 + 0.45 * std::sin(2.0 * M_PI * 2.5 * i / kRate);
        s[i] = static_cast<float>(0.5 * pink * swing);
    }
    return s;
}

// `ratio` and `process` as normalised values; negative keeps the preset's.
void run(benchmark::State& state, bool stereo, double attackRatio, double ratio = -1.0, double process = -1.0) {
    const int frames = static_cast<int>(kRate) * kSeconds;
    const auto l = material(frames, 1), r = material(frames, 2);
    std::vector<float> ol(kBlock), orr(kBlock);
    Velmora::VelmoraEffect fx;
    double v[12] = {};
    Velmora::getFactoryPreset(0, v, nullptr, nullptr);
    for (uint32_t id : Velmora::kUserControls) fx.setParameterValue(id, v[id]);
    fx.setParameterValue(Velmora::AttackRatio, attackRatio);
    if (ratio >= 0.0) fx.setParameterValue(Velmora::Ratio, ratio);
    if (process >= 0.0) fx.setParameterValue(Velmora::Process, process);
    fx.setSampleRate(kRate);
    int at = 0;
    for (auto _ : state) {
        float* in[2] = {const_cast<float*>(l.data() + at), stereo ? const_cast<float*>(r.data() + at) : nullptr};
        float* out[2] = {ol.data(), orr.data()};
        fx.processFloat(in, out, kBlock);
        benchmark::DoNotOptimize(ol.data());
        at += kBlock;
        if (at + kBlock > frames) at = 0;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate);
    state.counters["realtime x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

// Digital silence after a loud passage, for as long as the benchmark runs (minutes of
// audio): the filters' tails would decay into subnormal numbers, which cost many times a
// normal operation on x86, if nothing kept them away. Should run as fast as StereoDefault.
void StereoSilenceAfterLoud(benchmark::State& state) {
    const auto loud = material(static_cast<int>(kRate), 3);
    const std::vector<float> silence(kBlock, 0.0f);
    std::vector<float> ol(kBlock), orr(kBlock);
    Velmora::VelmoraEffect fx;
    double v[12] = {};
    Velmora::getFactoryPreset(0, v, nullptr, nullptr);
    for (uint32_t id : Velmora::kUserControls) fx.setParameterValue(id, v[id]);
    fx.setSampleRate(kRate);
    for (size_t at = 0; at + kBlock <= loud.size(); at += kBlock) {
        float* in[2] = {const_cast<float*>(loud.data() + at), const_cast<float*>(loud.data() + at)};
        float* out[2] = {ol.data(), orr.data()};
        fx.processFloat(in, out, kBlock);
    }
    for (auto _ : state) {
        float* in[2] = {const_cast<float*>(silence.data()), const_cast<float*>(silence.data())};
        float* out[2] = {ol.data(), orr.data()};
        fx.processFloat(in, out, kBlock);
        benchmark::DoNotOptimize(ol.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["realtime x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

void StereoDefault(benchmark::State& s) { run(s, true, 0.5); }
void MonoDefault(benchmark::State& s) { run(s, false, 0.5); }
void StereoFastestAttack(benchmark::State& s) { run(s, true, 0.0); }
void MonoFastestAttack(benchmark::State& s) { run(s, false, 0.0); }
// The costliest setting: Valve at 6:1 (arctangent and tanh in the curve) with "x0.25".
void StereoValve6to1FastestAttack(benchmark::State& s) { run(s, true, 0.0, 5.0 / 6.0, 1.0); }

}  // namespace

BENCHMARK(StereoDefault);
BENCHMARK(MonoDefault);
BENCHMARK(StereoFastestAttack);
BENCHMARK(MonoFastestAttack);
BENCHMARK(StereoValve6to1FastestAttack);
BENCHMARK(StereoSilenceAfterLoud);
BENCHMARK_MAIN();
