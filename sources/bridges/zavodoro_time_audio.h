// The sound track of the editing-application source: 16-bit samples of one channel at a time,
// asked for through the bridge's reader and handed out where they lie in the data block.
// Positions count from the in point of the user's range; before the timeline's first sample
// and past the range's end the track hands out silence from a buffer of its own.
#pragma once

#include "framework/time_audio.h"

#include <cstdint>
#include <vector>

class kx_source;
class zavodoro_rdr;

class zavodoro_time_audio : public time_audio {
public:
    // The track of `source`, whose reader must be a zavodoro_rdr (an audio_exception otherwise).
    explicit zavodoro_time_audio(kx_source* source);
    ~zavodoro_time_audio() override;

    const char* get_compression_name() override { return "Uncompressed"; }
    int16_t get_num_channels() override { return static_cast<int16_t>(num_channels); }
    int32_t get_num_samples(int16_t /*channel*/) override { return num_samples; }
    int32_t get_rate(int16_t /*channel*/) override { return sample_rate; }
    int16_t get_sample_size() override { return bit_depth; }
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    // `count` samples (at most get_limit) of `channel` from `start` of the range; valid until
    // the next request on the bridge or the next call.
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    int32_t get_limit() override { return limit; }
    void reset() override;

    // The format and length from the reader's info records.
    void read_info();
    // Makes the silence buffer and applies the user's range; throws audio_exception -108.
    void init();
    void release();

    int32_t get_total_samples() const { return total_samples; }

private:
    void apply_range();
    void sample_range(int32_t* in, int32_t* out) const;
    const int16_t* silence(int32_t count);

    zavodoro_rdr* reader = nullptr;
    std::vector<int16_t> buffer;
    int32_t sample_rate = 0;
    int32_t num_samples = 0;
    int32_t total_samples = 0;
    int32_t num_channels = 1;
    int16_t bit_depth = 16;
    int32_t limit = 0;
    bool per_channel = false;
};
