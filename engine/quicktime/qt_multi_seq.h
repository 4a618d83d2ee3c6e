// Extra compression sequences: while the current setting is the "asf" output with more than
// one of its five streams on, a QuickTime job compresses each frame a second time and writes
// those frames into a movie of their own beside the output.
#pragma once

#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_out_movie.h"

#include <cstdint>
#include <string>
#include <vector>

struct qt_multi_seq_record {
    qt_image_sequence sequence = nullptr;
    std::vector<uint8_t> data_buffer;
    std::vector<uint8_t> image_desc;
    int32_t data_rate = 0;
    int32_t frame_size = 0;
    uint8_t similarity = 0;
    uint16_t flags = 0;
    int32_t frames_since_key = 1;
    std::vector<uint8_t> pending_sample;  // the last frame, held until its duration is known
    int32_t pending_duration = 0;
    int32_t pending_size = 0;
    uint8_t pending_not_sync = 0;
};

struct qt_multi_movie_record {
    std::string path;
    qt_out_movie movie = nullptr;
    qt_out_track track = nullptr;
};

// Records in use (the tables hold five).
inline constexpr int qt_multi_seq_in_use = 1;

extern qt_multi_seq_record g_qt_multi_seq[5];
extern qt_multi_movie_record g_qt_multi_movies[5];

// Whether the job runs extra sequences. Decided at the first call of a job from the current
// setting and kept until qt_multi_seq_new_job, so a setting changed during the job changes
// nothing.
bool qt_multi_seq_active();
void qt_multi_seq_new_job();

void qt_multi_seq_clear();
int16_t qt_multi_seq_start();
int16_t qt_multi_seq_frame();
int16_t qt_multi_seq_finish();
int16_t qt_multi_movies_create();
int16_t qt_multi_movies_write();
// Finishes the movies; the first error of any of them is the result.
int16_t qt_multi_movies_close();
