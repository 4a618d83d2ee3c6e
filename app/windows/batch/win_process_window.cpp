#include "app/windows/batch/win_process_window.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_alerts.h"
#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_placement.h"
#include "app/shell/app_shell_hooks.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/batch/win_proc_list.h"
#include "app/windows/batch/win_process_add.h"
#include "app/windows/batch/win_process_layout.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/windows/batch/win_process_presets.h"
#include "app/windows/batch/win_process_summary.h"
#include "base/app_folder.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"
#include "controls/batch_list.h"
#include "controls/ditem.h"
#include "controls/gdi_colors.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/support/support.h"
#include "platform/win/w32_menus.h"
#include "settings/settings_record.h"
#include "video/gdi_pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t batch_resource = 6100;
constexpr int16_t start_item = 1900;
constexpr int16_t stop_item = 1901;
constexpr int32_t status_fill = 50;
// The label's font and line spacing, for breaking the status into lines.
constexpr int16_t status_text_size = 13;
constexpr int32_t status_line_height = 15;
constexpr int32_t preset_menu_count = 12;
// The outer frame of an MDI child beyond its content: the borders and the caption.
constexpr int32_t frame_width = 8;
constexpr int32_t frame_height = 2 * 4 + 19;
constexpr qt_rgb_color black{0, 0, 0};
constexpr qt_rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
constexpr qt_rgb_color pane_grey{0xEEEE, 0xEEEE, 0xEEEE};

struct process_window {
    window_record* window = nullptr;
    w32_hwnd status_box = nullptr;
    int32_t start_button = -1;
    int32_t stop_button = -1;
    w32_hwnd list = nullptr;
    int16_t settings_editor = 2;
    bool summary_expanded = false;
    win_process_geometry geometry{};
    std::string title;
    int16_t output_count = 0;
    qt_rect shown_preview{};
    int16_t preview_tried_item = 0;
    std::array<w32_hmenu, preset_menu_count> preset_menus{};
    int32_t menus_released = 0;
    std::string start_caption;
    int32_t status_paints = 0;
    bool place_pending = false;
    bool was_front = false;
    w32_point traced_origin{-1, -1};
    std::vector<int16_t> drawn_statuses;
};

process_window g_win;

w32_hwnd native()
{
    return win_native_of(g_win.window);
}

int32_t theme()
{
    const int32_t t = g_prefs.u8(prefs_at_theme);
    return t == 0 ? 1 : t;
}

qt_rgb_color qt_colour(const ui_rgb& c)
{
    return qt_rgb_color{c.red, c.green, c.blue};
}

ditem_rect ditem_of(const qt_rect& r)
{
    return ditem_rect{r.top, r.left, r.bottom, r.right};
}

// A line of the window trace about this window (where its content and preview are, what
// Start says), written only when ZENTREL_BATCH_TRACE asks for it beside the trace file.
void trace(const char* line)
{
    static const bool on = std::getenv("ZENTREL_BATCH_TRACE") != nullptr;
    if (on)
        w32_trace_line(line);
}

// Runs `draw` with `port` as the current port and puts the one it found back.
template <class F>
void in_port(qt_gworld port, F draw)
{
    const qt_gworld saved = qt_get_gworld();
    const qt_rgb_color fore = qt_get_fore_color();
    const qt_rgb_color back = qt_get_back_color();
    qt_set_gworld(port);
    draw();
    qt_set_gworld(port);
    qt_rgb_fore_color(fore);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
}

// A question answered by a person, or by its default when nobody can answer one.
bool ask(int16_t text_id, bool default_answer)
{
    if (const auto& asked = win_process_environment().ask)
        return asked(text_id);
    if (app_no_user_dialogs() || app_quiet_or_unattended() || !app_user_present())
        return default_answer;
    return hi_confirm(text_res_get(text_id));
}

// The status text's font, made once for every status.
support_font* status_font()
{
    static support_font* font = WINAPI_CreateFont(status_text_size, 0, 0);
    return font;
}

