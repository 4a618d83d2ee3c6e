#include "filters/sine_rows.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SINE_ROWS_X86 1
#endif

namespace {

constexpr int32_t group = 8;   // outputs per group of the row pass
constexpr int32_t half = 4;    // outputs per 16-byte window
constexpr int32_t window = 16;
constexpr uint8_t none = 0x80;  // a byte select that gives 0

// Fills one half of a group: its window start and, per tap, its four outputs' selects and
// weights. False when an output reaches outside the window.
bool plan_half(sine_rows_plan& plan, const std::vector<sine_rows_span>& spans, int32_t x, int32_t length,
               size_t group_index, int32_t h)
{
    int32_t low = spans[static_cast<size_t>(x)].first;
    int32_t high = low;
    for (int32_t j = 0; j < half; ++j) {
        const sine_rows_span& s = spans[static_cast<size_t>(x + j)];
        low = std::min(low, s.first);
        high = std::max(high, s.first + s.taps);
    }
    const int32_t base = std::min(low, length - window);
    if (base < 0 || high - base > window)
        return false;
    plan.groups[group_index * 3 + 1 + static_cast<size_t>(h)] = base;
    for (int32_t m = 0; m < plan.taps; ++m) {
        const size_t at = group_index * static_cast<size_t>(plan.taps) + static_cast<size_t>(m);
        for (int32_t j = 0; j < half; ++j) {
            const sine_rows_span& s = spans[static_cast<size_t>(x + j)];
            const int32_t lane = h * half + j;
            if (m < s.taps) {
                plan.picks[at * 32 + static_cast<size_t>(lane) * 4] = static_cast<uint8_t>(s.first + m - base);
                plan.weights[at * group + static_cast<size_t>(lane)] = s.weights[m];
            }
        }
    }
    return true;
}

// Each output's taps as blocks of eight from a start that keeps the blocks inside the row
// (a kernel's taps lie inside it, so moving the start left keeps them covered).
void plan_blocks(sine_rows_plan& plan, const std::vector<sine_rows_span>& spans, int32_t taps, int32_t length)
{
    const int32_t blocks = (taps + group - 1) / group;
    if (blocks * group > length)
        return;
    const size_t count = spans.size();
    plan.blocks = blocks;
    plan.starts.assign(count, 0);
    plan.padded.assign(count * static_cast<size_t>(blocks * group), 0);
    for (size_t x = 0; x < count; ++x) {
        const sine_rows_span& s = spans[x];
        const int32_t start = std::min(s.first, length - blocks * group);
        plan.starts[x] = start;
        for (int32_t m = 0; m < s.taps; ++m)
            plan.padded[x * static_cast<size_t>(blocks * group) + static_cast<size_t>(s.first - start + m)] =
                s.weights[m];
    }
}

}  // namespace

void sine_rows_make_plan(sine_rows_plan& plan, const std::vector<sine_rows_span>& spans, int32_t length)
{
    plan = sine_rows_plan();
    const int32_t count = static_cast<int32_t>(spans.size());
    if (count < group || length < window)
        return;
    int32_t taps = 0;
    for (const sine_rows_span& s : spans)
        taps = std::max(taps, s.taps);
    const size_t groups = static_cast<size_t>((count + group - 1) / group);
    plan.taps = taps;
    plan.groups.assign(groups * 3, 0);
    plan.weights.assign(groups * static_cast<size_t>(taps) * group, 0);
    plan.picks.assign(groups * static_cast<size_t>(taps) * 32, none);
    for (size_t g = 0; g < groups; ++g) {
        // The last group ends at the last output, overlapping the one before when the count is
        // not a multiple of eight (those outputs are written twice with the same value).
        const int32_t x = std::min(static_cast<int32_t>(g) * group, count - group);
        plan.groups[g * 3] = x;
        if (!plan_half(plan, spans, x, length, g, 0) || !plan_half(plan, spans, x + half, length, g, 1)) {
            plan = sine_rows_plan();
            plan_blocks(plan, spans, taps, length);
            return;
        }
    }
}

