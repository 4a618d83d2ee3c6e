/*
 * Builds the option groups of one settings tab from layout resources and keeps their controls
 * placed and shown as the edited setting requires. Building reads numbered resources one after
 * another, creates the dialog items, lets the tab's refresh choose what is wanted, and stacks the
 * groups by measured height. Refresh handlers change flags and wanted bits in the group; placement
 * turns these into heights and overflow marks, and a last pass turns the marks into native
 * visibility. That order matters, as each stage reads what the one before it stored. One static
 * storage object holds the groups, the host and the scroll state.
 */
#include "app/windows/settings/win_set_panes.h"

#include "app/windows/settings/win_set_layout.h"
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_tab_audio.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "controls/ditem.h"
#include "platform/toolbox/tb_resources.h"
#include "settings/settings_option.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr tb_ostype type_panl = 0x50414E6C;  // 'PANl'
constexpr int32_t title_frame_gap = 4;     // between a group's title and its frame's right side

struct pane_storage {
    std::vector<win_set_group> groups;  // empty when the allocation failed
    int16_t built_tab = 0;
    int16_t count = 0;
    int16_t first_shown = 1;
    win_set_pane_host host;
    int16_t layouts = 0;  // 0: the application's resource file
    std::string stop_reason;
};

pane_storage& ps()
{
    static pane_storage s;
    return s;
}

bool valid_item(int16_t item)
{
    // Items count from 1, so slot 0 of the vector stays unused. With an empty vector no item is
    // valid, which makes the functions that look a group up do nothing after a failed allocation.
    return item >= 1 && item < static_cast<int16_t>(ps().groups.size());
}

// The control ids of a group carry the tab whose groups are built.
int32_t id_of(int16_t tab, int16_t item, int16_t control)
{
    // Two decimal digits each go to the item and the control: tab 3, item 12, control 5 gives
    // 31205, and win_set_split_item_id divides it back into 3, 12 and 5. An item or control of 100
    // or more would spill into its neighbour.
    return int32_t(tab) * 10000 + int32_t(item) * 100 + control;
}

// Shows or hides one control natively (the window applies the change with the others).
void show_control(int32_t index, bool on)
{
    const ditem_rec* r = ditem_get(index);
    // Items already in the requested state are left alone, so repeated passes cause no needless
    // show or hide calls.
    if (r && (r->visible != 0) != on)
        ditem_show(index, on);
}

void hide_all(const win_set_group& g)
{
    for (int32_t index : g.index)
        show_control(index, false);
}

// The group as it should be seen once placed: nothing when it is not shown or does not fit;
// else its check box or title, and the controls its refresh wants while it is on.
void sync_controls(const win_set_group& g, bool shown)
{
    if (!shown || !g.visible || g.overflow) {
        hide_all(g);
        return;
    }
    show_control(g.index[0], !g.title_hidden);
    // A control needs both the group switched on and its wanted bit; the title above depends on
    // neither, so a group that is off can still be switched on.
    for (int16_t k = 1; k < win_set_controls_per_group; ++k)
        show_control(g.index[k], g.on && (g.wanted & (1u << k)));
}

void dispose_group(win_set_group& g)
{
    for (int32_t& index : g.index) {
        if (index)
            ditem_dispose(index);
        index = 0;
    }
    g.wanted = 0;
}

// The group's layout and title from its resource: 1 when there is none, -1 when it is
// damaged (why in `why`), else 0.
int16_t read_layout(int16_t tab, int16_t item, win_set_layout* layout, std::string* title, std::string* why)
{
    const int16_t file = ps().layouts ? ps().layouts : (app_res_open() == 0 ? app_res_file() : 0);
    if (file <= 0)
        return 1;
    const int16_t previous = tb_res_current();
    tb_res_use(file);
    tb_handle h = tb_get1_resource(type_panl, int32_t(tab) * 100 + item);
    const int16_t err = tb_res_error();
    // The resource file that was current is restored before any return below, so the caller's
    // later lookups are not redirected.
    tb_res_use(previous);
    // Error 0 or -192, resource not found, means that the tab simply has no such group; another
    // error counts as damage and is explained in `why`.
    if (!h || !*h)
        return err == 0 || err == -192 ? 1 : (*why = "resource error " + std::to_string(err), -1);
    unsigned char name[256] = {};
    tb_get_res_info(h, nullptr, nullptr, name);
    // The name is a Pascal string with its length in the first byte, so at most 255 characters are
    // taken.
    title->assign(reinterpret_cast<const char*>(name + 1), name[0]);
    const int16_t result = win_set_layout_parse(reinterpret_cast<const uint8_t*>(*h), tb_get_handle_size(h), layout, why);
    tb_release_resource(h);
    return result;
}

