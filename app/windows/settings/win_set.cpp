/*
 * Steers the settings window: which setting is being edited, which tab shows, which buttons work,
 * and what goes to the batch when the window closes. The target is either a named setting or a
 * batch item's own, and it decides the layout, the title and the buttons. Layout, button states,
 * title and refusals are worked out by functions that take plain facts, while the rest gathers
 * those facts from the shared state g_set and passes the results to the view. win_set_init resets
 * that state, so it has to run before the window is used.
 */
#include "app/windows/settings/win_set.h"

#include "app/commands/app_menus.h"
#include "app/commands/app_window_services.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_alerts.h"
#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/settings/win_set_pane_redraw.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab.h"
#include "app/windows/settings/win_set_tab_output.h"
#include "app/windows/settings/win_set_tab_video.h"
#include "app/windows/settings/win_set_tab_image.h"
#include "app/windows/settings/win_set_view.h"
#include "base/text_res.h"
#include "platform/win/w32_menus.h"
#include "batch/batch_queue.h"
#include "engine/process_state.h"
#include "settings/settings_commands.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_file.h"
#include "settings/settings_formats.h"
#include "settings/settings_list.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

win_set_state g_set;

// A batch item keeps a setting name of at most this many bytes.
constexpr size_t batch_name_bytes = 31;
constexpr int16_t list_shift_item = 1000;    // the list out of view for a batch item's setting
constexpr int16_t buttons_shift_item = 500;  // and its buttons
constexpr int16_t button_width = 70;
constexpr int16_t wide_button_width = 90;
constexpr int16_t button_height = 20;

gdi_rect rect_at(int32_t left, int32_t top, int32_t width, int32_t height)
{
    return gdi_rect{top, left, top + height, left + width};
}

bool wizard_open()
{
    return app_window_of_kind(window_kind_wizard) != nullptr;
}

bool window_exists()
{
    return g_set.window != nullptr;
}

std::string current_name()
{
    return std::string(settings_current_name, strnlen(settings_current_name, sizeof settings_current_name));
}

std::string text_of(int16_t id)
{
    char buffer[text_res_buffer_size];
    text_res_load(id, buffer, sizeof buffer);
    return buffer;
}

int32_t selected_rows(int16_t* first)
{
    int32_t n = 0;
    *first = -1;
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (win_process_is_selected(i)) {
            if (n++ == 0)
                *first = i;
        }
    return n;
}

// The selected batch row that carries its own setting; -1 when none.
int16_t custom_row()
{
    for (int16_t i = 0; i < g_batch.count(); ++i) {
        if (!win_process_is_selected(i))
            continue;
        batch_entry entry;
        if (batch_get_item(i, &entry) == 0 && std::strncmp(entry.setting_name, settings_custom_name,
                                                           sizeof entry.setting_name) == 0)
            return i;
    }
    return -1;
}

// Selects the row of a batch that holds just one, so the wizard has a row to work on; with zero or
// several rows the selection stays as it is.
bool one_row_in_batch_selected()
{
    if (g_batch.count() != 1)
        return false;
    win_process_select_all();
    return true;
}

// The pane area's part that the tab switch repaints: the column and the panes beside it.
gdi_rect tab_column_rect()
{
    // The column is 83 pixels wide and has 22 for a tab: without extra width, six tabs give a
    // rectangle from (209, 8) to (292, 140).
    const int32_t left = g_set.extra_width + 209;
    return gdi_rect{8, left, 8 + 22 * g_set.tab_count, g_set.extra_width + 292};
}

void build_current_tab()
{
    if (window_exists())
        win_set_build_tab_panes(int16_t(g_set.current_tab));
}

// Alternates are made only of QuickTime movies and images.
bool alternates_formats_fit(const std::vector<std::string>& names)
{
    // Each setting is loaded to read its output format, so the check has side effects; it stops at
    // the first one that fails to load or has another format.
    for (const std::string& name : names) {
        if (settings_load_named(name.c_str()) != 0)
            return false;
        const uint8_t format = settings_copy_by_selector(g_set.target).output_format;
        if (format != settings_fmt::quicktime && format != settings_fmt::qtif)
            return false;
    }
    return true;
}

