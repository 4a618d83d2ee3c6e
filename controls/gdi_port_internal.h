// Inside the drawing routines: the record of a port.
#pragma once

#include "controls/gdi_port.h"

struct support_font;

struct gdi_port {
    support_text_surface* surface = nullptr;
    // The toolbox's drawing (its clip is the port's) and the Windows side (null: none); both
    // draw on the surface.
    support_dc* toolbox = nullptr;
    support_dc* dc = nullptr;
    gdi_rect rect{};
    int32_t pen_h = 0;
    int32_t pen_v = 0;
    ui_rgb fore{0, 0, 0};
    ui_rgb back{0xFFFF, 0xFFFF, 0xFFFF};
    int16_t font = 1;
    int16_t size = 12;
    // The toolbox's font of the current size, made when first drawn with.
    support_font* toolbox_font = nullptr;
    int16_t toolbox_font_size = 0;
};
