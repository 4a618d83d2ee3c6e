// Linear fade-in from the start and fade-out to the end of the faded range; silence outside
// it. Where the two ramps overlap the lower gain applies.
#pragma once

#include "framework/std_time_audio.h"

#include <cstdint>
#include <vector>

class fade_tfilter : public std_time_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        // Stored as fade_in, fade_out, start_time, end_time.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        float start_time = 0.0f;  // seconds
        float fade_in = 0.0f;
        float fade_out = 0.0f;
        float end_time = -1.0f;   // below start_time: the end of the track
    };

    explicit fade_tfilter(time_audio* upstream) : std_time_audio(upstream) { init(); }
    ~fade_tfilter() override { release(); }

    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override { output = {}; }

private:
    config settings;
    std::vector<int16_t> output;
};
