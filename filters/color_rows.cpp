/*
 * Turns three rows of byte samples into one output channel: a bias plus three table terms per
 * sample, clamped and shifted. Both public row functions let an AVX2 loop take whole groups of
 * eight when it is asked for and available, then finish the row with one_value, so the two paths
 * must agree bit for bit. color_rows_fit_lines is a preparation step that tries to express each
 * 256-entry table as a fixed-point line; its lines_fit result tells eight_values whether to
 * compute the terms or gather them from the tables. A fit that misses even one entry is refused,
 * so either choice gives the same output.
 */
#include "filters/color_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define COLOR_ROWS_X86 1
#endif

namespace {

inline int32_t one_value(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2, const color_rows_channel& ch,
                         int32_t x)
{
    int32_t acc = ch.bias + ch.terms[0][c0[x]] + ch.terms[1][c1[x]] + ch.terms[2][c2[x]];
    // The clamp comes before the shift, so low and high are in the tables' scale, 1024 times that
    // of the result.
    acc = acc < ch.low ? ch.low : acc > ch.high ? ch.high : acc;
    return acc >> 10;
}

constexpr int32_t line_shift = 22;

int64_t line_value(const color_rows_line& line, int64_t v)
{
    // The product is taken in 64 bits, so a trial line cannot overflow here. With slope 3, step
    // 2^21, offset 0 and v = 5 the value is 15 + (5 x 2^21 >> 22) = 15 + 2 = 17.
    return line.slope * v + ((line.step * v + line.offset) >> line_shift) + (v == 0 ? line.at_zero : 0);
}

// The offsets a step leaves for entries 1 to 255: [low, high], empty when low > high.
void offsets_for(const int64_t* rest, int64_t step, int64_t& low, int64_t& high)
{
    low = INT64_MIN;
    high = INT64_MAX;
    for (int64_t v = 1; v < 256; ++v) {
        // The shift yields rest[v] exactly when step x v + offset lies from rest[v] x 2^22 to
        // (rest[v] + 1) x 2^22 - 1. Each entry narrows the range by that condition: with step 0
        // and rest 3, the offset must lie in 12582912 to 16777215.
        low = std::max(low, rest[v] * (int64_t(1) << line_shift) - step * v);
        high = std::min(high, (rest[v] + 1) * (int64_t(1) << line_shift) - 1 - step * v);
    }
}

// The line through a table, or false. The slope is the whole part of the mean slope; the
// remainder (under 2^9 in size) takes 22 fraction bits. low - high is convex in the step, so
// a ternary search finds the step that leaves the widest range of offsets; v = 0 takes
// whatever difference is left. Every entry is checked at the end.
bool fit_line(const int32_t* terms, color_rows_line& line)
{
    // Only the two end entries set the slope. For terms[0] = 0 and terms[255] = 1000 the mean is
    // about 3.92, so the slope is 3 and the remainder at 255 is 1000 - 765 = 235.
    const double mean = (static_cast<double>(terms[255]) - terms[0]) / 255.0;
    line.slope = static_cast<int32_t>(std::floor(mean));
    int64_t rest[256];
    for (int32_t v = 0; v < 256; ++v) {
        rest[v] = terms[v] - static_cast<int64_t>(line.slope) * v;
        // The remainder still contains terms[0], so a table starting outside -256 to 511 is
        // refused too. Below 512, rest x 2^22 stays under 2^31, the size the 32-bit vector lanes
        // can hold.
        if (rest[v] < -256 || rest[v] >= 512)
            return false;
    }
    auto gap = [&](int64_t step) {
        int64_t low;
        int64_t high;
        offsets_for(rest, step, low, high);
        return low - high;
    };
    // The search covers fractional slopes from -4 to 4. Flooring the mean leaves a fraction from 0
    // up to 1, so the wanted step lies well inside.
    int64_t a = -(int64_t(1) << (line_shift + 2));
    int64_t b = int64_t(1) << (line_shift + 2);
    // Stops at a width of 2 because a third of that rounds to 0 and the interval would no longer
    // shrink.
    while (b - a > 2) {
        const int64_t m1 = a + (b - a) / 3;
        const int64_t m2 = b - (b - a) / 3;
        // A smaller gap means a wider range of offsets, and convexity lets the third beyond the
        // worse point be dropped.
        if (gap(m1) <= gap(m2))
            b = m2;
        else
            a = m1;
    }
    int64_t step = a;
    // At most three steps remain in [a, b], so each is tried directly.
    for (int64_t c = a + 1; c <= b; ++c)
        if (gap(c) < gap(step))
            step = c;
    int64_t low;
    int64_t high;
    offsets_for(rest, step, low, high);
    if (low > high || low < INT32_MIN || low > INT32_MAX || step < INT32_MIN || step > INT32_MAX)
        return false;
    // step x v + low is linear in v, so its extremes are at 0 and 255; checking those two shows
    // that the sum fits a 32-bit lane for every byte.
    for (int64_t v : {int64_t(0), int64_t(255)})
        if (step * v + low < INT32_MIN || step * v + low > INT32_MAX)
            return false;
    line.step = static_cast<int32_t>(step);
    line.offset = static_cast<int32_t>(low);
    line.at_zero = static_cast<int32_t>(terms[0] - (low >> line_shift));
    for (int64_t v = 0; v < 256; ++v)
        if (line_value(line, v) != terms[v])
            return false;
    return true;
}

#if COLOR_ROWS_X86
// Eight samples' values: three table gathers, the bias, the clamp and the shift.
__attribute__((target("avx2"))) inline __m256i eight_looked_up(const __m256i* in, const color_rows_channel& ch)
{
    // The indices are bytes widened to 32 bits, and the scale of 4 is the size of one int32_t
    // entry.
    __m256i acc = _mm256_add_epi32(_mm256_set1_epi32(ch.bias), _mm256_i32gather_epi32(ch.terms[0], in[0], 4));
    acc = _mm256_add_epi32(acc, _mm256_i32gather_epi32(ch.terms[1], in[1], 4));
    acc = _mm256_add_epi32(acc, _mm256_i32gather_epi32(ch.terms[2], in[2], 4));
    acc = _mm256_min_epi32(_mm256_max_epi32(acc, _mm256_set1_epi32(ch.low)), _mm256_set1_epi32(ch.high));
    return _mm256_srai_epi32(acc, 10);
}

// The same from the lines: two multiplies, a shift and the zero fix per table.
__attribute__((target("avx2"))) inline __m256i eight_computed(const __m256i* in, const color_rows_channel& ch)
{
    __m256i acc = _mm256_set1_epi32(ch.bias);
    for (int32_t i = 0; i < 3; ++i) {
        const color_rows_line& l = ch.lines[i];
        const __m256i whole = _mm256_mullo_epi32(in[i], _mm256_set1_epi32(l.slope));
        // The arithmetic shift rounds towards minus infinity, as line_value does; a logical shift
        // would break negative sums.
        const __m256i part = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(in[i], _mm256_set1_epi32(l.step)), _mm256_set1_epi32(l.offset)),
            line_shift);
        // The comparison gives all ones in lanes whose sample is 0, so the mask lets at_zero
        // through there and adds 0 elsewhere.
        const __m256i zero = _mm256_and_si256(_mm256_cmpeq_epi32(in[i], _mm256_setzero_si256()),
                                              _mm256_set1_epi32(l.at_zero));
        acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_add_epi32(whole, part), zero));
    }
    acc = _mm256_min_epi32(_mm256_max_epi32(acc, _mm256_set1_epi32(ch.low)), _mm256_set1_epi32(ch.high));
    return _mm256_srai_epi32(acc, 10);
}

