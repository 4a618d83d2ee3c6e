/*
 * Builds and paints the settings window and passes its events to the settings model. The model's
 * shared state holds the window, the geometry and the list, while g_view keeps the item numbers of
 * the controls made here and the host record given to the panes. Opening lays out the geometry
 * first, then creates the controls, attaches the panes and fills the list, because each step uses
 * what the one before it stored. Painting goes through an offscreen port, and clicks, keys, sizes
 * and scrolling arrive through callbacks registered on opening. Functions that need the window do
 * nothing while there is none.
 */
#include "app/windows/settings/win_set_view.h"

#include "app/services/app_prefs.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_events.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/settings/win_set.h"
#include "app/windows/settings/win_set_pane_redraw.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_summary.h"
#include "controls/check_tree.h"
#include "controls/ditem.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/support/support.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t settings_resource = 3000;
constexpr int16_t first_button_text = 3101;  // the nine buttons' labels, in order
constexpr int32_t scroll_bar_id = 30000;
constexpr int32_t colour_tab = 60;
constexpr int32_t colour_current_tab = 61;
constexpr int32_t colour_tab_title = 62;
constexpr int32_t colour_edge_light = 30;
constexpr int32_t colour_edge_dark = 31;
constexpr int32_t colour_column = 3;  // the window's grey behind the tabs

// Button n of the model is button[n - 1] here. Zero means that no control has been made.
struct set_view {
    int32_t button[win_set_button_count] = {};
    int32_t scroll_bar = 0;
    win_set_pane_host host;
};

set_view g_view;

w32_hwnd native()
{
    return win_native_of(win_set_now().window);
}