int32_t status_text_width(const std::string& text)
{
    support_font* font = status_font();
    return font ? support_font_text_width(font, text.data(), int32_t(text.size())) : 0;
}

struct status_line {
    std::string text;
    int32_t x;
    int32_t baseline;
};

// The status text's lines inside the box: a text that fits on one line is that line; a longer
// one is broken between words, the words of each line joined again.
std::vector<status_line> status_lines(const std::string& text, const gdi_rect& area)
{
    std::vector<status_line> lines;
    if (text.empty())
        return lines;
    const int32_t first_baseline = area.top + status_line_height;
    if (text.find('\r') == std::string::npos && status_text_width(text) <= area.right - area.left) {
        lines.push_back({text, area.left, first_baseline});
        return lines;
    }
    for (const gdi_word& word : gdi_wrap_words(text.c_str(), area, status_text_width)) {
        if (word.baseline > area.bottom)
            break;
        if (lines.empty() || lines.back().baseline != word.baseline)
            lines.push_back({word.text, word.x, word.baseline});
        else
            lines.back().text += word.text;
    }
    return lines;
}

// The status box: a plain-text label of its own over the box's fill, so that a new status
// repaints that box and nothing else of the window. Its lines are broken between words here,
// at the box's width.
void paint_status_box()
{
    if (!g_win.status_box)
        return;
    const qt_rect& r = g_win.geometry.text;
    const gdi_rect area{0, 0, r.bottom - r.top, r.right - r.left - 8};
    std::string shown;
    for (const status_line& line : status_lines(win_process_status(), area))
        shown += (shown.empty() ? "" : "\n") + line.text;
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    ++g_win.status_paints;
    w32_send_message(g_win.status_box, WM_SETTEXT, 0, reinterpret_cast<w32_lparam>(shown.c_str()));
}

std::vector<int16_t> entry_statuses()
{
    std::vector<int16_t> statuses;
    for (const batch_entry& entry : g_batch.entries)
        statuses.push_back(entry.status);
    return statuses;
}

// The first entry's preview: made once from its source, fitted into the largest preview.
void refresh_preview()
{
    if (g_batch.count() == 0)
        return;
    batch_entry& entry = g_batch.entries.front();
    if (entry.preview_picture || !entry.adapter || g_win.preview_tried_item == entry.item_id)
        return;
    // Only a movie or picture file, and only while nothing runs: a host application's source
    // answers its own requests in order, and a running job's source is the job's.
    const int16_t source_kind = entry.adapter->get_source_kind();
    if (entry.adapter->get_input_kind() != 1 || (source_kind != 1 && source_kind != 2) ||
        process_get_state() != process_idle_state)
        return;
    g_win.preview_tried_item = entry.item_id;
    kx_rect bounds{};
    entry.adapter->get_bounds(&bounds);
    // A source not analysed yet has no size: it is analysed first.
    if (bounds.right <= bounds.left && entry.adapter->analyze() == 0)
        entry.adapter->get_bounds(&bounds);
    const int32_t w = bounds.right - bounds.left;
    const int32_t h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0)
        return;
    const qt_rect fitted = win_process_preview_rect(true, false, w, h);
    const kx_rect saved = win_process_picture_rect;
    win_process_picture_rect = kx_rect{0, 0, int16_t(fitted.bottom - fitted.top), int16_t(fitted.right - fitted.left)};
    tb_handle picture = nullptr;
    const uint8_t kind = entry.adapter->get_preview_picture(&picture);
    win_process_picture_rect = saved;
    if (!picture)
        return;
    entry.preview_picture = picture;
    entry.preview_kind = kind;
}

// The preview's pane: the largest preview with a margin, inside the window's right edge.
qt_rect preview_pane()
{
    const qt_rect& area = g_win.geometry.preview_area;
    return qt_rect{int16_t(area.top + 4), 10, int16_t(area.bottom - 4), int16_t(win_process_width - 2)};
}

bool stock_kind(uint8_t kind)
{
    return kind == 2 || kind == 3;
}

