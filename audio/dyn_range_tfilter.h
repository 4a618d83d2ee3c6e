// Narrows the dynamic range: where the level (the RMS over `lookahead` samples) lies below
// min_amplitude the sound is raised toward it, above max_amplitude lowered toward it, and
// between them it passes. The gain of a sample is the geometric mean of the per-level ratios
// over a window of levels centred on it, so it changes smoothly and looks as far ahead as
// back. Not buffered: each request reads its widened block straight from the upstream.
#pragma once

#include "framework/std_time_audio.h"

#include <array>
#include <cstdint>
#include <vector>

class dyn_range_tfilter : public std_time_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        // Stored as 10 bytes: min_amplitude (2), max_amplitude (2), lookahead (4),
        // edge_fill (2), little-endian.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int16_t min_amplitude = 1000;
        int16_t max_amplitude = 10000;
        int32_t lookahead = 10000;  // W, the window in samples
        int16_t edge_fill = 1;      // non-zero: the track's edges take a level measured inside it
    };

    explicit dyn_range_tfilter(time_audio* upstream);
    ~dyn_range_tfilter() override { release(); }

    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override;

    const config& get_settings() const { return settings; }

private:
    // The levels are limited to 1 .. 32767, so every gain is finite and above 0; a window
    // below 1 sample is refused.
    static config checked(const config& given, const char* operation);
    // The gain of a level from the table, worked out and kept there on the first use.
    double gain(int32_t level)
    {
        const double g = gains[static_cast<size_t>(level)];
        return g != 0.0 ? g : new_gain(level);
    }
    double new_gain(int32_t level);
    // The level of a sum of W squares: its RMS, truncated and limited to 32767.
    int16_t level_of(int64_t square_sum) const;
    // Reads `count` samples of the channel from `start` into `into`, in pieces the upstream
    // can serve.
    void read(int16_t* into, int64_t start, int64_t count, int16_t channel);
    // S or E: the level of W samples of channel 0 from `from`, measured once per init.
    int16_t edge_level(int64_t from);

    config settings;
    std::array<double, 32768> gains{};  // 0.0: not computed yet
    std::vector<int16_t> input;
    std::vector<int16_t> output;
    std::vector<double> ring;
    int16_t lead_level = -1;  // S
    int16_t end_level = -1;   // E
};
