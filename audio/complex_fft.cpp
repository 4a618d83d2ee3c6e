/*
 * Computes the transform in place in the output: the input is copied there in bit-reversed order,
 * then butterfly passes merge spans of doubling length, and the scaling comes last. The root table
 * and its step persist between calls and only gain detail, so a smaller size after a larger one
 * needs no refinement.
 */
#include "audio/complex_fft.h"

#include "base/kx_string.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t twiddle_count = 32768;
int32_t g_step = 32768;

// Entry q, once set, is e^(+2 pi i q / 65536).
std::vector<std::complex<double>>& fft_twiddles()
{
    static std::vector<std::complex<double>> table(twiddle_count);
    return table;
}

// log2 of a power of two up to 2^16, else -1.
int32_t exact_log2(int32_t value)
{
    if (value <= 0)
        return -1;
    int32_t l = 0;
    for (int32_t v = value; v > 1; v >>= 1)
        ++l;
    return (l <= 16 && (1 << l) == value) ? l : -1;
}

// Each pass halves the step by rotating every known root by half of it. For n = 8 the step goes
// 32768, 16384, 8192.
void refine(int32_t n)
{
    auto& table = fft_twiddles();
    table[0] = {1.0, 0.0};
    while (g_step > 65536 / n) {
        const int32_t half = g_step / 2;
        const double a = half * std::numbers::pi / 32768.0;
        const std::complex<double> r(std::cos(a), std::sin(a));
        for (int32_t q = 0; q < twiddle_count; q += g_step)
            table[static_cast<size_t>(q + half)] = table[static_cast<size_t>(q)] * r;
        g_step = half;
    }
}

}  // namespace

int32_t fft_twiddles_step()
{
    return g_step;
}

void complex_fft(const double* input, double* output, int32_t n, int32_t stride)
{
    const int32_t skip_log = exact_log2(stride);
    if (skip_log < 0)
        throw kx_string("Invalid skip in FFT");
    const int32_t size_log = exact_log2(n);
    if (size_log < 1)
        throw kx_string("Invalid size in FFT");
    refine(n);
    const auto& table = fft_twiddles();
    auto* in = reinterpret_cast<const std::complex<double>*>(input);
    auto* out = reinterpret_cast<std::complex<double>*>(output);
    const int64_t s = stride;
    for (int32_t e = 0, r = 0; e < n; ++e) {
        // r is e with its bits reversed, so each pair is exchanged once; equality is included
        // because those elements must be copied too. For n = 8, elements 1 and 4 trade places.
        if (e <= r) {
            const std::complex<double> value = in[e * s];
            out[e * s] = in[r * s];
            out[r * s] = value;
        }
        int32_t bit = n >> 1;
        while (bit && (r & bit)) {
            r &= ~bit;
            bit >>= 1;
        }
        // Adds one to r from the top bit down, carrying toward the low bits.
        r |= bit;
    }
    for (int32_t m = 1; m < n; m *= 2) {
        for (int32_t g = 0; g < n; g += 2 * m) {
            for (int32_t k = 0; k < m; ++k) {
                // With stride 1, m = 4 and k = 1 the index is 8192, an angle of pi / 4.
                const std::complex<double> w = table[static_cast<size_t>((k * 32768 / (m * stride)) * stride)];
                const std::complex<double> t = out[(g + k + m) * s] * w;
                out[(g + k + m) * s] = out[(g + k) * s] - t;
                out[(g + k) * s] += t;
            }
        }
    }
    const double scale = 1.0 / n;
    for (int32_t e = 0; e < n; ++e)
        out[e * s] *= scale;
}
