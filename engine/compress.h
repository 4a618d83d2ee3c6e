// The compressor side of a job: one function per operation, each a switch on the job's
// output format id that calls the back end of that format.
#pragma once

#include <cstdint>

class settings_record;

int16_t compress_init();
void compress_shutdown();
int16_t compress_preflight(int32_t* need);
int16_t compress_audio_preflight(int32_t* need);
int16_t comp_vid_preflight(int32_t* need);
int16_t compress_start();
int16_t compress_audio_start();
int16_t compress_video_start();
int16_t comp_video_frame();
int16_t compress_audio_1sec();
int16_t compress_video_close();
int16_t compress_audio_close();
int16_t compress_finish();
int16_t comp_size_multiple(const settings_record& setting);
bool compress_after_frame_ready();
int32_t compress_bytes_last_second();
uint8_t media_codec_format(uint8_t id);
// The output frame duration for a frame rate in ten-thousandths (0.0 allowed).
int32_t compress_out_frame_duration(int32_t out_scale, int32_t frame_rate);
