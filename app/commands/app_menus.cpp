#include "app/commands/app_menus.h"

#include "app/commands/app_movie_commands.h"
#include "app/commands/app_source_commands.h"
#include "app/services/app_state.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/services/app_alerts.h"
#include "batch/batch_file.h"
#include "app/commands/app_sysconfig.h"
#include "app/commands/app_window_services.h"
#include "app/commands/app_web_commands.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/commands/win_process_entries.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/shell/app_float_windows.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_menu_resources.h"
#include "app/shell/app_platform_stubs.h"
#include "app/shell/app_splash.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "batch/batch_queue.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "engine/source/qv_sam_adapter.h"
#include "settings/settings_commands.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace {

struct menu_item_row {
    int32_t menu;        // for the position-to-command lookup
    int32_t menu_again;  // for the command-to-position lookup; always equal to `menu`
    int32_t item;        // 1-based
    int32_t command;
};

// Every command the menu bar, the accelerators and the context menus send; ends with -1.
constexpr menu_item_row menu_items[] = {
    {310, 310, 6, 40021}, {310, 310, 1, 40022}, {310, 310, 7, 40023}, {310, 310, 8, 40024},
    {310, 310, 3, 40025}, {310, 310, 9, 40026}, {310, 310, 10, 40027}, {310, 310, 5, 40029},
    {320, 320, 1, 40030}, {320, 320, 2, 40031}, {320, 320, 3, 40032}, {320, 320, 4, 40033},
    {320, 320, 12, 40034}, {320, 320, 14, 40037}, {320, 320, 15, 40036}, {320, 320, 6, 40038},
    {320, 320, 7, 40039}, {320, 320, 8, 40066}, {320, 320, 22, 40101}, {320, 320, 10, 40045},
    {350, 350, 1, 40046}, {350, 350, 2, 40098}, {350, 350, 9, 40048}, {350, 350, 11, 40096},
    {350, 350, 6, 40095}, {350, 350, 3, 40099}, {350, 350, 7, 40103}, {330, 330, 1, 40050},
    {330, 330, 2, 40019}, {330, 330, 3, 40051}, {330, 330, 9, 40052}, {330, 330, 10, 40094},
    {330, 330, 11, 40053}, {330, 330, 5, 40054}, {330, 330, 6, 40035}, {330, 330, 14, 40097},
    {330, 330, 12, 40055}, {330, 330, 13, 40056}, {330, 330, 8, 40057}, {340, 340, 2, 40058},
    {340, 340, 3, 40059}, {340, 340, 11, 40060}, {340, 340, 12, 40061}, {340, 340, 1, 40102},
    {340, 340, 14, 40100}, {340, 340, 7, 40063}, {340, 340, 8, 40068}, {340, 340, 9, 40064},
    {340, 340, 10, 40065}, {340, 340, 5, 40067}, {300, 300, 1, 40069}, {-1, -1, -1, -1},
};

constexpr int32_t preset_first = 20000;
constexpr int32_t preset_last = 33000;
// The user's settings follow as 33000 + i.
constexpr int32_t preset_custom_last = 254;
constexpr int32_t command_save_named_setting = 40093;
constexpr int32_t command_technical_support = 40047;
constexpr int32_t command_system_report = 40081;
constexpr int32_t command_priority_first = 40070;
constexpr int32_t command_list_clear_status = 40092;

void file_menu_handler(int32_t item)
{
    app_file_menu(static_cast<int16_t>(item));
}

// The handler of each menu. The Edit, Batch, Windows, Internet and application menus join
// here with the windows and modules their items act on.
struct menu_handler_row {
    int32_t menu;
    void (*handler)(int32_t item);
};

bool clipboard_item(int32_t item)
{
    return (item >= 1 && item <= 4) || item == 12;
}

// Item 10, Preferences; 22, Add Marker; the clipboard items go to the settings window's focused
// field while that window is in front, else to the event-stream window (which takes them while it
// is in front); the in/out items join here with the windows they act on.
void edit_menu_handler(int32_t item)
{
    app_window_service_hooks& windows = app_window_services();
    if (item == 10 && windows.prefs_dialog)
        windows.prefs_dialog();
    else if (item == 22 && windows.events_add_marker)
        windows.events_add_marker();
    else if (clipboard_item(item) && win_is_active_child(app_settings_hwnd()) && windows.settings_edit)
        windows.settings_edit(item);
    else if (clipboard_item(item) && windows.events_edit)
        windows.events_edit(item);
    else if (item == 6)
        batch_set_in_point_here();
    else if (item == 7)
        batch_set_out_point_here();
    else if (item == 8 && windows.source_clear_in_out)
        windows.source_clear_in_out();
}

