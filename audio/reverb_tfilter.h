// Artificial room reverberation on each channel: four feedback combs of 35, 40, 45 and 50 ms
// in parallel, their mean through two diffusing sections of 5 and 1.7 ms, mixed with the dry
// sound. No state is kept between requests: each is computed from silence `lookback` samples
// before its start (about the time the sections take to die away), and those first results
// are dropped, so any request for a range answers the same samples.
#pragma once

#include "audio/buf_time_audio.h"

#include <cstdint>
#include <vector>

class reverb_tfilter : public buf_time_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        // Stored as 8 bytes: decay then mix, little-endian single-precision numbers.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        float decay = 0.7f;  // feedback gain of every section; above 0.9 it acts as 0.9
        float mix = 0.5f;    // output = dry x (1 - mix) + wet x mix x 0.5
    };

    explicit reverb_tfilter(time_audio* upstream);
    ~reverb_tfilter() override { release(); }

    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override;

    int32_t get_lookback() const { return lookback; }

    // The delay in samples of a section of `seconds` at `rate` Hz.
    static int32_t delay_of(int32_t rate, double seconds);
    // The samples before a request that are processed and dropped, for a decay and the
    // highest rate of the channels.
    static int64_t lookback_of(float decay, int32_t rate);

private:
    // Refuses what has no look-back or no finite output: a decay at or below 0 (or not a
    // number), a mix that is not a finite number.
    static void check(const config& given, const char* operation);

    config settings;
    int32_t lookback = 0;
    std::vector<int16_t> output;
    std::vector<int32_t> sum;      // the summed combs, then the wet signal
    std::vector<int32_t> scratch;  // the first diffusing section's output
    std::vector<int32_t> work;     // one comb's signal
};
