/*
 * Places windows by client size and draws the toggle icon, passing the rest straight to the window
 * layer.
 */
#include "controls/shell_windows.h"

#include "controls/gdi_window_dc.h"
#include "controls/shell_icons.h"
#include "platform/support/support_dc.h"
#include "platform/win/controls.h"

bool win32_set_window_pos_client(w32_hwnd window, w32_hwnd insert_after, int32_t x, int32_t y, int32_t client_width,
                                 int32_t client_height, uint32_t flags)
{
    int32_t extra_width = 0;
    int32_t extra_height = 0;
    // Without the frame's measures the window is left unmoved. With 8 extra pixels across, a
    // client width of 200 asks for 208.
    if (!w32_window_frame_extra(window, &extra_width, &extra_height))
        return false;
    return w32_set_window_pos(window, insert_after, x, y, client_width + extra_width, client_height + extra_height,
                              flags);
}

int32_t win32_caption_height()
{
    return w32_caption_height();
}

void win32_set_foreground(w32_hwnd window)
{
    w32_set_foreground_window(window);
}

void win_draw_toggle_icon(w32_hwnd window, int32_t x, int32_t y, uint32_t flag)
{
    // Only the low byte counts, so 0x100 picks the off icon.
    const shell_icon& icon = shell_toggle_icon((flag & 0xFF) != 0);
    // Tested before the device context is taken, so this return has nothing to release.
    if (icon.pixels.empty())
        return;
    support_dc* dc = gdi_window_dc_get(window);
    if (!dc)
        return;
    WINAPI_DrawIcon(dc, x, y, icon.width, icon.height, icon.pixels.data());
    gdi_window_dc_release(window, dc);
}
