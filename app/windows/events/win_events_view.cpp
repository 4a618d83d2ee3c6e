#include "app/windows/events/win_events_view.h"

#include "app/commands/app_commands.h"
#include "app/commands/app_window_services.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_shell_hooks.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/events/events_list.h"
#include "app/windows/events/win_events_detail_view.h"
#include "app/windows/events/win_events.h"
#include "controls/batch_list.h"
#include "controls/ditem.h"
#include "controls/gdi_colors.h"
#include "base/text_res.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/w32_menus.h"
#include "events/eventstream.h"

#include <string>
#include <utility>

namespace {

constexpr int32_t events_resource = 9000;
constexpr int16_t button_texts[win_events_bar_buttons] = {1808, 1809, 1810, 1811, 403};
constexpr int16_t button_help_texts[win_events_bar_buttons] = {1823, 1819, 1820, 1821, 1822};
constexpr int16_t button_values[win_events_bar_buttons] = {win_events_new, win_events_delete_button,
                                                           win_events_import, win_events_export,
                                                           win_events_save_button};
constexpr int16_t column_texts[3] = {1812, 1813, 1814};
constexpr int32_t column_widths[3] = {85, 113, 185};
constexpr int32_t colour_ground = 3;  // the window's grey
constexpr int16_t min_width = 396;
constexpr int16_t min_height = 260;

struct events_view {
    int32_t button[win_events_bar_buttons] = {-1, -1, -1, -1, -1};
    w32_hwnd list = nullptr;
    int32_t shown_row = -1;
    // Between making (or taking back) the window and showing it: the showing draws it whole.
    bool opening = false;
    bool reused = false;  // the window shown is the kept one
    bool preparing = false;  // made ahead of its first opening, not open
};

events_view g_view;
// The window closed last, kept hidden with its list, pane and buttons: the next opening shows
// it again (filled from the list as it is then) instead of making all of it anew.
window_record* g_kept = nullptr;

w32_hwnd native()
{
    return win_native_of(win_events_now().window);
}

ditem_rect ditem_of(const gdi_rect& r)
{
    return ditem_rect{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

// Fills a rectangle of the window's port (current while the window draws) with a colour.
void fill(int32_t top, int32_t left, int32_t bottom, int32_t right, const ui_rgb& colour)
{
    if (bottom <= top || right <= left)
        return;
    qt_rgb_back_color(qt_rgb_color{colour.red, colour.green, colour.blue});
    qt_erase_rect(qt_rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)});
}

void draw()
{
    win_events_state& s = win_events_now();
    if (!s.window)
        return;
    const qt_rect port = win_port_rect(s.window);
    const int32_t w = port.right - port.left;
    const int32_t h = port.bottom - port.top;
    // Below the list: the pane's and the bar's ground, then the pane's own drawing.
    fill(s.list.rect.bottom, 0, h, w, ui_color(colour_ground, 1));
    win_events_update();
    // An etched line along the bar's top.
    fill(s.bar.top - 1, 1, s.bar.top, s.bar.right - 1, ui_rgb{0x8000, 0x8000, 0x8000});
    fill(s.bar.top, 1, s.bar.top + 1, s.bar.right - 1, ui_rgb{0xFFFF, 0xFFFF, 0xFFFF});
}

void closed()
{
    win_events_close();
}

void button_hit(w32_hwnd, int32_t id, int32_t, int32_t)
{
    win_events_button(win_events_now().window, int16_t(id));
}

// The layer disposed of the kept window (shut-down): its controls are gone with it.
void forget_kept()
{
    g_kept = nullptr;
    g_view = events_view{};
}

// The kept window back, at the place a new one would take, its list's old row unmarked; null
// when there is none.
window_record* take_kept(int16_t x, int16_t y)
{
    window_record* window = std::exchange(g_kept, nullptr);
    if (!window)
        return nullptr;
    if (!win_take_kept(window, window_kind_events, x, y)) {
        g_view = events_view{};
        return nullptr;
    }
    if (g_view.list && g_view.shown_row >= 0)
        w32_list_set_selected(g_view.list, g_view.shown_row, false);
    g_view.shown_row = -1;
    g_view.reused = true;
    return window;
}

// The window's corner in the MDI client: where the preferences keep it, 500, 60 by default.
struct corner {
    int16_t x, y;
};
corner window_corner()
{
    const int16_t v = g_prefs.i16(prefs_at_event_pos);
    const int16_t h = g_prefs.i16(prefs_at_event_pos + 2);
    return corner{h > 0 ? h : int16_t(500), v > 0 ? v : int16_t(60)};
}

// A new window at its corner, shown, or hidden ahead of its opening; null when it cannot be made.
window_record* make_window(bool ahead)
{
    const corner at = window_corner();
    window_record* window = nullptr;
    if (ahead)
        win_create_ahead(window_kind_events, events_resource, at.x, at.y, draw, closed, &window);
    else
        win_create(window_kind_events, events_resource, true, at.x, at.y, draw, closed, &window);
    if (!win_native_of(window))
        return nullptr;
    g_view = events_view{};
    return window;
}

// The window set to open: its size limits, and its content size for the layout (the window
// takes its size when it is shown, so the layout is made from that content area).
window_record* opening(window_record* window, int16_t* width, int16_t* height)
{
    g_view.opening = true;
    win_events_set_size_limits(min_height, 0, min_width, 0);
    const qt_rect r = win_port_rect(window);
    *width = int16_t(r.right - r.left);
    *height = int16_t(r.bottom - r.top);
    return window;
}

window_record* create(int16_t* width, int16_t* height)
{
    const corner at = window_corner();
    window_record* window = take_kept(at.x, at.y);
    if (!window)
        window = make_window(false);
    return window ? opening(window, width, height) : nullptr;
}

// The drawing port current before the window was made ahead: making a window makes its port
// current, and the window made ahead leaves the current port as it found it.
qt_gworld g_port_before_prepare = nullptr;

window_record* prepare(int16_t* width, int16_t* height)
{
    if (g_kept)
        return nullptr;
    g_port_before_prepare = qt_get_gworld();
    window_record* window = make_window(true);
    if (!window) {
        qt_set_gworld(std::exchange(g_port_before_prepare, nullptr));
        return nullptr;
    }
    // A window not shown yet has its content area's size only once it is laid out as shown: a
    // first paint, before the parts are placed, does that.
    w32_paint_hidden(win_native_of(window));
    g_view.preparing = true;
    return opening(window, width, height);
}

// The list control of the record's rectangle: from 4 right of its left edge and 4 below the
// content's top to 12 into the scroll bar's strip and 4 above its bottom.
void make_list(const gdi_rect& r)
{
    if (g_view.list && w32_is_window(g_view.list)) {
        w32_move_window(g_view.list, r.left + 4, 4, r.right + 12 - (r.left + 4), r.bottom - 4 - 4, false);
        return;
    }
    win32_create_list_view(&g_view.list, native(), list_owner::event_stream, 4, r.bottom - 4, r.left + 4,
                           r.right + 12, 3, column_widths, column_texts, 1);
}

void show_front()
{
    if (window_record* w = win_events_now().window) {
        win_show_front(w);
        // A kept window's port holds its picture from before it closed: what its paint does
        // not draw (round the list) is as it was, so the port is not erased first (an erase of
        // the whole port costs more than the rest of the paint).
        win_invalidate(w, !std::exchange(g_view.reused, false));
        g_view.opening = false;
    }
}

// The window made ahead, its parts made: its own drawing done into its port now, while it is
// still the model's (the paint message it asked for would come after), which also applies its
// controls' shows and hides; then painted once while hidden, so that what Qt does at a window's
// first paint (its controls' styles, the font engines and glyphs of their texts) is done; then
// kept hidden as a closed window is.
void keep_prepared()
{
    window_record* w = win_events_now().window;
    if (!w)
        return;
    w32_send_message(native(), WM_PAINT, 0, 0);
    w32_paint_hidden(native());
    g_view.opening = false;
    g_view.preparing = false;
    if (win_keep_hidden(w, forget_kept)) {
        g_kept = w;
        w32_trace_line("events window made ahead");
    } else {
        ditem_dispose_window(native());
        g_view = events_view{};
        win_dispose(w);
    }
    qt_set_gworld(std::exchange(g_port_before_prepare, nullptr));
}

void dispose()
{
    window_record* w = win_events_now().window;
    if (!w)
        return;
    // At shut-down nothing opens it again.
    if (g_app.quit || !win_keep_hidden(w, forget_kept)) {
        ditem_dispose_window(native());
        g_view = events_view{};
        win_dispose(w);
    } else {
        g_kept = w;
    }
    w32_trace_line("events window closed");
}

void place_buttons()
{
    const win_events_state& s = win_events_now();
    w32_hwnd window = native();
    if (!window)
        return;
    for (int i = 0; i < win_events_bar_buttons; ++i) {
        const ditem_rect r = ditem_of(s.button[i]);
        if (g_view.button[i] >= 0 && ditem_get(g_view.button[i])) {
            ditem_set_rect(g_view.button[i], &r);
        } else {
            ditem_create(&g_view.button[i], window, ditem_push_button, &r, nullptr, button_texts[i], 0, 0, button_hit,
                         0, button_values[i], true);
            ditem_set_help_text(g_view.button[i], text_res_get(button_help_texts[i]));
        }
        // A kept window's Save may still be on from before it closed.
        if (button_values[i] == win_events_save_button && ditem_get(g_view.button[i]))
            ditem_enable(g_view.button[i], s.save_enabled);
    }
    if (!g_view.opening)
        win_invalidate(s.window, true);
}

void enable_save(bool on)
{
    if (g_view.button[4] >= 0 && ditem_get(g_view.button[4]))
        ditem_enable(g_view.button[4], on);
}

void invalidate()
{
    if (window_record* w = win_events_now().window)
        win_invalidate(w, true);
}

void edit_field(int16_t entry)
{
    if (native())
        ditem_edit_command(native(), entry, win_events_job_busy());
}

// Rows leave from the front, so the control's selection shifts with them: every row but the
// current one is unmarked (the caller marks the current row again). Rows added at the end move
// nothing, so only a shrinking list needs this walk.
void unmark_shifted_rows(int32_t rows)
{
    for (int32_t r = 0; r < rows; ++r)
        if (r != g_view.shown_row && w32_list_selected(g_view.list, r))
            w32_list_set_selected(g_view.list, r, false);
}

// The control's rows follow the list's count; rows keep no data, so the end is enough.
void set_rows(int32_t rows)
{
    if (!g_view.list)
        return;
    const int32_t now = list_view_get_count(g_view.list);
    if (now < rows)
        event_list_add_rows(g_view.list, rows - now);
    else if (now > rows)
        event_list_delete_rows(g_view.list, now - rows);
    if (now > rows)
        unmark_shifted_rows(rows);
    if (now != rows && !g_view.preparing)
        w32_trace_line(("events window rows " + std::to_string(rows)).c_str());
    if (g_view.shown_row >= rows)
        g_view.shown_row = -1;
    else if (g_view.shown_row >= 0)
        w32_list_set_selected(g_view.list, g_view.shown_row, true);
}

void repaint()
{
    if (g_view.list)
        w32_list_refresh(g_view.list);
}

// The current row is the control's selected one, in view.
void show_row(int32_t row)
{
    if (!g_view.list)
        return;
    if (g_view.shown_row >= 0 && g_view.shown_row != row)
        w32_list_set_selected(g_view.list, g_view.shown_row, false);
    g_view.shown_row = row;
    if (row < 0)
        return;
    w32_list_set_selected(g_view.list, row, true);
    // Scrolled first: the focus row then lies in view and the control does not scroll to it on
    // its own before (a second scroll, paint and pointer query of the display for each row).
    w32_list_scroll_to(g_view.list, row);
    w32_list_set_focus_row(g_view.list, row);
}

bool paint_row(w32_hwnd, int32_t row, std::string texts[3], bool* outside)
{
    return events_list_row(g_event_stream, row, events_list_current_range(), texts, outside);
}

void edit_menu(int32_t entry)
{
    window_record* w = win_events_now().window;
    if (w && win_is_front(w))
        win_events_edit(int16_t(entry));
}

}  // namespace

void win_events_install()
{
    win_events_init();
    win_events_detail_view_install();
    win_events_view_slots& v = win_events_view();
    v.create = create;
    v.show_front = show_front;
    v.dispose = dispose;
    v.prepare = prepare;
    v.keep_prepared = keep_prepared;
    v.place_buttons = place_buttons;
    v.enable_save = enable_save;
    v.invalidate = invalidate;
    v.edit_field = edit_field;
    v.import_file = cmd_import_event_text;
    v.export_file = cmd_export_event_stream;
    events_list_control& c = events_list_control_slots();
    c.create = make_list;
    c.set_rows = set_rows;
    c.repaint = repaint;
    c.show_row = show_row;
    event_list_hooks().row = paint_row;
    eventstream_set_refilled_notice(win_events_list_replaced);
    app_window_services().events_open = [] { win_events_open(); };
    app_window_services().events_add_marker = [] { win_events_command(false); };
    app_window_services().events_edit = edit_menu;
    app_shell_hooks().prepare_windows = win_events_prepare;
}
