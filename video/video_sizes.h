// The output-size rules every window and writer uses, the crop rectangle kept for the current
// source, and the checks the video path runs on both before a pass.
#pragma once

#include "platform/quicktime/qt_types.h"
#include "settings/settings_record.h"

#include <cstdint>

struct video_size {
    int16_t height;
    int16_t width;
};

// The largest side a frame may have (text 2203 names it: change both together).
constexpr int32_t video_max_side = 4096;

// The media layer's flags the sizes depend on (video processed, video on); the engine
// installs its own, and without them both read as set.
void video_set_media_flags(bool (*processed)(), bool (*video_on)());
bool video_media_flags_installed();

// The media layer's video-on flag (set when the output carries video).
bool video_is_on();

// The crop rectangle of the current source (top, left, bottom, right, in source pixels).
qt_rect video_get_crop_rect();
void video_set_crop_rect(const qt_rect& rect);

// With option (3, 3) on and the video processed, the setting's image size; otherwise the crop
// rectangle's size.
video_size video_get_output_size(const settings_record& setting);
qt_rect video_get_output_rect(const settings_record& setting);
// The display size of a QuickTime output (150 % and 200 % rounded up to a multiple of 4).
video_size video_get_scaled_output_size(settings_record& setting);
// Never larger than the source; both sides rounded down to `size_multiple` (16, else 4).
video_size video_constrain_size(video_size source, video_size target, int16_t size_multiple);
// The crop rectangle at (0, 0); a bottom or right of 0 or beyond the source is the source's.
qt_rect vid_get_src_rect(int16_t source_height, int16_t source_width);
// 0 <= left <= right, 1 <= right <= width, 0 <= top <= bottom, 1 <= bottom <= height.
bool video_crop_is_valid(const qt_rect& rect, int16_t source_height, int16_t source_width);
// An output of no pixels, or of a side beyond the frame limits, is reported (error 2203)
// and gives -999; 0 when the size can be made.
int16_t video_check_output_size(video_size output);
// A source taller than 300 lines encoded below 300 lines keeps one field: the job copy gets
// deinterlace type 2 with option (3, 4) on. The user's own setting stays as it was.
void video_auto_deinterlace(settings_record& job, int16_t source_height, int16_t output_height, bool video_on);
// A time from scale `from` to scale `to`, rounded to the nearest; a scale below 1 leaves the
// value unchanged rather than dividing by it.
int32_t video_convert_time(int32_t value, int32_t from, int32_t to);
// The setting's frame rate in frames per second; 0.0 when none is set.
double video_output_frame_rate(const settings_record& setting);
