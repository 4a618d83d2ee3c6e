// A block of text rendered into an offscreen image: the text frames of generated movies.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>

// Text justification of gdi_render_text_image.
enum : int16_t {
    gdi_text_left = 1,
    gdi_text_centre = 2,
    gdi_text_right = 3,
    gdi_text_left_too = 4,
};

// Draws `text` (UTF-8, NUL-terminated) in black on white into the 32-bit image `target`,
// wrapped inside `rect` (image coordinates) inset by half of `margin` on every side, in DejaVu
// Sans `font_height` pixels high. Lines break at line feeds, carriage returns and before the
// last run of blanks that still fits; a word wider than the line is broken where it overflows.
// `justification` is one of the values above (any other draws no line); the sixth value is
// not used. The whole image is redrawn (white outside the text).
// 0 when drawn; -1, with the image untouched, when the text needs more lines than the
// rectangle holds; -50 for a null image or text, an image that is not 32 bits deep or a
// rectangle that does not lie inside the image; -108 when memory runs out.
int16_t gdi_render_text_image(qt_gworld target, const char* text, const qt_rect& rect, int16_t margin,
                              int16_t justification, int16_t unused, int16_t font_height);