// The size of a picture of pixels (kinds 1 and 4: big-endian width and height, then red,
// green and blue a pixel); false when the handle is too small for what it says it holds.
bool pixel_picture_size(tb_handle picture, int32_t* width, int32_t* height)
{
    if (!picture)
        return false;
    const int64_t size = tb_get_handle_size(picture);
    if (size < 4)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(*picture);
    *width = (p[0] << 8) | p[1];
    *height = (p[2] << 8) | p[3];
    return *width > 0 && *height > 0 && size >= 4 + int64_t(*width) * *height * 3;
}

void draw_pixel_picture(tb_handle picture, int32_t width, int32_t height, const qt_rect& where)
{
    const auto* in = reinterpret_cast<const uint8_t*>(*picture) + 4;
    std::vector<uint8_t> argb(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        argb[i * 4] = 0;
        argb[i * 4 + 1] = in[i * 3];
        argb[i * 4 + 2] = in[i * 3 + 1];
        argb[i * 4 + 3] = in[i * 3 + 2];
    }
    qt_draw_argb(argb.data(), width * 4, width, height, where);
}

void draw_preview()
{
    qt_gworld port = g_win.window->port;
    const bool empty = g_batch.count() == 0;
    const batch_entry* first = empty ? nullptr : &g_batch.entries.front();
    int32_t w = 0;
    int32_t h = 0;
    const bool stock = first && first->preview_picture && stock_kind(first->preview_kind);
    const bool pixels = first && !stock && pixel_picture_size(first->preview_picture, &w, &h);
    const qt_rect where = win_process_preview_rect(pixels || stock, stock, w, h);
    if (std::memcmp(&where, &g_win.shown_preview, sizeof where) != 0)
        trace(("batch preview at " + std::to_string(where.left) + " " + std::to_string(where.top) + " " +
                        std::to_string(where.right - where.left) + " x " + std::to_string(where.bottom - where.top))
                           .c_str());
    g_win.shown_preview = where;
    // The pane round the preview in the window's light grey, the preview's place erased white.
    qt_rgb_back_color(pane_grey);
    qt_erase_rect(preview_pane());
    qt_rgb_back_color(white);
    qt_erase_rect(where);
    if (pixels) {
        draw_pixel_picture(first->preview_picture, w, h, where);
    } else if (stock) {
        const int64_t size = tb_get_handle_size(first->preview_picture);
        const auto* p = reinterpret_cast<const uint8_t*>(*first->preview_picture);
        picture_draw(std::vector<uint8_t>(p, p + size), port, where.left, where.top);
    } else if (empty) {
        gdi_draw_string(port, where.left + 10, (where.top + where.bottom) / 2, text_res_get(23010), 12, false, black);
    }
}