void batch_menu_handler(int32_t item)
{
    app_batch_menu(static_cast<int16_t>(item));
}

void apple_menu_handler(int32_t item)
{
    if (item == 1)
        about_cmd(false);
}

void menu_360_handler(int32_t item)
{
    menu_360_command(item);
}

// Item 5, Settings Wizard (on the first selected entry alone); item 12, Advanced Settings; 14,
// the event-stream window; the other items join here with their windows.
void windows_menu_handler(int32_t item)
{
    if (item == 1 && win_process_view().create_entry)
        win_process_view().create_entry();
    if (item == 5) {
        win_process_select_single();
        if (app_window_services().wizard_show)
            app_window_services().wizard_show();
    }
    if (item == 12)
        cmd_advanced_settings();
    else if (item == 14 && app_window_services().events_open)
        app_window_services().events_open();
    if (item == 2 && app_window_services().source_window)
        app_window_services().source_window();
    if (item == 3 && app_window_services().output_window)
        app_window_services().output_window();
    const bool output_sized = item >= 7 && item <= 10 && app_window_services().output_view_size &&
                              app_window_services().output_view_size(int16_t(item));
    if (!output_sized && item >= 7 && item <= 10 && app_window_services().source_view_size)
        app_window_services().source_view_size(int16_t(item));
}

constexpr menu_handler_row menu_handlers[] = {
    {menu_apple, apple_menu_handler},
    {menu_360, menu_360_handler},
    {menu_file, file_menu_handler},
    {menu_edit, edit_menu_handler},
    {menu_batch, batch_menu_handler},
    {menu_internet, web_internet_menu},
    {menu_windows, windows_menu_handler},
};

bool window_open(int32_t kind)
{
    return app_window_of_kind(kind) != nullptr;
}

// The states of the items, by the rules of each menu. Windows that are not open count as
// closed; the front window's kind is that of the active program window.
struct menu_terms {
    bool busy;
    bool settings_or_wizard;
    bool selection;
    bool view_size;
    bool frame_done;  // the running job has processed a video frame
};

menu_terms current_terms()
{
    menu_terms t{};
    t.busy = process_is_busy();
    t.settings_or_wizard = window_open(window_kind_settings) || window_open(window_kind_wizard);
    t.selection = win_proc_list_has_selection();
    // The view sizes act on the input window in front (the output window's join with it).
    window_record* input = app_window_of_kind(window_kind_input);
    t.view_size = input && win_is_front(input) && app_window_services().source_view_size.get() != nullptr;
    window_record* output = app_window_of_kind(window_kind_output);
    t.view_size = t.view_size || (output && win_is_front(output) && app_window_services().output_view_size.get() != nullptr);
    t.frame_done = g_process.frame_done;
    return t;
}

void update_file_menu(const menu_terms& t)
{
    menu_item_enable(menu_file, 0, true);
    menu_item_enable(menu_file, 1, !t.busy);
    if (t.settings_or_wizard) {
        for (int32_t item : {1, 7, 6, 8, 9, 10})
            menu_item_enable(menu_file, item, false);
        menu_item_enable(menu_file, 3, true);
    } else {
        // Close acts on the input, output, wizard and preview windows in front (kinds 1, 2, 6,
        // 7 and 9); the batch window cannot be closed, the others close by their own means.
        const int32_t front = get_window_kind(win_front_window());
        menu_item_enable(menu_file, 3, front == 1 || front == 2 || front == 6 || front == 7 || front == 9);
    }
    menu_item_enable(menu_file, 5, true);
}

// A text field of the front window has the keyboard's focus.
bool front_text_field_focused()
{
    const ditem_rec* field = ditem_get(ditem_active_edit());
    return field && field->kind == ditem_text_field && field->visible && field->window &&
           win_is_active_child(field->window);
}

void update_edit_menu(const menu_terms& t)
{
    menu_item_enable(menu_edit, 0, !t.busy);
    // Cut, Copy, Paste and Clear follow a text field's focus, Add Marker the event-stream
    // window, the in and out points the input window in front.
    const bool text_focus = front_text_field_focused();
    for (int32_t item : {1, 2, 3, 4, 12})
        menu_item_enable(menu_edit, item, !t.busy && text_focus);
    // A still image has no time: no marker, no in or out point.
    const bool still = media_cur_source && media_cur_source->get_source_kind() == 2;
    menu_item_enable(menu_edit, 22, !t.busy && !still && window_open(window_kind_events));
    // The in and out points: the input window's time, while it is in front.
    for (int32_t item : {6, 7, 8})
        menu_item_enable(menu_edit, item, !t.busy && !still && t.view_size);
    menu_item_enable(menu_edit, 10, !t.busy && !t.settings_or_wizard);
}

