#include "audio/highbp_filter.h"

#include <algorithm>

// Bin j is cleared exactly when j < trunc(2B x cutoff / rate): one step, phases untouched.
const double* highbp_filter::get_spectrum(int32_t block, int16_t channel)
{
    const double* in = upstream->get_spectrum(block, channel);
    const int32_t bins = bins_of(channel);
    const int32_t cut = bins_below(settings.cutoff, bins, rate_of(channel));
    std::fill(output.begin(), output.begin() + 2 * static_cast<ptrdiff_t>(cut), 0.0);
    std::copy(in + 2 * static_cast<ptrdiff_t>(cut), in + 2 * static_cast<ptrdiff_t>(bins), output.begin() + 2 * cut);
    return output.data();
}