// A label as the control shows it: buttons take "&" as a mnemonic mark, so it is doubled to
// show the layout's text as written.
std::string shown_label(int16_t kind, const std::string& label)
{
    if (kind != ditem_push_button && kind != ditem_radio && kind != ditem_check_box)
        return label;
    std::string out;
    for (char c : label) {
        out.push_back(c);
        if (c == '&')
            out.push_back('&');
    }
    return out;
}

void control_action(w32_hwnd window, int32_t id, int32_t value, int32_t)
{
    win_set_control_changed(window, id, value);
}

void title_action(w32_hwnd window, int32_t id, int32_t value, int32_t)
{
    win_set_group_toggled(window, id, value);
}

bool make_item(int32_t* index, int16_t kind, const ditem_rect& rect, const std::string& text, uint32_t flags,
               uint32_t flags2, ditem_action_fn action, int32_t id, const std::string& help)
{
    const std::string label = shown_label(kind, text);
    if (ditem_create(index, ps().host.window, kind, &rect, label.c_str(), 0, flags, flags2, action, 0, id, false) != 0)
        return false;
    if (!help.empty())
        ditem_set_help_text(*index, help.c_str());
    return true;
}

// Control 0: the title of a fixed group (outside a batch item's own setting), else the check
// box that switches the option group.
bool make_title(win_set_group& g, uint8_t target, int16_t tab, int16_t item, int16_t top, const std::string& help)
{
    const gdi_rect& pane = ps().host.pane;
    const bool label = g.fixed && target != 2;
    const int16_t kind = label ? ditem_label : ditem_check_box;
    const int32_t left = pane.left + (label ? 9 : 4);
    // As wide as the control itself needs for its check mark and text, within the group's frame
    // (the scroll bar takes the pane's rightmost 16 pixels).
    const int32_t room = ditem_text_room(ps().host.window, kind, ditem_style_12pt, shown_label(kind, g.title).c_str());
    // With a pane from 100 to 500, a check box starts at 104 and ends at 480 at the latest,
    // however long its title is. The later max keeps the width from turning negative in a very
    // narrow pane.
    const int32_t right = std::min<int32_t>(left + room, pane.right - 16 - title_frame_gap);
    ditem_rect r{static_cast<int16_t>(top + 4), static_cast<int16_t>(left), static_cast<int16_t>(top + 20),
                 static_cast<int16_t>(std::max(right, left))};
    if (!make_item(&g.index[0], kind, r, g.title, ditem_style_12pt, 0, title_action, id_of(tab, item, 0), help))
        return false;
    if (!label)
        ditem_set_value(g.index[0], g.on);
    return true;
}

bool make_controls(win_set_group& g, const win_set_layout& layout, int16_t tab, int16_t item, int16_t top)
{
    const gdi_rect& pane = ps().host.pane;
    const int32_t dx = pane.left + 16;
    const int32_t dy = top + 4;
    // Layout coordinates are relative to the group: with a pane left of 100 and a group top of 40,
    // a control at left 10, top 24 lands at 126, 68. Slot 0 belongs to the title, so layout
    // control k goes into slot k + 1. On failure the items made so far stay in the group for the
    // caller to dispose of.
    for (size_t k = 0; k < layout.controls.size(); ++k) {
        const win_set_layout_control& c = layout.controls[k];
        const ditem_rect r{static_cast<int16_t>(c.top + dy), static_cast<int16_t>(c.left + dx),
                           static_cast<int16_t>(c.bottom + dy), static_cast<int16_t>(c.right + dx)};
        if (!make_item(&g.index[k + 1], c.kind, r, c.label, uint32_t(int32_t(c.value1)), uint32_t(int32_t(c.value2)),
                       control_action, id_of(tab, item, static_cast<int16_t>(k + 1)), c.help))
            return false;
    }
    return true;
}

