#include "controls/gdi_window_dc.h"

#include "platform/support/support_dc.h"

gdi_window_services& gdi_window_hooks()
{
    static gdi_window_services services;
    return services;
}

namespace {

struct port_size {
    int32_t width;
    int32_t height;
};

port_size size_of(qt_gworld port)
{
    const qt_rect b = qt_gworld_bounds(port);
    return {b.right - b.left, b.bottom - b.top};
}

// Only 32-bit ports are drawn on through a device context: their pixels are what the window
// shows.
qt_gworld port_of(w32_hwnd window)
{
    if (!window || !gdi_window_hooks().port_of)
        return nullptr;
    qt_gworld port = gdi_window_hooks().port_of(window);
    return port && qt_gworld_depth(port) == 32 && qt_gworld_base(port) ? port : nullptr;
}

}  // namespace

support_dc* gdi_window_dc_get(w32_hwnd window)
{
    qt_gworld port = port_of(window);
    if (!port)
        return nullptr;
    const port_size size = size_of(port);
    support_text_surface* surface = WINAPI_RenderString_Setup(size.width, size.height);
    if (!surface)
        return nullptr;
    support_surface_load_xrgb(surface, qt_gworld_base(port), qt_gworld_row_bytes(port), size.width, size.height);
    support_dc* dc = support_create_dc(surface);
    if (!dc)
        WINAPI_RenderString_Cleanup(surface);
    return dc;
}

void gdi_window_dc_release(w32_hwnd window, support_dc* dc)
{
    if (!dc)
        return;
    support_text_surface* surface = support_dc_surface(dc);
    // The port may have gone or changed size meanwhile: only what both still cover goes back.
    if (qt_gworld port = port_of(window)) {
        const port_size size = size_of(port);
        support_surface_store_xrgb(surface, qt_gworld_base(port), qt_gworld_row_bytes(port), size.width, size.height);
        if (gdi_window_hooks().show)
            gdi_window_hooks().show(window);
    }
    support_delete_dc(dc);
    WINAPI_RenderString_Cleanup(surface);
}
