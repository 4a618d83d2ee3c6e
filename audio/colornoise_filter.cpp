/*
 * Subtracts a learned noise profile from the bin magnitudes of a spectrum. A request first
 * estimates each bin's magnitude from the block, with or without its two neighbours, then lets a
 * quiet block update the channel's profile, and last scales the block's own bins to the reduced
 * magnitude. The magnitudes buffer is refilled on each request, while the profiles persist from
 * one request to the next. init() has to run before a request, since it sizes both.
 */
#include "audio/colornoise_filter.h"

#include <algorithm>
#include <cmath>

int32_t colornoise_filter_config::write(std::ostream& stream) const
{
    put_i32(stream, smoothing);
    put_f64(stream, threshold);
    put_i32(stream, average_profile);
    if (!stream)
        KX_THROW(audio_exception, -36, "colornoise_filter", "colornoise_filter::config::write: write error");
    return 16;
}

int32_t colornoise_filter_config::read(std::istream& stream)
{
    colornoise_filter_config read_in;
    read_in.smoothing = get_i32(stream);
    read_in.threshold = get_f64(stream);
    read_in.average_profile = get_i32(stream);
    // One test covers all three reads, because a failed stream stays failed; the settings change
    // only after it passes.
    if (!stream)
        KX_THROW(audio_exception, -36, "colornoise_filter", "colornoise_filter::config::read: read error");
    *this = read_in;
    return 16;
}

namespace {

double magnitude(const double* spectrum, int32_t k)
{
    const double re = spectrum[2 * static_cast<ptrdiff_t>(k)], im = spectrum[2 * static_cast<ptrdiff_t>(k) + 1];
    return std::sqrt(re * re + im * im);
}

}  // namespace

void colornoise_filter::init()
{
    capacity = 0;
    try {
        const int16_t channels = upstream->get_num_channels();
        profiles.assign(static_cast<size_t>(std::max<int16_t>(channels, 0)), {});
        // Profiles start at zero, so nothing is subtracted until a quiet block has been learned.
        for (int16_t c = 0; c < channels; ++c)
            profiles[static_cast<size_t>(c)].assign(static_cast<size_t>(std::max(upstream->get_num_bins(c), 0)), 0.0f);
        allocate_output();
        magnitudes.assign(static_cast<size_t>(capacity), 0.0f);
    } catch (const std::bad_alloc&) {
        release();
        memory_error();
    }
}

void colornoise_filter::release()
{
    output = {};
    magnitudes = {};
    profiles = {};
}

const double* colornoise_filter::estimate(int32_t block, int16_t channel, int32_t bins)
{
    float* m = magnitudes.data();
    const double* x = nullptr;
    switch (settings.smoothing) {
    case 1:
        x = upstream->get_spectrum(block - 1, channel);
        for (int32_t k = 0; k < bins; ++k)
            m[k] = static_cast<float>(magnitude(x, k) * (1.0 / 3.0));
        // The current block comes last so that x ends up pointing at its spectrum, even if
        // upstream reuses one buffer for its answers, as this filter does. Magnitudes 3, 6 and 9
        // give 1 + 2 + 3 = 6.
        for (int32_t neighbour : {block + 1, block}) {
            x = upstream->get_spectrum(neighbour, channel);
            for (int32_t k = 0; k < bins; ++k)
                m[k] += static_cast<float>(magnitude(x, k) * (1.0 / 3.0));
        }
        return x;
    case 2:
        x = upstream->get_spectrum(block - 1, channel);
        for (int32_t k = 0; k < bins; ++k)
            m[k] = static_cast<float>(magnitude(x, k));
        for (int32_t neighbour : {block + 1, block}) {
            x = upstream->get_spectrum(neighbour, channel);
            for (int32_t k = 0; k < bins; ++k)
                m[k] = std::min(m[k], static_cast<float>(magnitude(x, k)));
        }
        return x;
    default:
        x = upstream->get_spectrum(block, channel);
        for (int32_t k = 0; k < bins; ++k)
            m[k] = static_cast<float>(magnitude(x, k));
        return x;
    }
}

// A block whose mean bin magnitude lies below the threshold holds noise only: it moves the
// channel's profile before it is itself cleaned.
void colornoise_filter::learn(const double* spectrum, int16_t channel, int32_t bins)
{
    double level = 0.0;
    for (int32_t k = 0; k < bins; ++k)
        level += magnitude(spectrum, k) / bins;
    // Written as a negation so that a NaN level also leaves the profile alone.
    if (!(level < settings.threshold))
        return;
    std::vector<float>& profile = profiles[static_cast<size_t>(channel)];
    // With averaging, a steady magnitude of 8 moves a fresh profile to 4, 6, then 7; without it,
    // the latest quiet block replaces the profile.
    for (int32_t k = 0; k < bins; ++k)
        profile[static_cast<size_t>(k)] = settings.average_profile
                                              ? static_cast<float>(0.5 * magnitude(spectrum, k) + 0.5 * profile[static_cast<size_t>(k)])
                                              : static_cast<float>(magnitude(spectrum, k));
}

// Each bin keeps its phase and gets the magnitude M - P, or is cleared where the profile
// reaches it: there is no floor.
const double* colornoise_filter::get_spectrum(int32_t block, int16_t channel)
{
    if (channel < 0 || static_cast<size_t>(channel) >= profiles.size())
        KX_THROW(audio_exception, -50, name, "colornoise_filter::get_spectrum: no channel %d", channel);
    // The smaller count keeps the loops inside the profile sized by init().
    const int32_t bins = std::min(bins_of(channel), static_cast<int32_t>(profiles[static_cast<size_t>(channel)].size()));
    const double* x = estimate(block, channel, bins);
    learn(x, channel, bins);
    const float* p = profiles[static_cast<size_t>(channel)].data();
    const float* m = magnitudes.data();
    for (int32_t k = 0; k < bins; ++k) {
        const double own = magnitude(x, k);
        double* out = output.data() + 2 * static_cast<ptrdiff_t>(k);
        // A bin of zero magnitude has no phase to keep and would divide by zero below. For M = 10,
        // P = 4 and own = 8 the gain is 0.75, giving magnitude 6.
        if (m[k] > p[k] && own != 0.0) {
            const double g = (static_cast<double>(m[k]) - p[k]) / own;
            out[0] = x[2 * static_cast<ptrdiff_t>(k)] * g;
            out[1] = x[2 * static_cast<ptrdiff_t>(k) + 1] * g;
        } else {
            out[0] = 0.0;
            out[1] = 0.0;
        }
    }
    return output.data();
}
