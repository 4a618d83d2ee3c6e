// Drawing ports: the toolbox-style drawing state of a window or an offscreen picture (port
// rectangle, pen position, foreground and background colours, text font and size, clip) over
// a surface of the support library, and the port's device context, through which Windows text
// is drawn on the same pixels. The routines of gdi_draw.h draw into the current port.
#pragma once

#include "controls/gdi_colors.h"

#include <cstdint>
#include <vector>

struct gdi_port;
struct support_dc;
struct support_text_surface;

// A port of width x height pixels, white, with its origin at the top left; `with_dc` gives it
// a device context (without one the Windows half of the drawing routines is skipped). Null
// for a size the support library refuses.
gdi_port* gdi_port_new(int32_t width, int32_t height, bool with_dc = true);
// Frees the port; the current port is forgotten when it is this one.
void gdi_port_dispose(gdi_port* port);

// The current port (null: nothing is drawn); setting answers the previous one.
gdi_port* gdi_set_port(gdi_port* port);
gdi_port* gdi_get_port();

gdi_rect gdi_port_rect(const gdi_port* port);
// The device context of a port (null without one) and the surface it draws on.
support_dc* gdi_port_dc(const gdi_port* port);
support_text_surface* gdi_port_surface(const gdi_port* port);
// The pixel at (x, y) as 0xRRGGBB (0 outside the port).
uint32_t gdi_port_pixel(const gdi_port* port, int32_t x, int32_t y);

// Shows what was drawn in `port` inside each of `rects` (clipped to the port) in the current
// graphics world at the same place: the port's surface holds bottom-up blue-green-red rows, the
// world top-down 0RGB ones. A window drawn offscreen this way is copied out where it changed.
void gdi_port_copy_rects(gdi_port* port, const std::vector<gdi_rect>& rects);
