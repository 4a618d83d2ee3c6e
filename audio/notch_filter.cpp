#include "audio/notch_filter.h"

#include <algorithm>
#include <cmath>

int32_t notch_filter_config::write(std::ostream& stream) const
{
    put_f32(stream, center);
    put_f32(stream, width);
    put_i32(stream, overtones);
    put_i32(stream, zero_band);
    put_i32(stream, odd_only);
    if (!stream)
        KX_THROW(audio_exception, -36, "notch_filter", "notch_filter::config::write: write error");
    return 20;
}

int32_t notch_filter_config::read(std::istream& stream)
{
    notch_filter_config read_in;
    read_in.center = get_f32(stream);
    read_in.width = get_f32(stream);
    read_in.overtones = get_i32(stream);
    read_in.zero_band = get_i32(stream);
    read_in.odd_only = get_i32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "notch_filter", "notch_filter::config::read: read error");
    *this = read_in;
    return 20;
}

namespace {

float bin_magnitude(const double* bin)
{
    return static_cast<float>(std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]));
}

}  // namespace

// Both band edges are truncated to bins, so a bin is notched when its stretch of frequencies
// meets the band. The walk over the multiples stops once every later band lies wholly above
// the last bin (or, for a negative centre, below the first), and after one band when every
// band is the same one, so a huge overtone count costs no more than the bands that can touch
// the spectrum.
const double* notch_filter::get_spectrum(int32_t block, int16_t channel)
{
    const double* in = upstream->get_spectrum(block, channel);
    const int32_t bins = bins_of(channel);
    const int32_t rate = rate_of(channel);
    std::copy(in, in + 2 * static_cast<ptrdiff_t>(bins), output.begin());
    const double center = settings.center;
    const double half_width = static_cast<double>(settings.width) * 0.5;
    const bool one_band = !(center > 0.0 || center < 0.0) || !std::isfinite(half_width);
    const int64_t last = settings.odd_only ? 2 * int64_t(settings.overtones) + 1 : int64_t(settings.overtones) + 1;
    const int64_t step = settings.odd_only ? 2 : 1;
    const double per_hz = 2.0 * bins / rate;
    for (int64_t j = 1; j <= last; j += step) {
        const double x_lo = per_hz * (static_cast<double>(j) * center - half_width);
        const double x_hi = per_hz * (static_cast<double>(j) * center + half_width);
        if (center > 0.0 && x_lo >= bins)
            break;
        if (center < 0.0 && x_hi <= -1.0)
            break;
        const int32_t lo = x_lo >= 1.0 ? static_cast<int32_t>(std::min<double>(x_lo, bins)) : 0;
        const int32_t hi = !(x_hi < bins - 1) ? bins - 1 : (x_hi > -1.0 ? static_cast<int32_t>(x_hi) : -1);
        if (lo <= hi) {
            if (settings.zero_band)
                std::fill(output.begin() + 2 * lo, output.begin() + 2 * (static_cast<ptrdiff_t>(hi) + 1), 0.0);
            else
                scale_band(lo, hi, bins);
        }
        if (one_band)
            break;
    }
    return output.data();
}

void notch_filter::scale_band(int32_t lo, int32_t hi, int32_t bins)
{
    const int32_t below = std::max(lo - 1, 0);
    const int32_t above = std::min(hi + 1, bins - 1);
    for (int32_t k = lo; k <= hi; ++k) {
        double* bin = output.data() + 2 * static_cast<ptrdiff_t>(k);
        const float target = (bin_magnitude(output.data() + 2 * below) + bin_magnitude(output.data() + 2 * above)) * 0.5f;
        const float own = bin_magnitude(bin);
        if (own == 0.0f)
            continue;
        const double gain = static_cast<double>(target) / own;
        bin[0] *= gain;
        bin[1] *= gain;
    }
}
