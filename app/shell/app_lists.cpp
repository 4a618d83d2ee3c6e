/*
 * Joins the two list controls to the shell by filling their hook tables with the functions below.
 * app_lists_install must run before a hook is wanted; after it, clicks and keys in a list come
 * back as numbered window events, and the batch list asks here for a row's extra data and for the
 * priority menu.
 */
#include "app/shell/app_lists.h"

#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_menu_resources.h"
#include "batch/batch_queue.h"
#include "batch/ftp_queue.h"
#include "controls/batch_list.h"
#include "platform/win/w32_menus.h"

namespace {

void raise_batch_event(int32_t event, int32_t a, int32_t b, int32_t c)
{
    win_event_process(static_cast<int16_t>(event), a, b, c);
}

// The event-stream window's table has one set of routines, whichever window's list spoke.
void raise_events_event(w32_hwnd, int32_t event, int32_t row, int32_t column)
{
    win_event_events(static_cast<int16_t>(event), row, column, 0);
}

}  // namespace

// Each output pointer may be null. A row outside 0 to 32767, or one batch_get_item rejects, leaves
// the outputs untouched, and the error text is written only for a non-zero upload state, so the
// caller sets its defaults first.
void app_lists_row_extra(int32_t row, int32_t* group_mark, std::string* upload_error, uint32_t* option_flags)
{
    batch_entry entry;
    if (row < 0 || row > INT16_MAX || batch_get_item(static_cast<int16_t>(row), &entry) != 0)
        return;
    // A position above 4 has no bracket and becomes 0.
    if (group_mark)
        *group_mark = entry.group_position <= 4 ? entry.group_position : 0;
    if (option_flags)
        *option_flags = (entry.cropped ? batch_option_crop : 0u) | (entry.trimmed ? batch_option_in_out : 0u) |
                        (entry.has_events ? batch_option_events : 0u) |
                        (entry.has_modified_options ? batch_option_modified : 0u);
    if (upload_error && entry.upload_state != 0) {
        char text[256] = "";
        ftp_error_message(entry.upload_state, text, sizeof text);
        *upload_error = text;
    }
}

void app_lists_open_priority_menu(w32_point at, int32_t checked)
{
    w32_hmenu menu = menu_resource_load("PRIORITY_MENU", false);
    if (!menu)
        return;
    w32_hmenu priorities = w32_get_sub_menu(menu, 0);
    if (priorities) {
        w32_check_menu_item(priorities, static_cast<uint32_t>(checked), MF_BYCOMMAND | MF_CHECKED);
        w32_track_popup_menu(priorities, 0, at.x, at.y, app_frame_window());
    }
    // Destroying the loaded menu takes its submenu along, so `priorities` needs no call of its
    // own.
    w32_destroy_menu(menu);
}

void app_lists_install()
{
    batch_list_hooks().raise_event = raise_batch_event;
    batch_list_hooks().row_extra = app_lists_row_extra;
    batch_list_hooks().open_priority_menu = app_lists_open_priority_menu;
    batch_list_hooks().right_click = win_mdi_list_click;
    event_list_hooks().raise_event = raise_events_event;
}
