// Window functions of the support library: the window layer's calls under their support names.
#include "platform/support/support.h"

#include <cstring>

w32_hwnd WINAPI_FindWindow(const char* class_name, const char* title)
{
    return w32_find_window(class_name, title);
}

bool WINAPI_ShowWindow(w32_hwnd hwnd, int32_t command)
{
    return w32_show_window(hwnd, command);
}

bool WINAPI_MoveWindow(w32_hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint)
{
    return w32_move_window(hwnd, x, y, width, height, repaint);
}

int32_t WINAPI_GetWindowPos(w32_hwnd hwnd, int32_t* x, int32_t* y)
{
    return w32_get_window_pos(hwnd, x, y) ? 1 : 0;
}

w32_lresult WINAPI_SendMessage(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_send_message(hwnd, message, wparam, lparam);
}

bool WINAPI_PostMessage(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_post_message(hwnd, message, wparam, lparam);
}

int32_t WINAPI_MessageBox(w32_hwnd owner, const char* text, const char* caption, uint32_t type)
{
    return w32_message_box(owner, text, caption, type);
}

bool WINAPI_PlaySound(const char* name, uint32_t)
{
    if (!name || (std::strcmp(name, "ERROR_WAV") != 0 && std::strcmp(name, "SUCCESS_WAV") != 0))
        return false;
    w32_beep();
    return true;
}
