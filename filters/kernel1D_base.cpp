/*
 * Fills a Gaussian's mirrored taps outwards from the centre and divides them by their sum, after
 * which the base copies them out of the temporary vector.
 */
#include "filters/kernel1D_base.h"

#include <cmath>
#include <numbers>

kernel1D_base::kernel1D_base(const double* w, int16_t taps)
    : weights(w, w + (taps > 0 ? taps : 0)), taps(taps), centre(static_cast<int16_t>(taps / 2)),
      last(static_cast<int16_t>(taps - 1))
{
}

gauss1D_kernel::gauss1D_kernel(int16_t n, double sigma) : kernel1D_base(make(n, sigma).data(), n) {}

std::vector<double> gauss1D_kernel::make(int16_t n, double sigma)
{
    std::vector<double> w(static_cast<size_t>(n > 0 ? n : 0), 0.0);
    const int32_t h = n / 2;
    // n must be odd: with n = 4 the last tap would be w[4], one past the end.
    for (int32_t g = 0; g <= h && n > 0; ++g) {
        const double v = std::exp(-double(g * g) / (2.0 * sigma * sigma)) / (2.0 * std::numbers::pi * sigma);
        w[static_cast<size_t>(h - g)] = v;
        w[static_cast<size_t>(h + g)] = v;
    }
    double sum = 0.0;
    for (double v : w)
        sum += v;
    for (double& v : w)
        v /= sum;
    return w;
}
