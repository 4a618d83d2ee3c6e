// The engine's toolkit for offscreen pixel buffers: create, dispose and select buffers with
// the program's depth rules; copies between buffers; a 20-entry table of working
// rectangles; drawing an image file into a buffer; conversions to and from the bottom-up
// bitmap layouts of the writers; and frame averaging.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>

// Depth 24 is made 32; depths 33 to 40 are grey depths (depth - 32 with the standard grey
// table); above 40 gives -1. The new buffer's pixels are locked and erased.
int16_t video_new_gworld(qt_gworld* out, const qt_rect& rect, int16_t depth, const qt_color_table* table);
int16_t video_dispose_gworld(qt_gworld* world);
void video_set_gworld(qt_gworld world);

int16_t video_copybits_scaled(qt_gworld source, qt_gworld dest);
int16_t video_copybits_to_rect(qt_gworld source, qt_gworld dest, const qt_rect& dest_rect);
int16_t video_copybits_offset(qt_gworld source, qt_gworld dest, int16_t h, int16_t v);
int16_t video_copybits_unscaled(qt_gworld source, qt_gworld dest);
int16_t video_copybits_plain(qt_gworld source, qt_gworld dest);

void vid_clear_port_rects();
int16_t vid_set_port_rect(qt_gworld world, const qt_rect& rect);
void vid_forget_port_rect(qt_gworld world);
qt_rect vid_get_port_rect(qt_gworld world);
int32_t vid_port_width(qt_gworld world);
int32_t vid_port_height(qt_gworld world);

// Draws the image file at `path` into the buffer's working rectangle, or into a new 32-bit
// buffer of the image's size when `world` holds none. -2003 when no reader knows the file.
int16_t video_draw_file(const char* path, qt_gworld* world);

// The job's output format, which picks the packed 24-bit byte order (2: RealMedia).
void vid_set_output_format_source(int16_t (*source)());
bool vid_output_format_source_installed();

int16_t vid_packed24_to_gworld(qt_gworld dest, const uint8_t* packed);
int16_t vid_dib24_to_gworld(qt_gworld dest, const uint8_t* bits, int32_t row_bytes);
int16_t vid_dib32_to_gworld(qt_gworld dest, const uint8_t* bits, int32_t row_bytes);
int16_t vid_gworld_swap32_flip(qt_gworld dest, qt_gworld source);
int16_t vid_gworld_to_packed24(uint8_t* packed, qt_gworld source);
int16_t vid_gworld_to_bgrx(uint8_t* bits, qt_gworld source, int32_t row_bytes);
int16_t vid_gworld16_to_dib16(uint8_t* bits, qt_gworld source, int32_t row_bytes);
int16_t vid_dib16_to_gworld(qt_gworld dest, const uint8_t* bits, int32_t row_bytes);
int16_t vid_gworld_gray_to_buffer(uint8_t* buffer, qt_gworld source);

// Averages of many frames: per-pixel sums of red, green and blue, wide enough for any
// number of frames.
struct video_average {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frames = 0;
    uint32_t* sums = nullptr;
};
int16_t video_average_init(video_average* average, int32_t width, int32_t height, int32_t frames);
int16_t video_average_add(video_average* average, qt_gworld world);
int16_t video_average_result(qt_gworld world, const video_average* average);
int16_t video_average_dispose(video_average* average);