void show_refusal(int16_t note, const std::string& long_name)
{
    if (note == win_set_refused_long_name) {
        hi_note(text_res_fill(win_set_text_name_too_long, {long_name}).c_str());
        return;
    }
    hi_note_res(note);
}

// Hands the checked names to the selected rows; the names were checked to fit before.
void apply_names(const std::vector<std::string>& names, bool alternates)
{
    const size_t count = std::min(names.size(), size_t(win_set_max_applied));
    std::vector<char[256]> buffers(count);
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buffers[i], 101, "%s", names[i].c_str());
    }
    win_proc_apply_settings(int32_t(count), buffers.data(), alternates);
}

}  // namespace

win_set_state& win_set_now()
{
    return g_set;
}

// The item layout has one fixed width. A named setting's width stops at 32767, the largest value
// the int16_t can carry.
int16_t win_set_snap_width(uint8_t target, int32_t width)
{
    if (target == win_set_target_item)
        return win_set_item_width;
    return int16_t(std::clamp<int32_t>(width, win_set_min_width, 32767));
}

void win_set_clamp_size(int32_t* width, int32_t* height, int32_t screen_width, int32_t screen_height)
{
    // Both upper limits are raised to the minimum first: std::clamp needs a low bound no greater
    // than the high one, and a screen smaller than the minimum would break that. The minimum wins
    // there, so the window may be larger than the screen.
    const int32_t max_w = std::max<int32_t>(win_set_min_width, std::min<int32_t>(screen_width, 32767));
    const int32_t max_h = std::max<int32_t>(win_set_min_height, std::min<int32_t>(screen_height, win_set_max_height));
    *width = std::clamp<int32_t>(*width, win_set_min_width, max_w);
    *height = std::clamp<int32_t>(*height, win_set_min_height, max_h);
}

// Places the list, buttons, panes and scroll bar in window coordinates from one horizontal offset,
// dx. At the minimum width dx is 0 and the panes span x 292 to 628; extra width widens the list
// and pushes the rest right. For an item dx is -200, which brings the panes to 92 to 428.
win_set_geometry win_set_layout_for(uint8_t target, int32_t width, int32_t height)
{
    win_set_geometry g;
    g.width = win_set_snap_width(target, width);
    g.height = int16_t(std::clamp<int32_t>(height, 0, win_set_max_height));
    g.extra_width = target == win_set_target_item ? int16_t(-200) : int16_t(g.width - win_set_min_width);
    const int32_t dx = g.extra_width;
    const int32_t h = g.height;
    const int32_t list_shift = target == win_set_target_item ? list_shift_item : 0;
    const int32_t buttons_shift = target == win_set_target_item ? buttons_shift_item : 0;
    g.list = gdi_rect{18, 18 - list_shift, h - 40, dx + 190 - list_shift};
    const int32_t list_right = dx + 190;
    g.buttons = gdi_rect{h - 155, list_right - buttons_shift, h - 10, list_right + 80 - buttons_shift};
    g.pane = gdi_rect{8, dx + 292, h - 40, dx + 628};
    // Six buttons at a pitch of 23 pixels with 20 of height leave gaps of 3; the sixth begins 120
    // below the top of the area's first button offset of 5 less 5, and ends at 140, inside the
    // area's 145.
    for (int16_t n = 1; n <= 6; ++n)
        g.button[n - 1] = rect_at(g.buttons.left + 7, g.buttons.top + 5 + 23 * (n - 1), button_width, button_height);
    // An item's OK hangs from the right edge of the panes, at x 331. A named setting's sits 97
    // from the window's right, with the alternates button another 97 to its left and 7 pixels
    // between them.
    const int32_t ok_x = target == win_set_target_item ? g.pane.right - 97 : g.width - 97;
    g.button[win_set_button_ok - 1] = rect_at(ok_x, h - 30, wide_button_width, button_height);
    g.button[win_set_button_alternates - 1] = rect_at(g.width - 194, h - 30, wide_button_width, button_height);
    g.button[win_set_button_wizard - 1] = rect_at(g.pane.left, h - 30, wide_button_width, button_height);
    g.scroll_bar = gdi_rect{g.pane.top, g.pane.right - 16, g.pane.bottom, g.pane.right};
    return g;
}