void stop_build(int16_t tab, int16_t item, const std::string& why)
{
    char line[256];
    std::snprintf(line, sizeof line, "win_set_build_tab_panes: tab %d ends at group %d: %s", tab, item, why.c_str());
    ps().stop_reason = line;
    trace_printf("%s", line);
}

int16_t placed_bottom(const win_set_group& g, int16_t index_bottom, int16_t k, int32_t lowest)
{
    // Control 0 counts by its wanted bit alone, the others only while the group is on; a control
    // that does not count leaves the lowest edge unchanged, so hidden controls add no height.
    const bool counts = (g.wanted & (1u << k)) && (k == 0 || g.on);
    return static_cast<int16_t>(counts ? std::max<int32_t>(lowest, index_bottom) : lowest);
}

}  // namespace

void win_set_panes_init()
{
    pane_storage& s = ps();
    try {
        s.groups.assign(win_set_group_capacity, win_set_group{});
    } catch (const std::bad_alloc&) {
        // Without memory the panes stay empty instead of failing: a later build sees the empty
        // vector and returns with no groups.
        s.groups.clear();
    }
    s.built_tab = 0;
    s.count = 0;
    s.first_shown = 1;
    win_set_panes_install_services();
    win_set_tab_audio_install();
}

void win_set_panes_free()
{
    // The dialog items are disposed of first, because their indexes are lost once the groups are
    // cleared.
    win_set_dispose_tab_panes();
    win_set_panes_remove_services();
    pane_storage& s = ps();
    s.groups.clear();
    s.groups.shrink_to_fit();
    s.host = win_set_pane_host{};
    s.layouts = 0;
}

void win_set_panes_attach(const win_set_pane_host* host)
{
    ps().host = host ? *host : win_set_pane_host{};
}

const win_set_pane_host& win_set_panes_host()
{
    return ps().host;
}

void win_set_panes_use_layouts(int16_t res_ref)
{
    ps().layouts = res_ref;
}

int32_t win_set_item_id(int16_t item, int16_t control)
{
    return id_of(ps().built_tab, item, control);
}

void win_set_split_item_id(int32_t id, int16_t* tab, int16_t* item, int16_t* control)
{
    if (tab)
        *tab = static_cast<int16_t>((id / 10000) % 100);
    if (item)
        *item = static_cast<int16_t>((id / 100) % 100);
    if (control)
        *control = static_cast<int16_t>(id % 100);
}

int32_t win_set_find_control(int16_t item, int16_t control)
{
    // The item is checked against the built count, so a group still under construction answers 0,
    // the same as a missing control. win_set_group_at checks the capacity instead and does reach
    // that group.
    if (!valid_item(item) || item > ps().count || control < 0 || control >= win_set_controls_per_group)
        return 0;
    return ps().groups[size_t(item)].index[control];
}

int16_t win_set_built_tab() { return ps().built_tab; }
int16_t win_set_group_count() { return ps().count; }
int16_t win_set_first_shown() { return ps().first_shown; }
// The lower limit is kept here; the upper one depends on the heights and is restored by
// win_set_adjust_scrolls.
void win_set_set_first_shown(int16_t n) { ps().first_shown = std::max<int16_t>(n, 1); }

win_set_group* win_set_group_at(int16_t item)
{
    return valid_item(item) ? &ps().groups[size_t(item)] : nullptr;
}

const std::string& win_set_panes_stop_reason()
{
    return ps().stop_reason;
}

