#include "audio/lowbp_filter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"

#include <algorithm>
#include <cmath>
#include <new>

int32_t lowbp_filter::config::write(std::ostream& stream) const
{
    put_f32(stream, cutoff);
    if (!stream)
        KX_THROW(audio_exception, -36, "lowbp_filter", "lowbp_filter::config::write: write error");
    return 4;
}

int32_t lowbp_filter::config::read(std::istream& stream)
{
    float value = get_f32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "lowbp_filter", "lowbp_filter::config::read: read error");
    cutoff = value;
    return 4;
}

audio_config* lowbp_filter::get_config()
{
    return audio_copy_config(settings, "lowbp_filter::get_config: memory error", "lowbp_filter");
}

void lowbp_filter::set_config(const audio_config* configuration)
{
    const auto* given = dynamic_cast<const config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "lowbp_filter", "lowbp_filter::set_config: not a low-pass configuration");
    release();
    settings.cutoff = given->cutoff;
    init();
}

int32_t lowbp_filter::read_config(std::istream& stream)
{
    config fresh;
    int32_t bytes = fresh.read(stream);
    set_config(&fresh);
    return bytes;
}

void lowbp_filter::init()
{
    capacity = 0;
    for (int16_t c = 0; c < upstream->get_num_channels(); ++c)
        capacity = std::max(capacity, upstream->get_num_bins(c));
    try {
        output.assign(2 * static_cast<size_t>(capacity), 0.0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "lowbp_filter::init: memory error", "lowbp_filter", __LINE__);
    }
}

// The cut-off bin is found by dividing by the rate: a rate of 0 is refused.
const double* lowbp_filter::get_spectrum(int32_t block, int16_t channel)
{
    const double* in = upstream->get_spectrum(block, channel);
    const int32_t bins = std::min(upstream->get_num_bins(channel), capacity);
    const int32_t rate = upstream->get_rate(channel);
    if (rate <= 0)
        KX_THROW(audio_exception, -50, "lowbp_filter", "lowbp_filter::get_spectrum: sample rate %ld",
                 static_cast<long>(rate));
    const double x = std::trunc(2.0 * bins * static_cast<double>(settings.cutoff) / rate);
    const int32_t cut = x <= 0.0 ? 0 : static_cast<int32_t>(std::min<double>(x, bins));
    std::copy(in, in + 2 * static_cast<size_t>(cut), output.begin());
    std::fill(output.begin() + 2 * cut, output.begin() + 2 * static_cast<size_t>(bins), 0.0);
    return output.data();
}
