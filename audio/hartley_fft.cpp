#include "audio/hartley_fft.h"

#include "base/audio_exception.h"

#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t table_size = 65536;

// sin(2 pi i / 65536) in single precision; a cosine is read a quarter period ahead.
const float* sine_table()
{
    static const std::unique_ptr<float[]> table = [] {
        auto t = std::make_unique<float[]>(table_size);
        for (int32_t i = 0; i < table_size; ++i)
            t[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / table_size));
        return t;
    }();
    return table.get();
}

int32_t log2_of(int32_t n)
{
    int32_t l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

constexpr float root2 = static_cast<float>(std::numbers::sqrt2);

using swap_list = std::vector<std::pair<int32_t, int32_t>>;

// The pairs of places the bit-reversal order exchanges for a transform of n points, worked
// out once per size and thread (a chain uses a few sizes in turn): walking the reversed
// counter for every transform took about a third of the transform's time.
const swap_list& bit_reversal_swaps(int32_t n)
{
    thread_local std::vector<std::pair<int32_t, swap_list>> by_size;
    for (const auto& [size, swaps] : by_size)
        if (size == n)
            return swaps;
    swap_list swaps;
    for (int32_t k1 = 1, k2 = 0; k1 < n; ++k1) {
        for (int32_t k = n >> 1; !((k2 ^= k) & k); k >>= 1) {
        }
        if (k1 > k2)
            swaps.emplace_back(k1, k2);
    }
    by_size.emplace_back(n, std::move(swaps));
    return by_size.back().second;
}

// Every pass's rotations for a transform of n points, read from the sine table once per size
// and thread: for each pass (kx butterflies in a block) the sines s1 of butterflies 1 to kx - 1,
// then their cosines c1, then the sines s2 and cosines c2 of twice their angles. Kept in rows
// so that neighbouring butterflies read neighbouring values (the vector loop below); the
// values are the table's own, so the results are too.
const std::vector<float>& pass_rotations(int32_t n)
{
    thread_local std::vector<std::pair<int32_t, std::vector<float>>> by_size;
    for (const auto& [size, list] : by_size)
        if (size == n)
            return list;
    const float* sines = sine_table();
    std::vector<float> list;
    const int32_t L = log2_of(n);
    for (int32_t k = (L & 1) + 2; (4 << k) <= n; k += 2) {
        const int32_t kx = (1 << k) / 2, step = 16384 >> k;
        for (int32_t part = 0; part < 4; ++part)
            for (int32_t i = 1; i < kx; ++i) {
                const int32_t d = (part < 2 ? 1 : 2) * i * step;
                list.push_back(sines[part % 2 == 0 ? d : (d + 16384) & (table_size - 1)]);
            }
    }
    by_size.emplace_back(n, std::move(list));
    return by_size.back().second;
}

// One butterfly of a pass: the two mirrored places fi and gi (gi = block + k1 - i) and their
// partners k1, k2, k3 further on, rotated by (s1, c1) and (s2, c2), scaled by s.
struct butterfly_rotation {
    float s1, c1, s2, c2;
};

inline void butterfly(float* fi, float* gi, int32_t k1, int32_t k2, int32_t k3, const butterfly_rotation& r, float s)
{
    float b = r.s2 * fi[k1] - r.c2 * gi[k1];
    float x = r.c2 * fi[k1] + r.s2 * gi[k1];
    const float f1 = fi[0] - x, f0 = fi[0] + x;
    const float g1 = gi[0] - b, g0 = gi[0] + b;
    b = r.s2 * fi[k3] - r.c2 * gi[k3];
    x = r.c2 * fi[k3] + r.s2 * gi[k3];
    const float f3 = fi[k2] - x, f2 = fi[k2] + x;
    const float g3 = gi[k2] - b, g2 = gi[k2] + b;
    b = r.s1 * f2 - r.c1 * g3;
    x = r.c1 * f2 + r.s1 * g3;
    fi[0] = (f0 + x) * s;
    fi[k2] = (f0 - x) * s;
    gi[k1] = (g1 + b) * s;
    gi[k3] = (g1 - b) * s;
    b = r.c1 * g2 - r.s1 * f3;
    x = r.s1 * g2 + r.c1 * f3;
    gi[0] = (g0 + x) * s;
    gi[k2] = (g0 - x) * s;
    fi[k1] = (f1 + b) * s;
    fi[k3] = (f1 - b) * s;
}

#if defined(__SSE2__)
// Four neighbouring butterflies i to i + 3 at once, each lane doing exactly the operations of
// `butterfly` on its own values (single-precision adds and multiplies, no fused steps), so the
// results are the same bits. Their gi places run backwards: loaded and stored reversed.
inline __m128 reversed(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

inline void four_butterflies(float* fi, float* gi_last, int32_t k1, int32_t k2, int32_t k3, const float* s1p,
                             const float* c1p, const float* s2p, const float* c2p, __m128 s)
{
    const __m128 s1 = _mm_loadu_ps(s1p), c1 = _mm_loadu_ps(c1p), s2 = _mm_loadu_ps(s2p), c2 = _mm_loadu_ps(c2p);
    const __m128 fi0 = _mm_loadu_ps(fi), fi1 = _mm_loadu_ps(fi + k1), fi2 = _mm_loadu_ps(fi + k2),
                 fi3 = _mm_loadu_ps(fi + k3);
    const __m128 gi0 = reversed(_mm_loadu_ps(gi_last)), gi1 = reversed(_mm_loadu_ps(gi_last + k1)),
                 gi2 = reversed(_mm_loadu_ps(gi_last + k2)), gi3 = reversed(_mm_loadu_ps(gi_last + k3));
    __m128 b = _mm_sub_ps(_mm_mul_ps(s2, fi1), _mm_mul_ps(c2, gi1));
    __m128 x = _mm_add_ps(_mm_mul_ps(c2, fi1), _mm_mul_ps(s2, gi1));
    const __m128 f1 = _mm_sub_ps(fi0, x), f0 = _mm_add_ps(fi0, x);
    const __m128 g1 = _mm_sub_ps(gi0, b), g0 = _mm_add_ps(gi0, b);
    b = _mm_sub_ps(_mm_mul_ps(s2, fi3), _mm_mul_ps(c2, gi3));
    x = _mm_add_ps(_mm_mul_ps(c2, fi3), _mm_mul_ps(s2, gi3));
    const __m128 f3 = _mm_sub_ps(fi2, x), f2 = _mm_add_ps(fi2, x);
    const __m128 g3 = _mm_sub_ps(gi2, b), g2 = _mm_add_ps(gi2, b);
    b = _mm_sub_ps(_mm_mul_ps(s1, f2), _mm_mul_ps(c1, g3));
    x = _mm_add_ps(_mm_mul_ps(c1, f2), _mm_mul_ps(s1, g3));
    _mm_storeu_ps(fi, _mm_mul_ps(_mm_add_ps(f0, x), s));
    _mm_storeu_ps(fi + k2, _mm_mul_ps(_mm_sub_ps(f0, x), s));
    _mm_storeu_ps(gi_last + k1, reversed(_mm_mul_ps(_mm_add_ps(g1, b), s)));
    _mm_storeu_ps(gi_last + k3, reversed(_mm_mul_ps(_mm_sub_ps(g1, b), s)));
    b = _mm_sub_ps(_mm_mul_ps(c1, g2), _mm_mul_ps(s1, f3));
    x = _mm_add_ps(_mm_mul_ps(s1, g2), _mm_mul_ps(c1, f3));
    _mm_storeu_ps(gi_last, reversed(_mm_mul_ps(_mm_add_ps(g0, x), s)));
    _mm_storeu_ps(gi_last + k2, reversed(_mm_mul_ps(_mm_sub_ps(g0, x), s)));
    _mm_storeu_ps(fi + k1, _mm_mul_ps(_mm_add_ps(f1, b), s));
    _mm_storeu_ps(fi + k3, _mm_mul_ps(_mm_sub_ps(f1, b), s));
}
#endif

template <bool scaled>
void fht(float* a, int32_t n)
{
    const float* rotations = pass_rotations(n).data();
    for (const auto& [k1, k2] : bit_reversal_swaps(n))
        std::swap(a[k1], a[k2]);
    const int32_t L = log2_of(n);
    if ((L & 1) == 0) {
        const float s = scaled ? 0.5f : 1.0f;
        for (float* f = a; f < a + n; f += 4) {
            float f0 = f[0] + f[1], f1 = f[0] - f[1], f2 = f[2] + f[3], f3 = f[2] - f[3];
            f[0] = (f0 + f2) * s;
            f[2] = (f0 - f2) * s;
            f[1] = (f1 + f3) * s;
            f[3] = (f1 - f3) * s;
        }
    } else {
        const float s = scaled ? 0.25f : 1.0f;
        for (float* f = a; f < a + n; f += 8) {
            float s0 = f[0] + f[1], c0 = f[0] - f[1], s1 = f[2] + f[3], c1 = f[2] - f[3];
            float s2 = f[4] + f[5], c2 = f[4] - f[5], s3 = f[6] + f[7], c3 = f[6] - f[7];
            float bf0 = s0 + s1, bf1 = s0 - s1, bf2 = s2 + s3, bf3 = s2 - s3;
            float bg0 = c0 + c1, bg1 = c0 - c1, bg2 = root2 * c2, bg3 = root2 * c3;
            f[0] = (bf0 + bf2) * s;
            f[4] = (bf0 - bf2) * s;
            f[2] = (bf1 + bf3) * s;
            f[6] = (bf1 - bf3) * s;
            f[1] = (bg0 + bg2) * s;
            f[5] = (bg0 - bg2) * s;
            f[3] = (bg1 + bg3) * s;
            f[7] = (bg1 - bg3) * s;
        }
    }
    if (n < 16)
        return;
    const float s = scaled ? 0.25f : 1.0f;
    int32_t k = L & 1;
    int32_t k4 = 0;
    do {
        k += 2;
        const int32_t k1 = 1 << k, k2 = 2 * k1, k3 = k1 + k2, kx = k1 / 2;
        k4 = 4 * k1;
        const int32_t m = kx - 1;
        const float *s1 = rotations, *c1 = rotations + m, *s2 = rotations + 2 * m, *c2 = rotations + 3 * m;
        for (int32_t p = 0; p < n; p += k4) {
            float* f = a + p;
            float f0 = f[0] + f[k1], f1 = f[0] - f[k1], f2 = f[k2] + f[k3], f3 = f[k2] - f[k3];
            f[0] = (f0 + f2) * s;
            f[k2] = (f0 - f2) * s;
            f[k1] = (f1 + f3) * s;
            f[k3] = (f1 - f3) * s;
            float* e = a + p + kx;
            float e0 = e[0] + e[k1], e1 = e[0] - e[k1], e2 = root2 * e[k2], e3 = root2 * e[k3];
            e[0] = (e0 + e2) * s;
            e[k2] = (e0 - e2) * s;
            e[k1] = (e1 + e3) * s;
            e[k3] = (e1 - e3) * s;
            int32_t i = 1;
#if defined(__SSE2__)
            // Butterflies i to i + 3 touch places i to i + 3 and k1 - i - 3 to k1 - i, all
            // apart while i + 3 < kx.
            for (const __m128 scale = _mm_set1_ps(s); i + 3 < kx; i += 4)
                four_butterflies(a + p + i, a + p + k1 - i - 3, k1, k2, k3, s1 + i - 1, c1 + i - 1, s2 + i - 1,
                                 c2 + i - 1, scale);
#endif
            for (; i < kx; ++i)
                butterfly(a + p + i, a + p + k1 - i, k1, k2, k3, {s1[i - 1], c1[i - 1], s2[i - 1], c2[i - 1]}, s);
        }
        rotations += 4 * m;
    } while (k4 < n);
}

}  // namespace

fft_engine* fft_engine::new_engine(int32_t n)
{
    std::unique_ptr<hartley_fft> engine;
    try {
        engine = std::make_unique<hartley_fft>();
    } catch (const std::bad_alloc&) {
        throw audio_exception(-108, -1, "fft_engine::new_engine: memory error", "fft_engine", __LINE__);
    }
    engine->set_size(n);
    return engine.release();
}

hartley_fft::hartley_fft()
{
    sine_table();
    set_fft_size();
}

// Only powers of two from 4 to 65536 transform; any other size (0 among them) is refused
// before anything divides by it.
void hartley_fft::set_size(int32_t n)
{
    if (n < 4 || n > table_size || (n & (n - 1)) != 0)
        KX_THROW(audio_exception, -50, "hartley_fft", "hartley_fft::set_size: %ld is not a transform size",
                 static_cast<long>(n));
    release();
    size = n;
    set_fft_size();
}

void hartley_fft::set_fft_size()
{
    quarter = size / 4;
    half = size / 2;
    inverse_scale = 1.0f / static_cast<float>(size);
    try {
        work.assign(static_cast<size_t>(size), 0.0f);
        window.assign(static_cast<size_t>(size), 0.0f);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "hartley_fft::set_fft_size: allocation error", "hartley_fft", __LINE__);
    }
    const float pi = static_cast<float>(std::numbers::pi);
    for (int32_t i = 0; i < size; ++i) {
        float angle = static_cast<float>(i) * 2.0f * pi / static_cast<float>(size);
        window[static_cast<size_t>(i)] = static_cast<float>((1.0 - std::cos(angle)) * 0.5);
    }
}

