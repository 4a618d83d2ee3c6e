// The Windows Media profile description: the sound record, the script stream's bit rate and
// five video stream records, filled from the job's setting, and the profile generated from
// them by the writer.
#pragma once

#include "output/asf_real/winmedia.h"

#include <cstdint>

struct wm_profile_description {
    wm_audio_profile audio;
    int32_t script_bitrate;
    wm_video_stream video[wm_max_video_streams];
};
extern wm_profile_description g_wm_profile;

// Empties the description; the script bit rate starts at 2048.
void wm_profile_clear();
// The job's frame rate in frames per second x 10000; the source's own rate when the setting
// says "as the source" (0), 15 frames a second when neither is known. Never 0.
int32_t wm_job_frame_rate();
// Counts the five stream options that are on and tells the writer.
void wm_set_bitrates();
// The first enabled stream's bit rate in bits per second (stream 1's when none is on).
int32_t wm_first_stream_bitrate();
// Fills the description from the job's setting and generates the profile: the writer's
// status, or -1 (no target rate on while the video is: note 23273).
int32_t wm_generate_profile();
int32_t wm_make_profile();
