// The sound track of a QuickTime file source: the bottom of the source's audio chain. It
// takes the engine's converted 16-bit sound in runs of about two seconds and keeps a sliding
// window of the last seven seconds per channel; positions before the first sample or after
// the last one are silence. Positions count from the source's in point.
#pragma once

#include "framework/time_audio.h"

#include <cstdint>
#include <vector>

class qt_time_audio : public time_audio {
public:
    // Nothing held in the window.
    static constexpr int32_t empty_window = -2147483647;

    qt_time_audio() = default;
    ~qt_time_audio() override;

    const char* get_compression_name() override { return compression_name; }
    int16_t get_num_channels() override { return int16_t(channels); }
    int32_t get_num_samples(int16_t channel) override;
    int32_t get_rate(int16_t channel) override;
    int16_t get_sample_size() override { return sample_size; }
    audio_config* get_config() override { return nullptr; }
    void set_config(const audio_config* /*config*/) override {}
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    const int16_t* get_data(int32_t offset, int32_t count, int16_t channel) override;
    int32_t get_limit() override { return limit; }
    void reset() override;

    // Reads the engine's analysis of the first sound track; called by the source's analysis.
    void analyze();
    // Readies the window (made by the first read) and applies the in and out points.
    void init();
    // Frees the window (rates and lengths stay).
    void release();

    int32_t get_buffer_offset() const { return buf_offset_samples; }
    int32_t get_buffer_size() const { return buf_size_samples; }

private:
    int64_t in_point_samples();
    void do_read(int64_t end, int16_t channel);
    void copy_data(int32_t count);
    void shift_buffers(int32_t count);
    void fill_zeros(int64_t count);
    // The window, made on the first read after init: false where there is none to read into.
    bool make_window();

    std::vector<int32_t> rates;
    std::vector<int32_t> lengths;
    std::vector<int32_t> ends;
    int32_t channels = 0;
    int32_t limit = 0;
    char compression_name[5] = {};
    int16_t sample_size = 0;
    int32_t margin = 44100;
    std::vector<int16_t> cache[2];
    int32_t buf_offset_samples = empty_window;
    int32_t buf_size_samples = 0;
    bool window_wanted = false;  // init ran: the first read makes the window
    // Answer to requests on a track without sound.
    std::vector<int16_t> silence;
};
