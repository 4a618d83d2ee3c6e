#include "controls/shell_windows.h"

#include "platform/win/controls.h"

bool win32_set_window_pos_client(w32_hwnd window, w32_hwnd insert_after, int32_t x, int32_t y, int32_t client_width,
                                 int32_t client_height, uint32_t flags)
{
    int32_t extra_width = 0;
    int32_t extra_height = 0;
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
