// Image descriptions and matrices between this machine's byte order and the big-endian order
// that atom data and movie files hold them in, and the description of a pixel buffer.
//
// A description is 86 bytes of fields (size, codec type, ..., depth, colour table id), then,
// when the colour table id is 0, a colour table: seed, flags, size, and size + 1 entries of
// value, red, green, blue. The description's length is its handle's size.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_memory.h"

#include <cstdint>

inline constexpr int32_t qt_image_desc_fixed_size = 86;

// Direction 1: native to big-endian; 0: big-endian to native. A colour table id of 0 with no
// table behind the fields becomes -1. -50 for a description shorter than 86 bytes or a colour
// table whose entry count runs past the description (nothing is converted then).
int16_t qt_image_desc_swap(int16_t direction, tb_handle description);
int16_t qt_image_desc_to_big_endian(tb_handle description);
int16_t qt_image_desc_to_native(tb_handle description);
// The nine 32-bit values of a matrix, in place.
void qt_matrix_to_big_endian(int32_t matrix[9]);

// A new native description of the buffer (86 bytes: size 86, the codec type, spatial quality
// 512, the buffer's width and height, 72 dpi, data size = height x row bytes, depth, colour
// table id -1); null when memory is short.
tb_handle qt_image_desc_for_pixmap(tb_ostype codec_type, qt_gworld pixmap);

// Field offsets of a description.
enum : int32_t {
    qt_idesc_size = 0,
    qt_idesc_codec = 4,
    qt_idesc_width = 32,
    qt_idesc_height = 34,
    qt_idesc_data_size = 44,
    qt_idesc_depth = 82,
    qt_idesc_ctab_id = 84,
};