#if SINE_ROWS_X86

bool sine_rows_available()
{
    // The processor data may be asked for before the library's own start-up has read it.
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2;
}

namespace {

// Shifts 32-bit sums down by 16 and saturates them to bytes: the same as the scalar clamp
// (negative sums give 0, sums past 255 x 65536 give 255).
__attribute__((target("avx2"))) inline __m128i bytes_of(__m256i sums)
{
    __m256i s = _mm256_srai_epi32(sums, 16);
    __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    return _mm_packus_epi16(w, w);
}

// Eight bytes as eight 32-bit values.
__attribute__((target("avx2"))) inline __m256i widen8(const uint8_t* at)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// The sums of one group of eight outputs; moves the weight and select cursors past it.
template <int Taps>
__attribute__((target("avx2"))) inline __m256i group_sums(const uint8_t* row, const int32_t* g, int32_t taps,
                                                        const int32_t*& w, const uint8_t*& p)
{
    const __m256i source = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g[1]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g[2])), 1);
    __m256i sum = _mm256_setzero_si256();
    for (int32_t m = 0; m < (Taps ? Taps : taps); ++m, w += group, p += 32) {
        const __m256i samples = _mm256_shuffle_epi8(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(samples, weights));
    }
    return sum;
}

// Thirty-two 32-bit sums as bytes: s0 .. s3 in order, or four groups of the row pass (each
// its first four outputs in the low half); the same shift and clamp as bytes_of.
__attribute__((target("avx2"))) inline __m256i bytes_of_four(__m256i s0, __m256i s1, __m256i s2, __m256i s3)
{
    const __m256i p01 = _mm256_packs_epi32(_mm256_srai_epi32(s0, 16), _mm256_srai_epi32(s1, 16));
    const __m256i p23 = _mm256_packs_epi32(_mm256_srai_epi32(s2, 16), _mm256_srai_epi32(s3, 16));
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p01, p23), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The groups of a row with `Taps` taps each (0: the plan's count, read at run time); fixed
// counts unroll the tap loop. Runs of four groups are stored as one 32-byte write.
template <int Taps>
__attribute__((target("avx2"))) void horizontal_groups(uint8_t* out, const uint8_t* row, const sine_rows_plan& plan)
{
    const size_t groups = plan.groups.size() / 3;
    const int32_t taps = plan.taps;
    const int32_t* g = plan.groups.data();
    const int32_t* w = plan.weights.data();
    const uint8_t* p = plan.picks.data();
    size_t i = 0;
    // Groups 0 .. groups - 2 follow each other eight outputs apart; the last may overlap.
    for (; i + 5 <= groups; i += 4, g += 12) {
        const __m256i s0 = group_sums<Taps>(row, g, taps, w, p);
        const __m256i s1 = group_sums<Taps>(row, g + 3, taps, w, p);
        const __m256i s2 = group_sums<Taps>(row, g + 6, taps, w, p);
        const __m256i s3 = group_sums<Taps>(row, g + 9, taps, w, p);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g[0]), bytes_of_four(s0, s1, s2, s3));
    }
    for (; i < groups; ++i, g += 3)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + g[0]), bytes_of(group_sums<Taps>(row, g, taps, w, p)));
}

