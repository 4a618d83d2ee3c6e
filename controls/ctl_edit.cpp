/*
 * Turns each editing request for a text field into one window message or call on its native edit
 * control, which works on its own selection and the system clipboard; no state is kept between
 * calls.
 */
#include "controls/ctl_edit.h"

#include "platform/win/controls.h"

void edit_set_selection(int32_t start, int32_t end, w32_hwnd control)
{
    w32_send_message(control, EM_SETSEL, static_cast<w32_wparam>(start), static_cast<w32_lparam>(end));
}

void edit_activate(w32_hwnd control)
{
    w32_enable_window(control, true);
}

void edit_deactivate(w32_hwnd control)
{
    w32_enable_window(control, true);
}

void edit_move_to_clipboard(w32_hwnd control)
{
    w32_send_message(control, WM_CUT, 0, 0);
}

void edit_copy_selection(w32_hwnd control)
{
    w32_send_message(control, WM_COPY, 0, 0);
}

void edit_paste(w32_hwnd control)
{
    w32_send_message(control, WM_PASTE, 0, 0);
}

void edit_clear_selection(w32_hwnd control)
{
    w32_send_message(control, WM_CLEAR, 0, 0);
}
