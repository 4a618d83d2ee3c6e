// Device contexts of the support library: the Windows side of the program's drawing, on the
// library's surfaces (WINAPI_RenderString_Setup). A device context draws into one surface
// with a text colour, a background colour and mode, a selected font, a clip rectangle and a
// stack of saved states. Colours are 8-bit components; rectangles exclude their right and
// bottom edges; text is UTF-8 with its baseline at the y given.
#pragma once

#include "platform/support/support.h"

#include <cstdint>

struct support_dc;

// A device context on `surface`, which must outlive it. Null for no surface.
support_dc* support_create_dc(support_text_surface* surface);
void support_delete_dc(support_dc* dc);
support_text_surface* support_dc_surface(const support_dc* dc);

// A font of a face (fontconfig's face for the name; DejaVu Sans when it has none), its pixel
// height and style flag (1 bold). WINAPI_DeleteFont frees it.
support_font* support_create_font_face(const char* face, int32_t height, int32_t style);

void WINAPI_SetTextColor(support_dc* dc, int32_t red, int32_t green, int32_t blue);
void WINAPI_SetBkColor(support_dc* dc, int32_t red, int32_t green, int32_t blue);
// Transparent text leaves the pixels behind the letters as they are; opaque text fills its
// cell with the background colour first.
void WINAPI_SetBkMode(support_dc* dc, bool transparent);
// Selects a font (kept by the caller while selected), underlined or not.
void WINAPI_SetFontHDC(support_dc* dc, const support_font* font, bool underline);
// Draws `length` bytes of the text with its baseline's left end at (x, y).
void WINAPI_BareTextOutHDC(support_dc* dc, int32_t x, int32_t y, const char* text, int32_t length);
// The width and height of `length` bytes of text in the selected font; false without a font.
bool WINAPI_GetTextExtentPoint32(const support_dc* dc, const char* text, int32_t length, int32_t* width,
                                 int32_t* height);
// The selected font's ascent and descent (0 without a font).
void support_dc_font_metrics(const support_dc* dc, int32_t* ascent, int32_t* descent);

// An icon's pixels (`width` x `height`, row after row, each 0xAARRGGBB: alpha 0 leaves the
// pixel behind, 255 covers it, between blends) with its top-left corner at (x, y), within the
// clip (DrawIcon).
void WINAPI_DrawIcon(support_dc* dc, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* argb);

// Fills the pixels [left, right) x [top, bottom) with 0xRRGGBB.
void support_dc_fill_rect(support_dc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb);
// A line of `width` pixels in 0xRRGGBB from (x1, y1) to (x2, y2), both ends included.
void WINAPI_Line(support_dc* dc, int32_t width, uint32_t rgb, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Clipping: the clip becomes its intersection with the rectangle; SaveDC answers the depth of
// the state saved, RestoreDC brings back the state saved at that depth (and drops the later).
void WINAPI_IntersectClipRect(support_dc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t WINAPI_SaveDC(support_dc* dc);
bool WINAPI_RestoreDC(support_dc* dc, int32_t saved);

// The pixel at (x, y) of a surface as 0xRRGGBB; 0 outside it.
uint32_t support_surface_pixel(const support_text_surface* surface, int32_t x, int32_t y);
// Fills a whole surface with 0xRRGGBB.
void support_surface_fill(support_text_surface* surface, uint32_t rgb);
// Copies 32-bit pixels (each pad, red, green, blue in memory order, `row_bytes` a row) into
// the surface from its top-left corner, or the surface's pixels out into them, as far as both
// reach (`width` x `height` given for the pixels).
void support_surface_load_xrgb(support_text_surface* surface, const uint8_t* pixels, int32_t row_bytes,
                               int32_t width, int32_t height);
void support_surface_store_xrgb(const support_text_surface* surface, uint8_t* pixels, int32_t row_bytes,
                                int32_t width, int32_t height);
