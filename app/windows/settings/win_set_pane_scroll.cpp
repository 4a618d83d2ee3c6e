/*
 * Maps the vertical scroll bar onto whole groups instead of pixels. During a scroll the bar and
 * the first shown number move together while the groups stay where they are; the end-of-scroll
 * notification then places them again and invalidates the pane. The range is worked out from the
 * current group heights, so the adjustment has to run after heights change, or the bar keeps an
 * outdated range.
 */
#include "app/windows/settings/win_set_pane_scroll.h"

#include "app/windows/settings/win_set_panes.h"
#include "controls/ditem.h"
#include "platform/support/support.h"
#include "platform/win/controls.h"

#include <algorithm>

namespace {

constexpr int16_t page_groups = 8;

w32_hwnd scroll_bar()
{
    const ditem_rec* r = ditem_get(win_set_panes_host().scroll_bar);
    return r ? r->control : nullptr;
}

int16_t bar_position()
{
    w32_scrollinfo info;
    info.mask = SIF_ALL;
    // Without a bar (the panes measured off screen) the position is the first shown group's.
    return WINAPI_GetScrollInfo(scroll_bar(), &info) ? static_cast<int16_t>(info.pos)
                                                    : static_cast<int16_t>(win_set_first_shown() - 1);
}

void set_bar(int32_t steps, int32_t position)
{
    w32_hwnd bar = scroll_bar();
    if (!bar)
        return;
    w32_scrollinfo info;
    // With a page of 1 the native bar can reach its maximum, so positions run from 0 to steps; a
    // larger page would cut off the last ones.
    info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.max = steps;
    info.page = 1;
    info.pos = steps > 0 ? position : 0;
    WINAPI_SetScrollInfo(bar, &info, true);
    w32_enable_window(bar, steps > 0);
}

}  // namespace

int16_t win_set_scroll_steps()
{
    const gdi_rect& pane = win_set_panes_host().pane;
    int32_t steps = 0;
    int32_t bottom = pane.top;
    int16_t front = 1;
    for (int16_t item = 1; item <= win_set_group_count(); ++item) {
        const win_set_group* g = win_set_group_at(item);
        if (!g->visible)
            continue;
        // In a pane 300 high with groups of 120, 100, 150 and 80, the third reaches 370, so
        // dropping the first leaves 250 and counts one step. The fourth reaches 330, dropping the
        // second leaves 230, and the result is 2.
        bottom += g->height;
        // Drop groups from the front until this one fits; a group taller than the pane is
        // shown first at most, never scrolled past.
        while (bottom > pane.bottom && front < item) {
            const win_set_group* f = win_set_group_at(front++);
            if (!f->visible)
                continue;
            bottom -= f->height;
            ++steps;
        }
    }
    return static_cast<int16_t>(steps);
}

void win_set_adjust_scrolls()
{
    const int16_t steps = win_set_scroll_steps();
    if (win_set_first_shown() > steps + 1) {
        win_set_set_first_shown(static_cast<int16_t>(steps + 1));
        win_set_place_groups();
        const win_set_pane_host& host = win_set_panes_host();
        if (host.invalidate)
            host.invalidate({host.pane.top, host.pane.left, host.pane.bottom, host.pane.right - 16});
    }
    set_bar(steps, win_set_first_shown() - 1);
}

void win_set_scroll_action(int16_t code, int16_t thumb, int16_t* handled)
{
    if (handled)
        *handled = 0;
    int32_t move = 0;
    switch (code) {
    case win_set_sb_line_up: move = -1; break;
    case win_set_sb_line_down: move = 1; break;
    case win_set_sb_page_up: move = -page_groups; break;
    case win_set_sb_page_down: move = page_groups; break;
    case win_set_sb_thumb_position: move = thumb - bar_position(); break;
    default:
        if (handled)
            *handled = -1;
        return;
    }
    const int32_t range = win_set_scroll_steps();
    const int32_t old = bar_position();
    // The first shown group moves by the clamped distance, not the requested one: a page down from
    // position 1 in a range of 2 asks for 9, stops at 2 and moves one group.
    const int32_t now = std::clamp(old + move, 0, range);
    set_bar(range, now);
    win_set_set_first_shown(static_cast<int16_t>(win_set_first_shown() + (now - old)));
}

void win_set_scroll_hit(int16_t position)
{
    win_set_set_first_shown(static_cast<int16_t>(position + 1));
    win_set_place_groups();
    const win_set_pane_host& host = win_set_panes_host();
    if (host.invalidate)
        host.invalidate({host.pane.top, host.pane.left, host.pane.bottom, host.pane.right - 16});
}

bool win_set_panes_scroll_message(uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_hwnd bar = scroll_bar();
    if (message != WM_VSCROLL || !bar || reinterpret_cast<w32_hwnd>(lparam) != bar)
        return false;
    const auto code = static_cast<int16_t>(wparam & 0xFFFF);
    // Tested before the action, whose switch would report this code as unhandled and leave the
    // groups unplaced.
    if (code == win_set_sb_end_scroll) {
        win_set_scroll_hit(bar_position());
        return true;
    }
    int16_t handled = 0;
    win_set_scroll_action(code, static_cast<int16_t>((wparam >> 16) & 0xFFFF), &handled);
    return true;
}