// Coordinates narrow from 32 to 16 bits, so they must stay within 32767; the window's greatest
// height of 11000 fits. The fields go in the order top, left, bottom, right.
ditem_rect ditem_of(const gdi_rect& r)
{
    return ditem_rect{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

qt_rect qt_of(const gdi_rect& r)
{
    return qt_rect{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

// A tab: a box with rounded corners on its outer side, its title right-aligned, a raised edge.
void draw_tab(const win_set_tab& tab, bool current, const ui_rgb& column)
{
    const gdi_rect& r = tab.rect;
    gdi_paint_rect_color(r, ui_color(current ? colour_current_tab : colour_tab, 1));
    gdi_fore_color(ui_color(colour_edge_light, 1));
    gdi_move_to(r.left + 8, r.top);
    gdi_line_to(r.right - 1, r.top);
    gdi_move_to(r.left, r.top + 8);
    gdi_line_to(r.left, r.bottom - 8);
    gdi_fore_color(ui_color(colour_edge_dark, 1));
    gdi_move_to(r.left + 8, r.bottom - 1);
    gdi_line_to(r.right - 1, r.bottom - 1);
    // The 8-pixel arcs of the outer corners: the background shows through beyond each arc.
    for (int32_t k = 0; k < 8; ++k) {
        // Gives how many pixels row k loses at the corner, from a circle of radius 8. Rows 0 to 7
        // lose 8, 4, 3, 2, 1, 1, 0 and 0 pixels.
        const int32_t inset = 8 - int32_t(std::lround(std::sqrt(double(64 - (8 - k) * (8 - k)))));
        if (inset <= 0)
            continue;
        // The tab's whole rectangle is copied to the window later, so the cut corners must be
        // painted in the column's colour here. The second call mirrors the row at the bottom edge.
        gdi_paint_rect_color(gdi_rect{r.top + k, r.left, r.top + k + 1, r.left + inset}, column);
        gdi_paint_rect_color(gdi_rect{r.bottom - 1 - k, r.left, r.bottom - k, r.left + inset}, column);
    }
    gdi_text_size(11);
    gdi_set_font_hdc(0);
    gdi_set_transparent(gdi_port_dc(gdi_get_port()));
    gdi_text_color(ui_color(colour_tab_title, 1));
    // The title ends 8 pixels short of the right edge, so its start is found from the measured
    // width. The font size has to be set before measuring.
    gdi_move_to(r.right - 8 - gdi_text_width(tab.title), r.top + 14);
    gdi_draw_text(tab.title);
}

void draw_tab_column()
{
    win_set_state& s = win_set_now();
    for (int16_t t = 1; t <= win_set_tab_total; ++t) {
        win_set_tab& tab = win_set_tab_at(t);
        // The summary tab keeps the ordinary colour even when it is current. Hidden tabs are not
        // drawn, yet their redraw flag is cleared too.
        if (tab.visible)
            draw_tab(tab, t == s.current_tab && t != win_set_summary_tab, ui_color(colour_column, 1));
        tab.redraw = 0;
    }
    s.switching = 0;
}

void draw_frame()
{
    win_set_state& s = win_set_now();
    const win_set_geometry& g = s.geometry;
    win_pattern_clear();
    // The list and the buttons get a frame only when named settings are being edited; the other
    // targets have just the pane's frame.
    if (s.target == win_set_target_named) {
        win_pattern_add_rect(qt_of(gdi_rect{g.list.top, g.list.left, g.list.bottom + 1, g.list.right + 1}), false);
        win_pattern_add_rect(qt_of(g.buttons), true);
    }
    win_pattern_add_rect(qt_of(g.pane), true);
    win_pattern_paint(s.window, nullptr);
}

// The tabs and the pane are drawn into an offscreen port the size of the window, whose
// pixels are then copied into the window's own port, rectangle by rectangle, over the
// background the window layer painted.
gdi_port* drawing_port(int32_t width, int32_t height)
{
    // The port is kept between draws and replaced when the window's size changes. It belongs to
    // this function, so callers must not dispose of it. If creation fails the pointer stays null,
    // and the next draw tries again.
    static gdi_port* port = nullptr;
    if (port) {
        const gdi_rect r = gdi_port_rect(port);
        if (r.right - r.left == width && r.bottom - r.top == height)
            return port;
        gdi_port_dispose(port);
    }
    port = gdi_port_new(width, height);
    return port;
}


void draw()
{
    // Frames go straight to the window, while tabs and pane are built offscreen and copied
    // afterwards. Leaving early for want of a port keeps redraw_mask set, as the drawing it asks
    // for has not been done.
    win_set_state& s = win_set_now();
    if (!s.window || !s.window->port)
        return;
    draw_frame();
    const qt_rect bounds = win_port_rect(s.window);
    gdi_port* port = drawing_port(bounds.right - bounds.left, bounds.bottom - bounds.top);
    if (!port)
        return;
    gdi_port* saved_port = gdi_set_port(port);
    std::vector<gdi_rect> drawn;
    draw_tab_column();
    for (int16_t t = 1; t <= win_set_tab_total; ++t)
        if (win_set_tab_at(t).visible)
            drawn.push_back(win_set_tab_at(t).rect);
    gdi_rect pane = s.geometry.pane;
    // Taking 16 pixels off the right keeps the scroll bar out of both the white fill and the
    // copied rectangles, so the copy cannot paint over the control.
    pane.right -= 16;  // the scroll bar draws itself
    gdi_paint_rect_color(pane, ui_rgb{0xFFFF, 0xFFFF, 0xFFFF});
    gdi_clip_saved saved{};
    // Option groups can be scrolled partly out of the pane, so drawing is clipped to it. The clip
    // is undone before the port is switched back.
    gdi_clip_begin(pane, &saved);
    if (s.current_tab == win_set_summary_tab)
        win_set_draw_summary();
    else
        win_set_draw_groups();
    gdi_clip_end(saved);
    drawn.push_back(pane);
    // The former port must be current again before the copy, which is given only the source port
    // and the rectangles.
    gdi_set_port(saved_port);
    gdi_port_copy_rects(port, drawn);
    s.redraw_mask = 0;
}

// The close box closes without applying; the window is hidden, not destroyed.
void closed()
{
    win_set_dismiss(0);
}

void button_hit(w32_hwnd, int32_t id, int32_t, int32_t)
{
    // The id is the button number from 1 up that make_window_controls gave the item.
    win_set_button_hit(int16_t(id));
}

// The tree's marks are the model's: the names checked there are the names selected here.
void tree_changed(w32_hwnd parent)
{
    win_set_state& s = win_set_now();
    // The selection is rebuilt from nothing on each change, so names no longer checked drop out.
    s.list.select_none();
    int32_t position = 0;
    bool from = false;
    // The first search starts without a previous hit. Later ones continue from one past the last
    // position found, which keeps the loop moving forward.
    while (tree_find_checked(parent, from, &position)) {
        char name[256] = {};
        if (tree_get_item_text(parent, name, sizeof name, position))
            for (int32_t cell = 0; cell < s.list.setting_count(); ++cell)
                if (s.list.setting_name(cell) == name)
                    s.list.set_selected(cell, true);
        from = true;
        ++position;
    }
    // Delete stays off while a folder has the focus.
    s.list.set_focus(-1);
    // The focus index stays -1 unless the tree's selection is a folder; then it becomes the index
    // of the first folder entry in the list.
    if (w32_hwnd tree = tree_of_window(parent); tree && tree_selection_is_folder(tree))
        for (size_t i = 0; i < s.list.entries().size(); ++i)
            if (s.list.entries()[i].folder) {
                s.list.set_focus(int32_t(i));
                break;
            }
    // The model is told last, once both selection and focus are up to date.
    win_set_list_click(3);
}

void clicked(intptr_t mouse, intptr_t, intptr_t)
{
    struct mouse_at {
        int32_t x, y;
    };
    // The first argument carries the address of two 32-bit integers, x then y. A null address is
    // ignored.
    const auto* m = reinterpret_cast<const mouse_at*>(mouse);
    if (m)
        win_set_click_tabs(m->x, m->y);
}

void key_down(intptr_t, intptr_t key, intptr_t)
{
    if (key == VK_RETURN)
        win_set_key('\r');
}

// A size the window did not set itself is the user's drag: it is kept and the tab rebuilt.
// Sizing the window from here sends its size again, which is then already laid out.
void resized(intptr_t width, intptr_t height, intptr_t)
{
    static bool sizing = false;
    win_set_state& s = win_set_now();
    if (!s.window || sizing)
        return;
    sizing = true;
    // Sizes that differ from the stored geometry go to win_set_grow; equal ones only need the
    // layout applied again. The flag set above makes a size message that arrives during either
    // call return at once.
    if (width != s.geometry.width || height != s.geometry.height)
        win_set_grow(int32_t(width), int32_t(height));
    else
        win_set_resize(s.window);
    sizing = false;
}

// The pane's bar scrolls the option groups; any other bar is a dialog item's.
void scrolled(intptr_t wparam, intptr_t lparam, intptr_t)
{
    // The panes see the message first, and it goes on to the dialog items only if they do not
    // claim it.
    if (win_set_panes_scroll_message(WM_VSCROLL, w32_wparam(wparam), w32_lparam(lparam)))
        return;
    w32_lresult result = 0;
    ditem_window_message(native(), WM_VSCROLL, w32_wparam(wparam), w32_lparam(lparam), &result);
}

// Tab moves through the enabled buttons in order and, past the last (or before the first with
// Shift), into the list.
void tab_moved(intptr_t forward, intptr_t control, intptr_t)
{
    const auto w = reinterpret_cast<w32_hwnd>(control);
    int32_t first = 0;
    int32_t last = 0;
    // Finds the first and last buttons that can take the focus. If 2, 4 and 7 are usable, Tab on 7
    // or Shift+Tab on 2 goes to the tree, while Tab on 4 is left to ditem_focus_next. With no
    // usable button both stay 0 and the tree test fails.
    for (int16_t n = 1; n <= win_set_button_count; ++n) {
        const ditem_rec* r = ditem_get(g_view.button[n - 1]);
        if (r && r->visible && r->enabled && r->control) {
            if (!first)
                first = n;
            last = n;
        }
    }
    const int32_t edge = forward ? last : first;
    const ditem_rec* at_edge = edge ? ditem_get(g_view.button[edge - 1]) : nullptr;
    w32_hwnd tree = tree_of_window(native());
    if (tree && at_edge && at_edge->control == w) {
        w32_set_focus(tree);
        return;
    }
    ditem_focus_next(w, forward != 0);
}

void make_window_controls(w32_hwnd window)
{
    const win_set_geometry& g = win_set_now().geometry;
    for (int16_t n = 1; n <= win_set_button_count; ++n) {
        const ditem_rect r = ditem_of(g.button[n - 1]);
        // The loop number serves as the item's id and picks its label, so button 1 takes text 3101
        // and button 9 takes 3109. Reordering the buttons means reordering those texts.
        ditem_create(&g_view.button[n - 1], window, ditem_push_button, &r, nullptr, int16_t(first_button_text + n - 1),
                     0, 0, button_hit, 0, n, true);
    }
    const ditem_rect bar = ditem_of(g.scroll_bar);
    ditem_create(&g_view.scroll_bar, window, ditem_scroll_bar, &bar, "", 0, 0, 0, nullptr, 0, scroll_bar_id, true);
    tree_create(window, g.list.top, g.list.left - 2, g.list.bottom, g.list.right, tree_changed, nullptr, 1);
}

void attach_panes()
{
    win_set_state& s = win_set_now();
    // The host is rebuilt from the current geometry, so this must run again whenever the pane
    // moves, and only after the scroll bar exists. The panes receive the address of g_view.host,
    // which therefore has to be static storage.
    g_view.host = win_set_pane_host{};
    g_view.host.window = native();
    g_view.host.pane = s.geometry.pane;
    g_view.host.target = s.target;
    g_view.host.scroll_bar = g_view.scroll_bar;
    g_view.host.invalidate = [](const gdi_rect& r) { win_set_inval(r, win_set_part_panes, false); };
    g_view.host.update_tabs = win_set_update_tabs;
    win_set_panes_attach(&g_view.host);
}

int32_t pref_size(size_t at, int32_t fallback)
{
    // A stored size of zero or less counts as unset and gives the fallback.
    const int32_t v = g_prefs.i16(at);
    return v > 0 ? v : fallback;
}

}  // namespace

void win_set_view_size_limits()
{
    // A drag keeps the content between the minimum and the screen's width, 11000 high; an
    // item's own setting keeps its one width.
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    const bool item = win_set_now().target == win_set_target_item;
    // Equal limits for an item's setting fix its width and leave the height free. Otherwise the
    // maximum never falls below the minimum, even on a narrower screen.
    const int32_t min_w = item ? win_set_item_width : win_set_min_width;
    const int32_t max_w = item ? win_set_item_width : std::max<int32_t>(screen_w, win_set_min_width);
    win_settings_set_size_limits(win_set_min_height, win_set_max_height, min_w, max_w);
}

void win_set_view_open()
{
    win_set_state& s = win_set_now();
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    int32_t width = pref_size(prefs_at_settings_width, win_set_min_width);
    int32_t height = pref_size(prefs_at_settings_height, win_set_min_height);
    // Remembered sizes may come from a larger screen, so they are clamped to this one before the
    // layout is made.
    win_set_clamp_size(&width, &height, screen_w, screen_h);
    window_record* window = nullptr;
    win_create(window_kind_settings, settings_resource, false, -1, -1, draw, closed, &window);
    if (!win_native_of(window))
        return;
    // The window is stored before anything else because native() and the functions below find it
    // through the state. If creation failed, the state has been left as it was.
    s.window = window;
    s.title.clear();
    s.geometry = win_set_layout_for(s.target, width, height);
    // The window takes the size the layout settled on, which need not be the one asked for.
    win_size(window, s.geometry.width, s.geometry.height, false);
    win_set_view_size_limits();
    win_set_button_proc_settings(1, clicked);
    win_set_button_proc_settings(2, key_down);
    win_set_button_proc_settings(3, resized);
    win_set_button_proc_settings(4, scrolled);
    win_set_button_proc_settings(5, tab_moved);
    // The controls are placed from the geometry set above, and the scroll bar must exist before
    // attach_panes hands its number to the panes.
    make_window_controls(native());
    attach_panes();
    win_set_resize(window);
    // The list has to be filled before the current setting's name can be selected in it.
    win_set_fill_list();
    win_set_select_named(std::string(win_set_current_name()));
    win_set_buttons_enable(window);
    win_set_update_title();
    // The summary tab has no panes to build; draw() paints its content directly.
    if (s.current_tab != win_set_summary_tab)
        win_set_build_tab_panes(int16_t(s.current_tab));
    win_show_front(window);
    win_mdi_hold_update();
    win_invalidate(window, true);
}

void win_set_view_show()
{
    if (window_record* w = win_set_now().window) {
        win_set_update_title();
        win_show_front(w);
        win_mdi_hold_update();
        win_invalidate(w, true);
    }
}

void win_set_view_hide()
{
    if (window_record* w = win_set_now().window) {
        win_hide(w);
        win_mdi_hold_update();
    }
}

void win_set_view_dispose()
{
    window_record* w = win_set_now().window;
    if (!w)
        return;
    // The tree and the dialog items go while the native window can still be looked up, and the
    // window goes last. Clearing g_view drops item numbers that no longer refer to anything.
    tree_destroy(native());
    ditem_dispose_window(native());
    g_view = set_view{};
    win_dispose(w);
}

void win_set_view_title(const std::string& text)
{
    if (window_record* w = win_set_now().window)
        win_set_title(w, text.c_str());
}

void win_set_view_invalidate(const gdi_rect& r)
{
    if (window_record* w = win_set_now().window)
        win_invalidate_rect(w, qt_of(r));
}

void win_set_view_invalidate_all()
{
    if (window_record* w = win_set_now().window)
        win_invalidate(w, false);
}

void win_set_view_place_controls()
{
    if (!win_set_now().window)
        return;
    const win_set_geometry& g = win_set_now().geometry;
    for (int16_t n = 1; n <= win_set_button_count; ++n) {
        const ditem_rect r = ditem_of(g.button[n - 1]);
        ditem_set_rect(g_view.button[n - 1], &r);
    }
    const ditem_rect bar = ditem_of(g.scroll_bar);
    ditem_set_rect(g_view.scroll_bar, &bar);
    // The tree reaches 2 pixels beyond the list's left and top edges, and the added width and
    // height keep its right and bottom in place. A list from 10 to 200 gives a left of 8 and a
    // width of 192.
    if (w32_hwnd tree = tree_of_window(native()))
        w32_move_window(tree, g.list.left - 2, g.list.top - 2, g.list.right - g.list.left + 2,
                        g.list.bottom - g.list.top + 2, true);
    // The host holds a copy of the pane's rectangle, so it is renewed after the move.
    attach_panes();
}

void win_set_view_enable_buttons()
{
    if (!win_set_now().window)
        return;
    for (int16_t n = 1; n <= win_set_button_count; ++n)
        ditem_enable(g_view.button[n - 1], win_set_now().enabled[size_t(n - 1)]);
}

void win_set_view_fill_list()
{
    if (!win_set_now().window)
        return;
    // The tree takes each setting with the path of the folders above it.
    std::vector<std::string> folders;
    std::vector<std::string> paths;
    std::vector<const std::string*> texts;
    for (const win_set_list_entry& e : win_set_now().list.entries()) {
        // Cuts the path back to this entry's depth. After folder A at depth 0 and folder B at
        // depth 1, a setting at depth 2 gets "A/B", and a following one at depth 1 gets "A".
        // Folders add no row of their own, so one without settings sends nothing to the tree.
        folders.resize(size_t(e.depth));
        if (e.folder) {
            folders.push_back(e.name);
            continue;
        }
        std::string path;
        for (const std::string& f : folders)
            path += (path.empty() ? "" : "/") + f;
        paths.push_back(path);
        texts.push_back(&e.name);
    }
    // A refill (after New, Save As, Rename or Delete) replaces the whole tree.
    if (w32_hwnd tree = tree_of_window(native()))
        w32_tree_delete_all(tree);
    // The entries hold bare pointers into paths and the list's names. They are taken only now
    // because a growing vector may move its strings, and both sources must stay unchanged until
    // tree_fill returns.
    std::vector<tree_fill_entry> data;
    data.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        data.push_back(tree_fill_entry{paths[i].c_str(), texts[i]->c_str()});
    tree_fill(native(), data);
}

void win_set_view_sync_checks()
{
    w32_hwnd tree = native() ? tree_of_window(native()) : nullptr;
    if (!tree)
        return;
    int32_t position = 0;
    // The search restarts each time, and it ends because the item just found is unchecked before
    // the next pass. Without that the same item would be found forever.
    while (tree_find_checked(native(), false, &position))
        tree_set_item_check(native(), false, position);
    for (const std::string& name : win_set_now().list.selected_names())
        tree_check_by_text(tree, name.c_str());
}

void win_set_view_size(int16_t width, int16_t height)
{
    if (window_record* w = win_set_now().window)
        win_size(w, width, height, true);
}

bool win_set_view_content_size(int32_t* width, int32_t* height)
{
    window_record* w = win_set_now().window;
    // Without a window the two outputs are left untouched, so callers must test the result before
    // using them.
    if (!w)
        return false;
    const qt_rect r = win_port_rect(w);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}

int32_t win_set_view_screen_height()
{
    int32_t w = 0;
    int32_t h = 0;
    w32_screen_size(&w, &h);
    return h;
}

void win_set_view_edit(int32_t command, bool busy)
{
    if (w32_hwnd window = native())
        ditem_edit_command(window, command, busy);
}
