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

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace Velmora;

TEST(AudioThread, BlockOperationsAllocateNothing) {
    VelmoraEffect fx;
    std::vector<float> l(512), r(512), ol(512), orr(512);
    std::vector<double> dl(512), dr(512), dol(512), dor(512);
    for (int i = 0; i < 512; ++i) l[i] = r[i] = static_cast<float>(dl[i] = dr[i] = (i % 64) / 64.0 - 0.5);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    float* inMono[2] = {l.data(), nullptr};
    double* din[2] = {dl.data(), dr.data()};
    double* dout[2] = {dol.data(), dor.data()};
    double* dinMono[2] = {dl.data(), nullptr};

    const long before = gAllocations.load();
    for (double mode : {0.0, 0.5, 1.0}) {
        fx.setParameterValue(Process, mode);
        for (uint32_t id = 2; id < 8; ++id) fx.setParameterValue(id, mode);
        fx.processFloat(in, out, 512);
        fx.processFloat(inMono, out, 512);
        fx.processDouble(din, dout, 512);
        fx.processDouble(dinMono, dout, 512);
        fx.bypassFloat(in, out, 512);
        fx.bypassDouble(din, dout, 512);
        double meter;
        fx.getOutputValue(GainReduction, meter);
        fx.setSampleRate(48000.0);
        fx.reset();
    }
    EXPECT_EQ(gAllocations.load() - before, 0);

    // The counter itself works.
    auto* probe = new int(3);
    EXPECT_EQ(gAllocations.load() - before, 1);
    delete probe;
}
