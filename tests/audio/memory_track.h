// A time-domain track over samples held in memory, silent outside them, that records every
// request; and a source holding one such track.
#pragma once

#include "framework/kx_source.h"
#include "framework/time_audio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace at {

// Serves requested stretches of 16-bit samples by copying them into one scratch buffer, and wraps
// such a track in a source. A request is logged first, then filled sample by sample, with zeros
// wherever the position has no sample. All channels share the buffer, so a returned pointer holds
// its data only until the next request. The source attaches its track during analysis, once the
// base class has succeeded.
class memory_track : public time_audio {
public:
    memory_track(std::vector<std::vector<int16_t>> channels, int32_t rate, int32_t limit = 44100)
        : channels(std::move(channels)), rate(rate), limit(limit), buffer(static_cast<size_t>(limit))
    {
    }

    const char* get_compression_name() override { return "memory"; }
    int16_t get_num_channels() override { return static_cast<int16_t>(channels.size()); }
    // Channel 0 sets the length reported for every channel, so at least one channel must exist; a
    // shorter channel reads as zeros past its own end.
    int32_t get_num_samples(int16_t /*channel*/) override { return static_cast<int32_t>(channels[0].size()); }
    int32_t get_rate(int16_t /*channel*/) override { return rate; }
    int16_t get_sample_size() override { return 16; }
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    int32_t get_limit() override { return limit; }

    // The buffer holds `limit` samples and never grows, so `count` must not exceed `limit`.
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override
    {
        requests.push_back({start, count});
        const auto& samples = channels[static_cast<size_t>(channel)];
        for (int32_t i = 0; i < count; ++i) {
            // The 64-bit sum cannot wrap near the top of the int32_t range. With samples {7, 8},
            // start -1 and count 4 give 0, 7, 8, 0.
            int64_t p = int64_t(start) + i;
            buffer[static_cast<size_t>(i)] = (p >= 0 && p < int64_t(samples.size())) ? samples[static_cast<size_t>(p)] : 0;
        }
        return buffer.data();
    }

    std::vector<std::vector<int16_t>> channels;
    int32_t rate;
    int32_t limit;
    // Start and count of each request in call order, without the channel.
    std::vector<std::pair<int32_t, int32_t>> requests;

private:
    std::vector<int16_t> buffer;
};

// A source whose one sound track is a memory track.
class memory_source : public kx_source {
public:
    explicit memory_source(memory_track* track) : track(track) {}
    ~memory_source() override { unanalyze(); }

    int16_t analyze(uint8_t mode) override
    {
        int16_t error = kx_source::analyze(mode);
        if (error)
            return error;
        track->set_owner(this);
        add_track(track);
        return 0;
    }
    void uninit() override { set_analyzed(); }
    int32_t get_duration() override { return 0; }
    media_view* make_media_view() override { return nullptr; }
    void get_name(char* name) override { std::strcpy(name, "memory"); }

    memory_track* track;
};

// A ramp, a tone or noise of `length` samples.
inline std::vector<int16_t> ramp(int32_t length, int32_t step = 1)
{
    std::vector<int16_t> v(static_cast<size_t>(length));
    // The remainder keeps values within int16_t: step 10000 gives 0, 10000, 20000, 0.
    for (int32_t i = 0; i < length; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>((i * step) % 30000);
    return v;
}

}  // namespace at
