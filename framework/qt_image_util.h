// Moves pictures between the framework's planar frames and offscreen pixel buffers
// (GWorlds): creating a buffer that matches a frame, disposing it, and copying rows either
// way through one table that pairs a frame type with a buffer pixel format.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>

class space_frame;
class space_frame_info;

// One row of the conversion table.
struct gworld_conversion {
    using to_frame_fn = void (*)(space_frame& dst, qt_gworld src, int32_t first, int32_t end, const gworld_conversion& row);
    using to_gworld_fn = void (*)(qt_gworld dst, space_frame& src, int32_t first, int32_t end, const gworld_conversion& row);
    uint32_t frame_type;
    uint32_t pixel_format;  // four-character code or bit depth
    uint32_t layout;
    int16_t bytes;          // bytes per pixel (per pixel pair for 4:2:2); 0 ends the table
    to_frame_fn to_frame;
    to_gworld_fn to_gworld;
};

// Disposes what `world` holds, then makes a buffer of the frame info's size: depth 24 for
// 'RGB ', pixel format 'RGBA' for 'RGBA', 'yuvs' for 'Y21 '; its pixels are locked. Throws
// video_exception -50 for another frame type and kx_exception for a failed creation.
void qt_image_make_gworld(qt_gworld* world, const space_frame_info& info);
void qt_image_make_gworld_for_frame(qt_gworld* world, space_frame& frame);
void qt_image_dispose_gworld(qt_gworld* world);

void qt_image_copy_gworld_to_frame(space_frame& frame, qt_gworld world);
void qt_image_copy_frame_to_gworld(qt_gworld world, space_frame& frame);
void qt_image_copy_gworld_rows_to_frame(space_frame& frame, qt_gworld world, int32_t first, int32_t end);
void qt_image_copy_frame_rows_to_gworld(qt_gworld world, space_frame& frame, int32_t first, int32_t end);

// The table row for the frame's type and the buffer's pixel format (its code, or its depth
// when it has none); the terminator row when the pair is not listed.
const gworld_conversion& qt_image_find_conversion(space_frame& frame, qt_gworld world);
