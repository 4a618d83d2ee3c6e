// The two tracks of an MPEG file source, both over the source's pixeltools_rdr: the video as
// planar YUV frames ('Y21 ' for 4:2:2 streams, 'Y22 ' for 4:2:0) and the sound as 16-bit
// samples a channel. Times and sample numbers are relative to the source's in point.
#pragma once

#include "framework/space_video.h"
#include "framework/time_audio.h"

#include <cstdint>
#include <vector>

class kx_source;
class pixeltools_rdr;

class pixeltools_space_video : public space_video {
public:
    explicit pixeltools_space_video(kx_source* owner);
    ~pixeltools_space_video() override;

    const char* get_compression_name() override;
    int32_t get_timescale() override;
    int32_t get_duration() override;
    // The picture whose display interval holds the frame's time (past the end: the last one),
    // labelled with its own frame number, time and duration in the track's scale.
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    int32_t get_frame_count() override;
    video_config* get_config() override;
    int32_t get_frame_duration() override;
    void init(const video_config* configuration) override;
    void uninit() { initialised = false; }

private:
    pixeltools_rdr& reader();
    int32_t range_in();

    bool initialised = false;
};

class pixeltools_time_audio : public time_audio {
public:
    explicit pixeltools_time_audio(kx_source* owner);
    ~pixeltools_time_audio() override;

    const char* get_compression_name() override;
    int16_t get_num_channels() override;
    int32_t get_num_samples(int16_t channel) override;
    int32_t get_rate(int16_t channel) override;
    int16_t get_sample_size() override { return 16; }
    audio_config* get_config() override { return nullptr; }
    void set_config(const audio_config* /*config*/) override {}
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    // `count` (at most the limit) samples of the channel from `start`: silence before the
    // stream's start and after its end. Every channel is filled at once, so the other
    // channels' calls for the same run come from the cache.
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    int32_t get_limit() override { return limit; }
    void reset() override { limit = default_limit; }

    // Makes the cache (one buffer of `limit` samples a channel); throws audio_exception -108.
    void init();
    void release();

    static constexpr int32_t default_limit = 44100;

private:
    pixeltools_rdr& reader();
    int32_t range_in();

    int32_t limit = default_limit;
    std::vector<std::vector<int16_t>> channel_buffers;
    int32_t cache_first = 0;
    int32_t cache_count = 0;
};
