/*
 * Copies the complex bins below the cut with their phases and zeroes the others; a cut of 10 keeps
 * the first 20 doubles.
 */
#include "audio/lowbp_filter.h"

#include <algorithm>

const double* lowbp_filter::get_spectrum(int32_t block, int16_t channel)
{
    const double* in = upstream->get_spectrum(block, channel);
    const int32_t bins = bins_of(channel);
    const int32_t cut = bins_below(settings.cutoff, bins, rate_of(channel));
    std::copy(in, in + 2 * static_cast<ptrdiff_t>(cut), output.begin());
    std::fill(output.begin() + 2 * cut, output.begin() + 2 * static_cast<ptrdiff_t>(bins), 0.0);
    return output.data();
}
