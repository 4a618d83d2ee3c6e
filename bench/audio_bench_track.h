// The sound the audio benchmarks time: a track over samples in memory (silent outside them),
// a source holding it, and a tone under noise.
#pragma once

#include "framework/kx_source.h"
#include "framework/time_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace bench_audio {

class memory_track : public time_audio {
public:
    // `limit`: the most samples one request may ask for (a movie's reader serves one second).
    memory_track(std::vector<std::vector<int16_t>> channels, int32_t rate, int32_t limit = 200000)
        : channels(std::move(channels)), rate(rate), limit(limit), buffer(static_cast<size_t>(limit))
    {
    }
    const char* get_compression_name() override { return "memory"; }
    int16_t get_num_channels() override { return static_cast<int16_t>(channels.size()); }
    int32_t get_num_samples(int16_t) override { return static_cast<int32_t>(channels[0].size()); }
    int32_t get_rate(int16_t) override { return rate; }
    int16_t get_sample_size() override { return 16; }
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream&) override { return 0; }
    int32_t read_config(std::istream&) override { return 0; }
    int32_t get_limit() override { return limit; }
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override
    {
        const auto& s = channels[static_cast<size_t>(channel)];
        for (int32_t i = 0; i < count; ++i) {
            int64_t p = int64_t(start) + i;
            buffer[static_cast<size_t>(i)] = (p >= 0 && p < int64_t(s.size())) ? s[static_cast<size_t>(p)] : 0;
        }
        return buffer.data();
    }
    std::vector<std::vector<int16_t>> channels;
    int32_t rate;
    int32_t limit;

private:
    std::vector<int16_t> buffer;
};

// Owns the track once analysed.
class memory_source : public kx_source {
public:
    explicit memory_source(memory_track* track) : track(track) {}
    ~memory_source() override { unanalyze(); }
    int16_t analyze(uint8_t mode) override
    {
        int16_t error = kx_source::analyze(mode);
        if (!error)
            add_track(track);
        return error;
    }
    void uninit() override { set_analyzed(); }
    int32_t get_duration() override { return 0; }
    media_view* make_media_view() override { return nullptr; }
    void get_name(char* name) override { std::strcpy(name, "memory"); }
    memory_track* track;
};

// A 440 Hz tone of 8,000 under noise of RMS 2,000 at 44,100 Hz.
inline std::vector<int16_t> sound(int32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 2000.0);
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(
            8000 * std::sin(2 * M_PI * 440 * i / 44100.0) + noise(random), -32768.0, 32767.0));
    return v;
}

}  // namespace bench_audio