// Decides from the facts alone which buttons work; the array is indexed by button number less 1.
// With a modified own setting selected and no wizard open, Save and Revert are on while Save As,
// Rename and Delete are off.
std::array<bool, win_set_button_count> win_set_button_states(const win_set_button_facts& f)
{
    std::array<bool, win_set_button_count> on{};
    on[win_set_button_ok - 1] = true;
    on[win_set_button_alternates - 1] = true;
    if (f.wizard_open)
        return on;  // buttons 1 to 6 and the wizard stay off
    const bool m = f.modified && f.selected;
    on[win_set_button_new - 1] = true;
    on[win_set_button_save - 1] = m;
    on[win_set_button_save_as - 1] = f.selected && !f.own_selected;
    on[win_set_button_rename - 1] = f.selected && !f.own_selected;
    on[win_set_button_revert - 1] = m;
    on[win_set_button_wizard - 1] = f.target == win_set_target_named && (f.row_selected || f.batch_count == 1);
    on[win_set_button_delete - 1] = f.selected && !f.own_selected && !f.untitled_selected && !f.focus_is_folder;
    return on;
}

// With fewer than two selected the title carries the name, such as ": [Web *]" after the window's
// text when a setting named Web has changes. With several selected no single name would be right,
// so it is left out.
std::string win_set_title_for(uint8_t target, int32_t selected, const std::string& name, bool modified)
{
    if (target == win_set_target_item)
        return text_of(win_set_text_item_title);
    std::string title = text_of(win_set_text_title);
    if (selected < 2)
        title += ": [" + name + (modified ? " *]" : "]");
    return title;
}

// Returns 0 when the window may close, otherwise the note to show. Without apply nothing is
// refused. The count comes first, then an item's own setting mixed with others or meant for
// several rows, then the names: 31 bytes pass, 32 do not, and the own setting's name is exempt.
int16_t win_set_dismiss_refusal(const win_set_dismiss_facts& f, std::string* long_name)
{
    const int32_t n = int32_t(f.names.size());
    const bool own = std::find(f.names.begin(), f.names.end(), settings_custom_name) != f.names.end();
    if (f.apply && n > win_set_max_applied)
        return win_set_note_too_many;
    if (f.apply && own && (n >= 2 || f.selected_rows >= 2))
        return win_set_note_own_with_others;
    // Every name is checked before a row changes, so that a group is never half given.
    if (f.apply && f.target == win_set_target_named)
        for (const std::string& name : f.names)
            if (name != settings_custom_name && name.size() > batch_name_bytes) {
                if (long_name)
                    *long_name = name;
                return win_set_refused_long_name;
            }
    return 0;
}

void win_set_init()
{
    g_set = win_set_state{};
    win_set_tabs_init();
    win_set_panes_init();
    win_set_tab_output_install();
    win_set_tab_video_install();
    win_set_picture_tabs_install();
    g_set.geometry = win_set_layout_for(win_set_target_named, win_set_min_width, win_set_min_height);
}

void win_set_shutdown()
{
    if (window_exists())
        win_set_dispose();
    win_set_panes_free();
}

int16_t win_set_set_target(int32_t target)
{
    g_set.target = uint8_t(target);
    return 0;
}

uint8_t win_set_target()
{
    return g_set.target;
}

void win_set_select(int32_t tab)
{
    g_set.list_flags[0] = g_set.list_flags[1] = 0;
    g_set.chosen_name.clear();
    if (tab != g_set.current_tab && tab >= 1 && tab <= win_set_tab_total) {
        g_set.current_tab = int16_t(tab);
        if (window_exists()) {
            win_set_inval(g_set.geometry.pane, win_set_part_panes, false);
            build_current_tab();
        }
    }
    // Back from an item's own setting, the window gets its list and width again.
    const bool was_item = g_set.target == win_set_target_item;
    g_set.target = win_set_target_named;
    if (!window_exists()) {
        win_set_view_open();
    } else {
        if (was_item) {
            win_set_view_size_limits();
            win_set_resize(g_set.window);
        }
        win_set_view_show();
    }
    app_menus_update();
}