void update_batch_menu(const menu_terms& t)
{
    menu_item_enable(menu_batch, 0, !t.settings_or_wizard);
    if (!t.busy) {
        menu_item_enable(menu_batch, 1, batch_can_start());
        menu_item_enable(menu_batch, 2, false);
        menu_item_enable(menu_batch, 3, batch_can_stop());
        menu_item_enable(menu_batch, 6, t.selection && window_open(window_kind_batch));
        menu_item_enable(menu_batch, 5, t.selection);
        for (int32_t item : {10, 12, 13, 14})
            menu_item_enable(menu_batch, item, t.selection);
        menu_item_enable(menu_batch, 8, g_batch.state != batch_processing);
        menu_item_enable(menu_batch, 11, true);
    } else {
        // The default folder stays as the run found it.
        for (int32_t item : {1, 8, 5, 6, 10, 11, 12, 13})
            menu_item_enable(menu_batch, item, false);
        menu_item_enable(menu_batch, 2, true);
        menu_item_enable(menu_batch, 3, true);
    }
}

void update_windows_menu(const menu_terms& t)
{
    menu_item_enable(menu_windows, 0, true);
    menu_item_enable(menu_windows, 2, app_window_services().source_window.get() != nullptr && !t.busy &&
                                          (window_open(window_kind_input) || t.selection));
    // While a job runs, Output waits for its first processed frame.
    menu_item_enable(menu_windows, 3, window_open(window_kind_output) && (!t.busy || t.frame_done));
    // Settings Wizard stays greyed in a build without the wizard: the item would do nothing.
    const bool have_wizard = app_window_services().wizard_show.get() != nullptr;
    if (t.settings_or_wizard) {
        menu_item_enable(menu_windows, 5, have_wizard);
        menu_item_enable(menu_windows, 1, false);
    } else {
        menu_item_enable(menu_windows, 5, have_wizard && !t.busy && (t.selection || g_batch.count() == 1));
        menu_item_enable(menu_windows, 1, window_open(window_kind_batch));
        menu_item_enable(menu_windows, 11, false);
    }
    // Advanced Settings reaches the settings window whenever no job runs.
    menu_item_enable(menu_windows, 12, !t.busy);
    for (int32_t item = 7; item <= 10; ++item)
        menu_item_enable(menu_windows, item, t.view_size);
}

}  // namespace

void menu_item_enable(int32_t menu, int32_t item, bool enable)
{
    if (item == 0) {
        for (int32_t i = 1; i <= 9; ++i)
            menu_item_enable(menu, i, enable);
        return;
    }
    if (int32_t command = win_mdi_menuitem_mac2win(menu, item))
        menu_enable_item(command, enable);
}

void app_menus_update()
{
    if (g_app.quit)
        return;
    menu_terms t = current_terms();
    update_file_menu(t);
    update_edit_menu(t);
    menu_item_enable(menu_internet, 0, true);
    menu_item_enable(menu_internet, 11, true);
    update_batch_menu(t);
    update_windows_menu(t);
    w32_draw_menu_bar(app_frame_window());
}

namespace {

}  // namespace

void win_mdi_menuitem_win2mac(int32_t* menu, int32_t* item, int32_t command)
{
    int32_t found_menu = 0;
    int32_t found_item = 0;
    for (const menu_item_row* row = menu_items; row->menu != -1; ++row) {
        if (row->command == command) {
            found_menu = row->menu_again;
            found_item = row->item;
            break;
        }
    }
    if (menu)
        *menu = found_menu;
    if (item)
        *item = found_item;
}

int32_t win_mdi_menuitem_mac2win(int32_t menu, int32_t item)
{
    for (const menu_item_row* row = menu_items; row->menu != -1; ++row)
        if (row->menu == menu && row->item == item)
            return row->command;
    return 0;
}