// Builds one group at the given top and returns 0, -1 when there is no window, no valid slot or no
// usable layout, or -2 when its items could not be created. In the last case the items already
// made are disposed of, so the group owns nothing afterwards.
int16_t win_set_group_from_PANl(uint8_t target, int16_t tab, int16_t item, int16_t top)
{
    win_set_group* g = win_set_group_at(item);
    if (!g || !ps().host.window)
        return -1;
    *g = win_set_group{};
    // The top is stored before placement, so win_set_group_place sees no shift and leaves the
    // freshly created controls where they are.
    g->top = top;
    g->visible = 1;
    win_set_layout layout;
    std::string title;
    std::string why;
    const int16_t read = read_layout(tab, item, &layout, &title, &why);
    if (read != 0) {
        if (read < 0)
            stop_build(tab, item, why);
        return -1;
    }
    std::snprintf(g->title, sizeof g->title, "%s", title.c_str());
    g->fixed = layout.fixed;
    g->on = (g->fixed && target != 2) ? 1 : settings_option_is_on(target, uint8_t(tab), uint8_t(item));
    // The groups before this one are numbered already: its ids need the tab it belongs to.
    if (!make_title(*g, target, tab, item, top, layout.help) || !make_controls(*g, layout, tab, item, top)) {
        dispose_group(*g);
        stop_build(tab, item, "the dialog-item table is full");
        return -2;
    }
    // The refresh runs once the controls exist, since win_set_controls_show ignores empty slots,
    // and before placement, since the height follows from the wanted bits it sets. For a group
    // that is off those bits are then cleared again, leaving just the title.
    win_set_group_refresh(item, tab);
    if (!g->on)
        win_set_group_controls_hide(item, false);
    if (!g->visible)
        g->height = 0;
    win_set_group_place(item, top);
    g->dirty = 1;
    return 0;
}

void win_set_dispose_tab_panes()
{
    pane_storage& s = ps();
    if (s.built_tab == 0)
        return;
    for (int16_t item = 1; item <= s.count && valid_item(item); ++item)
        dispose_group(s.groups[size_t(item)]);
    // A group that failed half-way left nothing behind; the one after the last built is clean.
    s.built_tab = 0;
    s.count = 0;
}

int16_t win_set_build_tab_panes(int16_t tab)
{
    pane_storage& s = ps();
    win_set_dispose_tab_panes();
    s.stop_reason.clear();
    if (s.groups.empty())
        return 0;
    // Set before the first group is made, because win_set_item_id composes its ids from this tab
    // number.
    s.built_tab = tab;
    int32_t y = s.host.pane.top;
    const int16_t last = static_cast<int16_t>(s.groups.size() - 1);
    // Groups are numbered without gaps: the first one that cannot be built ends the tab. A missing
    // resource is the normal end and leaves the stop reason empty; damage or a full item table
    // fills it. The function returns 0 in these cases too, so the reason is what tells them apart.
    for (int16_t item = 1; item <= last; ++item) {
        // The ids of a group's controls carry the tab from the first group on.
        if (win_set_group_from_PANl(s.host.target, tab, item, static_cast<int16_t>(y)) != 0)
            break;
        s.count = item;
        y += s.groups[size_t(item)].height;
        win_set_layout more;
        std::string title, why;
        // After the last slot is filled, one more layout is looked up just to report that the tab
        // has more groups than fit.
        if (item == last && read_layout(tab, int16_t(item + 1), &more, &title, &why) == 0)
            stop_build(tab, item + 1, "a tab holds at most 63 groups");
    }
    s.first_shown = 1;
    win_set_adjust_scrolls();
    win_set_place_groups();
    return 0;
}

// Changes the flags alone; heights and native controls follow at the next placement and visibility
// pass. It also cancels a title hidden earlier by win_set_group_controls_hide.
void win_set_group_show(int16_t item, bool on)
{
    win_set_group* g = win_set_group_at(item);
    if (!g)
        return;
    g->visible = on ? 1 : 0;
    g->title_hidden = 0;
}

void win_set_group_controls_hide(int16_t item, bool all)
{
    win_set_group* g = win_set_group_at(item);
    if (!g)
        return;
    for (int16_t k = 1; k < win_set_controls_per_group; ++k)
        g->wanted &= ~(1u << k);
    if (all)
        g->title_hidden = 1;
}

void win_set_controls_show(int16_t item, int16_t from, int16_t to, bool on)
{
    win_set_group* g = win_set_group_at(item);
    if (!g)
        return;
    from = std::max<int16_t>(from, 0);
    to = std::min<int16_t>(to, win_set_controls_per_group - 1);
    for (int16_t k = from; k <= to; ++k) {
        // Slots without a control get no bit, so a handler may pass a range wider than the layout.
        if (!g->index[k])
            continue;
        if (on)
            g->wanted |= 1u << k;
        else
            g->wanted &= ~(1u << k);
    }
}