void win_set_edit_item()
{
    const int32_t item = g_batch.current_index;
    if (item < 0 || item >= g_batch.count() || process_is_busy())
        return;
    // An item without changes of its own starts from the defaults with every option off.
    settings_load_item_modified(item);
    g_set.list_flags[0] = g_set.list_flags[1] = 0;
    g_set.chosen_name.clear();
    // The item's tabs leave the summary and preset tabs as the named setting's left them:
    // work those out first, so that a window opened on an item first shows them as it would
    // after the named setting.
    win_set_tabs_recompute(win_set_target_named);
    // Set after the recomputation above and before the window opens or resizes, since the layout
    // follows the target.
    g_set.target = win_set_target_item;
    if (!window_exists())
        win_set_view_open();
    if (!window_exists())
        return;
    win_set_view_size_limits();
    win_set_resize(g_set.window);
    win_set_force_update();
    win_set_view_show();
    app_menus_update();
    w32_trace_line("settings window on the item");
}

bool win_set_is_open()
{
    return window_exists() && win_is_visible(g_set.window);
}

// Closes the window by hiding it, and gives the selected settings to the selected batch rows when
// apply is set. Returns 0, or the number of the refusal, in which case the window stays open and
// no name has been handed out. Saving comes first and the checks next, so a refusal does not lose
// an item's edits.
int16_t win_set_dismiss(int16_t apply)
{
    const bool alternates = g_set.last_button == win_set_button_alternates;
    // Step 2: the item's own setting as edited goes back to its item.
    if (g_set.target == win_set_target_item && g_batch.current_index >= 0)
        settings_save_item_modified(g_batch.current_index);
    if (g_app.quit)
        return 0;
    win_set_dismiss_facts facts;
    facts.apply = apply != 0;
    facts.alternates = alternates;
    facts.target = g_set.target;
    facts.names = g_set.list.selected_names();
    int16_t first_row = -1;
    facts.selected_rows = selected_rows(&first_row);
    std::string long_name;
    if (const int16_t note = win_set_dismiss_refusal(facts, &long_name)) {
        show_refusal(note, long_name);
        return note;
    }
    const bool own = std::find(facts.names.begin(), facts.names.end(), settings_custom_name) != facts.names.end();
    // An own setting with exactly one selected row goes back to that row before anything loads
    // another over it.
    if (own && facts.names.size() == 1 && facts.selected_rows == 1)
        settings_save_to_item(first_row);
    if (alternates && facts.apply && !alternates_formats_fit(facts.names)) {
        hi_note_res(win_set_note_not_quicktime);
        return win_set_note_not_quicktime;
    }
    if (window_record* wizard = app_window_of_kind(window_kind_wizard))
        app_window_close(wizard);
    win_set_select_select();
    if (window_exists()) {
        // Hidden, not disposed of: win_set_select finds the window still there and shows it again.
        // Names go to the rows for a named setting; an item's own was saved above.
        win_set_view_hide();
        if (facts.apply && g_set.target == win_set_target_named)
            apply_names(facts.names, alternates);
        app_menus_update();
    }
    return 0;
}

// Takes the panes down while the window still exists, then the view. Clearing the pointer last
// makes window_exists() false, which the guards here rely on.
void win_set_dispose()
{
    win_set_dispose_tab_panes();
    win_set_panes_attach(nullptr);
    win_set_view_dispose();
    g_set.window = nullptr;
}

// Recomputes the geometry from the window's content size. If the layout does not accept the width,
// the window is set to the one it chose, for example the fixed item width; then tabs, controls and
// panes are placed from the same numbers.
void win_set_resize(window_record* window)
{
    if (!window)
        return;
    int32_t width = 0;
    int32_t height = 0;
    win_set_view_content_size(&width, &height);
    const win_set_geometry g = win_set_layout_for(g_set.target, width, height);
    if (g.width != width)
        win_set_view_size(g.width, g.height);
    g_set.geometry = g;
    g_set.extra_width = g.extra_width;
    win_set_tabs_place(g.extra_width);
    win_set_view_place_controls();
    group_resize(1);
    win_set_update_tabs();
    win_set_dirty(win_set_part_layout, false);
}