// The status box's fill colour as the window layer takes it (0xRRGGBB).
uint32_t status_fill_rgb()
{
    const qt_rgb_color c = qt_colour(ui_color(status_fill, theme()));
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

// The status box's fill, under its label. The label fills its own rectangle in the same
// colour (a status label), so a new status repaints the label alone and not the window's view
// beneath it.
void draw_status_fill()
{
    qt_rgb_back_color(qt_colour(ui_color(status_fill, theme())));
    qt_erase_rect(g_win.geometry.text);
    if (g_win.status_box)
        w32_make_status_label(g_win.status_box, status_fill_rgb());
}

// The strip's text as drawn, traced when it changes (scripts wait on it).
void trace_strip(const std::string& text)
{
    static std::string traced;
    if (text == traced)
        return;
    traced = text;
    trace(("batch strip " + text).c_str());
}

void draw_strip()
{
    const qt_rect& s = g_win.geometry.strip;
    qt_rgb_back_color(qt_colour(ui_color(status_fill, theme())));
    qt_erase_rect(s);
    gdi_draw_string(g_win.window->port, s.left + 4, s.top + 11, text_res_get(23009), 10, true, black);
    g_win.drawn_statuses = entry_statuses();
    const std::string text = win_process_strip_text(g_win.drawn_statuses, g_win.output_count);
    gdi_draw_string(g_win.window->port, s.left + 48, s.top + 11, text.c_str(), 10, false, black);
    trace_strip(text);
}

// The summary box's frame and disclosure box; its preset bar and lines are the presets'.
void draw_summary()
{
    const qt_rect& s = g_win.geometry.summary;
    qt_rgb_back_color(qt_colour(ui_color(status_fill, theme())));
    qt_erase_rect(s);
    const qt_rect& d = g_win.geometry.disclosure;
    qt_rgb_back_color(black);
    qt_erase_rect(d);
    qt_rgb_back_color(white);
    qt_erase_rect(qt_rect{int16_t(d.top + 1), int16_t(d.left + 1), int16_t(d.bottom - 1), int16_t(d.right - 1)});
}

void paint_background()
{
    const win_process_geometry& g = g_win.geometry;
    win_pattern_clear();
    win_pattern_add_rect(g.status, true);
    win_pattern_add_rect(preview_pane(), true);
    win_pattern_add_rect(g.list, false);
    win_pattern_add_rect(g.summary, true);
    win_pattern_paint(g_win.window, nullptr);
}

// The title: the first entry's file name, empty for an empty batch.
void update_title()
{
    std::string title;
    if (g_batch.count() > 0)
        title = batch_leaf_name(g_batch.entries.front().source_path);
    if (title == g_win.title)
        return;
    g_win.title = title;
    win_set_title(g_win.window, title.c_str());
    if (g_batch.count() > 0 && g_batch.entries.front().setting_name[0])
        win_process_compute_summaries();
}

// Centred on the main screen, clamped into the frame's client area. At start-up the frame is
// not shown yet and its client not laid out: the window is placed again until it is.
void place_centred()
{
    w32_hwnd window = native();
    w32_placement p{};
    if (!window || !w32_get_window_placement(window, &p))
        return;
    const int32_t width = p.normal.right - p.normal.left;
    const int32_t height = p.normal.bottom - p.normal.top;
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    int32_t x = std::max(0, (screen_w - win_process_width) / 2);
    int32_t y = std::max(0, (screen_h - win_process_min_height) / 2);
    w32_rect client{};
    win_mdi_client_rect(&client);
    placement_clamp_child(&x, &y, width, height, client.right, client.bottom);
    g_win.place_pending = !w32_is_window_visible(app_frame_window());
    if (x != p.normal.left || y != p.normal.top)
        w32_move_window(window, x, y, width, height, false);
}

// The window's draw routine (the window layer's paint, with the window's port current).
void draw_window()
{
    if (!g_win.window || !g_win.window->port)
        return;
    if (g_win.place_pending)
        place_centred();
    in_port(g_win.window->port, [] {
        refresh_preview();
        paint_background();
        update_title();
        draw_status_fill();
        draw_strip();
        draw_preview();
        draw_summary();
    });
    win_process_draw_summary_box();
    paint_status_box();
    win_process_update_btns();
    win_flush(g_win.window);
    // Where the content is on the screen, for a trace that tells a desktop test where to click.
    w32_point origin{0, 0};
    if (w32_client_to_screen(native(), &origin) &&
        (origin.x != g_win.traced_origin.x || origin.y != g_win.traced_origin.y)) {
        g_win.traced_origin = origin;
        trace(("batch window content at " + std::to_string(origin.x) + " " + std::to_string(origin.y)).c_str());
    }
}

void button_action(w32_hwnd, int32_t id, int32_t, int32_t)
{
    win_process_button_hit(id == stop_item ? 2 : 1);
}

void window_clicked(intptr_t mouse, intptr_t, intptr_t)
{
    struct mouse_at {
        int32_t x, y;
    };
    if (const auto* m = reinterpret_cast<const mouse_at*>(mouse))
        win_process_click(m->x, m->y);
}

// Ctrl+A in the list selects every row.
void list_control_key(intptr_t key, intptr_t, intptr_t)
{
    if (key == 'A')
        win_process_list_action(12);
}

void window_resized(intptr_t, intptr_t height, intptr_t)
{
    if (!g_win.window)
        return;
    g_win.geometry = win_process_layout(win_process_width, int16_t(std::max<intptr_t>(height, win_process_min_height)),
                                        g_win.summary_expanded);
    const win_process_geometry& g = g_win.geometry;
    if (g_win.list)
        w32_move_window(g_win.list, g.list.left, g.list.top, g.list.right - g.list.left, g.list.bottom - g.list.top,
                        true);
    win_invalidate(g_win.window, false);
}

void activated(window_record*, bool active)
{
    win_process_activate(active);
}

void make_controls()
{
    w32_hwnd parent = native();
    const win_process_geometry& g = g_win.geometry;
    const ditem_rect start = ditem_of(g.start);
    const ditem_rect stop = ditem_of(g.stop);
    ditem_create(&g_win.start_button, parent, ditem_push_button, &start, nullptr, start_item, 0, 0, button_action, 0,
                 start_item, true);
    ditem_create(&g_win.stop_button, parent, ditem_push_button, &stop, nullptr, stop_item, 0, 0, button_action, 0,
                 stop_item, true);
    g_win.start_caption = text_res_get(start_item);
    w32_controls_init();
    const qt_rect& t = g.text;
    g_win.status_box = w32_create_window(0, "STATIC", "", WS_CHILD | WS_VISIBLE, t.left + 4, t.top + 2,
                                         t.right - t.left - 8, t.bottom - t.top - 2, parent, 0, app_instance(), nullptr);
    if (g_win.status_box)
        w32_make_status_label(g_win.status_box, status_fill_rgb());
    const int16_t titles[] = {1987, 1988, 1989, 1982, 1991};
    win32_create_list_view(&g_win.list, parent, list_owner::batch, g.list.top, g.list.bottom, g.list.left,
                           g.list.right, 5, nullptr, titles, theme());
    win_proc_list_init_headers(g_prefs.i16(prefs_at_list_mode));
    batch_list_init_images(g_prefs.i16(prefs_at_list_mode) == 2);
    batch_list_set_priority_range(40070, 40079);
}

// Each entry of the batch becomes a row of the list, selected as its entry is.
void list_rows()
{
    if (g_win.list)
        win_proc_list_rebuild();
}

void release_preset_menus()
{
    for (w32_hmenu& menu : g_win.preset_menus) {
        if (!menu)
            continue;
        w32_destroy_menu(menu);
        menu = nullptr;
        ++g_win.menus_released;
    }
}

int16_t default_batch_file(tb_fsspec* file)
{
    std::string folder;
    if (int16_t error = app_data_folder(&folder))
        return error;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const int16_t made = tb_make_fsspec_path((folder + text_res_get(6025)).c_str(), file);
    return made == -43 ? int16_t(0) : made;
}

void set_title(const char* name)
{
    if (!g_win.window)
        return;
    std::string title = name ? name : "";
    if (title == text_res_get(6025))
        title.clear();
    g_win.title = title;
    win_set_title(g_win.window, title.c_str());
}

void rows_changed()
{
    list_rows();
    win_process_update_btns();
    win_process_inval_rects(2);
}

// Each turn of the main loop: the buttons follow the front window and the program's place in
// the foreground (the window is told of neither); the idle status while nothing runs.
void idle_step()
{
    if (g_win.window) {
        const bool front = win_is_front(g_win.window) && g_app.system_ready;
        if (front != g_win.was_front) {
            g_win.was_front = front;
            win_process_update_btns();
        }
        // An entry's status changes as the run goes (encoding, done, failed) without telling
        // the window: the strip shows it on the next turn.
        if (entry_statuses() != g_win.drawn_statuses)
            draw_window();
    }
    if (g_process.state == process_idle_state || g_process.pause_requested)
        win_process_idle_status();
}

void refresh()
{
    win_process_compute_summaries();
    win_process_update_btns();
    win_process_inval_rects(2);
}

}  // namespace

