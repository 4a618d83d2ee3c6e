// The output side of the QuickTime back end while a job runs: the output movie in the work
// file, its video track, one compressed frame written per output frame (held back one frame
// so a frame that compresses to nothing lengthens the one before), and the end of each pass.
#pragma once

#include "platform/quicktime/qt_out_movie.h"

#include <cstdint>
#include <string>

struct qt_output_state_rec {
    qt_out_movie movie = nullptr;
    qt_out_track video_track = nullptr;
    qt_out_media video_media = nullptr;
    qt_rect box{0, 0, 0, 0};
    std::string poster_path;
    bool poster_written_for_group = false;
};

extern qt_output_state_rec qt_output_state;

// Clears the state (the movie is not disposed of).
void qt_output_clear();

int16_t qt_media_out_create();
int16_t qt_video_out_create();
int16_t qt_video_out_write_frame();
int16_t qt_video_out_flush();
int16_t qt_video_out_close();
void qt_video_out_adjust_ends();
int16_t qt_media_create_hiq_track();

void qt_out_write_metadata();
tb_ostype qt_metadata_type_for_key(const char* key);

void qt_track_kind_load_flags(tb_ostype media_type, bool* high_quality, bool* preload);
void qt_track_apply_load_settings(qt_out_track track, tb_ostype media_type);
