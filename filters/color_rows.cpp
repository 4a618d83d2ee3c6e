#include "filters/color_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define COLOR_ROWS_X86 1
#endif

namespace {

inline int32_t one_value(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2, const color_rows_channel& ch,
                         int32_t x)
{
    int32_t acc = ch.bias + ch.terms[0][c0[x]] + ch.terms[1][c1[x]] + ch.terms[2][c2[x]];
    acc = acc < ch.low ? ch.low : acc > ch.high ? ch.high : acc;
    return acc >> 10;
}

#if COLOR_ROWS_X86
// Eight samples' values: three table gathers, the bias, the clamp and the shift.
__attribute__((target("avx2"))) inline __m256i eight_values(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                                                          const color_rows_channel& ch, int32_t x)
{
    const __m256i i0 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c0 + x)));
    const __m256i i1 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c1 + x)));
    const __m256i i2 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c2 + x)));
    __m256i acc = _mm256_add_epi32(_mm256_set1_epi32(ch.bias), _mm256_i32gather_epi32(ch.terms[0], i0, 4));
    acc = _mm256_add_epi32(acc, _mm256_i32gather_epi32(ch.terms[1], i1, 4));
    acc = _mm256_add_epi32(acc, _mm256_i32gather_epi32(ch.terms[2], i2, 4));
    acc = _mm256_min_epi32(_mm256_max_epi32(acc, _mm256_set1_epi32(ch.low)), _mm256_set1_epi32(ch.high));
    return _mm256_srai_epi32(acc, 10);
}
#endif

}  // namespace

#if COLOR_ROWS_X86

bool color_rows_available()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

__attribute__((target("avx2"))) void color_rows_bytes(uint8_t* out, const uint8_t* c0, const uint8_t* c1,
                                                      const uint8_t* c2, const color_rows_channel& channel,
                                                      int32_t width)
{
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        // The low byte of each value, as the scalar store keeps it.
        const __m256i v = eight_values(c0, c1, c2, channel, x);
        const __m256i bytes = _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                      -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1,
                                                                      -1, -1, -1, -1, -1, -1));
        const __m128i both = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), both);
    }
    for (; x < width; ++x)
        out[x] = static_cast<uint8_t>(one_value(c0, c1, c2, channel, x));
}

__attribute__((target("avx2"))) void color_rows_values(int32_t* out, const uint8_t* c0, const uint8_t* c1,
                                                       const uint8_t* c2, const color_rows_channel& channel,
                                                       int32_t width)
{
    int32_t x = 0;
    for (; x + 8 <= width; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), eight_values(c0, c1, c2, channel, x));
    for (; x < width; ++x)
        out[x] = one_value(c0, c1, c2, channel, x);
}

#else

bool color_rows_available()
{
    return false;
}

void color_rows_bytes(uint8_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                      const color_rows_channel& channel, int32_t width)
{
    for (int32_t x = 0; x < width; ++x)
        out[x] = static_cast<uint8_t>(one_value(c0, c1, c2, channel, x));
}

void color_rows_values(int32_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                       const color_rows_channel& channel, int32_t width)
{
    for (int32_t x = 0; x < width; ++x)
        out[x] = one_value(c0, c1, c2, channel, x);
}

#endif