win_process_services& win_process_environment()
{
    static win_process_services services;
    return services;
}

void win_process_init()
{
    release_preset_menus();
    g_win = process_window{};
    const int16_t editor = g_prefs.i16(prefs_at_edit_method);
    g_win.settings_editor = editor == 1 ? 1 : 2;
    win_process_set_status(text_res_get(1964));
    win_process_create_entry();
    // The batch file is a person's: a copy nobody can see (no display, or drawn off screen)
    // serves the jobs handed to it, each on its own batch, and leaves the last batch file alone.
    if (app_user_present())
        win_process_new();
}

int16_t win_process_create()
{
    if (g_win.window) {
        win_show_front(g_win.window);
        win_process_inval_rects(2);
        return 0;
    }
    g_win.output_count = 0;
    g_win.shown_preview = qt_rect{};
    g_win.preview_tried_item = 0;
    g_win.summary_expanded = false;
    // The preset bar takes the choice the preferences remember (win_process_presets_window_created).
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    const int16_t x = int16_t(std::max(0, (screen_w - win_process_width) / 2));
    const int16_t y = int16_t(std::max(0, (screen_h - win_process_min_height) / 2));
    window_record* window = nullptr;
    win_create(window_kind_batch, batch_resource, false, x, y, draw_window, nullptr, &window);
    if (!win_native_of(window))
        return -1;
    g_win.window = window;
    window->activate_proc = activated;
    g_win.title.clear();
    win_set_title(window, "");
    win_process_set_size_limits(win_process_min_height + frame_height, 4000, win_process_width + frame_width,
                                win_process_width + frame_width);
    win_size(window, win_process_width, win_process_min_height, false);
    place_centred();
    g_win.geometry = win_process_layout(win_process_width, win_process_min_height, false);
    for (w32_hmenu& menu : g_win.preset_menus)
        menu = w32_create_popup_menu();
    make_controls();
    win_process_presets_window_created();
    win_set_button_proc(9, window_clicked);
    win_set_button_proc(13, window_resized);
    win_process_install_list_callbacks(true);
    win_process_install_drag(window);
    list_rows();
    win_process_update_btns();
    win_show_front(window);
    win_invalidate(window, false);
    return 0;
}

