/*
 * Keeps the table of tab records that the column and the summary page share. Initialising it
 * resets and titles the records and then stacks them. Recomputing changes only the visible flags,
 * so the tabs must be placed again afterwards for their rectangles to follow.
 */
#include "app/windows/settings/win_set_tab.h"

#include "base/text_res.h"
#include "settings/settings_tabs.h"

#include <algorithm>
#include <cstring>

// The visible array passed to winset_tabs_vis is sized by this table, so both counts must agree.
static_assert(win_set_tab_total == settings_tab_count);

namespace {

win_set_tab g_tabs[win_set_tab_total];

constexpr int16_t tab_column_left = 209;
constexpr int16_t tab_column_top = 8;

}  // namespace

win_set_tab* win_set_tabs()
{
    return g_tabs;
}

win_set_tab& win_set_tab_at(int16_t tab)
{
    // A number outside 1 to 17 yields the summary's record instead of an index outside the table.
    if (tab < 1 || tab > win_set_tab_total)
        tab = win_set_summary_tab;
    return g_tabs[tab - 1];
}

void win_set_tabs_init()
{
    for (int16_t t = 1; t <= win_set_tab_total; ++t) {
        win_set_tab& tab = g_tabs[t - 1];
        tab = win_set_tab{};
        char title[text_res_buffer_size];
        text_res_list_item(win_set_tab_titles, t, title, sizeof title);
        const size_t n = std::min(std::strlen(title), sizeof tab.title - 1);  // titles are cut to 63 bytes
        std::memcpy(tab.title, title, n);
        tab.title[n] = 0;
    }
    win_set_tabs_place(0);
}

void win_set_tabs_place(int16_t extra_width)
{
    int32_t top = tab_column_top;
    for (win_set_tab& tab : g_tabs) {
        // The empty rectangle replaces the one from an earlier placing, and top stays put so the
        // next visible tab moves up.
        if (!tab.visible) {
            tab.rect = gdi_rect{};
            continue;
        }
        const int32_t left = extra_width + tab_column_left;
        tab.rect = gdi_rect{top, left, top + tab.height, left + win_set_tab_width};
        top += win_set_tab_step;
    }
}

bool win_set_tabs_recompute(uint8_t selector)
{
    // Works on a copy, so a failed computation cannot leave the table half changed.
    bool visible[win_set_tab_total];
    for (int16_t k = 0; k < win_set_tab_total; ++k)
        visible[k] = g_tabs[k].visible != 0;
    if (winset_tabs_vis(selector, visible) != 0)
        return false;
    for (int16_t k = 0; k < win_set_tab_total; ++k)
        g_tabs[k].visible = visible[k] ? 1 : 0;
    return true;
}

int16_t win_set_tabs_visible_count()
{
    int16_t n = 0;
    for (const win_set_tab& tab : g_tabs)
        n += tab.visible ? 1 : 0;
    return n;
}

int16_t win_set_tab_fallback(int16_t current)
{
    if (current >= 1 && current <= win_set_tab_total && g_tabs[current - 1].visible)
        return current;
    return win_set_summary_tab;
}
