// The "windows_media" output (format 10): its preflight and the compress steps the engine
// calls by output format. The steps ask the writer what is already done, so they may run in
// either of the orders the engine uses and each does its work once.
#pragma once

#include <cstdint>
#include <string>

// The text of the module's last failure (kept, never shown).
const std::string& wm_last_error();
void wm_set_last_error(const std::string& text);

int16_t wm_check_audio_track();
int16_t wm_open_session();
int16_t wm_create_writer();
int16_t comp_WM_video_start();
int16_t comp_WM_video_frame();
int16_t comp_WM_video_close();
int16_t comp_WM_audio_start();
int16_t comp_WM_audio_1sec();
int16_t comp_WM_audio_close();
int16_t comp_WM_finish();
int16_t wm_add_index();
// The byte count of the current audio second (the one-second limit applied, the last second
// cut to whole sample frames); `last` tells whether it reaches the end of the range.
int32_t wm_audio_second_bytes(int32_t second, int64_t scale, int64_t duration, int32_t buffer_rate,
                              int32_t buffer_channels, bool* last);