int16_t win_process_create_entry()
{
    return win_process_create();
}

int16_t win_process_new()
{
    if (g_prefs_block1) {
        tb_fsspec last{};
        if (tb_resolve_alias(nullptr, g_prefs_block1, &last) == 0 && win_process_open_batch(last) == 0)
            return 0;
    }
    tb_fsspec file{};
    if (int16_t error = default_batch_file(&file))
        return error;
    return win_process_open_batch(file);
}

int16_t win_process_open_into_window(const tb_fsspec& requested)
{
    tb_fsspec file = requested;
    remote_get_batch_path(&file);
    if (g_win.list)
        batch_list_clear();
    const int16_t result = win_process_open_batch(file);
    list_rows();
    if (result == 0 || result != error_code_silent)
        set_title(batch_leaf_name(batch_spec_path(file).c_str()).c_str());
    win_process_update_btns();
    win_process_inval_rects(2);
    return result;
}

void win_process_dispose()
{
    if (g_win.window || g_batch.res_refnum > 0)
        win_process_close_batch();
    release_preset_menus();
    window_record* window = std::exchange(g_win.window, nullptr);
    if (!window)
        return;
    win_set_button_proc(9, nullptr);
    win_set_button_proc(13, nullptr);
    win_process_detach_drag(window);
    win_process_install_list_callbacks(false);
    if (g_win.list) {
        batch_list_release();
        g_win.list = nullptr;
    }
    g_win.status_box = nullptr;
    g_win.start_button = g_win.stop_button = -1;
    win_dispose(window);
}

window_record* win_process_window()
{
    return g_win.window;
}

