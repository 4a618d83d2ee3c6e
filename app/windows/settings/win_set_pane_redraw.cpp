/*
 * Repaints as little of the settings panes as a change requires, and paints the group frames
 * themselves. A caller takes a snapshot before changing anything, lets the groups be refreshed and
 * placed, then asks for the comparison, which invalidates the frames that differ and closes the
 * snapshot. The painting half walks down from the first shown group and uses the tops and heights
 * that placement stored, so placement has to come first. Both halves share the dirty mark: the
 * comparison sets it and drawing a shown frame clears it.
 */
#include "app/windows/settings/win_set_pane_redraw.h"

#include "app/windows/settings/win_set_panes.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "controls/gdi_draw.h"

#include <array>

namespace {

constexpr int32_t colour_space = 3;
constexpr int32_t colour_hidden = 4;
constexpr int32_t colour_shown = 50;
constexpr int16_t text_too_small = 23029;

struct group_shot {
    uint32_t mask = 0;  // bit k: control k is shown
    uint8_t on = 0;
    uint8_t visible = 0;
    int16_t top = 0;
    int16_t height = 0;
};

struct snapshot_table {
    std::array<group_shot, win_set_group_capacity> groups{};
    int16_t count = 0;
    int32_t total = 0;  // the heights of the visible groups
    bool pending = false;
};

snapshot_table& shots()
{
    static snapshot_table t;
    return t;
}

uint32_t shown_mask(const win_set_group& g)
{
    uint32_t mask = 0;
    for (int16_t k = 0; k < win_set_controls_per_group; ++k) {
        // Visibility is read from the dialog items, not from the group's wanted bits, so a change
        // in those bits counts once it has been applied to the controls.
        const ditem_rec* r = ditem_get(g.index[k]);
        if (r && r->visible)
            mask |= 1u << k;
    }
    return mask;
}

int32_t visible_total()
{
    int32_t total = 0;
    for (int16_t item = 1; item <= win_set_group_count(); ++item)
        if (const win_set_group* g = win_set_group_at(item); g->visible)
            total += g->height;
    return total;
}

void invalidate(const gdi_rect& r)
{
    if (win_set_panes_host().invalidate && r.bottom > r.top && r.right > r.left)
        win_set_panes_host().invalidate(r);
}

gdi_rect frame_rect(int32_t top, int32_t height)
{
    const gdi_rect& pane = win_set_panes_host().pane;
    return {top, pane.left, top + height, pane.right - 16};
}

// The outline of a rectangle, one pixel less on the right and bottom.
void outline(const gdi_rect& r, int32_t colour)
{
    if (r.bottom <= r.top || r.right <= r.left)
        return;
    gdi_fore_color(ui_color(colour, 1));
    gdi_move_to(r.left, r.top);
    gdi_line_to(r.right - 1, r.top);
    gdi_line_to(r.right - 1, r.bottom - 1);
    gdi_line_to(r.left, r.bottom - 1);
    gdi_line_to(r.left, r.top);
}

// The space below the last group: plain, or the note that the window is too small to show
// the next group.
void draw_space(int32_t y, bool overflow)
{
    const gdi_rect& pane = win_set_panes_host().pane;
    const gdi_rect r{y, pane.left, pane.bottom, pane.right - 16};
    if (r.bottom <= r.top)
        return;
    outline(r, overflow ? colour_shown : colour_space);
    if (!overflow)
        return;
    const char* note = text_res_get(text_too_small);
    gdi_text_size(9);
    const int32_t width = gdi_text_width(note);
    gdi_text_color(ui_color(5, 1));
    gdi_move_to(r.left + (r.right - r.left - width) / 2, r.top + (r.bottom - r.top) / 2 + 4);
    gdi_draw_text(note);
}

}  // namespace

void win_set_groups_snapshot()
{
    snapshot_table& t = shots();
    const int16_t count = win_set_group_count();
    // A snapshot already pending is kept, so several changes in a row are compared with the state
    // before the first of them.
    if (count == 0 || t.pending)
        return;
    for (int16_t item = 1; item <= count; ++item) {
        const win_set_group& g = *win_set_group_at(item);
        t.groups[size_t(item)] = {shown_mask(g), g.on, g.visible, g.top, g.height};
    }
    t.count = count;
    t.total = visible_total();
    t.pending = true;
}

bool win_set_groups_snapshot_pending()
{
    return shots().pending;
}

void win_set_groups_redraw_changed()
{
    snapshot_table& t = shots();
    if (!t.pending)
        return;
    // The group count may have changed since the snapshot, so the comparison stops at the smaller
    // of the two counts.
    for (int16_t item = 1; item <= t.count && item <= win_set_group_count(); ++item) {
        win_set_group& g = *win_set_group_at(item);
        const group_shot& s = t.groups[size_t(item)];
        const bool same = s.top == g.top && s.height == g.height && s.mask == shown_mask(g);
        g.dirty = same ? 0 : 1;
        if (!same)
            invalidate(frame_rect(g.top, g.height));
    }
    const int32_t total = visible_total();
    // When the groups got shorter, the strip they gave up is invalidated down to the pane's
    // bottom. With a pane top of 40 and a total falling from 380 to 300, the strip starts at 340.
    if (total < t.total) {
        const gdi_rect& pane = win_set_panes_host().pane;
        invalidate({pane.top + total, pane.left, pane.bottom, pane.right});
    }
    t.pending = false;
}

void win_set_draw_group_frame(int16_t item)
{
    win_set_group* g = win_set_group_at(item);
    if (!g)
        return;
    const gdi_rect r = frame_rect(g->top, g->height);
    if (!g->visible) {
        outline(r, colour_hidden);
        return;
    }
    outline(r, colour_shown);
    gdi_draw_frame_dark_top({r.top + 1, r.left + 1, r.bottom - 2, r.right - 2});
    g->dirty = 0;
}

void win_set_draw_groups()
{
    const gdi_rect& pane = win_set_panes_host().pane;
    int32_t y = pane.top;
    int16_t seen = 0;
    bool overflow = false;
    for (int16_t item = 1; item <= win_set_group_count(); ++item) {
        win_set_group& g = *win_set_group_at(item);
        if (!g.visible)
            continue;
        if (++seen < win_set_first_shown())
            continue;
        // The first group that would pass the bottom ends the walk, and y is then the top of the
        // leftover space. In a pane from 40 to 340, heights 100, 120 and 90 take y to 140 and 260;
        // the third would reach 350, so the note goes into 260 to 340.
        if (y + g.height > pane.bottom) {
            overflow = true;
            break;
        }
        win_set_draw_group_frame(item);
        y += g.height;
    }
    draw_space(y, overflow);
}
