// The multimedia streams the DirectShow sources read, on FFmpeg: one file's primary video or
// audio stream, pulled one picture or one block of sound at a time, with its times (100 ns),
// seeking and the picture's surface. The streams stand on the movie layer's reading of the
// file (platform/quicktime: its sample tables, its picture decoder, its sound converter), so
// a file decodes here exactly as it does there.
//
// Services that exist:
//   ds_mms_*    the multimedia stream of one file with one primary stream: open, duration,
//               seek (a seek lands on the picture that covers the position, never later)
//   ds_video_*  the primary video stream: surface format (24 or 32 bits), picture size, time
//               per frame, compression code; its sample: update, times, surface lock
//   ds_audio_*  the primary audio stream: format (the file's rate and up to two channels,
//               8-bit for 8-bit files, else 16-bit); its sample: update, data
// Not modelled: filter graphs, graph clocks and run/pause control (FFmpeg reads on the
// caller's thread, as fast as it is asked), DirectDraw palettes.
#pragma once

#include <cstdint>

struct ds_mms_rec;
using ds_mms = ds_mms_rec*;
struct ds_video_sample_rec;
using ds_video_sample = ds_video_sample_rec*;
struct ds_audio_sample_rec;
using ds_audio_sample = ds_audio_sample_rec*;

// Results: 0 success, ds_end_of_stream when an update finds nothing more (the sample keeps
// what it held), negative values are failures in the movie toolbox's codes (-43 no file,
// -2048 no movie, -2054 no video, -2055 no sound, -8961 no decoder, -8969 damaged data, -108
// out of memory).
inline constexpr int32_t ds_ok = 0;
inline constexpr int32_t ds_end_of_stream = 0x00040003;

enum ds_purpose : uint8_t { ds_primary_video = 0, ds_primary_audio = 1 };

// A new multimedia stream for reading, with one primary stream of the purpose.
int32_t ds_mms_create(ds_purpose purpose, ds_mms* out);
// Opens the file and finds its primary stream (the first video or sound track).
int32_t ds_mms_open_file(ds_mms stream, const char* path);
// The primary stream's duration in 100 ns units.
int32_t ds_mms_get_duration(ds_mms stream, int64_t* duration);
// The next update delivers the picture that covers the position (the first one for a
// position before it) or, for sound, the sound from the start again (only 0 is a position
// sound seeks to).
int32_t ds_mms_seek(ds_mms stream, int64_t position);
// Releases the stream; its samples must be released first.
void ds_mms_release(ds_mms stream);

// Pictures come as 24-bit (blue, green, red) or 32-bit (blue, green, red, alpha) pixels, top
// row first; 24 until set.
int32_t ds_video_set_format(ds_mms stream, int16_t bits);
int32_t ds_video_get_format(ds_mms stream, int32_t* width, int32_t* height);
// 100 ns per picture when every picture lasts as long; 0 when they differ.
int32_t ds_video_get_time_per_frame(ds_mms stream, int64_t* time_per_frame);
// The stream's compression code as stored (an AVI's biCompression, "MPEG", "MPG2"), empty for
// uncompressed pictures; `out` holds at least five bytes.
void ds_video_compression(ds_mms stream, char* out);
int32_t ds_video_allocate_sample(ds_mms stream, ds_video_sample* out);
// Decodes the stream's next picture into the sample.
int32_t ds_video_update(ds_video_sample sample);
// The start and end of the sample's picture in 100 ns units.
int32_t ds_video_get_sample_times(ds_video_sample sample, int64_t* start, int64_t* end);
// The sample's picture as a surface: the pixels, the bytes from one row to the next, the bits
// per pixel, and the size (the stream's format). Valid until the next update.
struct ds_surface_desc {
    const uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t bit_count = 0;
    int32_t width = 0;
    int32_t height = 0;
};
int32_t ds_video_lock(ds_video_sample sample, ds_surface_desc* desc);
void ds_video_release_sample(ds_video_sample sample);

struct ds_wave_format {
    int16_t channels = 0;
    int16_t block_align = 0;  // bytes of one sample frame
    int32_t samples_per_sec = 0;
    int16_t bits_per_sample = 0;
};
int32_t ds_audio_get_format(ds_mms stream, ds_wave_format* format);
int32_t ds_audio_allocate_sample(ds_mms stream, ds_audio_sample* out);
// Reads the stream's next block of sound (at most a second) into the sample. A stretch the
// decoder skipped (damaged data) is a failure, never a shorter block.
int32_t ds_audio_update(ds_audio_sample sample);
// The block's bytes: whole sample frames in the stream's format, channels interleaved.
int32_t ds_audio_get_info(ds_audio_sample sample, const uint8_t** data, uint32_t* valid_bytes);
void ds_audio_release_sample(ds_audio_sample sample);
