// The common frame of the filters that work on spectra between a forward and an inverse
// transform: one upstream spectrum track (not owned), the settings as a plain copyable value,
// and one output array sized for the widest channel. set_config releases, copies the values
// and runs init again; read_config reads a fresh configuration first, so a failed stream
// leaves the filter as it was. Each subclass names itself for its messages, calls init at the
// end of its constructor and release in its destructor.
#pragma once

#include "audio/audio_util.h"
#include "base/audio_exception.h"
#include "framework/std_freq_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

template <typename config_type>
class spectrum_filter : public std_freq_audio {
public:
    audio_config* get_config() override
    {
        try {
            return new config_type(settings);
        } catch (const std::bad_alloc&) {
            throw audio_exception(-108, -1, kx_exception_message("%s::get_config: memory error", name), name, __LINE__);
        }
    }

    void set_config(const audio_config* configuration) override
    {
        const auto* given = dynamic_cast<const config_type*>(configuration);
        if (!given)
            KX_THROW(audio_exception, -50, name, "%s::set_config: not a configuration of this filter", name);
        check(*given);
        release();
        settings = *given;
        init();
    }

    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }

    int32_t read_config(std::istream& stream) override
    {
        config_type fresh;
        const int32_t bytes = fresh.read(stream);
        set_config(&fresh);
        return bytes;
    }

    void init() override { allocate_output(); }
    void release() override { output = {}; }

    const config_type& get_settings() const { return settings; }

protected:
    spectrum_filter(freq_audio* source, const char* name) : std_freq_audio(source), name(name) {}

    // Refuses values the filter cannot work with before anything changes; none by default.
    virtual void check(const config_type& /*given*/) const {}

    // The widest channel's bin count, then the output array of that many bins, all zero.
    void allocate_output()
    {
        capacity = 0;
        for (int16_t c = 0; c < upstream->get_num_channels(); ++c)
            capacity = std::max(capacity, upstream->get_num_bins(c));
        try {
            output.assign(2 * static_cast<size_t>(capacity), 0.0);
        } catch (const std::bad_alloc&) {
            release();
            memory_error();
        }
    }

    [[noreturn]] void memory_error() const
    {
        throw audio_exception(-108, -1, kx_exception_message("%s::init: memory error", name), name, __LINE__);
    }

    // The upstream's bin count for the channel, never more than the output array holds.
    int32_t bins_of(int16_t channel) { return std::min(upstream->get_num_bins(channel), capacity); }

    // The channel's rate; bins are placed by dividing by it, so 0 is refused.
    int32_t rate_of(int16_t channel)
    {
        const int32_t rate = upstream->get_rate(channel);
        if (rate <= 0)
            KX_THROW(audio_exception, -50, name, "%s::get_spectrum: sample rate %ld", name, static_cast<long>(rate));
        return rate;
    }

    // How many bins lie wholly below `hz`: trunc(2B x hz / rate), within 0 .. B (a NaN
    // frequency counts as 0).
    int32_t bins_below(double hz, int32_t bins, int32_t rate) const
    {
        const double x = std::trunc(2.0 * bins * hz / rate);
        return x > 0.0 ? static_cast<int32_t>(std::min<double>(x, bins)) : 0;
    }

    config_type settings;
    std::vector<double> output;
    const char* name;
};