__attribute__((target("avx2"))) inline __m256i eight_values(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                                                          const color_rows_channel& ch, int32_t x)
{
    // Each load reads exactly eight bytes from x on, so callers must keep x + 8 within the row.
    const __m256i in[3] = {
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c0 + x))),
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c1 + x))),
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c2 + x))),
    };
    // One flag covers all three tables: a single table without a line sends the whole channel to
    // the gathers.
    return ch.lines_fit ? eight_computed(in, ch) : eight_looked_up(in, ch);
}
#endif

}  // namespace

// Every terms pointer must address 256 entries. The lines are derived copies, so call this again
// whenever the tables change.
void color_rows_fit_lines(color_rows_channel& channel)
{
    channel.lines_fit = true;
    for (int32_t i = 0; i < 3; ++i)
        if (!fit_line(channel.terms[i], channel.lines[i]))
            channel.lines_fit = false;
}

#if COLOR_ROWS_X86

namespace {

// The vector part of a run: whole groups of eight; returns how many samples it did.
__attribute__((target("avx2"))) int32_t vector_bytes(uint8_t* out, const uint8_t* c0, const uint8_t* c1,
                                                     const uint8_t* c2, const color_rows_channel& channel,
                                                     int32_t width)
{
    // The low byte of each value, as the scalar store keeps it.
    const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                                               12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        // The byte shuffle works inside each 128-bit half, leaving four result bytes at the bottom
        // of each; the unpack then joins them into eight consecutive bytes in sample order.
        const __m256i bytes = _mm256_shuffle_epi8(eight_values(c0, c1, c2, channel, x), low_bytes);
        const __m128i both = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), both);
    }
    return x;
}

__attribute__((target("avx2"))) int32_t vector_values(int32_t* out, const uint8_t* c0, const uint8_t* c1,
                                                      const uint8_t* c2, const color_rows_channel& channel,
                                                      int32_t width)
{
    int32_t x = 0;
    for (; x + 8 <= width; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), eight_values(c0, c1, c2, channel, x));
    return x;
}

}  // namespace

bool color_rows_available()
{
    // The processor data may be asked for before the library's own start-up has read it.
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2;
}

#else

bool color_rows_available()
{
    return false;
}

#endif

void color_rows_bytes(uint8_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                      const color_rows_channel& channel, int32_t width, bool vectors)
{
    int32_t x = 0;
#if COLOR_ROWS_X86
    if (vectors && color_rows_available())
        x = vector_bytes(out, c0, c1, c2, channel, width);
#else
    (void)vectors;
#endif
    // Continues where the vector loop stopped: for width 21 it did 16 samples and this does 16 to
    // 20. Without vectors x is still 0 and the whole row is done here. The cast keeps the low
    // byte, so 300 would be stored as 44.
    for (; x < width; ++x)
        out[x] = static_cast<uint8_t>(one_value(c0, c1, c2, channel, x));
}

void color_rows_values(int32_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                       const color_rows_channel& channel, int32_t width, bool vectors)
{
    int32_t x = 0;
#if COLOR_ROWS_X86
    if (vectors && color_rows_available())
        x = vector_values(out, c0, c1, c2, channel, width);
#else
    (void)vectors;
#endif
    // Finishes the last width % 8 samples after a vector run, or the whole row; negative results
    // survive here because nothing is narrowed.
    for (; x < width; ++x)
        out[x] = one_value(c0, c1, c2, channel, x);
}
