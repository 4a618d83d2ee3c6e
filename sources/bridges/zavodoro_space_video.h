// The video track of the editing-application source: one 'RGBA' frame per frame of the
// timeline, asked for through the bridge's reader when it is wanted and copied out of the data
// block layer by layer (the bridge's rows run bottom-up, its pixels are blue, green, red,
// alpha). Frame times are track units relative to the in point of the user's range.
#pragma once

#include "framework/space_video.h"
#include "sources/bridges/zavodoro_rdr.h"

#include <cstdint>

class kx_source;

class zavodoro_space_video : public space_video {
public:
    // The track of `source`, whose reader must be a zavodoro_rdr (a video_exception otherwise).
    explicit zavodoro_space_video(kx_source* source);
    ~zavodoro_space_video() override;

    const char* get_compression_name() override { return ""; }
    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return duration; }
    // The frame at the frame's time (the frame that begins at or before it, within the range);
    // the frame's time is set to that frame's start. Throws the bridge's exception when the
    // frame cannot be had.
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    int32_t get_frame_count() override { return frame_count; }
    video_config* get_config() override;
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    void init(const video_config* configuration) override;

    // The timing and size from the reader's info records.
    void read_info();
    void release_frame_buffer();

    int32_t get_total_frames() const { return total_frames; }

private:
    void apply_range();
    bool copy_plain_frame(space_frame& frame, const zavodoro_rdr::reply& reply);
    int32_t range_in() const;
    int32_t range_out() const;

    space_frame* frame_buf = nullptr;
    zavodoro_rdr* reader = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame_count = 0;
    int32_t total_frames = 0;
    int32_t frame_duration = 0;
    int32_t time_scale = 0;
    int32_t duration = 0;
    int32_t total_duration = 0;
};
