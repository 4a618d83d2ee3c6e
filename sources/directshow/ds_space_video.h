// The video track of a DirectShow file source: the file's primary video stream as 'RGBA'
// frames. The stream's one sample holds the current picture; a frame asked for steps the
// stream forward picture by picture when the target is near and seeks when it is far ahead
// or behind. Frame times are track units (about a hundred a frame) relative to the in point.
#pragma once

#include "base/kx_string.h"
#include "framework/space_video.h"
#include "platform/directshow/directshow.h"

#include <cstdint>

class ds_space_video : public space_video {
public:
    explicit ds_space_video(const kx_string& path);
    ~ds_space_video() override;

    const char* get_compression_name() override { return compression_name.c_str(); }
    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return range_length; }
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    int32_t get_frame_count() override { return -1; }
    video_config* get_config() override;
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    int32_t get_frame_duration() override { return frame_duration; }
    // Opens the stream for reading (a further call on an open track does nothing); throws
    // video_exception when it cannot.
    void init(const video_config* configuration) override;

    // Opens the stream once to learn its size, times and compression, and closes it; false
    // when the file has no video this track can read.
    bool probe();
    // Closes the stream (what was learned stays); safe on a closed track.
    void release_streams();

    // The picture that covers `time` (track units from the start of the stream, whatever the
    // in point) into `frame`, as get_frame reads it; throws video_exception on a closed track.
    void get_picture_at(space_frame& frame, int32_t time);

    int32_t get_total_duration() const { return total_duration; }
    int64_t get_seek_lead() const { return seek_lead; }

    // Track units per second for a time per frame (100 ns): about a hundred a frame.
    static int32_t scale_of_time_per_frame(int64_t time_per_frame);
    // 100 ns units to track units, halves rounded up.
    static int32_t to_track_units(int64_t stream_time, int32_t scale);
    // A picture's time and duration in track units relative to the in point, from its start
    // and end (100 ns): a start a quarter unit or more past a unit goes up, an end goes up
    // unless it falls on a unit, and the picture is cut to the range.
    static void picture_times(int64_t start, int64_t end, int32_t scale, int32_t range_start, int32_t range_length,
                              int32_t* time, int32_t* duration);

private:
    bool open_streams();
    void read_picture(space_frame& frame, int64_t time);
    void measure_frame_duration();
    void apply_range();
    void seek_sample(int64_t target);
    void copy_sample(space_frame& frame);
    void stamp_frame(space_frame& frame);
    // Steps the sample to the next picture; false at the end of the stream.
    bool update_sample();
    void sample_times(int64_t* start, int64_t* end);
    [[noreturn]] void read_failed(int32_t result, int64_t at);

    ds_mms multimedia_stream = nullptr;
    ds_video_sample sample = nullptr;
    kx_string file_name;
    kx_string compression_name;
    int32_t frame_duration = 0;
    int32_t time_scale = 0;
    int64_t stream_duration = 0;
    int32_t total_duration = 0;
    int32_t range_start = 0;
    int32_t range_length = 0;
    int64_t seek_lead = 0;
};
