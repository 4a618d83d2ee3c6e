/*
 * Shows cursor kinds over the active project window and reads the mouse for the program windows.
 * The arrow and wait calls go through hi_set_cursor, while busy state 1 is left to
 * hi_update_cursor. hi_button_down takes its position from hi_get_mouse, so for both the port that
 * is current at the call decides the coordinates.
 */
#include "app/shell/app_cursor.h"

#include "app/services/app_state.h"
#include "app/shell/app_loop.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "controls/gdi_colors.h"
#include "platform/win/controls.h"

#include <algorithm>

namespace {

w32_cursor shape_of(hi_cursor cursor)
{
    switch (cursor) {
    case hi_cursor::wait: return w32_cursor::wait;
    case hi_cursor::text: return w32_cursor::text;
    case hi_cursor::cross: return w32_cursor::cross;
    case hi_cursor::size_all: return w32_cursor::size_all;
    case hi_cursor::custom: return w32_cursor::custom;
    default: return w32_cursor::arrow;
    }
}

// The native window of the program window whose port is current, or null for an offscreen
// port (or none).
w32_hwnd current_port_window()
{
    const qt_gworld port = qt_get_gworld();
    if (!port)
        return nullptr;
    const window_slot* slots = window_table();
    for (int i = 0; i < window_table_size; ++i)
        if (slots[i].window && slots[i].window->port == port)
            return win_native_of(slots[i].window);
    return nullptr;
}

int16_t to_16(int32_t value)
{
    // Coordinates outside 16 bits stop at the limit instead of wrapping: 40000 becomes 32767.
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

hi_cursor_services& hi_cursor_hooks()
{
    static hi_cursor_services services;
    return services;
}

void hi_set_cursor(int32_t kind)
{
    hi_cursor cursor;
    if (!hi_cursor_of_kind(kind, &cursor))
        return;
    // Without an active project window nothing is set and the cursor stays as it is.
    if (w32_hwnd project = app_input_hwnd_if_active())
        w32_set_cursor(project, shape_of(cursor));
}

void hi_set_arrow_cursor()
{
    hi_set_cursor(8);
}

void hi_set_busy_cursor(uint8_t state)
{
    if (state == 0)
        hi_set_cursor(4);
    else if (state == 1)
        hi_update_cursor(true);
}

int16_t hi_get_mouse(hi_point* out)
{
    if (g_app.quit || !out)
        return 0;
    w32_point at{};
    w32_cursor_pos(&at.x, &at.y);
    if (w32_hwnd window = current_port_window())
        w32_screen_to_client(window, &at);
    out->h = to_16(at.x);
    out->v = to_16(at.y);
    return 1;
}

bool hi_button_down(hi_point* out)
{
    const bool down = w32_left_button_down();
    // This fails for a null point as well as while quitting, so a drag loop ends instead of using
    // a position that was not read.
    if (!hi_get_mouse(out))
        return false;
    return down && !w32_quit_requested();
}
