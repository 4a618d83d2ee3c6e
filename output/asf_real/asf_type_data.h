// The type-specific data of the stream properties objects both ASF writers make: a wave
// format for a sound stream and a bitmap header for a video stream, each with the codec's
// set-up bytes after its fixed part.
#pragma once

#include <cstdint>
#include <vector>

struct asf_wave_fields {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
};

// WAVEFORMATEX: 18 bytes, then the extra bytes (their count in the last field).
std::vector<uint8_t> asf_wave_type_data(const asf_wave_fields& w, const std::vector<uint8_t>& extra);
// The encoded image size, a reserved byte, the format data size and a 24-bit BITMAPINFOHEADER
// of the codec; extra bytes beyond what the 16-bit size holds are left out.
std::vector<uint8_t> asf_video_type_data(uint32_t width, uint32_t height, uint32_t fourcc, std::vector<uint8_t> extra);
