#include "audio/lowbp_filter.h"

#include <algorithm>
#include <cmath>

int32_t lowbp_filter_config::write(std::ostream& stream) const
{
    put_f32(stream, cutoff);
    if (!stream)
        KX_THROW(audio_exception, -36, "lowbp_filter", "lowbp_filter::config::write: write error");
    return 4;
}

int32_t lowbp_filter_config::read(std::istream& stream)
{
    const float value = get_f32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "lowbp_filter", "lowbp_filter::config::read: read error");
    cutoff = value;
    return 4;
}

const double* lowbp_filter::get_spectrum(int32_t block, int16_t channel)
{
    const double* in = upstream->get_spectrum(block, channel);
    const int32_t bins = bins_of(channel);
    const int32_t rate = rate_of(channel);
    const double x = std::trunc(2.0 * bins * static_cast<double>(settings.cutoff) / rate);
    // A NaN cut-off fails the comparison and passes nothing, like one at 0.
    const int32_t cut = x > 0.0 ? static_cast<int32_t>(std::min<double>(x, bins)) : 0;
    std::copy(in, in + 2 * static_cast<ptrdiff_t>(cut), output.begin());
    std::fill(output.begin() + 2 * cut, output.begin() + 2 * static_cast<ptrdiff_t>(bins), 0.0);
    return output.data();
}
