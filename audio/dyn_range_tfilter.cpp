#include "audio/dyn_range_tfilter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

int32_t dyn_range_tfilter::config::write(std::ostream& stream) const
{
    put_i16(stream, min_amplitude);
    put_i16(stream, max_amplitude);
    put_i32(stream, lookahead);
    put_i16(stream, edge_fill);
    if (!stream)
        KX_THROW(audio_exception, -36, "dyn_range_tfilter", "dyn_range_tfilter::config::write: write fail");
    return 10;
}

int32_t dyn_range_tfilter::config::read(std::istream& stream)
{
    config read_in;
    read_in.min_amplitude = get_i16(stream);
    read_in.max_amplitude = get_i16(stream);
    read_in.lookahead = get_i32(stream);
    read_in.edge_fill = get_i16(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "dyn_range_tfilter", "dyn_range_tfilter::config::read: read error");
    *this = read_in;
    return 10;
}

dyn_range_tfilter::dyn_range_tfilter(time_audio* upstream) : std_time_audio(upstream)
{
    init();
}

// A level of 0 would make every non-silent gain 0 and the running product divide by it; a
// negative one, a power of a negative ratio.
dyn_range_tfilter::config dyn_range_tfilter::checked(const config& given, const char* operation)
{
    if (given.lookahead < 1)
        KX_THROW(audio_exception, -50, "dyn_range_tfilter", "dyn_range_tfilter::%s: lookahead %ld is below 1 sample",
                 operation, static_cast<long>(given.lookahead));
    config c = given;
    c.min_amplitude = std::max<int16_t>(c.min_amplitude, 1);
    c.max_amplitude = std::max<int16_t>(c.max_amplitude, 1);
    return c;
}

audio_config* dyn_range_tfilter::get_config()
{
    return audio_copy_config(settings, "dyn_range_tfilter::get_config: memory error", "dyn_range_tfilter");
}

void dyn_range_tfilter::set_config(const audio_config* configuration)
{
    const auto* given = dynamic_cast<const config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "dyn_range_tfilter",
                 "dyn_range_tfilter::set_config: not a dynamic range configuration");
    settings = checked(*given, "set_config");
    release();
    init();
}

int32_t dyn_range_tfilter::read_config(std::istream& stream)
{
    config fresh;
    fresh.read(stream);
    const config usable = checked(fresh, "read_config");
    set_config(&usable);
    return 10;
}

// Nothing can be asked of the filter until init has run again.
void dyn_range_tfilter::release()
{
    limit = 0;
    input = {};
    output = {};
    ring = {};
}

void dyn_range_tfilter::init()
{
    gains.fill(0.0);
    const int64_t w = settings.lookahead;
    const int64_t h = w / 2;
    int64_t wanted = int64_t(upstream->get_limit()) - 4 * h;
    if (wanted < audio_min_request)
        wanted = audio_max_request;
    if (wanted + 4 * h > std::numeric_limits<int32_t>::max())
        KX_THROW(audio_exception, -50, "dyn_range_tfilter", "dyn_range_tfilter::init: a window of %ld samples is too long",
                 static_cast<long>(w));
    try {
        input.assign(static_cast<size_t>(4 * h + wanted), 0);
        output.assign(static_cast<size_t>(wanted), 0);
        ring.assign(static_cast<size_t>(w), 0.0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "dyn_range_tfilter::init: memory error", "dyn_range_tfilter", __LINE__);
    }
    limit = static_cast<int32_t>(wanted);
    lead_level = -1;
    end_level = -1;
}

// The rules in this order, so the first applies when min_amplitude exceeds max_amplitude.
double dyn_range_tfilter::new_gain(int32_t level)
{
    double& g = gains[static_cast<size_t>(level)];
    const double power = 1.0 / settings.lookahead;
    if (level > 0 && level < settings.min_amplitude)
        g = std::pow(static_cast<double>(settings.min_amplitude) / level, power);
    else if (level > settings.max_amplitude)
        g = std::pow(static_cast<double>(settings.max_amplitude) / level, power);
    else
        g = 1.0;
    return g;
}

