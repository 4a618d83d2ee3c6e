#include "controls/gdi_port_internal.h"

#include "platform/support/support_dc.h"

namespace {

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
    support_delete_dc(port->dc);
    support_delete_dc(port->toolbox);
    if (port->toolbox_font)
        WINAPI_DeleteFont(port->toolbox_font);
    WINAPI_RenderString_Cleanup(port->surface);
    delete port;
}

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