// The order matters: the tabs are recomputed for the target, then placed, and then the current tab
// passes through win_set_tab_fallback. The current tab may change here without its panes being
// built, so win_set_force_update builds them right after.
void win_set_update_tabs()
{
    win_set_tabs_recompute(g_set.target);
    win_set_tabs_place(g_set.extra_width);
    g_set.current_tab = win_set_tab_fallback(g_set.current_tab);
    win_set_inval(tab_column_rect(), win_set_part_tabs, false);
}

void win_set_force_update()
{
    if (!window_exists())
        return;
    win_set_update_tabs();
    build_current_tab();
    win_set_inval(g_set.geometry.pane, win_set_part_all, false);
}

// Gathers the facts for win_set_button_states and keeps its answer in g_set.enabled, which also
// decides whether win_set_button_hit accepts a button.
void win_set_buttons_enable(window_record* window)
{
    if (!window)
        return;
    std::string selected;
    win_set_button_facts f;
    f.wizard_open = wizard_open();
    f.selected = g_set.list.first_selected_name(&selected);
    f.modified = settings_modified;
    f.own_selected = selected == settings_custom_name;
    f.untitled_selected = selected == settings_untitled_name;
    f.focus_is_folder = g_set.list.focus_is_folder();
    f.target = g_set.target;
    int16_t first = -1;
    f.row_selected = selected_rows(&first) > 0;
    f.batch_count = g_batch.count();
    g_set.enabled = win_set_button_states(f);
    win_set_view_enable_buttons();
}

void win_set_update_title()
{
    if (!window_exists())
        return;
    // Done before the title is compared, so the summary is repainted even when the title stays the
    // same.
    if (g_set.current_tab == win_set_summary_tab)
        win_set_view_invalidate_all();
    const std::string title =
        win_set_title_for(g_set.target, g_set.list.selected_count(), current_name(), settings_modified);
    if (title == g_set.title)
        return;
    g_set.title = title;
    win_set_view_title(title);
}

// Adds to the parts already waiting; no bit is cleared here. With now set the whole window is
// invalidated, not just the parts.
void win_set_dirty(uint32_t parts, bool now)
{
    g_set.redraw_mask |= parts;
    if (now)
        win_set_view_invalidate_all();
}

void win_set_inval(const gdi_rect& r, uint32_t parts, bool now)
{
    win_set_view_invalidate(r);
    win_set_dirty(parts, now);
}

void win_set_fill_list()
{
    g_set.list.fill();
    win_set_view_fill_list();
}

std::string win_set_current_name()
{
    return current_name();
}

bool win_set_select_get_name(std::string* out)
{
    return g_set.list.first_selected_name(out);
}

void win_set_select_named(const std::string& name)
{
    g_set.list.select_only(name);
    win_set_view_sync_checks();
}

bool win_set_something_selected()
{
    return window_exists() && g_set.list.selected_count() >= 1;
}

bool win_set_two_selected()
{
    return window_exists() && g_set.list.selected_count() >= 2;
}

// Makes the first selected setting the current one. If it already is, nothing is loaded, so
// unsaved changes survive.
void win_set_change_to_named(bool from_wizard)
{
    (void)from_wizard;  // the wizard's list is the wizard's own
    std::string name;
    if (!g_set.list.first_selected_name(&name))
        return;
    g_set.chosen_name = name;
    if (name == current_name())
        return;
    // An item's own setting under edit goes back to its row first, because the load below replaces
    // it. Without such a row the load is made for row 0.
    const int16_t row = win_set_find_custom_item();
    if (current_name() == settings_custom_name && row >= 0)
        settings_save_to_item(row);
    settings_load_for_item(row >= 0 ? row : 0, name.c_str());
}

