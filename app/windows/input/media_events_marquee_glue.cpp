// The hotspot marquee where it meets the input window (its view's picture, port, mouse and
// clock), the event-stream window (the marquee rectangle its detail pane keeps, the shape
// menu, the apply step) and the batch window's status line.
#include "app/windows/input/media_events_marquee.h"

#include "app/commands/win_process.h"
#include "app/services/app_state.h"
#include "app/shell/app_cursor.h"
#include "app/shell/app_shell_hooks.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/events/events_list.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_detail.h"
#include "app/windows/events/win_events_hooks.h"
#include "app/windows/input/win_in.h"
#include "app/windows/input/win_in_marquee.h"
#include "app/windows/input/win_in_view.h"
#include "base/text_res.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/toolbox/tb_time.h"
#include "platform/win/w32_menus.h"
#include "platform/win/win.h"

#include <algorithm>
#include <string>

namespace {

constexpr int16_t text_hotspot_corners = 23153;
constexpr int16_t hotspot_mode = 2;
constexpr int32_t shape_entry_polygon = 3;

int16_t mg_to16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// The picture as it is now; false without the input window, its view or a current source.
bool mg_frame(media_events_frame* f)
{
    win_in_state& s = win_in_now();
    if (!s.window || !s.window->port || !s.view || !media_cur_source)
        return false;
    f->display = s.view->get_picture_rect(nullptr);
    f->source_width = media_cur_source->natural_width;
    f->source_height = media_cur_source->natural_height;
    return true;
}

int32_t mg_shape_entry() { return win_events_detail().value[detail_shape_menu]; }

// The marquee record takes the rectangle the detail pane keeps: the pane sets it for each
// hotspot it shows, the edits give it back.
hotspot_marquee_rec& mg_marquee()
{
    hotspot_marquee_rec& m = hotspot_marquee();
    const gdi_rect& r = win_events_marquee().rect;
    m.rect = kx_rect{mg_to16(r.top), mg_to16(r.left), mg_to16(r.bottom), mg_to16(r.right)};
    return m;
}

// Text 23153 with left, top, right and bottom for its four "%d", never handed to printf.
std::string mg_corners_text(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    std::string pattern = text_res_get(text_hotspot_corners);
    for (int32_t value : {left, top, right, bottom}) {
        const size_t at = pattern.find("%d");
        if (at == std::string::npos)
            break;
        pattern.replace(at, 2, std::to_string(value));
    }
    return pattern;
}

void mg_fill(qt_gworld port, const kx_rect& r, const qt_rgb_color& colour)
{
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(port);
    const qt_rgb_color back = qt_get_back_color();
    qt_rgb_back_color(colour);
    qt_erase_rect(qt_rect{r.top, r.left, r.bottom, r.right});
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
}

media_events_env mg_env(window_record* window)
{
    media_events_env env;
    env.mouse = [window] { return win_in_read_mouse(window); };
    env.ticks = tb_tick_count;
    env.outline = [window](const kx_rect& r, int16_t phase) {
        media_events_frame_shape(window, r, phase);
        win_flush(window);
    };
    // Only the marquee's rectangle changed: that part of the port goes to the screen.
    env.handles = [window](const kx_rect& r) {
        kx_rect squares[4];
        media_events_handle_rects(r, squares);
        for (const kx_rect& square : squares)
            mg_fill(window->port, square, qt_rgb_color{0xFFFF, 0, 0});
        const qt_rect part{int16_t(r.top - 1), int16_t(r.left - 1), int16_t(r.bottom + 1), int16_t(r.right + 1)};
        win_flush_rects(window, &part, 1);
    };
    env.show_status = [](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        const std::string text = mg_corners_text(left, top, right, bottom);
        win_process_set_status(text.c_str());
        w32_trace_line(("hotspot marquee status " + text).c_str());
    };
    env.clear_status = [] { win_process_set_status(""); };
    env.apply = [](const kx_rect& movie) {
        win_events_marquee().rect = gdi_rect{movie.top, movie.left, movie.bottom, movie.right};
        win_events_state& events = win_events_now();
        events_list_changed(events.window, &events.list);
    };
    env.redraw_picture = win_in_eoc;
    env.end_edit = media_events_eoc;
    return env;
}

// The detail pane showed a hotspot: a polygon's outline is made from its points, any other
// shape has none; what was drawn of the previous marquee has gone with the picture's redraw.
void mg_prepared()
{
    hotspot_marquee_rec& m = hotspot_marquee();
    const win_events_marquee_rec& pane = win_events_marquee();
    if (mg_shape_entry() == shape_entry_polygon)
        media_events_prepare_outline(m, pane.xs, pane.ys);
    else
        media_events_release_outline(m);
    if (m.phase > 0 && win_in_now().window)
        win_in_eoc();
    m.phase = 0;
    m.next_tick = 0;
}

void mg_release() { media_events_release_outline(hotspot_marquee()); }

// The shape last drawn: the outline is taken away in the shape it was drawn in.
int32_t g_drawn_entry = 0;

}  // namespace