// The outputs of a row of wide kernels, eight at a time: per output, its blocks' products
// summed in a vector, then the eight vectors summed across in one transposing reduction.
template <int Blocks>
__attribute__((target("avx2"))) void block_groups(uint8_t* out, const uint8_t* row, const sine_rows_plan& plan)
{
    const int32_t blocks = Blocks ? Blocks : plan.blocks;
    const int32_t count = static_cast<int32_t>(plan.starts.size());
    for (int32_t x0 = 0; x0 < count; x0 += group) {
        // The last group ends at the last output, overlapping the one before.
        const int32_t x = std::min(x0, count - group);
        __m256i a[group];
        for (int32_t j = 0; j < group; ++j) {
            const uint8_t* r = row + plan.starts[static_cast<size_t>(x + j)];
            const int32_t* w = plan.padded.data() + static_cast<size_t>(x + j) * static_cast<size_t>(blocks * group);
            __m256i sum = _mm256_setzero_si256();
            for (int32_t b = 0; b < blocks; ++b) {
                const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + b * group));
                sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(widen8(r + b * group), weights));
            }
            a[j] = sum;
        }
        const __m256i h0123 = _mm256_hadd_epi32(_mm256_hadd_epi32(a[0], a[1]), _mm256_hadd_epi32(a[2], a[3]));
        const __m256i h4567 = _mm256_hadd_epi32(_mm256_hadd_epi32(a[4], a[5]), _mm256_hadd_epi32(a[6], a[7]));
        const __m256i sums = _mm256_add_epi32(_mm256_permute2x128_si256(h0123, h4567, 0x20),
                                              _mm256_permute2x128_si256(h0123, h4567, 0x31));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytes_of(sums));
    }
}

}  // namespace

void sine_rows_horizontal(uint8_t* out, const uint8_t* row, const sine_rows_plan& plan)
{
    if (plan.blocks > 0) {
        switch (plan.blocks) {
        case 2: block_groups<2>(out, row, plan); break;
        case 3: block_groups<3>(out, row, plan); break;
        default: block_groups<0>(out, row, plan); break;
        }
        return;
    }
    switch (plan.taps) {
    case 3: horizontal_groups<3>(out, row, plan); break;
    case 4: horizontal_groups<4>(out, row, plan); break;
    case 5: horizontal_groups<5>(out, row, plan); break;
    case 6: horizontal_groups<6>(out, row, plan); break;
    case 7: horizontal_groups<7>(out, row, plan); break;
    case 8: horizontal_groups<8>(out, row, plan); break;
    case 9: horizontal_groups<9>(out, row, plan); break;
    default: horizontal_groups<0>(out, row, plan); break;
    }
}

__attribute__((target("avx2"))) bool sine_rows_vertical(uint8_t* out, uint8_t* const* rows, int32_t first,
                                                        int32_t step, const int32_t* weights, int32_t taps,
                                                        int32_t columns)
{
    constexpr int32_t block = 32;
    if (columns < block)
        return false;
    for (int32_t x0 = 0; x0 < columns; x0 += block) {
        // The last block ends at the last column, overlapping the one before.
        const int32_t x = std::min(x0, columns - block);
        __m256i s0 = _mm256_setzero_si256();
        __m256i s1 = _mm256_setzero_si256();
        __m256i s2 = _mm256_setzero_si256();
        __m256i s3 = _mm256_setzero_si256();
        for (int32_t m = 0; m < taps; ++m) {
            const uint8_t* r = rows[first + m * step] + x;
            const __m256i wm = _mm256_set1_epi32(weights[m]);
            s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(widen8(r), wm));
            s1 = _mm256_add_epi32(s1, _mm256_mullo_epi32(widen8(r + 8), wm));
            s2 = _mm256_add_epi32(s2, _mm256_mullo_epi32(widen8(r + 16), wm));
            s3 = _mm256_add_epi32(s3, _mm256_mullo_epi32(widen8(r + 24), wm));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes_of_four(s0, s1, s2, s3));
    }
    return true;
}

#else

bool sine_rows_available()
{
    return false;
}

// Never reached: the filter asks sine_rows_available() first.
void sine_rows_horizontal(uint8_t*, const uint8_t*, const sine_rows_plan&)
{
}

bool sine_rows_vertical(uint8_t*, uint8_t* const*, int32_t, int32_t, const int32_t*, int32_t, int32_t)
{
    return false;
}

#endif