void win_set_select_select()
{
    const int32_t n = g_set.list.selected_count();
    if (n == 1) {
        std::string name;
        g_set.list.first_selected_name(&name);
        if (settings_load_named(name.c_str()) == 0) {
            g_set.list_flags[0] = g_set.list_flags[1] = 1;
            win_set_buttons_enable(g_set.window);
        }
    } else if (n > 1) {
        win_set_update_title();
    }
}

// Code 3 loads the selected setting, then refreshes buttons and title from it; code 4 does what OK
// does. Other codes, and any click while a job runs, are ignored.
void win_set_list_click(int16_t code)
{
    if (process_is_busy())
        return;
    if (code == 3) {
        win_set_change_to_named(false);
        win_set_buttons_enable(g_set.window);
        win_set_update_title();
    } else if (code == 4) {
        win_set_dismiss(1);
    }
}

int16_t win_set_find_custom_item()
{
    return custom_row();
}

namespace {

// Refills the list and checks the current setting (new, save as), or the first setting.
void refill_and_select(const std::string& name)
{
    win_set_fill_list();
    if (name.empty() || !g_set.list.select_only(name)) {
        g_set.list.select_none();
        g_set.list.set_selected(0, true);
    }
    win_set_view_sync_checks();
    win_set_update_title();
}

// An item's own setting is saved into its batch row; every other goes through the named save.
// hit_revert makes the same choice.
void hit_save()
{
    std::string selected;
    g_set.list.first_selected_name(&selected);
    const int16_t row = custom_row();
    if (selected == settings_custom_name && row >= 0)
        settings_cmd_save_to_item(row);
    else
        settings_cmd_save();
}

void hit_rename()
{
    const std::string old_name = current_name();
    if (settings_cmd_rename() == 0)
        refill_and_select(current_name() != old_name ? current_name() : old_name);
}

void hit_revert()
{
    std::string selected;
    g_set.list.first_selected_name(&selected);
    const int16_t row = custom_row();
    if (selected == settings_custom_name && row >= 0)
        settings_revert_item(row);
    else
        settings_revert_named();
}

// Deletes every checked setting. "Untitled" is loaded only when the current setting's file
// really went; a file that cannot be deleted is reported by the storage layer and stays.
void hit_delete()
{
    if (!hi_confirm(text_of(win_set_text_delete_question).c_str()))
        return;
    settings_rescan_folder();
    const std::string current = current_name();
    bool current_went = false;
    for (const std::string& name : g_set.list.selected_names()) {
        const int16_t err = settings_cmd_delete(name.c_str());
        if (name == current && settings_list_find(name.c_str()) < 0)
            current_went = true;
        (void)err;  // reported where it happened
    }
    if (current_went) {
        // Clears the name and both flags first so that the deleted setting does not count as saved
        // or modified; if "Untitled" will not load, settings_reset_current steps in.
        settings_current_name[0] = 0;
        settings_saved = false;
        settings_modified = false;
        if (settings_load_named(settings_untitled_name) != 0)
            settings_reset_current();
    }
    refill_and_select("");
}

void hit_wizard()
{
    g_prefs.set_i16(prefs_at_edit_method, 2);
    prefs_update();
    // Has to come before the wizard is shown: win_set_dismiss closes an open wizard window. The 0
    // hides this window without giving settings to rows.
    win_set_dismiss(0);
    one_row_in_batch_selected();
    if (app_window_services().wizard_show)
        app_window_services().wizard_show();
}

// Fewer than two settings make no alternates, so three texts joined by spaces are shown instead
// and the window stays open.
void hit_alternates()
{
    if (g_set.list.selected_count() < 2) {
        const std::string text = text_of(win_set_text_alternates_1) + " " + text_of(win_set_text_alternates_2) +
                                 " " + text_of(win_set_text_alternates_3);
        hi_note(text.c_str());
        return;
    }
    win_set_dismiss(1);
}

}  // namespace

