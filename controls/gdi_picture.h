// Pictures from the application's resources ('PICT') and lines of text drawn into a 32-bit
// image or the current port.
//
// A picture is a QuickDraw picture of version 2: its size word and frame rectangle (16-bit,
// high byte first), then opcodes. The opcodes drawn here: 0x0000 no operation, 0x0001 clip
// region (skipped), 0x0003 text font, 0x0004 text face (bold), 0x0007 pen size, 0x000D text
// size, 0x0011 version, 0x001A and 0x001B foreground and background colours, 0x001E default
// highlight, 0x0020 line, 0x0028 long text, 0x0030 frame rectangle, 0x0031 paint rectangle,
// 0x0032 erase rectangle, 0x00A0 and 0x00A1 comments, 0x0C00 header, 0x00FF end. Text is
// drawn in DejaVu Sans whatever font the picture names. Any other opcode ends the drawing with
// -50 (what was drawn so far stays). Pictures are drawn at their own size.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <vector>

inline constexpr int16_t picture_missing = -1;
inline constexpr int16_t picture_damaged = -50;

// The frame rectangle of a picture's bytes; false when they are too short to hold one.
bool picture_frame(const std::vector<uint8_t>& picture, qt_rect* frame);
// Draws a picture's bytes into the 32-bit image with its frame's top-left corner at (h, v).
int16_t picture_draw(const std::vector<uint8_t>& picture, qt_gworld dest, int16_t h, int16_t v);
// Reads picture `id` of the resource files open (the application's first): -1 when missing.
int16_t picture_load(int16_t id, std::vector<uint8_t>* out);

// Draws a line of UTF-8 text with its baseline's left end at (h, v) of the 32-bit image, in
// DejaVu Sans `size` pixels high, in the colour given over what is there.
void gdi_draw_string(qt_gworld dest, int32_t h, int32_t v, const char* text, int16_t size, bool bold,
                     const qt_rgb_color& color);
// The width of that text in pixels.
int32_t gdi_string_width(const char* text, int16_t size, bool bold);

// Loads the picture, moves its frame by (h, v) and draws it into the current port.
int16_t gdi_draw_picture_res(int16_t picture_id, int16_t h, int16_t v);
