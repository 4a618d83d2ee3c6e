// Outlines drawn in XOR mode into a 32-bit image with a pattern of the application's pattern
// list 'PAT#' 140: the marquees of the input window, the wizard's preview and a drag's frame.
// Drawing one twice leaves the image as it was.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <vector>

// Pattern `index` (from 1) of the pattern list `list_id`; false when the list is missing or
// the index lies outside it (the pattern is all ones then).
bool res_get_pattern(uint8_t pattern[8], int16_t list_id, int16_t index);
struct gdi_point {
    int16_t v;
    int16_t h;
};
enum : int16_t { shape_rect = 0, shape_oval = 1, shape_polygon = 2 };
// Outlines a shape in XOR mode with pattern `index` of 'PAT#' 140 (all ones without the
// list): a rectangle (`points` its top-left and bottom-right corner), an oval in that
// rectangle, or a closed polygon through the points. Drawing it twice leaves the image as it
// was. Nothing for a null port, an empty shape or another kind.
void gdi_xor_frame_shape(qt_gworld port, int16_t kind, const std::vector<gdi_point>& points, int16_t pattern_index);