// Ignores a button that was off at the last win_set_buttons_enable. The button is recorded before
// the switch because win_set_dismiss reads it. Afterwards buttons and title are refreshed whatever
// the command did, also when it failed.
void win_set_button_hit(int16_t button)
{
    if (button < 1 || button > win_set_button_count || !g_set.enabled[size_t(button - 1)])
        return;
    g_set.last_button = button;
    switch (button) {
    case win_set_button_new: {
        char name[256] = {};
        if (settings_cmd_new(name))
            refill_and_select(current_name());
        break;
    }
    case win_set_button_save: hit_save(); break;
    case win_set_button_save_as: {
        char name[256] = {};
        std::snprintf(name, sizeof name, "%s", settings_current_name);
        if (settings_save_as_named(name) == 0)
            refill_and_select(current_name());
        break;
    }
    case win_set_button_rename: hit_rename(); break;
    case win_set_button_revert: hit_revert(); break;
    case win_set_button_delete: hit_delete(); break;
    case win_set_button_ok: win_set_dismiss(1); break;
    case win_set_button_alternates: hit_alternates(); break;
    case win_set_button_wizard: hit_wizard(); break;
    }
    win_set_buttons_enable(g_set.window);
    win_set_update_title();
}

// Switches tabs by noting the change for the redraw and invalidating the panes and the tab column.
// old_tab and new_tab count from 0 while tabs count from 1: going from tab 2 to 5 stores 1 and 4.
void win_set_tab_hit(int16_t tab)
{
    if (tab == g_set.current_tab || tab < 1 || tab > win_set_tab_total)
        return;
    if (wizard_open()) {
        w32_beep();
        return;
    }
    g_set.old_tab = int16_t(g_set.current_tab - 1);
    g_set.new_tab = int16_t(tab - 1);
    win_set_tab_at(g_set.current_tab).redraw = 1;
    win_set_tab_at(tab).redraw = 1;
    g_set.switching = 1;
    g_set.current_tab = tab;
    build_current_tab();
    gdi_rect panes = g_set.geometry.pane;
    panes.right -= 16;
    win_set_inval(panes, win_set_part_panes, false);
    const gdi_rect column{panes.top, panes.left - win_set_tab_width,
                          panes.top + win_set_tab_step * win_set_tabs_visible_count(), panes.left};
    win_set_inval(column, win_set_part_tabs, false);
}

// True just when the current tab changed: a click on the tab already shown, or one refused while
// the wizard is open, gives false. The second rectangle counts while the summary tab is shown.
// Right and bottom edges lie outside, so touching rectangles do not both match.
bool win_set_click_tabs(int32_t x, int32_t y)
{
    const auto inside = [x, y](const gdi_rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    for (int16_t t = 1; t <= win_set_tab_total; ++t) {
        const win_set_tab& tab = win_set_tab_at(t);
        if (!tab.visible)
            continue;
        if (inside(tab.rect) || (g_set.current_tab == win_set_summary_tab && inside(tab.summary_rect))) {
            const int16_t before = g_set.current_tab;
            win_set_tab_hit(t);
            return g_set.current_tab != before;
        }
    }
    return false;
}

bool win_set_key(int32_t key)
{
    if (key != '\r' && key != 3)  // Return, Enter
        return false;
    win_set_dismiss(1);
    return true;
}

// Resizes to the wanted size. Height is held to the screen, width only to the window's minimum and
// the int16_t range, and the clamp comes before the casts so that neither overflows.
void win_set_grow(int32_t width, int32_t height)
{
    win_set_clamp_size(&width, &height, 32767, win_set_view_screen_height());
    win_set_view_size(int16_t(width), int16_t(height));
    // A batch item's setting has its own narrow width, which is not the window's usual size.
    if (g_set.target == win_set_target_named) {
        g_prefs.set_i16(prefs_at_settings_width, width);
        g_prefs.set_i16(prefs_at_settings_height, height);
        prefs_update();
    }
    win_set_set_first_shown(1);
    win_set_resize(g_set.window);
    build_current_tab();
    win_set_view_invalidate_all();
}

void win_set_edit(int32_t command)
{
    // Commands 1 to 4 and 12 pass; the view is also told whether a job is running.
    if (!window_exists() || command < 1 || (command > 4 && command != 12))
        return;
    win_set_view_edit(command, process_is_busy());
}
