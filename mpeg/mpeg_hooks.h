// The media layer's MPEG steps for output formats 51 (MPEG-1) and 52 (MPEG-2): each asks the
// hardware bridge first when the setting wants the hardware encoder (it never can), then hands
// the step to the software bridge; a two-pass job's final pass starts through the planner.
// Also the frame format and data rate of an MPEG job, the system information's MPEG lines,
// the file suffix kept around the extra sound pass, and the empty steps of format 70.
#pragma once

#include <cstddef>
#include <cstdint>

int16_t mpeg_media_init();
int16_t mpeg_media_preflight();
int16_t mpeg_video_start();
int16_t mpeg_video_frame();
int16_t mpeg_video_close();
int16_t mpeg_audio_start();
int16_t mpeg_compress_audio_chunk();
int16_t mpeg_compress_audio_close();
int16_t mpeg_close();

void mpeg_frame_format(uint32_t* code);
int32_t mpeg_data_rate();
void mpeg_system_info(char* text, size_t capacity);
void mpeg_save_file_suffix();
void mpeg_restore_file_suffix();

// Format 70: preflight, video start, frame and close do nothing.
int16_t mpeg_format70_step();
