/*
 * Scales full-range bytes to video levels, either one sample at a time or by rows. The row
 * functions run an SSE2 loop over whole blocks where it is available, then finish the remainder
 * with the one-sample functions. Both paths use the same rounding and the same exact division by
 * 255, so a sample's result does not depend on its place in the row. A change to one formula must
 * be made in the other too.
 */
#include "platform/toolbox/tb_video_levels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// x / 255 for 0 <= x < 65536, as a multiply and a shift.
inline uint32_t levels_over_255(uint32_t x) { return (x * 0x8081u) >> 23; }

#if defined(__SSE2__)
// Eight 16-bit samples (0 to 255) each: the same multiply and shift in 16-bit lanes (the high
// half of x * 0x8081, then 7 more bits).
inline __m128i levels_luma_8(__m128i v)
{
    // Adding 127 before the truncating division rounds to nearest: 128 gives 28159 / 255 = 110,
    // then 126. The largest value, 55972, fits 16 bits only as unsigned, so the high multiply
    // below must be the unsigned one.
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(219)), _mm_set1_epi16(127));
    return _mm_add_epi16(_mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7), _mm_set1_epi16(16));
}

inline __m128i levels_chroma_8(__m128i v)
{
    const __m128i mid = _mm_set1_epi16(128);
    const __m128i below = _mm_cmplt_epi16(v, mid);  // all ones where v < 128
    const __m128i d = _mm_sub_epi16(v, mid);
    // Where `below` is all ones, xor and subtract negate the lane; elsewhere they change nothing.
    // Scaling the distance from 128 keeps the multiply unsigned and rounds both sides alike: 0 has
    // distance 128, scales to 112 and ends at 16.
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, below), below);
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(magnitude, _mm_set1_epi16(224)), _mm_set1_epi16(127));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7);
    return _mm_add_epi16(mid, _mm_sub_epi16(_mm_xor_si128(q, below), below));
}

// Returns how many samples were done, a multiple of 16, so that the caller can continue from
// there: 20 gives 16, and fewer than 16 gives 0 with nothing read.
template <__m128i (*step)(__m128i)>
int32_t levels_row_16(const uint8_t* in, uint8_t* out, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i low = step(_mm_unpacklo_epi8(v, zero)), high = step(_mm_unpackhi_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    return x;
}
#endif

}  // namespace

uint8_t tb_video_luma(uint8_t v) { return uint8_t(levels_over_255(uint32_t(v) * 219 + 127) + 16); }

uint8_t tb_video_chroma(uint8_t v)
{
    const uint32_t q = levels_over_255((v >= 128 ? v - 128u : 128u - v) * 224 + 127);
    return uint8_t(v >= 128 ? 128 + q : 128 - q);
}

void tb_video_luma_row(const uint8_t* in, uint8_t* out, int32_t count)
{
    int32_t x = 0;
#if defined(__SSE2__)
    x = levels_row_16<levels_luma_8>(in, out, count);
#endif
    for (; x < count; ++x)
        out[x] = tb_video_luma(in[x]);
}

void tb_video_chroma_row(const uint8_t* in, uint8_t* out, int32_t count)
{
    int32_t x = 0;
#if defined(__SSE2__)
    x = levels_row_16<levels_chroma_8>(in, out, count);
#endif
    for (; x < count; ++x)
        out[x] = tb_video_chroma(in[x]);
}

void tb_video_chroma_411_row(const uint8_t* own, const uint8_t* near, uint8_t* out, int32_t count)
{
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i even = _mm_set1_epi16(0x00ff);
    const auto pairs = [even](const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Adds each even byte to the odd byte after it in a 16-bit lane, giving eight sums of at
        // most 510.
        return _mm_add_epi16(_mm_and_si128(v, even), _mm_srli_epi16(v, 8));
    };
    for (; x + 8 <= count; x += 8) {
        const __m128i a = pairs(own + 2 * x), b = pairs(near + 2 * x);
        // Three times `own` plus `near` weighs four samples to a total of 8, and the 4 rounds the
        // shift. Samples 100, 102 and 90, 94 give 794 / 8 = 99. The largest sum, 2044, fits the
        // lane.
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a, a), a), _mm_add_epi16(b, _mm_set1_epi16(4)));
        const __m128i v = levels_chroma_8(_mm_srli_epi16(sum, 3));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(v, v));
    }
#endif
    for (; x < count; ++x)
        out[x] = tb_video_chroma(uint8_t((3u * (own[2 * x] + own[2 * x + 1]) + near[2 * x] + near[2 * x + 1] + 4) / 8));
}
