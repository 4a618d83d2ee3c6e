// Feeding a RealMedia pass: each second of filtered sound in engine buffers with millisecond
// times, each filtered frame as planar 4:2:0 or bottom-up 24-bit pixels, with the start and close steps.
#pragma once

#include <cstdint>

int16_t comp_RA_start();
int16_t comp_realaudio();
int16_t comp_RA_close();
// Whether the engine takes the pictures as planar 4:2:0, so they may stay in that layout from
// the source on (the feed hands it the video path's planes).
bool real_takes_yuv420();
int16_t comp_RM_video_start();
int16_t comp_RM_video_frame();
int16_t comp_RM_video_close();
// The byte count of audio second `index` (whole sample frames; the last second cut to the
// range's end) at `rate` Hz with `channels`.
int32_t real_audio_second_bytes(int32_t index, int64_t scale, int64_t duration, int32_t rate, int32_t channels);
