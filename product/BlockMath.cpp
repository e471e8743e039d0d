#include "BlockMath.h"

#include <cmath>

#if VELMORA_SLEEF
#include <sleef.h>
#endif

// The four-lane AVX functions need the processor-level attribute; the scalar fall-backs
// serve every other processor and architecture.
#if VELMORA_SLEEF && defined(__x86_64__)
#define VELMORA_SLEEF_X86 1
#define VELMORA_TARGET_AVX __attribute__((target("avx")))

// sleef.h declares its AVX functions only when the whole file is compiled for AVX. This
// file is not (its AVX code runs only on processors that have it), so they are declared
// here, with SLEEF's own signatures (a sine-cosine pair comes back as {sin, cos}) and
// marked as AVX code, so that the compiler passes the vectors in AVX registers.
extern "C" {
struct SleefSinCosAvx {
    __m256d sine, cosine;
};
VELMORA_TARGET_AVX SleefSinCosAvx Sleef_cinz_sincosd4_u10avx(__m256d);
VELMORA_TARGET_AVX __m256d Sleef_cinz_atand4_u10avx(__m256d);
VELMORA_TARGET_AVX __m256d Sleef_cinz_tanhd4_u10avx(__m256d);
}
#else
#define VELMORA_SLEEF_X86 0
#endif

namespace Velmora::BlockMath {

namespace {

#if VELMORA_SLEEF_X86
VELMORA_TARGET_AVX void sinCosAvx(const double* x, double* sine, double* cosine, int32_t n) {
    for (int32_t i = 0; i < n; i += 4) {
        const SleefSinCosAvx r = Sleef_cinz_sincosd4_u10avx(_mm256_loadu_pd(x + i));
        _mm256_storeu_pd(sine + i, r.sine);
        _mm256_storeu_pd(cosine + i, r.cosine);
    }
}

VELMORA_TARGET_AVX void atanAvx(const double* x, double* y, int32_t n) {
    for (int32_t i = 0; i < n; i += 4) _mm256_storeu_pd(y + i, Sleef_cinz_atand4_u10avx(_mm256_loadu_pd(x + i)));
}

VELMORA_TARGET_AVX void tanhAvx(const double* x, double* y, int32_t n) {
    for (int32_t i = 0; i < n; i += 4) _mm256_storeu_pd(y + i, Sleef_cinz_tanhd4_u10avx(_mm256_loadu_pd(x + i)));
}
#endif

}  // namespace

void sinCos(const double* x, double* sine, double* cosine, int32_t n, [[maybe_unused]] bool modern) {
#if VELMORA_SLEEF_X86
    if (modern) return sinCosAvx(x, sine, cosine, n);
    for (int32_t i = 0; i < n; i += 2) {
        const Sleef___m128d_2 r = Sleef_cinz_sincosd2_u10sse2(_mm_loadu_pd(x + i));
        _mm_storeu_pd(sine + i, r.x);
        _mm_storeu_pd(cosine + i, r.y);
    }
#elif VELMORA_SLEEF
    for (int32_t i = 0; i < n; ++i) {
        const Sleef_double2 r = Sleef_cinz_sincosd1_u10purec(x[i]);
        sine[i] = r.x;
        cosine[i] = r.y;
    }
#else
    for (int32_t i = 0; i < n; ++i) {
        cosine[i] = std::cos(x[i]);
        sine[i] = std::sin(x[i]);
    }
#endif
}

void atan(const double* x, double* y, int32_t n, [[maybe_unused]] bool modern) {
#if VELMORA_SLEEF_X86
    if (modern) return atanAvx(x, y, n);
    for (int32_t i = 0; i < n; i += 2) _mm_storeu_pd(y + i, Sleef_cinz_atand2_u10sse2(_mm_loadu_pd(x + i)));
#elif VELMORA_SLEEF
    for (int32_t i = 0; i < n; ++i) y[i] = Sleef_cinz_atand1_u10purec(x[i]);
#else
    for (int32_t i = 0; i < n; ++i) y[i] = std::atan(x[i]);
#endif
}

void tanh(const double* x, double* y, int32_t n, [[maybe_unused]] bool modern) {
#if VELMORA_SLEEF_X86
    if (modern) return tanhAvx(x, y, n);
    for (int32_t i = 0; i < n; i += 2) _mm_storeu_pd(y + i, Sleef_cinz_tanhd2_u10sse2(_mm_loadu_pd(x + i)));
#elif VELMORA_SLEEF
    for (int32_t i = 0; i < n; ++i) y[i] = Sleef_cinz_tanhd1_u10purec(x[i]);
#else
    for (int32_t i = 0; i < n; ++i) y[i] = std::tanh(x[i]);
#endif
}

}  // namespace Velmora::BlockMath