// The commands that run without the table (the system report and help) join here with their
// modules; until then they do nothing, as a greyed item does. A command runs only while its
// item on the menu bar is enabled: an accelerator or context-menu command whose item is
// greyed or missing from the menu bar does nothing.
void app_menu_command(int32_t command, int32_t, int32_t)
{
    if (command >= preset_first && command <= preset_last + preset_custom_last) {
        // The batch window's preset pop-up: a stock group's item, the wizard, or one of the
        // user's settings.
        int32_t group = 0;
        int32_t item = 0;
        if (command < 31000) {
            group = command / 1000 - 17;
            item = command % 1000;
        } else if (command == 32000) {
            group = 15;
        } else if (command >= preset_last) {
            group = 17;
            item = command - preset_last + 1;
        } else {
            return;
        }
        if (win_process_view().preset_select)
            win_process_view().preset_select(item, group);
        return;
    }
    if (command == command_save_named_setting) {
        app_save_named_setting();
        return;
    }
    if (command == command_system_report) {
        sys_config_save();
        return;
    }
    if (command == command_technical_support) {
        web_help_command(command);
        return;
    }
    // The priority commands and the list's Clear Project Status come from the batch list's
    // menus, not the menu bar.
    if (command >= command_priority_first && command <= command_priority_first + 9) {
        win_process_set_priority(int16_t(10 - (command - command_priority_first)));
        return;
    }
    if (command == command_list_clear_status) {
        if (!process_is_busy())
            win_process_update_selected();
        return;
    }
    int32_t menu = 0;
    int32_t item = 0;
    win_mdi_menuitem_win2mac(&menu, &item, command);
    // The states are recomputed first: not every change of state updates the menus, and a
    // command must not run on a state older than the one it acts on.
    app_menus_update();
    const bool enabled = menu_item_is_enabled(command);
    w32_trace_line(("command " + std::to_string(command) + (enabled ? "" : " greyed")).c_str());
    if (!enabled)
        return;
    app_menu_select(menu, item);
}

void app_menu_select(int32_t menu, int32_t item)
{
    for (const menu_handler_row& row : menu_handlers) {
        if (row.menu == menu) {
            row.handler(item);
            return;
        }
    }
}

namespace {

// File > Add Files; after the third one a note tells that files can be dropped on the window.
void app_add_files_command()
{
    if (app_batch().add_files)
        app_batch().add_files();
    if (g_batch.add_files_count < INT16_MAX && ++g_batch.add_files_count == 3)
        hi_note_res(1011);
}

}  // namespace

// Items 6 New Batch, 8 Add Files and 10 Save Batch As join here with the batch window; 2 and
// 4 are separators.
void app_file_menu(int16_t item)
{
    switch (item) {
    case 1:
        cmd_open();
        break;
    case 3:
        cmd_close_window();
        break;
    case 5:
        app_request_stop(true);
        break;
    case 6:
        cmd_open_batch(nullptr);
        break;
    case 7:
        cmd_open_sequence();
        break;
    case 8:
        app_add_files_command();
        break;
    case 9:
        cmd_flatten_movies();
        break;
    case 10:
        batch_save_as();
        break;
    default:
        break;
    }
}

// Items 1 Encode, 2 Pause, 3 Stop, 5 Clear Project Status, 6 Remove Selected, 12 Group, 13
// Ungroup and 14 Skip; the log and destination items join here with the batch window's commands.
void app_batch_menu(int16_t item)
{
    switch (item) {
    case 1:
        cmd_start();
        break;
    case 2:
        cmd_pause();
        break;
    case 3:
        // Stop closes the running job and the program ends after it, as a Stop from the
        // remote control or an automation client does.
        if (process_is_busy())
            app_request_stop(false);
        break;
    case 5:
        win_process_update_selected();
        break;
    case 6:
        win_process_remove_selected();
        break;
    case 9:
        cmd_specify_settings();
        break;
    case 10:
        // Set Custom Destination: the destination dialogs' command.
        if (app_window_services().edit_destination)
            app_window_services().edit_destination();
        break;
    case 11:
        // Set Default Destination: the folder chooser; a cancel keeps the folder there was.
        if (batch_choose_dest_folder(nullptr) == 0 && batch_window().refresh)
            batch_window().refresh();
        break;
    case 12:
        win_process_set_entry_word();
        break;
    case 13:
        win_process_clear_entry_word();
        break;
    case 14:
        win_process_mark_selected();
        break;
    default:
        break;
    }
}

// Stores the current setting (the wizard's result once the wizard exists) under a name the
// user gives, in "My Custom Settings". Applying it to the selected batch entries and listing
// it among the user's presets join here with the wizard and the batch window's presets.
int16_t app_save_named_setting()
{
    if (const auto& wizard = app_window_services().wizard_save_named; wizard && wizard())
        return 0;
    char name[256] = "";
    return settings_save_as_named(name);
}
