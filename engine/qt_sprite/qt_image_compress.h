// Pictures compressed into sprite image data: the Animation codec ('rle ') at 16 bits,
// lossless, through a drawing procedure that reports the picture's bounds and draws it. With a
// background colour the result is a difference from that colour, so the pixels of that colour
// are left out of the image and the sprite is transparent there.
#pragma once

#include "engine/qt_sprite/qt_drawn_picture.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_memory.h"

#include <cstdint>

enum : int16_t {
    qt_draw_begin = 1,
    qt_draw_end = 2,
    qt_draw_bounds = 3,
    qt_draw_image = 4,
};
inline constexpr tb_ostype qt_draw_source_image = tb_fourcc("imag");
inline constexpr tb_ostype qt_draw_source_mask = tb_fourcc("imap");

// message, rectangle (bounds out for qt_draw_bounds, the place to draw in for qt_draw_image),
// the offscreen drawn into, the source kind, the caller's reference.
using qt_draw_proc = int16_t (*)(int16_t message, qt_rect* rect, qt_gworld offscreen, tb_ostype kind,
                                 void* reference);

// Compresses what the procedure draws; *description (native order) and *data are new handles
// owned by the caller. -50 without a procedure or out pointer, or when a mask is asked for
// (masked images are not made here).
int16_t qt_image_compress_drawing(qt_draw_proc draw, void* reference, bool mask, const qt_rgb_color* background,
                                  const void* mask_region, tb_handle* description, tb_handle* data);
// The same for a picture.
int16_t qt_image_compress_picture(const qt_drawn_picture* picture, const qt_rgb_color* background,
                                  const void* mask_region, tb_handle* description, tb_handle* data);
// The drawing procedure of pictures: bounds = the frame at the origin; draws for 'imag'.
int16_t qt_picture_draw_proc(int16_t message, qt_rect* rect, qt_gworld offscreen, tb_ostype kind, void* reference);

// Compresses the picture and adds it to the sample's shared images (qt_sprite_add_image_data).
int16_t qt_sprite_add_image(qt_atom_container sample, const qt_drawn_picture* picture,
                            const qt_rgb_color* background, int16_t image_id, const int32_t* registration,
                            const uint8_t* name);
