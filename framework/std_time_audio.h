// The standard time-domain filter: reads one upstream track (not owned; the chain owns every
// track) and forwards everything it does not change to it. Subclasses size their buffers in
// init, free them in release, and call init at the end of their constructor.
#pragma once

#include "framework/time_audio.h"

#include <cstdint>

class std_time_audio : public time_audio {
public:
    explicit std_time_audio(time_audio* upstream) : upstream(upstream) {}

    kx_source* get_owner() override { return upstream->get_owner(); }
    const char* get_compression_name() override { return upstream->get_compression_name(); }
    int16_t get_num_channels() override { return upstream->get_num_channels(); }
    int32_t get_num_samples(int16_t channel) override { return upstream->get_num_samples(channel); }
    int32_t get_rate(int16_t channel) override { return upstream->get_rate(channel); }
    int16_t get_sample_size() override { return upstream->get_sample_size(); }
    int32_t get_limit() override { return limit; }
    int32_t get_granularity(int16_t channel) override { return upstream->get_granularity(channel); }
    // release, then init.
    void reset() override;

    virtual void init() {}
    // Frees what init allocated; safe on a partly built filter and when called twice.
    virtual void release() {}

    time_audio* get_upstream() const { return upstream; }

protected:
    // The standard limit: the upstream's, or audio_max_request when that is below
    // audio_min_request.
    int32_t standard_limit() const;
    // Reads from this filter's upstream.
    void read_upstream(int16_t* buffer, int32_t start, int32_t count, int16_t channel);

    time_audio* upstream;
    int32_t limit = 0;
};
