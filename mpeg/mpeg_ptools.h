// The software MPEG encoder bridge: one job's frames and sound through the MPEG kit into an
// MPEG-1 or MPEG-2 file, its two elementary streams multiplexed at the end when the setting
// asks for it, and the statistics and plan files of two-pass variable-rate encoding. One job
// at a time: the state is module-wide. Every step returns 0, -1 (no source, a file or a block
// missing), a kit code, or -999 after a reported error.
#pragma once

#include "platform/mpegkit/mpegkit.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct vbr_gop_stats;

struct mpeg_encoder_job {
    mpeg_audio_params audio_params{};
    std::FILE* audio_file = nullptr;
    std::string audio_file_name;
    int32_t audio_block_size = 0;  // 16-bit values per block
    int16_t* sample_buffer = nullptr;
    int64_t sample_position = 0;
    int64_t sample_total = 0;
    bool audio_done = false;
    bool audio_started = false;
    uint8_t audio_format = 0;
    mpeg_video_params video_params{};
    std::FILE* video_file = nullptr;
    std::string video_file_name;
    uint8_t pass_mode = 1;
    std::FILE* stats_file = nullptr;
    std::FILE* plan_file = nullptr;
    std::string stats_file_name;
    std::string plan_file_name;
    vbr_gop_stats* plan_records = nullptr;  // the planner's block, freed at video close
    uint32_t gop_count = 0;
    double c_min = 15.0, c_max = 120.0;
    int64_t expected_frames = 0;
    uint32_t frame_input[2] = {};
    bool video_started = false;
    uint8_t kit_level = 1;
    uint8_t stream_kind = 1;
    uint8_t cpu_kind = 9;
    int32_t cpu_count = 1;
    bool kit_set_up = false;
    mpeg_mux_options mux_options{};
    std::string output_file_name;
    std::FILE* output_file = nullptr;
    uint8_t* work_buffer = nullptr;
    uint8_t* frame_planes[3] = {};
    uint8_t* plane_buffers[3] = {};
    // The separate sound stream a job that is not multiplexed leaves beside its video.
    std::string kept_audio_name;
};

extern mpeg_encoder_job g_mpeg_job;

int16_t mpeg_ptools_init();
int16_t mpeg_ptools_media_preflight();
int16_t mpeg_ptools_vid_start();
int16_t mpeg_ptools_vid_frame();
int16_t mpeg_ptools_vid_close();
int16_t mpeg_ptools_audio_start();
int16_t mpeg_ptools_compress_audio_chunk();
int16_t mpeg_ptools_compress_audio_close();
int16_t mpeg_ptools_close();
// Releases whatever a failed or stopped job left open and removes its temporary files.
void mpeg_ptools_abandon();
void mpeg_ptools_describe(char* text, size_t capacity);
// The kit level for the settings window: 1 after start-up, 0 before.
uint8_t mpeg_ptools_get_mode();

// A new file in `folder` (ending with "/") with a name no other file has, made by exclusive
// creation so no other process can take it; its full path, or "" when none could be made.
std::string mpeg_ptools_unique_name(const std::string& folder, const char* extension);
// The stream kind of a format and TV standard: NTSC MPEG-1 1, PAL MPEG-1 2, NTSC MPEG-2 3, PAL
// MPEG-2 4.
uint8_t mpeg_ptools_stream_kind(bool mpeg1, uint8_t ntsc_or_pal);
// The expected frame count: the whole frames per second (29.97 counts 29) over the duration,
// plus one GOP.
int64_t mpeg_ptools_expected_frames(int32_t frame_rate, int32_t duration, int32_t time_scale, int32_t gop);
// A frame rate in ten-thousandths as a fraction; MPEG's NTSC rates exactly.
void mpeg_ptools_rate_fraction(int32_t frame_rate, int32_t* num, int32_t* den);
