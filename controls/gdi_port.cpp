/*
 * Ties a pixel surface to the device contexts that draw on it, and remembers which port is
 * current. gdi_port_new and gdi_port_dispose build and free the whole group, and
 * gdi_port_copy_rects carries finished parts into the current graphics world. The accessors accept
 * a null port and answer null, zero or an empty rectangle.
 */
#include "controls/gdi_port_internal.h"

#include "platform/quicktime/qt_gworld.h"
#include "platform/support/support.h"
#include "platform/support/support_dc.h"

#include <algorithm>

namespace {

// Not owned: setting a port neither keeps it alive nor frees the one before.
gdi_port* g_current = nullptr;

}  // namespace

gdi_port* gdi_port_new(int32_t width, int32_t height, bool with_dc)
{
    support_text_surface* surface = WINAPI_RenderString_Setup(width, height);
    if (!surface)
        return nullptr;
    auto* port = new gdi_port;
    port->surface = surface;
    port->toolbox = support_create_dc(surface);
    port->dc = with_dc ? support_create_dc(surface) : nullptr;
    port->rect = {0, 0, height, width};
    return port;
}

void gdi_port_dispose(gdi_port* port)
{
    if (!port)
        return;
    if (g_current == port)
        g_current = nullptr;
    // The contexts go first, while the surface they draw on still exists.
    support_delete_dc(port->dc);
    support_delete_dc(port->toolbox);
    if (port->toolbox_font)
        WINAPI_DeleteFont(port->toolbox_font);
    WINAPI_RenderString_Cleanup(port->surface);
    delete port;
}

// Answers the old port so that a caller can put it back when done.
gdi_port* gdi_set_port(gdi_port* port)
{
    gdi_port* previous = g_current;
    g_current = port;
    return previous;
}

gdi_port* gdi_get_port()
{
    return g_current;
}

gdi_rect gdi_port_rect(const gdi_port* port)
{
    return port ? port->rect : gdi_rect{};
}

support_dc* gdi_port_dc(const gdi_port* port)
{
    return port ? port->dc : nullptr;
}

support_text_surface* gdi_port_surface(const gdi_port* port)
{
    return port ? port->surface : nullptr;
}

uint32_t gdi_port_pixel(const gdi_port* port, int32_t x, int32_t y)
{
    return port ? support_surface_pixel(port->surface, x, y) : 0;
}

void gdi_port_copy_rects(gdi_port* port, const std::vector<gdi_rect>& rects)
{
    if (!port)
        return;
    const gdi_rect bounds = gdi_port_rect(port);
    const int32_t w = bounds.right - bounds.left;
    const int32_t h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0)
        return;
    // Only the rectangles asked for are read and converted: a window redrawn after each frame
    // copies a few panels out of a port its own size.
    thread_local std::vector<uint8_t> argb;
    // Taken by value, because clipping changes the rectangle. In a port 100 wide, -5 to 20 becomes
    // 0 to 20, and one wholly outside ends up inverted and is skipped.
    for (gdi_rect r : rects) {
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, w);
        r.bottom = std::min(r.bottom, h);
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
        // Rows are packed at rw * 4 bytes. The buffer keeps its capacity between calls, so smaller
        // rectangles allocate nothing.
        argb.resize(size_t(rw) * size_t(rh) * 4);
        support_text_surface_rect_0rgb(gdi_port_surface(port), r.left, r.top, rw, rh, argb.data(), rw * 4);
        qt_draw_argb(argb.data(), rw * 4, rw, rh,
                     qt_rect{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)});
    }
}
