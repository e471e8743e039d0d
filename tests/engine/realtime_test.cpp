// The block operations run on the host's audio thread: they must never allocate. This
// program counts every allocation made through the global operator new and malloc.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "VelmoraEffect.h"
#include "VelmoraParameters.h"

namespace {
std::atomic<long> gAllocations{0};
}

// All kept out of line: inlined into a test, GCC pairs a `new` it sees as malloc with a
// `delete` it sees as free (or the reverse) and warns of a mismatch (-Wmismatched-new-delete),
// although both sides are ours.
[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace Velmora;

TEST(AudioThread, BlockOperationsAllocateNothing) {
    // Long enough for host blocks of several chunks of the block routine.
    constexpr int kMax = 4096;
    VelmoraEffect fx;
    std::vector<float> l(kMax), r(kMax), ol(kMax), orr(kMax);
    std::vector<double> dl(kMax), dr(kMax), dol(kMax), dor(kMax);
    for (int i = 0; i < kMax; ++i)
        l[i] = r[i] = static_cast<float>(dl[i] = dr[i] = (i % 64) / 64.0 - 0.5 + (i % 1000 < 500 ? 0.4 : 0.0));
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    float* inMono[2] = {l.data(), nullptr};
    double* din[2] = {dl.data(), dr.data()};
    double* dout[2] = {dol.data(), dor.data()};
    double* dinMono[2] = {dl.data(), nullptr};

    const long before = gAllocations.load();
    // Every dispatch level; every mode, and with it the curves 0, 3 and 6 and the
    // attacks x0.25, x1 and x4 (ids 2..7 follow the mode's value); a chunk-sized, an odd
    // and a long block.
    const BlockMath::Level atStart = VelmoraEffect::dispatchLevel();
    for (BlockMath::Level level : {BlockMath::Level::Portable, BlockMath::Level::Avx, BlockMath::Level::Fma,
                                   BlockMath::Level::Avx512}) {
        VelmoraEffect::useDispatchLevel(level);
        for (double mode : {0.0, 0.5, 1.0}) {
            fx.setParameterValue(Process, mode);
            for (uint32_t id = 2; id < 8; ++id) fx.setParameterValue(id, mode);
            for (int n : {512, 77, kMax}) {
                fx.processFloat(in, out, n);
                fx.processFloat(inMono, out, n);
                fx.processDouble(din, dout, n);
                fx.processDouble(dinMono, dout, n);
                fx.bypassFloat(in, out, n);
                fx.bypassDouble(din, dout, n);
            }
            double meter;
            fx.getOutputValue(GainReduction, meter);
            fx.setSampleRate(48000.0);
            fx.reset();
        }
    }
    VelmoraEffect::useDispatchLevel(atStart);
    EXPECT_EQ(gAllocations.load() - before, 0);

    // The counter itself works.
    auto* probe = new int(3);
    EXPECT_EQ(gAllocations.load() - before, 1);
    delete probe;
}