void media_events_frame_shape(window_record* window, const kx_rect& r, int16_t phase)
{
    if (!window || !window->port || phase <= 0)
        return;
    const int32_t entry = mg_shape_entry();
    std::vector<gdi_point> points;
    int16_t kind = shape_rect;
    if (entry == 1 || entry == 2) {
        kind = entry == 1 ? shape_rect : shape_oval;
        points = {{r.top, r.left}, {r.bottom, r.right}};
    } else if (entry == shape_entry_polygon && hotspot_marquee().has_outline) {
        media_events_frame f;
        if (!mg_frame(&f) || !media_events_usable(f))
            return;
        kind = shape_polygon;
        points = media_events_outline_points(hotspot_marquee().outline, f);
    } else {
        return;
    }
    gdi_xor_frame_shape(window->port, kind, points, phase);
    g_drawn_entry = entry;
}

void media_events_click(int16_t h, int16_t v)
{
    win_in_state& s = win_in_now();
    media_events_frame f;
    if (s.marquee_mode != hotspot_mode || !win_events_now().window || !mg_frame(&f))
        return;
    // With Alt (the option key, modifier 0x0800) a click on the picture belongs to the movie
    // controller; polygons and unknown shapes take no edits.
    const int32_t entry = mg_shape_entry();
    if (w32_key_down(VK_MENU) || (entry != 1 && entry != 2))
        return;
    hotspot_marquee_rec& m = mg_marquee();
    if (media_events_click(mg_env(s.window), m, f, win_in_mouse_sample{h, v, true})) {
        win_events_marquee().rect = gdi_rect{m.rect.top, m.rect.left, m.rect.bottom, m.rect.right};
        w32_trace_line("hotspot marquee released");
    }
}

void media_events_idle()
{
    win_in_state& s = win_in_now();
    media_events_frame f;
    if (s.marquee_mode != hotspot_mode || !g_app.system_ready || !win_events_now().window || !mg_frame(&f))
        return;
    hotspot_marquee_rec& m = mg_marquee();
    // Another shape was chosen since the outline was drawn: the picture is drawn again first.
    if (m.phase > 0 && g_drawn_entry != mg_shape_entry()) {
        win_in_eoc();
        m.phase = 0;
    }
    const bool shown = m.phase > 0;
    // The step's outline and handles reach the screen together, with the handles, and only
    // their rectangle: the copy of the window's image to the screen is what an idle step costs
    // most.
    media_events_env env = mg_env(s.window);
    env.outline = [window = s.window](const kx_rect& r, int16_t phase) { media_events_frame_shape(window, r, phase); };
    if (media_events_idle(env, m, f, tb_tick_count()) && !shown)
        w32_trace_line("hotspot marquee shown");
}

void media_events_eoc()
{
    win_in_state& s = win_in_now();
    if (!s.window || !s.window->port || !s.view)
        return;
    const kx_rect d = s.view->get_picture_rect(nullptr);
    win_invalidate_rect(s.window, qt_rect{d.top, d.left, d.bottom, d.right});
}

void media_events_picture_redrawn()
{
    hotspot_marquee().phase = 0;
    hotspot_marquee().next_tick = 0;
}

int16_t media_events_cursor()
{
    win_in_state& s = win_in_now();
    media_events_frame f;
    if (!s.window || !win_is_front(s.window) || !mg_frame(&f))
        return 0;
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(s.window->port);
    hi_point at{};
    const bool read = hi_get_mouse(&at) != 0;
    qt_set_gworld(saved);
    if (!read)
        return 0;
    const int32_t entry = mg_shape_entry();
    hotspot_marquee_rec& m = mg_marquee();
    if (entry != 1 && entry != 2) {
        hotspot_marquee_rec shown = m;
        shown.has_outline = true;
        return media_events_cursor(shown, f, at.h, at.v);
    }
    return media_events_cursor(m, f, at.h, at.v);
}

void media_events_install()
{
    win_events_hook_table& hooks = win_events_hooks();
    hooks.marquee_end = media_events_eoc;
    hooks.marquee_release = mg_release;
    hooks.marquee_prepared = mg_prepared;
    app_shell_hooks().marquee_idle = [] { media_events_idle(); };
}
