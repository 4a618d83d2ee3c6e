// The media time record of the running job and the time conversion the engine and the
// framework's readers share.
#pragma once

#include <cstdint>

// One process-wide record of sixteen signed 32-bit fields, in this order.
struct media_time_rec {
    int32_t video_scale;         // time scale in which the video is read
    int32_t video_start;         // start of the video range (always 0)
    int32_t video_duration;      // duration of the video range, video_scale units
    int32_t video_pos;           // time of the next frame to read
    int32_t frame_duration;      // one source frame, video_scale units
    int32_t out_video_scale;     // output time scale for video
    int32_t out_start;           // 0
    int32_t out_total;           // video_duration in out_video_scale units
    int32_t out_pos;             // output time reached
    int32_t out_frame_duration;  // duration of the current output frame, at least 1
    int32_t src_scale;           // the source's time scale
    int32_t src_duration;        // the source's duration (or its in/out range)
    int32_t out_scale;           // output time scale for seconds and progress
    int32_t src_duration_out;    // src_duration in out_scale units
    int32_t written_item;        // sum kept by the QuickTime output over an item
    int32_t written_start;       // the same since the video side started
};

extern media_time_rec g_time;

// Converts t from scale a to scale b to the nearest unit without forming t x b:
// (t / a) x b + ((t mod a) x b + a / 2) / a, truncating divisions. The result wraps to 32
// bits as the stored times do; a scale of 0 or less gives t unchanged.
int32_t scale_time(int32_t t, int32_t from_scale, int32_t to_scale);

// The same conversion rounded down: the last unit of scale b at or before t. A picture is
// chosen at an output frame's time as the source picture that has begun by then; in a scale in
// which every source picture begins on a whole unit, rounding down never crosses a picture's
// start, where rounding to the nearest or up can land on the next picture.
int32_t scale_time_down(int32_t t, int32_t from_scale, int32_t to_scale);

// The duration of the output frame at `pos` of `duration` units in an output of `total`: cut
// to the end of the output, or stretched to it when what would be left after the frame is
// shorter than half a frame, so the last frame ends with the source and no sliver frame of a
// rounding remainder follows it.
int32_t frame_duration_to_end(int32_t pos, int32_t duration, int32_t total);

// The source's duration and time scale (src_duration, src_scale).
int32_t qtm_get_duration();
int32_t qtm_get_time_scale();
