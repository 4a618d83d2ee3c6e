/*
 * Links the drawing routines' native-window hooks to the window layer: a handle is looked up as
 * its record's port, and win_flush copies that port to the window. app_window_dc_install sets both
 * hooks.
 */
#include "app/shell/app_window_dc.h"

#include "app/shell/app_window_layer.h"
#include "controls/gdi_window_dc.h"
#include "controls/shell_windows.h"

namespace {

qt_gworld port_of_native(w32_hwnd native)
{
    window_record* window = win_record_of(native);
    return window ? window->port : nullptr;
}

void show_native(w32_hwnd native)
{
    if (window_record* window = win_record_of(native))
        win_flush(window);
}

}  // namespace

void app_window_dc_install()
{
    gdi_window_hooks().port_of = port_of_native;
    gdi_window_hooks().show = show_native;
}

void win_draw_toggle(window_record* window, int16_t h, int16_t v, bool on)
{
    win_draw_toggle_icon(win_native_of(window), h, v, on ? 1u : 0u);
}
