/*
 * Turns the events the batch list sends to the batch window into batch commands.
 * win_proc_list_install_slots puts a small routine under each event number; the routine unpacks
 * the integer arguments and, where it acts on entries, has win_proc_list_selection_changed run
 * before the batch routine. Column widths go straight into the preferences, which also hold the
 * list mode that win_proc_list_set_mode rebuilds from.
 */
#include "app/windows/batch/win_proc_list.h"

#include "app/commands/app_window_services.h"
#include "app/commands/app_source_commands.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process_batch.h"
#include "app/commands/win_process_entries.h"
#include "app/services/app_alerts.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_events.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/batch_list.h"

namespace {

// The range is checked on the full value before narrowing: with 5 entries, 65536 gives -1, where a
// bare cast would give row 0.
int16_t row_of(intptr_t a)
{
    return a >= 0 && a < g_batch.count() ? int16_t(a) : int16_t(-1);
}

// A yes/no question; nobody there to answer keeps the entries.
bool confirmed(int16_t text_id)
{
    // An installed ask hook decides alone, even when nobody is present, so it has to come before
    // the presence checks.
    if (const auto& asked = win_process_environment().ask)
        return asked(text_id);
    if (app_no_user_dialogs() || app_quiet_or_unattended() || !app_user_present())
        return false;
    return hi_confirm(text_res_get(text_id));
}

void selection_slot(intptr_t, intptr_t, intptr_t)
{
    win_proc_list_selection_changed();
}

void open_slot(intptr_t, intptr_t, intptr_t)
{
    win_proc_list_selection_changed();
    win_proc_list_current_from_selection();
    win_process_open_selected(false);
}

void setting_slot(intptr_t, intptr_t, intptr_t)
{
    win_proc_list_selection_changed();
    win_process_load_selected_setting();
    cmd_specify_settings();
}

void destination_slot(intptr_t, intptr_t, intptr_t)
{
    win_proc_list_selection_changed();
    if (const auto& edit = app_window_services().edit_destination)
        edit();
}

void status_slot(intptr_t row, intptr_t, intptr_t)
{
    win_proc_list_selection_changed();
    win_proc_list_show_status(row_of(row));
}

void delete_slot(intptr_t, intptr_t, intptr_t)
{
    win_proc_list_delete_selected();
}

void priority_slot(intptr_t value, intptr_t, intptr_t)
{
    // Tested before the cast, so a large value cannot wrap into 1 to 10.
    if (value < 1 || value > 10)
        return;
    win_proc_list_selection_changed();
    win_process_set_priority(int16_t(value));
}

// The column is a template argument because a slot is a plain function pointer and the event does
// not pass it: slot 14 gives column 1, slot 18 column 5.
template <int column>
void header_slot(intptr_t, intptr_t, intptr_t)
{
    win_proc_list_header_click(column);
}

// An event carries three values, so the five widths arrive in two events; each takes two bytes,
// the fourth starting at offset 6.
void widths_slot(intptr_t w0, intptr_t w1, intptr_t w2)
{
    g_prefs.set_i16(prefs_at_column_widths, int16_t(w0));
    g_prefs.set_i16(prefs_at_column_widths + 2, int16_t(w1));
    g_prefs.set_i16(prefs_at_column_widths + 4, int16_t(w2));
}

void more_widths_slot(intptr_t w3, intptr_t w4, intptr_t)
{
    g_prefs.set_i16(prefs_at_column_widths + 6, int16_t(w3));
    g_prefs.set_i16(prefs_at_column_widths + 8, int16_t(w4));
}

}  // namespace

void win_proc_list_install_slots(bool on)
{
    struct slot {
        int16_t id;
        win_event_routine routine;
    };
    const slot slots[] = {{1, selection_slot},     {2, open_slot},           {3, setting_slot},
                          {4, destination_slot},   {5, status_slot},         {7, delete_slot},
                          {8, priority_slot},      {14, header_slot<1>},     {15, header_slot<2>},
                          {16, header_slot<3>},    {17, header_slot<4>},     {18, header_slot<5>},
                          {21, widths_slot},       {22, more_widths_slot}};
    for (const slot& s : slots)
        win_set_button_proc(s.id, on ? s.routine : nullptr);
}

void win_proc_list_set_mode(int16_t mode)
{
    // The mode passed in is only compared, never stored: with 2 in the preferences, passing 1
    // rebuilds with images on, and passing 2 does nothing.
    const int16_t current = g_prefs.i16(prefs_at_list_mode);
    if (current == mode)
        return;
    win_proc_list_init_headers(current);
    win_proc_list_rebuild();
    batch_list_init_images(current == 2);
}

void win_proc_list_refresh_row(int16_t n)
{
    win_process_update_btns();
    win_proc_list_update_row(n);
}

void win_proc_list_resize(int32_t width, int32_t height)
{
    batch_list_resize(width + 21, height + 22);
}

void win_proc_list_delete_selected()
{
    win_proc_list_selection_changed();
    // The selection is brought up to date first, and the question comes last, so it is not asked
    // when there is nothing to delete.
    if (g_batch.count() == 0 || !win_proc_list_has_selection() || !confirmed(6012))
        return;
    win_process_remove_selected();
    win_process_update_btns();
    win_process_inval_rects(2);
}
