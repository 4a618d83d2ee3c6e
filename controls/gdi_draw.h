// The shared drawing routines of the program's windows, on the current port (gdi_port.h):
// colours that set the port and its device context alike, the pen, clipping, filled
// rectangles, etched frames and lines, the progress bar, and text drawn and measured through
// the device context in the program's fonts. Without a current port nothing is drawn; without
// a device context the Windows half of each routine is skipped.
#pragma once

#include "controls/gdi_colors.h"

#include <cstdint>

struct support_dc;

// The port's foreground colour.
void gdi_fore_color(const ui_rgb& colour);
// The port's background colour, and the device context's background colour.
void gdi_back_color(const ui_rgb& colour);
// The port's foreground colour, and the device context's text colour.
void gdi_text_color(const ui_rgb& colour);
// Moves the port's pen (and the device context's current position, which is the same).
void gdi_move_to(int32_t h, int32_t v);
// A one-pixel line in the foreground colour from the pen to (h, v), both ends included; the
// pen moves there.
void gdi_line_to(int32_t h, int32_t v);

// What gdi_clip_begin saved, for the gdi_clip_end paired with it.
struct gdi_clip_saved {
    int32_t port_state = 0;
    support_dc* dc = nullptr;
    int32_t dc_state = 0;
};
// Clips the port, and its device context, to the rectangle (within any clip already set).
void gdi_clip_begin(const gdi_rect& r, gdi_clip_saved* saved);
void gdi_clip_end(const gdi_clip_saved& saved);

// Fills [left, right) x [top, bottom) with the foreground colour; the second sets it first.
void gdi_paint_rect(const gdi_rect& r);
void gdi_paint_rect_color(const gdi_rect& r, const ui_rgb& colour);
// One-pixel frames on the rectangle's edges (right and bottom lines at `right` and `bottom`):
// raised (right and bottom in colour 4, then left and top in colour 0) and sunken (the
// colours exchanged). Both end with the foreground colour 5.
void gdi_draw_frame_light_top(const gdi_rect& r);
void gdi_draw_frame_dark_top(const gdi_rect& r);
// An etched level line: (h1, v - 1) to (h2, v - 1) in colour 4 and (h1 + 1, v) to (h2, v) in
// colour 0, ending with colour 5; with the theme flag only the first line, in colour 43 of
// `theme`, ending with its colour 41.
void gdi_draw_bevel(int32_t h1, int32_t h2, int32_t v, bool theme_flag, int32_t theme);
// The progress bar: the rectangle framed in colour 5, the filled part in colour 82, the rest
// in colour 5 (gdi_progress_bar_parts); the foreground ends as colour 5.
void gdi_draw_progress_bar(const gdi_rect& r, float fraction);

// The port's text size (the toolbox's, in pixels).
void gdi_text_size(int16_t size);
// Selects one of the program's fonts into the device context by the port's text size: sizes
// 8 to 11 the 12-pixel font (its styled form with style bit 0x200), any other the 14-pixel
// styled font; style bit 0x800 underlines.
void gdi_set_font_hdc(uint32_t style_bits);
// Transparent text on a device context (null: nothing).
void gdi_set_transparent(support_dc* dc);

// Text at the pen, through the device context, in the port's foreground colour on its
// background colour. Null texts draw nothing. The pen does not move.
void gdi_draw_text(const char* text);
// The first `count` bytes of the text.
void gdi_draw_text_run(const char* text, int32_t ignored, int32_t count);
// The toolbox's string drawing: the text in the port's font and size in the foreground
// colour at the pen, which moves to its end.
void gdi_draw_string(const char* text);
// The width of the text in the device context's font; without a device context the
// toolbox's width in the port's font and size.
int32_t gdi_text_width(const char* text);
// The width of `count` bytes from `start`; 0 when `count` is 0 or there is no device context.
int32_t gdi_text_run_width(const char* text, int32_t start, int32_t count);
// The text inside the rectangle, clipped to it, broken between words (gdi_wrap_words).
void gdi_draw_text_wrapped(const char* text, const gdi_rect& r);