// The root lies between 0 and 32768, so the conversion truncates it as trunc would.
int16_t dyn_range_tfilter::level_of(int64_t square_sum) const
{
    const auto rms = static_cast<int32_t>(std::sqrt(static_cast<double>(square_sum) / settings.lookahead));
    return static_cast<int16_t>(std::min(rms, 32767));
}

void dyn_range_tfilter::read(int16_t* into, int64_t start, int64_t count, int16_t channel)
{
    if (start < std::numeric_limits<int32_t>::min() || start + count > std::numeric_limits<int32_t>::max())
        KX_THROW(audio_exception, -50, "dyn_range_tfilter", "dyn_range_tfilter::get_data: position %lld out of range",
                 static_cast<long long>(start));
    read_upstream(into, static_cast<int32_t>(start), static_cast<int32_t>(count), channel);
}

int16_t dyn_range_tfilter::edge_level(int64_t from)
{
    const int32_t w = settings.lookahead;
    read(input.data(), from, w, 0);
    int64_t squares = 0;
    for (int32_t k = 0; k < w; ++k)
        squares += int64_t(input[static_cast<size_t>(k)]) * input[static_cast<size_t>(k)];
    return level_of(squares);
}

// Input index k is sample start - 2h + k; level m is the RMS of inputs m .. m + W - 1, and the
// output for start + i is input 2h + i scaled by the product of the gains of levels i ..
// i + W - 1, which G carries from one sample to the next (rebuilt from 1.0 on every request,
// so rounding never outlives one). Each level is worked out as the loop reaches it, so its
// arithmetic overlaps the division that G waits for.
const int16_t* dyn_range_tfilter::get_data(int32_t start, int32_t count, int16_t channel)
{
    audio_check_request("dyn_range_tfilter", count, limit);
    if (count == 0)
        return output.data();
    const int32_t w = settings.lookahead;
    const int64_t h = w / 2;
    const int64_t n = count;
    const int64_t len = upstream->get_num_samples(0);
    // Levels of windows that begin before the track take S; from len - 2h - start on, E.
    const bool fill = settings.edge_fill != 0;
    const int64_t lead_end = fill && start < 2 * h ? std::min(2 * h - start, n + 2 * h) : 0;
    const int64_t end_from = fill && start + n > len - 2 * h ? std::max<int64_t>(0, len - 2 * h - start) : n + 2 * h;
    if (lead_end > 0 && lead_level < 0)
        lead_level = edge_level(0);
    if (end_from < n + 2 * h && end_level < 0)
        end_level = edge_level(len - w);
    read(input.data(), int64_t(start) - 2 * h, n + 4 * h, channel);

    const int16_t* in = input.data();
    int64_t squares = 0;
    for (int64_t k = 0; k < w; ++k)
        squares += int64_t(in[k]) * in[k];
    auto level = [&](int64_t m) {
        if (m > 0)
            squares += int64_t(in[m + w - 1]) * in[m + w - 1] - int64_t(in[m - 1]) * in[m - 1];
        int16_t v = level_of(squares);
        if (m < lead_end)
            v = lead_level;
        if (m >= end_from)
            v = end_level;
        return v;
    };
    double g_all = 1.0;
    for (int32_t k = 0; k < w; ++k) {
        ring[static_cast<size_t>(k)] = gain(level(k));
        g_all *= ring[static_cast<size_t>(k)];
    }
    size_t slot = 0;  // i mod W
    for (int64_t i = 0; i < n; ++i) {
        output[static_cast<size_t>(i)] = audio_trunc16(in[2 * h + i] * g_all);
        if (i + 1 == n)
            break;
        const double g = gain(level(i + w));
        g_all /= ring[slot];
        ring[slot] = g;
        g_all *= g;
        if (++slot == ring.size())
            slot = 0;
    }
    return output.data();
}
