// The still-picture files: JPEG (the compressed frame's bytes as they are), PNG (bytes the
// caller encoded), PICT (a 512-byte empty header, then a version 2 picture that holds the
// compressed frame) and the QuickTime image file (an 'idsc' atom and an 'idat' atom). Each
// writer replaces any file at the specification; a writer that fails removes what it made.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <vector>

// The compressed frame: its image description (86 bytes, then any colour table) and data.
struct still_frame {
    const std::vector<uint8_t>* description = nullptr;
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

int16_t stills_write_JPEG(const tb_fsspec& file_spec, const still_frame& frame);
int16_t stills_write_PNG(const tb_fsspec& file_spec, const std::vector<uint8_t>& png);
int16_t stills_write_PICT(const tb_fsspec& file_spec, const still_frame& frame);
int16_t stills_write_QTIF(const tb_fsspec& file_spec, const still_frame& frame);

// The picture (without the 512-byte file header) that records the compressed frame: picture
// size and frame, the version 2 opcode and extended header at 72 dpi, the clip region, the
// compressed-image opcode with the description (its data size set to the frame's size) and
// the data, and the end opcode. Empty for a description shorter than its fixed part.
std::vector<uint8_t> still_pict_picture(const still_frame& frame);

// The offscreen a PICT's frame is decompressed into: 24 becomes 32, the grey depths (above
// 32) become 8 with the grey table of that depth.
int16_t still_pict_offscreen_depth(int16_t description_depth);
