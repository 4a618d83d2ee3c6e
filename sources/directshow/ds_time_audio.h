// The sound track of a DirectShow file source: the file's primary audio stream as 16-bit
// samples, one array per channel. The stream is read strictly forwards through a sliding cache
// of six seconds a channel; a request behind the cache reads the stream again from its start.
// Positions count from the source's in point; before the stream's first sample and after its
// last one the track hands out silence.
#pragma once

#include "base/kx_string.h"
#include "framework/time_audio.h"
#include "platform/directshow/directshow.h"

#include <cstdint>
#include <vector>

class ds_time_audio : public time_audio {
public:
    explicit ds_time_audio(const char* path);
    ~ds_time_audio() override;

    const char* get_compression_name() override { return "Unknown"; }
    int16_t get_num_channels() override { return int16_t(channels); }
    int32_t get_num_samples(int16_t /*channel*/) override { return available_samples; }
    int32_t get_rate(int16_t /*channel*/) override { return sample_rate; }
    int16_t get_sample_size() override;
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    int32_t get_limit() override { return limit; }

    // Opens the stream once to learn its format and length, and closes it; false when the
    // file has no sound this track can read.
    bool probe();
    // Opens the stream for reading at its start; throws audio_exception when it cannot.
    void prepare();
    // Closes the stream (what was learned stays); safe on a closed track.
    void release_streams();

    int32_t get_total_samples() const { return total_samples; }

    // Samples of a stream duration in 100 ns units, halves rounded up.
    static int32_t samples_of_duration(int64_t duration, int32_t rate);
    // The sample nearest a time of the source's scale (halves up), in 64 bits.
    static int64_t samples_of_time(int64_t time, int64_t scale, int64_t rate);

private:
    bool open_streams();
    void apply_range();
    void restart_stream();
    bool read_block();
    void extend_cache(int32_t count, bool zero_fill);
    void copy_block(const uint8_t* data, int32_t frames, int32_t first_index);
    [[noreturn]] void read_failed(int32_t result);

    kx_string file_name;
    int32_t limit = 0;
    int32_t channels = 1;
    int32_t sample_rate = 0;
    int32_t available_samples = 0;
    int32_t total_samples = 0;
    std::vector<int16_t> channel_buffers[2];
    int32_t range_offset = 0;
    ds_mms multimedia_stream = nullptr;
    ds_audio_sample sample = nullptr;
    int32_t cache_start = 0;
    int32_t cache_length = 0;
    int32_t cache_capacity = 0;
    int32_t block_align = 0;
};
