// Pictures made into new offscreen images and image files drawn into a rectangle, through the
// video path's images; the pictures and text they draw are controls/gdi_picture.h's, and the
// outlines drawn in XOR mode controls/gdi_outline.h's, both included here for the callers of
// either.
#pragma once

#include "controls/gdi_outline.h"
#include "controls/gdi_picture.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>

// When `world` holds an image nothing happens (0). Otherwise a new 32-bit image of the
// picture's frame size receives the picture (at 32 bits its colours stay exact, and no
// conversion is made on the way): 0, or -1 (missing picture or pixels), or the error of
// making the image.
int16_t gworld_from_picture(qt_gworld* world, int16_t picture_id);
// Draws the image file (or erases the rectangle without one) into the rectangle of `dest`.
int16_t gdi_draw_image_file(const char* path, const qt_rect& rect, qt_gworld dest);
