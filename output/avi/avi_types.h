// What a caller passes to the AVI writer: main header values, a stream's description and its
// format block (a wave format for sound, a bitmap header for video).
#pragma once

#include "platform/toolbox/tb_types.h"

#include <cstdint>
#include <vector>

struct avi_main_params {
    uint32_t micro_sec_per_frame;
    uint32_t flags;
    uint32_t initial_frames;
    uint32_t streams;
    uint32_t width;
    uint32_t height;
};

inline constexpr uint32_t avi_flag_has_index = 0x10;
inline constexpr uint32_t avi_flag_interleaved = 0x100;

struct avi_rect {
    int32_t left, top, right, bottom;
};

struct avi_stream_desc {
    tb_ostype type;     // "vids" or "auds"
    tb_ostype handler;  // 0 for none
    uint32_t unused;
    uint32_t initial_frames;
    uint32_t scale;
    uint32_t rate;
    uint32_t length;
    uint32_t sample_size;
    avi_rect frame;
};

struct avi_wave_format {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
    std::vector<uint8_t> extra;  // written after the 18 fixed bytes, its size before it
};

struct avi_bitmap_info {
    uint32_t size = 40;
    int32_t width;
    int32_t height;
    uint16_t planes = 1;
    uint16_t bit_count;
    tb_ostype compression;
    uint32_t image_size;
    int32_t x_pels_per_meter;
    int32_t y_pels_per_meter;
    uint32_t colors_used;
    uint32_t colors_important;
};

// The format block of one stream: `wave` for "auds", `video` for "vids".
struct avi_format_block {
    avi_wave_format wave{};
    avi_bitmap_info video{};
};