void hartley_fft::release()
{
    window = {};
    work = {};
}

void hartley_fft::fht_scaled(float* data, int32_t n)
{
    fht<true>(data, n);
}

void hartley_fft::fht_unscaled(float* data, int32_t n)
{
    fht<false>(data, n);
}

void hartley_fft::forward(const float* input, float* re, float* im, int32_t apply_window)
{
    const int32_t n = size;
    float* w = work.data();
    if (apply_window == 1)
        for (int32_t i = 0; i < n; ++i)
            w[i] = input[i] * window[static_cast<size_t>(i)];
    else
        for (int32_t i = 0; i < n; ++i)
            w[i] = input[i];
    fht_scaled(w, n);
    const auto q = static_cast<float>(quarter);
    for (int32_t i = 1; i < half; ++i) {
        re[i] = (w[i] + w[n - i]) * q;
        im[i] = (w[n - i] - w[i]) * q;
    }
    re[0] = static_cast<float>(half) * w[0];
    im[0] = static_cast<float>(half) * w[half];
}

void hartley_fft::inverse(float* output, const float* re, const float* im)
{
    const int32_t n = size;
    const float s = inverse_scale;
    output[0] = re[0] * s;
    output[half] = im[0] * s;
    for (int32_t i = 1; i < half; ++i) {
        output[i] = (re[i] - im[i]) * s;
        output[n - i] = (re[i] + im[i]) * s;
    }
    fht_unscaled(output, n);
}
