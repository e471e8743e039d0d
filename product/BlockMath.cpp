#include "BlockMath.h"

#include <cmath>
#include <cstring>

#if VELMORA_SLEEF
#include <sleef.h>
#endif

// The AVX, AVX2+FMA and AVX-512 functions need the processor-level attributes; the SSE2
// ones serve every other x86-64 processor, SLEEF's scalar code every other architecture.
#if VELMORA_SLEEF && defined(__x86_64__)
#define VELMORA_SLEEF_X86 1
#define VELMORA_TARGET_AVX __attribute__((target("avx")))
#define VELMORA_TARGET_FMA __attribute__((target("avx2,fma")))
#define VELMORA_TARGET_AVX512 __attribute__((target("avx512f,avx2,fma")))

// sleef.h declares its AVX functions only when the whole file is compiled for that level.
// This file is not (its AVX code runs only on processors that have it), so they are
// declared here, with SLEEF's own signatures (a sine-cosine pair comes back as {sin, cos})
// and marked with their level, so that the compiler passes the vectors in AVX registers.
extern "C" {
struct SleefSinCosAvx {
    __m256d sine, cosine;
};
struct SleefSinCosAvx512 {
    __m512d sine, cosine;
};
VELMORA_TARGET_AVX SleefSinCosAvx Sleef_cinz_sincosd4_u10avx(__m256d);
VELMORA_TARGET_AVX __m256d Sleef_cinz_atand4_u10avx(__m256d);
VELMORA_TARGET_AVX __m256d Sleef_cinz_tanhd4_u10avx(__m256d);
VELMORA_TARGET_FMA SleefSinCosAvx Sleef_finz_sincosd4_u10avx2(__m256d);
VELMORA_TARGET_FMA __m256d Sleef_finz_atand4_u35avx2(__m256d);
VELMORA_TARGET_FMA __m256d Sleef_finz_tanhd4_u35avx2(__m256d);
VELMORA_TARGET_AVX512 SleefSinCosAvx512 Sleef_finz_sincosd8_u10avx512f(__m512d);
VELMORA_TARGET_AVX512 __m512d Sleef_finz_atand8_u35avx512f(__m512d);
VELMORA_TARGET_AVX512 __m512d Sleef_finz_tanhd8_u35avx512f(__m512d);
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

// The FMA variants: eight lanes at a time where AVX-512F is there, the last four (when the
// count is not a multiple of eight) through the four-lane variant, which gives the same bits.
VELMORA_TARGET_FMA void sinCosFma(const double* x, double* sine, double* cosine, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; i += 4) {
        const SleefSinCosAvx r = Sleef_finz_sincosd4_u10avx2(_mm256_loadu_pd(x + i));
        _mm256_storeu_pd(sine + i, r.sine);
        _mm256_storeu_pd(cosine + i, r.cosine);
    }
}

VELMORA_TARGET_FMA void atanFma(const double* x, double* y, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; i += 4) _mm256_storeu_pd(y + i, Sleef_finz_atand4_u35avx2(_mm256_loadu_pd(x + i)));
}

VELMORA_TARGET_FMA void tanhFma(const double* x, double* y, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; i += 4) _mm256_storeu_pd(y + i, Sleef_finz_tanhd4_u35avx2(_mm256_loadu_pd(x + i)));
}

VELMORA_TARGET_AVX512 void sinCosAvx512(const double* x, double* sine, double* cosine, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const SleefSinCosAvx512 r = Sleef_finz_sincosd8_u10avx512f(_mm512_loadu_pd(x + i));
        _mm512_storeu_pd(sine + i, r.sine);
        _mm512_storeu_pd(cosine + i, r.cosine);
    }
    sinCosFma(x, sine, cosine, i, n);
}

VELMORA_TARGET_AVX512 void atanAvx512(const double* x, double* y, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) _mm512_storeu_pd(y + i, Sleef_finz_atand8_u35avx512f(_mm512_loadu_pd(x + i)));
    atanFma(x, y, i, n);
}

VELMORA_TARGET_AVX512 void tanhAvx512(const double* x, double* y, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) _mm512_storeu_pd(y + i, Sleef_finz_tanhd8_u35avx512f(_mm512_loadu_pd(x + i)));
    tanhFma(x, y, i, n);
}
#endif

}  // namespace

Level supportedLevel() {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("x86-64-v3")) return Level::Portable;
    if (!kUsesSleef) return Level::Avx;  // the C library's functions gain nothing above it
    return __builtin_cpu_supports("avx512f") ? Level::Avx512 : Level::Fma;
#else
    return Level::Portable;
#endif
}

namespace {
constexpr const char* kLevelNames[] = {"portable", "avx", "fma", "avx512"};
}

const char* levelName(Level level) {
    const auto i = static_cast<int32_t>(level);
    return i >= 0 && i <= 3 ? kLevelNames[i] : "?";
}

bool levelFromName(const char* name, Level& level) {
    for (int32_t i = 0; i <= 3; ++i) {
        if (name && std::strcmp(name, kLevelNames[i]) == 0) {
            level = static_cast<Level>(i);
            return true;
        }
    }
    return false;
}

void sinCos(const double* x, double* sine, double* cosine, int32_t n, [[maybe_unused]] Level level) {
#if VELMORA_SLEEF_X86
    if (level == Level::Avx512) return sinCosAvx512(x, sine, cosine, n);
    if (level == Level::Fma) return sinCosFma(x, sine, cosine, 0, n);
    if (level == Level::Avx) return sinCosAvx(x, sine, cosine, n);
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

void atan(const double* x, double* y, int32_t n, [[maybe_unused]] Level level) {
#if VELMORA_SLEEF_X86
    if (level == Level::Avx512) return atanAvx512(x, y, n);
    if (level == Level::Fma) return atanFma(x, y, 0, n);
    if (level == Level::Avx) return atanAvx(x, y, n);
    for (int32_t i = 0; i < n; i += 2) _mm_storeu_pd(y + i, Sleef_cinz_atand2_u10sse2(_mm_loadu_pd(x + i)));
#elif VELMORA_SLEEF
    for (int32_t i = 0; i < n; ++i) y[i] = Sleef_cinz_atand1_u10purec(x[i]);
#else
    for (int32_t i = 0; i < n; ++i) y[i] = std::atan(x[i]);
#endif
}

void tanh(const double* x, double* y, int32_t n, [[maybe_unused]] Level level) {
#if VELMORA_SLEEF_X86
    if (level == Level::Avx512) return tanhAvx512(x, y, n);
    if (level == Level::Fma) return tanhFma(x, y, 0, n);
    if (level == Level::Avx) return tanhAvx(x, y, n);
    for (int32_t i = 0; i < n; i += 2) _mm_storeu_pd(y + i, Sleef_cinz_tanhd2_u10sse2(_mm_loadu_pd(x + i)));
#elif VELMORA_SLEEF
    for (int32_t i = 0; i < n; ++i) y[i] = Sleef_cinz_tanhd1_u10purec(x[i]);
#else
    for (int32_t i = 0; i < n; ++i) y[i] = std::tanh(x[i]);
#endif
}

}  // namespace Velmora::BlockMath