void win_process_button_hit(int16_t code)
{
    if (code == 1) {
        if (g_batch.count() == 0) {
            if (const auto& wizard = win_process_environment().open_wizard)
                wizard();
            else
                win_process_not_available();
            return;
        }
        switch (process_get_state()) {
        case process_idle_state: cmd_start(); break;
        case process_compressing:
        case process_open:
            if (g_paused)
                cmd_start();
            else
                cmd_pause();
            break;
        default: break;
        }
    } else if (code == 2) {
        const int16_t format = process_is_busy() ? g_settings_process.output_format : g_settings_current.output_format;
        // Stopping an AVI or ASF file leaves it unfinished: asked first; nobody there means yes.
        if ((format == format_avi || format == format_asf) && !ask(6011, true))
            return;
        if (process_is_busy())
            app_request_stop(false);
    }
    win_process_update_btns();
}

void win_process_update_btns()
{
    if (!g_win.window)
        return;
    const int16_t state = process_get_state();
    const bool runs = state == process_compressing || state == process_open;
    const win_process_button_state buttons =
        win_process_buttons(win_is_front(g_win.window), g_app.system_ready, batch_can_start() || runs, batch_can_stop());
    ditem_enable(g_win.start_button, buttons.start);
    ditem_enable(g_win.stop_button, buttons.stop);
    const int16_t caption = !runs ? start_item : g_paused ? int16_t(411) : int16_t(409);
    const std::string text = text_res_get(caption);
    if (text != g_win.start_caption) {
        g_win.start_caption = text;
        ditem_set_text(g_win.start_button, text.c_str());
        trace(("batch start caption " + std::to_string(caption)).c_str());
    }
}

bool win_process_start_enabled()
{
    return g_win.window && ditem_is_enabled(g_win.start_button);
}

bool win_process_stop_enabled()
{
    return g_win.window && ditem_is_enabled(g_win.stop_button);
}

std::string win_process_start_caption()
{
    return g_win.window ? g_win.start_caption : std::string();
}

void win_process_idle_status()
{
    if (*win_process_status())
        return;
    win_process_set_status(text_res_get(g_batch.count() == 0 ? 1965 : 1967));
}

void win_process_draw_status(const char* text, bool)
{
    if (text)
        win_process_set_status(text);
    else
        paint_status_box();
}

void win_process_update(int16_t)
{
    if (!g_win.window)
        return;
    draw_window();
}

void win_process_redraw(int16_t tag)
{
    win_process_update(tag);
}

void win_process_invalidate(int32_t, bool now)
{
    if (now)
        win_process_update(0);
}

void win_process_inval_rects(int16_t bits)
{
    if (bits & 8)
        win_process_forget_preset();
    win_process_update(int16_t(bits));
}

void win_process_draw_controls()
{
    // The list's text style is the list's own; the window need only exist.
}

void win_process_install_list_callbacks(bool on)
{
    if (!g_win.window)
        return;
    win_set_button_proc(6, on ? list_control_key : nullptr);
    win_proc_list_install_slots(on);
    if (g_win.list)
        batch_list_enable(on);
}

void win_process_list_rows()
{
    rows_changed();
}

void win_process_not_available()
{
    hi_note_res(1002);
}

void win_process_key(int32_t character)
{
    if (character != 8 || g_batch.count() == 0)
        return;
    // Everything would go: nobody there to say so keeps the batch.
    if (!ask(6012, false))
        return;
    win_process_select_all();
    win_process_remove_selected();
    list_rows();
    win_process_inval_rects(2);
}

