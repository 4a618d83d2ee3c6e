// The standard frequency-domain filter: reads one upstream frequency-domain track (not owned)
// and forwards everything it does not change to it.
#pragma once

#include "framework/freq_audio.h"

#include <cstdint>

class std_freq_audio : public freq_audio {
public:
    explicit std_freq_audio(freq_audio* upstream) : upstream(upstream) {}

    kx_source* get_owner() override { return upstream->get_owner(); }
    const char* get_compression_name() override { return upstream->get_compression_name(); }
    int16_t get_num_channels() override { return upstream->get_num_channels(); }
    int32_t get_num_samples(int16_t channel) override { return upstream->get_num_samples(channel); }
    int32_t get_rate(int16_t channel) override { return upstream->get_rate(channel); }
    int16_t get_sample_size() override { return upstream->get_sample_size(); }
    int32_t get_num_bins(int16_t channel) override { return upstream->get_num_bins(channel); }

    virtual void init() {}
    virtual void release() {}

    freq_audio* get_upstream() const { return upstream; }

protected:
    freq_audio* upstream;
    // The largest bin count over the upstream's channels, set by the filter's init.
    int32_t capacity = 0;
};