void win_set_group_place(int16_t item, int16_t top)
{
    win_set_group* g = win_set_group_at(item);
    if (!g)
        return;
    const int16_t old_top = g->top;
    const int32_t pane_bottom = ps().host.pane.bottom;
    g->top = top;
    g->overflow = 0;
    int32_t lowest = top + 20;
    for (int16_t k = 0; k < win_set_controls_per_group; ++k) {
        ditem_rect r{};
        if (!g->index[k] || ditem_get_rect(g->index[k], &r) != 0)
            continue;
        // All existing controls move by the same distance, hidden ones included, so they are in
        // the right place when shown later. The rectangle is read again because the tests below
        // need the new bottom.
        if (top != old_top) {
            ditem_move(g->index[k], r.left, static_cast<int16_t>(r.top + (top - old_top)));
            ditem_get_rect(g->index[k], &r);
        }
        if (r.bottom > pane_bottom && ditem_get(g->index[k])->visible)
            g->overflow = 1;
        lowest = placed_bottom(*g, r.bottom, k, lowest);
    }
    // The height is 4 pixels plus the distance to the lowest counted control, with at least 20 for
    // the title row. A group at 40 whose lowest control ends at 130 is 94 high; with no control
    // counted it is 24, and hidden it is 0.
    g->height = static_cast<int16_t>(g->visible ? 4 + std::max<int32_t>(20, lowest - top) : 0);
    // A group whose frame passes the bottom is not drawn and the note of the space below the
    // last group takes its place: none of its controls may show over that note.
    if (lowest > pane_bottom || top + g->height > pane_bottom)
        g->overflow = 1;
}

// Places the given group and those after it again, starting from its stored top, so that top has
// to be right already. Use it when a group's height has changed.
void group_resize(int16_t from)
{
    pane_storage& s = ps();
    win_set_group* first = win_set_group_at(from);
    if (!first || from > s.count)
        return;
    int32_t y = first->top;
    if (from == 1 && s.host.invalidate)
        s.host.invalidate(s.host.pane);
    for (int16_t item = from; item <= s.count; ++item) {
        win_set_group& g = s.groups[size_t(item)];
        win_set_group_place(item, static_cast<int16_t>(y));
        y += g.height;
    }
    // The scroll range is settled first, as it may change the first shown group, which the
    // visibility pass reads.
    win_set_adjust_scrolls();
    win_set_panes_apply_visibility();
    // The space below the last group is drawn again with the window.
    if (s.host.invalidate && y < s.host.pane.bottom)
        s.host.invalidate({y, s.host.pane.left, s.host.pane.bottom, s.host.pane.right - 16});
}

void win_set_place_groups()
{
    pane_storage& s = ps();
    int32_t y = s.host.pane.top;
    int16_t seen = 0;
    for (int16_t item = 1; item <= s.count; ++item) {
        win_set_group& g = s.groups[size_t(item)];
        if (g.visible)
            ++seen;
        if (item < s.first_shown || !g.visible || seen < s.first_shown)
            continue;
        // The first placement moves the group to y, the refresh may then change its wanted
        // controls or hide it, and the second placement measures the result. Without the second,
        // the next group would start from an outdated height. Groups before the first shown one
        // keep their old place and are hidden by the pass at the end.
        win_set_group_place(item, static_cast<int16_t>(y));
        win_set_group_refresh(item, s.built_tab);
        win_set_group_place(item, static_cast<int16_t>(y));
        if (g.visible)
            y += g.height;
    }
    win_set_panes_apply_visibility();
}

void win_set_panes_apply_visibility()
{
    pane_storage& s = ps();
    int16_t seen = 0;
    for (int16_t item = 1; item <= s.count; ++item) {
        const win_set_group& g = s.groups[size_t(item)];
        if (g.visible)
            ++seen;
        // First shown counts visible groups, not item numbers: with group 1 hidden and a first
        // shown of 2, group 2 is the first visible one and is skipped, and group 3 is the first to
        // appear.
        sync_controls(g, g.visible && item >= s.first_shown && seen >= s.first_shown);
    }
}
