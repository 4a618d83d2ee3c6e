// The AVI back end of the engine: checks a job before it starts, creates the AVI file (or, for
// ASF output, one temporary AVI file per enabled stream), compresses one processed frame per
// step and the sound one second at a time into a temporary WAVE file through the support
// library, and finishes the file, building it from the QuickTime material when the setting
// copies a source track.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie.h"

#include <cstdint>
#include <vector>

inline constexpr int avi_path_size = 1200;

struct avi_out_state {
    std::vector<uint8_t> pixels;  // the compression picture, bottom-up rows
    int32_t width = 0;
    int32_t height = 0;
    uint8_t bitmap_header[40] = {};
    float frame_seconds = 0.0f;
    char stream_paths[5][avi_path_size] = {};
    char sound_path[avi_path_size] = {};
    bool converting = false;
    qt_gworld source = nullptr;       // the video path's output picture
    qt_gworld after_image = nullptr;  // the output window's after picture, when shown
    bool after_image_off = false;
};

extern avi_out_state g_avi_out;

// Whether output stream n is used: the AVI file's one stream, or an enabled Windows Media
// stream of ASF output. Kind 0 is never enabled.
bool media_stream_enabled(int16_t kind, int16_t n);
int16_t avi_first_stream();
int16_t avi_stream_count();
const char* avi_stream_path(int16_t n);
const char* avi_out_path();
// The compression depth: 24 is compressed as 32.
int16_t avi_out_depth();

// Where the processed frame comes from (the video path's output buffer), and the output
// window's after picture (null: none shown).
void avi_vcompress_set_source(qt_gworld source);
void avi_vcompress_set_after_image(qt_gworld after_image);

int16_t avi_preflight();
int16_t avi_out_create();
int16_t avi_video_out_write();
int16_t avi_video_out_close();
int16_t avi_media_out_finish();
int16_t avi_video_preflight();
int16_t avi_vcompress_start();
int16_t avi_vcompress_sequence_frame(int32_t* size);
int16_t avi_vcompress_close();
int16_t avi_acompress_start();
int16_t avi_acompress_1sec(bool flush);
int16_t avi_acompress_close();
int16_t avi_audio_out_write();
int16_t avi_video_in_read_frame();
void avi_video_in_close();
// Builds the finished AVI from the movies' stored samples (either may be null).
int16_t avi_convert_finish(qt_movie audio_movie, qt_movie video_movie);
