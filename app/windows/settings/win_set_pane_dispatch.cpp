#include "app/windows/settings/win_set_pane_dispatch.h"

#include "app/services/app_prefs.h"
#include "app/windows/settings/win_set_pane_redraw.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "controls/ditem.h"
#include "engine/engine_wiring.h"
#include "engine/process_state.h"
#include "engine/wm/wm_tables.h"
#include "mpeg/mpeg_settings_hooks.h"
#include "settings/settings_current.h"
#include "settings/settings_option.h"

#include <array>

namespace {

constexpr int16_t tab_count = 17;
constexpr uint8_t format_mpeg1 = 51;
constexpr uint8_t deinterlace_intelecine = 4;
constexpr uint8_t deinterlace_even = 2;

// The tabs' handlers by tab number (index 0 unused). The tabs not built yet have empty
// entries; tabs 7 and 12 to 17 have no panes.
std::array<win_set_tab_handlers, tab_count + 1>& handlers()
{
    static std::array<win_set_tab_handlers, tab_count + 1> table{};
    return table;
}

bool valid_tab(int16_t tab)
{
    return tab >= 1 && tab <= tab_count;
}

void refresh_items(int16_t tab, std::initializer_list<int16_t> items)
{
    for (int16_t item : items)
        win_set_group_refresh(item, tab);
}

void refresh_range(int16_t tab, int16_t from, int16_t to)
{
    for (int16_t item = from; item <= to; ++item)
        win_set_group_refresh(item, tab);
}

settings_record& edited_setting()
{
    return settings_copy_by_selector(win_set_panes_host().target == 2 ? settings_sel_item : settings_sel_current);
}

// What switching a group on or off does to other groups: some only refresh others, some
// re-stack the tab from a given group; every other group re-stacks from itself.
void toggle_follow_ups(int16_t tab, int16_t item, int32_t value)
{
    if (tab == 5 && item == 15) {
        refresh_items(5, {3, 4, 10, 42});
        group_resize(3);
    } else if (tab == 2 && item == 1) {
        refresh_range(2, 2, 11);
        group_resize(2);
    } else if (tab == 8 && (item == 3 || item == 5)) {
        refresh_items(8, {28});
    } else if (tab == 3 && item == 5) {
        settings_record& current = settings_copy_by_selector(settings_sel_current);
        if (current.video_process_deinterlace_type == deinterlace_intelecine)
            current.video_process_deinterlace_type = deinterlace_even;
        refresh_items(3, {4});
    } else if (tab == 1 && item == 6) {
        refresh_items(1, {19});
    } else if (tab == 1 && item == 22 && value == 0) {
        refresh_items(1, {21, 22});
    } else {
        // A Video CD takes the Video CD parameters (its frame size by the TV standard). The
        // stock Video CD recipe is not the one: it makes the setting NTSC and switches this very
        // group off again.
        if (tab == 1 && item == 22 && edited_setting().output_format == format_mpeg1)
            mpeg_ptools_vcd_defaults(edited_setting());
        group_resize(item);
    }
}

// The Windows Media routines fill and set pop-ups by dialog item, and redraw a group by item.
void wm_set_menu_items(int16_t index, const char (*entries)[33], int16_t count)
{
    ditem_set_menu_items(index, count, entries);
}

void wm_set_value(int16_t index, int16_t value)
{
    ditem_set_value(index, value);
}

void wm_redraw(int16_t item)
{
    win_set_group* g = win_set_group_at(item);
    if (!g || item > win_set_group_count())
        return;
    win_set_groups_snapshot();
    win_set_group_refresh(item, win_set_built_tab());
    win_set_group_place(item, g->top);
    win_set_panes_apply_visibility();
    win_set_groups_redraw_changed();
}

const wm_pane_services pane_services{wm_set_menu_items, wm_set_value, wm_redraw};

}  // namespace

void win_set_panes_install_services()
{
    wm_pane_services_install(&pane_services);
}

void win_set_panes_remove_services()
{
    if (wm_pane_services_installed() == &pane_services)
        wm_pane_services_install(nullptr);
}

win_set_tab_handlers win_set_tab_handlers_of(int16_t tab)
{
    return valid_tab(tab) ? handlers()[size_t(tab)] : win_set_tab_handlers{};
}

win_set_tab_handlers win_set_tab_handlers_replace(int16_t tab, const win_set_tab_handlers& replacement)
{
    if (!valid_tab(tab))
        return {};
    const win_set_tab_handlers previous = handlers()[size_t(tab)];
    handlers()[size_t(tab)] = replacement;
    return previous;
}

void win_set_group_refresh(int16_t item, int16_t tab)
{
    if (valid_tab(tab) && handlers()[size_t(tab)].refresh)
        handlers()[size_t(tab)].refresh(item);
}

void win_set_control_changed(w32_hwnd window, int32_t id, int32_t value)
{
    if (process_is_busy())
        return;
    int16_t tab = 0, item = 0;
    win_set_split_item_id(id, &tab, &item, nullptr);
    win_set_groups_snapshot();
    if (valid_tab(tab) && handlers()[size_t(tab)].changed)
        handlers()[size_t(tab)].changed(window, id, value);
    if (tab == 3 && item == 2)
        engine_update_cropping();
    if (win_set_panes_host().target == 0)
        settings_mark_modified();
    win_set_panes_apply_visibility();
    win_set_groups_redraw_changed();
}

void win_set_group_toggled(w32_hwnd, int32_t id, int32_t value)
{
    const uint8_t target = win_set_panes_host().target;
    win_set_groups_snapshot();
    if (target == 0)
        settings_mark_modified();
    int16_t tab = 0, item = 0;
    win_set_split_item_id(id, &tab, &item, nullptr);
    win_set_group* g = win_set_group_at(item);
    if (!g)
        return;
    g->on = value ? 1 : 0;
    settings_option_set(target, uint8_t(tab), uint8_t(item), g->on);
    win_set_group_refresh(item, tab);
    toggle_follow_ups(tab, item, value);
    // The crop change of the project window ends with tab 3's toggles once that window can
    // take it; tabs 1 and 2 decide which tabs the setting offers.
    if ((tab == 1 || tab == 2) && win_set_panes_host().update_tabs)
        win_set_panes_host().update_tabs();
    win_set_adjust_scrolls();
    win_set_place_groups();
    win_set_groups_redraw_changed();
}

double win_set_rate_unit()
{
    return g_prefs.u8(prefs_at_rate_units) == 2 ? 1024.0 / 8 : 1024.0;
}
