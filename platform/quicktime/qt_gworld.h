// Offscreen pixel buffers (graphics worlds) and the QuickDraw calls made on them: creation by
// depth or pixel format, the current port, locked pixels, erasing, and CopyBits between
// buffers with scaling.
//
// Pixel layouts (bytes in memory order): depth 32 pad, red, green, blue; depth 24 red, green,
// blue; depth 16 big-endian x-R5-G5-B5; depths 1 to 8 indexed through a colour table.
// Pixel formats: 'RGBA', 'BGRA', 'ABGR' (4 bytes), '24BG' (blue, green, red), and the 4:2:2
// formats '2vuy'/'UYVY', 'YVYU', 'yuvs', 'yuvu' (4 bytes for two pixels).
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <vector>

struct qt_gworld_rec;
using qt_gworld = qt_gworld_rec*;

// One colour of a table, 16-bit components.
struct qt_rgb_color {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// A colour table: seed, flags (0x8000 for a device table) and the colours.
struct qt_color_table {
    int32_t seed = 0;
    uint16_t flags = 0;
    std::vector<qt_rgb_color> colors;
};

// Creates a buffer of a depth (1, 2, 4, 8, 16, 24, 32) with an optional colour table
// (depths 8 and below; null gives the standard colour or grey ramp). -50 for another depth,
// an empty rectangle; -108 out of memory.
int16_t qt_new_gworld(qt_gworld* out, int16_t depth, const qt_rect* bounds, const qt_color_table* table,
                      uint32_t flags);
// Creates a buffer of a pixel format code; -50 for an unknown code.
int16_t qt_new_gworld_format(qt_gworld* out, tb_ostype pixel_format, const qt_rect* bounds);
// Creates a buffer over the caller's memory, without copying it: `base` holds the rows, top
// row first, `row_bytes` apart, in a pixel format code above or the plain depths 32 (pad,
// red, green, blue) and 24 (red, green, blue). The memory must outlive the buffer; disposing
// the buffer leaves it alone. -50 for another code, an empty rectangle or rows shorter than
// the width's pixels.
int16_t qt_new_gworld_from_ptr(qt_gworld* out, tb_ostype pixel_format, const qt_rect* bounds, uint8_t* base,
                               int32_t row_bytes);
// Bits of one pixel of a format code or plain depth (32, 24) a buffer over memory takes; 0
// for any other.
int32_t qt_pixel_format_bits(tb_ostype pixel_format);
void qt_dispose_gworld(qt_gworld world);

// The standard grey table of id 33 to 40 (depth id - 32), or false for another id.
bool qt_get_grey_table(int16_t id, qt_color_table* out);

// The current port (null: the screen, which draws nothing).
qt_gworld qt_get_gworld();
void qt_set_gworld(qt_gworld world);
// The error of the last QuickDraw call.
int16_t qt_qd_error();

qt_rect qt_gworld_bounds(qt_gworld world);
// The pixel map: base address, row bytes as stored (top bit set, as a pixel map's is),
// depth and pixel format code (0 for a plain depth).
uint8_t* qt_gworld_base(qt_gworld world);
int32_t qt_gworld_row_bytes_raw(qt_gworld world);
// The bytes from one row to the next, whatever their number (the raw field keeps flags in its
// top bits and holds rows of up to 16,383 bytes only).
int32_t qt_gworld_row_bytes(qt_gworld world);
int16_t qt_gworld_depth(qt_gworld world);
tb_ostype qt_gworld_pixel_format(qt_gworld world);
const qt_color_table* qt_gworld_color_table(qt_gworld world);
// The device's inverse-table resolution and the table's seed.
// A fresh colour-table seed, as a table gets when its colours change.
int32_t qt_new_table_seed();
void qt_gworld_set_inverse_resolution(qt_gworld world, int16_t bits);
void qt_gworld_new_table_seed(qt_gworld world);
int16_t qt_gworld_inverse_resolution(qt_gworld world);

bool qt_lock_pixels(qt_gworld world);
void qt_unlock_pixels(qt_gworld world);
bool qt_pixels_locked(qt_gworld world);

// Foreground and background colours of the current port.
void qt_rgb_fore_color(const qt_rgb_color& color);
void qt_rgb_back_color(const qt_rgb_color& color);
qt_rgb_color qt_get_fore_color();
qt_rgb_color qt_get_back_color();
// Fills the rectangle of the current port with its background colour.
void qt_erase_rect(const qt_rect& rect);

// CopyBits modes.
enum : int16_t { qt_src_copy = 0, qt_dither_copy = 64 };
// Copies the source rectangle into the destination rectangle, scaling when their sizes
// differ. Both buffers must be 16- or 32-bit, or the same pixel format unscaled; -50
// otherwise. The destination rectangle is clipped to the destination's bounds.
int16_t qt_copy_bits(qt_gworld source, qt_gworld dest, const qt_rect& source_rect, const qt_rect& dest_rect,
                     int16_t mode);

// Draws a 32-bit image (pad, red, green, blue; `row_bytes` a row) of the given size into the
// rectangle of the current port, scaled to it (used for pictures and decoded frames).
int16_t qt_draw_argb(const uint8_t* pixels, int32_t row_bytes, int32_t width, int32_t height, const qt_rect& dest);
