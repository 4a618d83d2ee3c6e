/*
 * Scales 16-bit samples by a gain that rises linearly at the start of a time range and falls at
 * its end. The configuration holds seconds; get_data turns them into sample positions at the
 * channel's rate on each request, has the upstream samples written into `output` and rescales them
 * there. init sizes that buffer to `limit`, the bound each request is checked against, and
 * set_config rebuilds it after storing new settings.
 */
#include "audio/fade_tfilter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"

#include <algorithm>
#include <cmath>
#include <new>

int32_t fade_tfilter::config::write(std::ostream& stream) const
{
    put_f32(stream, fade_in);
    put_f32(stream, fade_out);
    put_f32(stream, start_time);
    put_f32(stream, end_time);
    if (!stream)
        KX_THROW(audio_exception, -36, "fade_tfilter", "fade_tfilter::config::write: write error");
    return 16;
}

int32_t fade_tfilter::config::read(std::istream& stream)
{
    // Filled apart from *this, so a stream that ends early throws with the old values still in
    // place.
    config read_in;
    read_in.fade_in = get_f32(stream);
    read_in.fade_out = get_f32(stream);
    read_in.start_time = get_f32(stream);
    read_in.end_time = get_f32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "fade_tfilter", "fade_tfilter::config::read: read error");
    *this = read_in;
    return 16;
}

audio_config* fade_tfilter::get_config()
{
    return audio_copy_config(settings, "fade_tfilter::get_config: out of memory", "fade_tfilter");
}

void fade_tfilter::set_config(const audio_config* configuration)
{
    const auto* given = dynamic_cast<const config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "fade_tfilter", "fade_tfilter::set_config: not a fade configuration");
    settings = *given;
    release();
    init();
}

int32_t fade_tfilter::read_config(std::istream& stream)
{
    config fresh;
    fresh.read(stream);
    set_config(&fresh);
    return 16;
}

void fade_tfilter::init()
{
    limit = standard_limit();
    try {
        output.assign(static_cast<size_t>(limit), 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "fade_tfilter::init(): out of memory", "fade_tfilter", __LINE__);
    }
}

namespace {

int64_t samples_of(int32_t rate, float seconds)
{
    return static_cast<int64_t>(std::trunc(static_cast<double>(rate) * seconds));
}

}  // namespace

// A ramp of length 0 is never divided by: the rules that would are reached only inside it.
const int16_t* fade_tfilter::get_data(int32_t start, int32_t count, int16_t channel)
{
    audio_check_request("fade_tfilter", count, limit);
    const int32_t rate = get_rate(channel);
    const int64_t begin = samples_of(rate, settings.start_time);
    int64_t end = samples_of(rate, settings.end_time);
    const int64_t in_len = samples_of(rate, settings.fade_in);
    const int64_t out_len = samples_of(rate, settings.fade_out);
    // Compared after truncation to samples: the default end_time of -1 s at 44100 Hz gives -44100,
    // below a begin of 0, so the range runs to the track's length.
    if (end < begin)
        end = get_num_samples(channel);
    read_upstream(output.data(), start, count, channel);
    const int64_t in_end = begin + in_len;
    const int64_t out_begin = end - out_len;
    auto fade_in = [&](int64_t n, int16_t s) {
        return std::trunc(static_cast<long double>(n - begin) * s / in_len);
    };
    auto out_gain = [&](int64_t n) { return static_cast<float>(static_cast<double>(end - n) / out_len); };
    for (int32_t i = 0; i < count; ++i) {
        const int64_t n = static_cast<int64_t>(start) + i;
        int16_t& sample = output[static_cast<size_t>(i)];
        const int16_t s = sample;
        long double v = s;
        // The ramps stay apart. At 1000 Hz with a range of 0 to 10 s, fade_in 2 s and fade_out 3
        // s, in_end is 2000 and out_begin 7000: sample 500 gets a gain of 0.25, sample 5000
        // passes, sample 8500 gets 1500 / 3000 = 0.5.
        if (in_end <= out_begin) {
            if (n < begin)
                v = 0;
            else if (n < in_end)
                v = fade_in(n, s);
            else if (n > end)
                v = 0;
            else if (n > out_begin)
                v = std::trunc(static_cast<double>(s) * out_gain(n));
        } else {
            if (n < begin || n >= end)
                v = 0;
            else if (n < out_begin)
                v = fade_in(n, s);
            else if (n < in_end) {
                // Both ramps cover n here. With 3 s ramps in a 4 s range at 1000 Hz, sample 2500
                // has a = 0.83 and b = 0.5, so b applies.
                double a = static_cast<double>(n - begin) / in_len;
                double b = static_cast<double>(end - n) / out_len;
                v = std::trunc(s * (static_cast<float>(a) <= static_cast<float>(b) ? a : b));
            } else
                v = std::trunc(static_cast<double>(s) * out_gain(n));
        }
        sample = audio_limit16(static_cast<double>(v));
    }
    // The buffer belongs to the filter and the next request overwrites it.
    return output.data();
}
