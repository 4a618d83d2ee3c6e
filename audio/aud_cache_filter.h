// A sample cache between a consumer and its upstream: per channel it keeps the latest run of at
// most cache_size samples, so overlapping windows read each upstream sample once.
#pragma once

#include "framework/std_time_audio.h"

#include <cstdint>
#include <vector>

class aud_cache_filter : public std_time_audio {
public:
    class config : public audio_config {
    public:
        explicit config(int32_t cache_size = 0) : cache_size(cache_size) {}
        config* clone() const override { return new config(*this); }
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int32_t cache_size;
    };

    // The owner calls init once after construction.
    explicit aud_cache_filter(time_audio* upstream) : std_time_audio(upstream) {}
    ~aud_cache_filter() override { release(); }

    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    // `count` samples of the channel from `start`, valid until the channel's next request.
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override;

private:
    struct channel_run {
        std::vector<int16_t> samples;
        int32_t first = 0;  // position of samples[0]
        int32_t end = 0;    // one past the last cached position
    };

    config settings;
    std::vector<channel_run> runs;
};