bool win_process_click(int32_t x, int32_t y)
{
    if (!g_win.window)
        return false;
    const auto inside = [&](const qt_rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    if (inside(g_win.shown_preview))
        return true;
    if (inside(g_win.geometry.preset_bar))
        return win_process_preset_bar_click();
    if (!inside(g_win.geometry.disclosure))
        return false;
    win_process_toggle_summary();
    return true;
}

void win_process_list_action(int32_t code)
{
    if (code == 12) {
        win_process_select_all();
    } else if (code == 6) {
        win_process_remove_selected();
        list_rows();
        win_process_inval_rects(2);
    }
}

void win_process_activate(bool active)
{
    if (!g_win.window)
        return;
    win_process_update_btns();
    win_process_update(active ? 1 : 0);
}

std::string win_process_title()
{
    return g_win.window ? g_win.title : std::string();
}

std::string win_process_strip()
{
    return win_process_strip_text(entry_statuses(), g_win.output_count);
}

qt_rect win_process_shown_preview()
{
    return g_win.shown_preview;
}

int16_t win_process_output_count()
{
    return g_win.output_count;
}

void win_process_set_output_count(int16_t count)
{
    g_win.output_count = count;
}

int32_t win_process_status_paints()
{
    return g_win.status_paints;
}

w32_hwnd win_process_status_box()
{
    return g_win.status_box;
}

int32_t win_process_menus_released()
{
    return g_win.menus_released;
}

bool win_process_summary_expanded()
{
    return g_win.summary_expanded;
}

void win_process_set_summary_expanded(bool expanded)
{
    g_win.summary_expanded = expanded;
}

int16_t win_process_settings_editor()
{
    return g_win.settings_editor;
}

const win_process_geometry& win_process_current_geometry()
{
    return g_win.geometry;
}

void win_process_relayout(int16_t height, int16_t min_height)
{
    if (!g_win.window)
        return;
    if (min_height > 0) {
        win_process_set_size_limits(min_height + frame_height, 4000, win_process_width + frame_width,
                                    win_process_width + frame_width);
        win_size(g_win.window, win_process_width, height, false);
    }
    window_resized(0, height, 0);
    draw_window();
}

void remote_get_batch_path(tb_fsspec* batch)
{
    const auto& other = win_process_environment().other_frame;
    w32_hwnd frame = other ? other() : nullptr;
    if (!batch || !frame)
        return;
    w32_lresult atom = 0;
    if (!w32_send_message_timeout(frame, msg_batch_title, 0, 0, w32_call_timeout_ms, &atom) || atom == 0)
        return;
    std::string title = w32_global_atom_text(static_cast<w32_atom>(atom));
    w32_global_delete_atom(static_cast<w32_atom>(atom));
    if (title.size() > 260)
        title.resize(260);
    if (title != batch_leaf_name(support_program_path().c_str()))
        return;
    std::string path = batch_spec_path(*batch);
    const size_t slash = path.find_last_of('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + text_res_get(6025);
    tb_fsspec replaced{};
    const int16_t made = tb_make_fsspec_path(path.c_str(), &replaced);
    if (made == 0 || made == -43)
        *batch = replaced;
}

void win_process_window_install()
{
    batch_window_hooks& window = batch_window();
    window.set_title = set_title;
    window.open_into_window = win_process_open_into_window;
    window.set_cell_callbacks = win_process_install_list_callbacks;
    window.refresh = refresh;
    window.refresh_row = win_proc_list_refresh_row;
    win_process_view().draw_status = paint_status_box;
    win_process_view().create_entry = win_process_create_entry;
    app_shell_hooks().idle_status = idle_step;
    app_batch_ops ops = app_batch();
    ops.set_list_mode = win_proc_list_set_mode;
    ops.open_batch = [](const tb_fsspec* file) { return file ? win_process_open_into_window(*file) : int16_t(-1); };
    // What changes the entries shows in the list's rows and the window's areas.
    ops.add_file = [](const char* path, const char* setting, const char* destination) {
        const int16_t error = win_process_add_file(path, setting, destination);
        rows_changed();
        return error;
    };
    ops.remove_selected = [] {
        const int16_t error = win_process_remove_selected();
        rows_changed();
        return error;
    };
    ops.apply_settings = [](int32_t count, const char (*names)[256], bool grouped) {
        const int16_t error = win_proc_apply_settings(count, names, grouped);
        rows_changed();
        return error;
    };
    app_batch_ops_install(ops);
}
