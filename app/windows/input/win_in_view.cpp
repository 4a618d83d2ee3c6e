#include "app/windows/input/win_in_view.h"

#include "app/commands/app_window_services.h"
#include "app/services/app_state.h"
#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_shell_hooks.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/input/win_in.h"
#include "app/windows/input/win_in_controls.h"
#include "app/windows/input/win_in_drate.h"
#include "app/windows/input/win_in_marquee.h"
#include "app/windows/input/win_in_panels.h"
#include "app/windows/input/win_in_slider.h"
#include "app/windows/input/win_in_sound.h"
#include "app/windows/input/win_in_source.h"
#include "app/windows/input/win_in_text.h"
#include "base/format.h"
#include "base/text_res.h"
#include "framework/kx_source.h"
#include "framework/media_view_env.h"
#include "framework/placeholder_media_view.h"
#include "framework/qt_engine_input.h"
#include "framework/qt_media_view.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie_controller.h"
#include "platform/win/w32_menus.h"
#include "platform/win/win.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr int32_t input_resource = 1500;
constexpr int16_t view_width = 340;
constexpr int16_t text_title = 4004;
constexpr int16_t text_close_question = 6009;
constexpr int16_t note_preview = 1407;

// The sections' open flags: the info area, the setting and changes panels; the destination.
bool g_open[3] = {true, false, false};
bool g_destination_open = false;

qt_rect qt_of(const kx_rect& r) { return {r.top, r.left, r.bottom, r.right}; }

kx_source* current_source() { return win_in_source(); }

int16_t item_index() { return win_in_item_index(); }

bool source_is_still() { return win_in_source_is_still(); }

bool source_has_video() { return win_in_source_has_video(); }

// A time from one scale to another, to the nearest unit, in 64 bits.
int32_t rescale(int64_t time, int32_t from, int32_t to)
{
    if (from <= 0 || to <= 0 || from == to)
        return int32_t(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX));
    const int64_t v = (time * to + (time >= 0 ? from / 2 : -from / 2)) / from;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

media_view::aspect_ratio item_view_aspect() { return win_in_stored_view_aspect(); }

void fill(qt_gworld to, const qt_rect& r, const qt_rgb_color& c)
{
    qt_gworld saved = qt_get_gworld();
    const qt_rgb_color back = qt_get_back_color();
    qt_set_gworld(to);
    qt_rgb_back_color(c);
    qt_erase_rect(r);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
}

// The in/out bar: 3 pixels under the controller over its bar, yellow, a green mark at the in
// point and a red one at the out point.
void draw_range_bar(qt_gworld port, media_view& view)
{
    kx_source* s = current_source();
    if (!s || win_in_job_busy())
        return;
    const int64_t duration = s->get_duration();
    int32_t in = 0, out = 0;
    if (duration <= 0 || !win_in_item_inout(item_index(), &in, &out))
        return;
    const kx_rect bar = view.get_bar_rect();
    const kx_rect all = view.get_rect();
    const int64_t width = int32_t(bar.right) - bar.left;
    const int16_t left = int16_t(bar.left + std::clamp<int64_t>(in * width / duration, 0, width));
    const int16_t right = int16_t(bar.left + std::clamp<int64_t>(out * width / duration, 0, width));
    const int16_t top = all.bottom;
    fill(port, {top, bar.left, int16_t(top + 3), bar.right}, {0xDDDD, 0xDDDD, 0xDDDD});
    if (right <= left)
        return;
    fill(port, {top, left, int16_t(top + 3), right}, {0xFFFF, 0xFFFF, 0x5555});
    fill(port, {top, left, int16_t(top + 3), int16_t(left + 2)}, {0, 0xFFFF, 0});
    fill(port, {top, int16_t(right - 2), int16_t(top + 3), right}, {0xFFFF, 0, 0});
}

void draw_disclosure(qt_gworld port, const kx_rect& box, bool open)
{
    const int16_t x = int16_t(box.left + 5), y = int16_t(box.top + 5);
    for (int16_t i = 0; i < 5; ++i) {
        if (open)
            fill(port, {int16_t(y + i), int16_t(x + i), int16_t(y + i + 1), int16_t(x + 9 - i)}, {0x3333, 0x3333, 0x3333});
        else
            fill(port, {int16_t(y - 1 + i), int16_t(x + 2), int16_t(y + 8 - i), int16_t(x + 3 + i)}, {0x3333, 0x3333, 0x3333});
    }
}

void draw_panel(qt_gworld port, int16_t top, int16_t height, int16_t width)
{
    if (height <= 0)
        return;
    const qt_rect r{top, 8, int16_t(top + height - 4), int16_t(width - 8)};
    fill(port, r, {0x8888, 0x8888, 0x8888});
    fill(port, {int16_t(r.top + 1), int16_t(r.left + 1), r.bottom, r.right}, {0xFFFF, 0xFFFF, 0xFFFF});
    fill(port, {int16_t(r.top + 1), int16_t(r.left + 1), int16_t(r.bottom - 1), int16_t(r.right - 1)},
         {0xEEEE, 0xEEEE, 0xE4E4});
}

void view_changed()
{
    win_in_state& s = win_in_now();
    if (!s.window || !s.view)
        return;
    s.graph_frame = s.view->get_current_frame();
    win_in_crop_movie_moved();
    win_in_invalidate(win_in_dirty_range_bar, true);
}

// The movie controller under the window's view: a movie's own, or the placeholder movie's of
// the views that draw their pictures themselves (MPEG, AVI and WAVE, the bridges).
qt_movie_controller* view_controller(media_view* view)
{
    if (auto* movie = dynamic_cast<qt_media_view*>(view))
        return movie->get_controller();
    if (auto* placeholder = dynamic_cast<placeholder_media_view*>(view))
        return placeholder->get_controller();
    return nullptr;
}

// The view hands on the clicks in its picture: they belong to the marquee.
void view_clicked(media_view::port, media_view::event what)
{
    const auto* e = static_cast<const qt_event*>(what);
    w32_trace_line("input view click");
    if (e && !win_in_job_busy())
        win_in_crop_click(e->where.h, e->where.v);
}

void mouse_down(intptr_t mouse, intptr_t, intptr_t)
{
    struct mouse_at {
        int32_t x, y;
    };
    const auto* m = reinterpret_cast<const mouse_at*>(mouse);
    win_in_state& s = win_in_now();
    if (!m || !s.window)
        return;
    qt_event e;
    e.what = qt_event_mouse_down;
    e.where = {int16_t(m->y), int16_t(m->x)};
    e.modifiers = w32_key_down(VK_MENU) ? qt_modifier_option : 0;
    const bool control = w32_key_down(VK_CONTROL);
    if (s.view && win_in_show_flag() == 1 && s.view->handle_event(&e)) {
        win_in_invalidate(win_in_dirty_range_bar, true);
        // A click in the controller's slider drags it while the button is held.
        if (auto* movie = dynamic_cast<qt_media_view*>(s.view); movie && movie->get_controller())
            win_in_slider_drag(s.window, *s.view, *movie->get_controller(), e.where.h, e.where.v);
        return;
    }
    win_in_click(int16_t(m->x), int16_t(m->y), control ? 0x1000 : 0);
}

void key_down(intptr_t, intptr_t key, intptr_t)
{
    win_in_state& s = win_in_now();
    if (!s.view)
        return;
    qt_event e;
    e.what = qt_event_key_down;
    e.message = uint32_t(key & 0xFF);
    if (key == VK_LEFT)
        e.message = qt_char_left_arrow;
    else if (key == VK_RIGHT)
        e.message = qt_char_right_arrow;
    else if (key == VK_SPACE)
        e.message = qt_char_space;
    if (s.view->handle_event(&e))
        win_in_invalidate(win_in_dirty_range_bar, true);
}

void draw_callback()
{
    win_in_invalidate(0xFFFFFFFFu, true);
}

// The desktop's bottom-right corner plus 20: a place nobody sees.
window_record* front_window()
{
    for (window_record* w = win_first_window(); w; w = win_next_window(w))
        if (win_is_front(w))
            return w;
    return nullptr;
}

void off_screen_place(int16_t* x, int16_t* y)
{
    int32_t w = 0, h = 0;
    w32_screen_size(&w, &h);
    *x = int16_t(std::min(w + 20, 32000));
    *y = int16_t(std::min(h + 20, 32000));
}

bool picture_size(int32_t* width, int32_t* height)
{
    kx_source* s = current_source();
    if (!s)
        return false;
    kx_rect b;
    s->get_bounds(b);
    *width = int32_t(b.right) - b.left;
    *height = int32_t(b.bottom) - b.top;
    return *width > 0 && *height > 0;
}

qt_gworld front_port()
{
    for (window_record* w = win_first_window(); w; w = win_next_window(w))
        if (win_is_front(w))
            return w->port;
    return nullptr;
}

// The Windows menu's Source: the window in front, or the first selected entry opened into it
// (a window kept off-screen during a job is opened again on screen).
void show_source()
{
    win_in_state& s = win_in_now();
    if (s.window && win_in_show_flag() == 1) {
        win_in_show(1);
        return;
    }
    if (s.window)
        win_in_dispose();
    const int16_t index = win_in_first_selected_item();
    if (index < 0)
        return;
    win_in_show_flag() = 1;
    if (!win_in_open_item(index) || !win_in_now().window)
        win_in_show_flag() = 0;
}

}  // namespace

int16_t win_in_create()
{
    win_in_state& s = win_in_now();
    if (!win_in_source_open())
        return -1;
    if (s.window)
        return 0;
    // The source's view, made here when the media layer has not set one.
    if (!s.view)
        s.view = current_source()->make_media_view();
    int16_t x = -1, y = -1;
    const bool shown = win_in_show_flag() == 1;
    if (!shown)
        off_screen_place(&x, &y);
    window_record* front = front_window();
    window_record* window = nullptr;
    win_create(window_kind_input, input_resource, shown, x, y, draw_callback, win_in_dispose, &window);
    if (!window || !window->port)
        return -1;
    // A window made but not shown takes no activation: the window the user works in stays
    // in front, its buttons live (the batch window's Pause and Stop during a run).
    if (!shown && front && front != window)
        win_select(front);
    s.window = window;
    window->activate_proc = [](window_record*, bool active) { active ? win_in_activate() : win_in_deactivate(); };
    s.closing = false;
    s.marquee_mode = 1;
    s.dirty = 0xFFFFFFFFu;
    win_set_button_proc_input(1, mouse_down);
    win_set_button_proc_input(2, key_down);
    const std::string title = std::string(text_res_get(text_title)) + win_in_source_name();
    win_set_title(window, title.c_str());
    s.item_id = win_in_current_item_id();
    s.crop_aspect = aspect_constraint{};
    int32_t crop[3] = {0, 0, 0};
    if (win_in_stored_crop_aspect(item_index(), crop))
        s.crop_aspect = aspect_constraint{int16_t(crop[0]), crop[1], crop[2]};
    s.view_aspect_item = win_in_item_of_view_aspect(int16_t(item_view_aspect().type));
    win_in_controls_create();
    win_in_drate_clear();
    win_in_resize();
    return 0;
}

void win_in_attach_view()
{
    win_in_state& s = win_in_now();
    if (!s.window || !s.view)
        return;
    s.view->set_change_handler(view_changed);
    s.view->set_click_handler(view_clicked);
    s.view->init(s.window->port, view_width);
    s.view->set_aspect_ratio(item_view_aspect());
    s.view->set_play_selection(false);
    int32_t saved = 0;
    const int16_t index = item_index();
    kx_source* source = current_source();
    if (index >= 0 && source && win_in_item_time(index, &saved) && saved > 0)
        s.view->set_current_time(rescale(saved, source->get_timescale(), s.view->get_time_scale()));
}

int16_t win_in_open()
{
    win_in_state& s = win_in_now();
    if (s.window)
        return 0;
    if (!win_in_source_open())
        return -1;
    if (!s.view)
        s.view = current_source()->make_media_view();
    if (!s.view) {
        win_in_source_close();
        return -1;
    }
    if (int16_t error = win_in_create())
        return error;
    win_in_attach_view();
    win_in_sv_size(8);
    int32_t in = 0, out = 0;
    kx_source* source = current_source();
    if (win_in_item_inout(item_index(), &in, &out) && source) {
        const int32_t scale = s.view->get_time_scale();
        const int32_t from = rescale(in, source->get_timescale(), scale);
        const int32_t to = rescale(out, source->get_timescale(), scale);
        s.view->set_range(from, to - from);
    }
    return win_in_show(0);
}

int16_t win_in_show(int16_t)
{
    win_in_state& s = win_in_now();
    if (!s.window) {
        if (int16_t error = win_in_create())
            return error;
        win_in_attach_view();
        win_in_sv_size(8);
    }
    if (win_in_show_flag() == 1) {
        win_show_front(s.window);
        win_in_activate();
    }
    win_in_invalidate(0xFFFFFFFFu, true);
    if (win_in_show_flag() == 1)
        w32_trace_line("input window shown");
    return 0;
}

void win_in_resize()
{
    win_in_state& s = win_in_now();
    if (!s.window || !s.view || !current_source())
        return;
    win_in_layout_terms t;
    // The info area goes 5 pixels under the whole view: under the controller's bar and the
    // in/out bar, which it would otherwise cover.
    t.picture = s.view->get_rect();
    t.still = source_is_still();
    t.has_video = source_has_video();
    // The view reads its movie once attached: the rates are taken when it has frames.
    if (!win_in_drate_has_rates())
        win_in_drate_load();
    t.has_rates = win_in_drate_has_rates();
    std::copy(g_open, g_open + 3, t.open);
    t.destination_open = g_destination_open;
    s.layout = win_in_lay_out(t);
    const qt_rect now = win_port_rect(s.window);
    if (qt_rect_width(now) != s.layout.width || qt_rect_height(now) != s.layout.height) {
        win_size(s.window, s.layout.width, s.layout.height, true);
        // The port is made again at the new size: the view draws into the new one.
        s.view->set_window(s.window->port);
    }
    s.dirty |= win_in_dirty_relayout;
    win_in_controls_place(g_open[win_in_info]);
}

void win_in_sv_size(int16_t code)
{
    win_in_state& s = win_in_now();
    if (!s.window || !s.view || !current_source())
        return;
    win_in_size_terms t;
    t.code = code;
    t.has_video = source_has_video();
    if (!picture_size(&t.source_width, &t.source_height)) {
        t.source_width = t.source_height = 0;
        t.has_video = false;
    }
    // The largest picture: the frame's client area less the window's edges and its parts
    // below the picture.
    w32_rect client{};
    win_mdi_client_rect(&client);
    const kx_rect now = s.view->get_picture_rect(nullptr);
    const int32_t below = s.layout.height - (int32_t(now.bottom) - now.top) - 8;
    t.max_width = client.right - client.left - 8;
    t.max_height = client.bottom - client.top - 32 - std::max(below, 0) + qt_movie_controller::bar_height;
    // A still has no controller under its picture.
    t.bar_height = source_is_still() ? 0 : qt_movie_controller::bar_height;
    // The picture's own shape (its pixel aspect applied) at scale 1, then scaled.
    s.view->set_rect(kx_rect{0, 0, int16_t(std::min(t.source_height, 32000) + t.bar_height),
                             int16_t(std::min(t.source_width, 32000))});
    s.view->set_horizontal_scale(1.0);
    s.view->set_aspect_ratio(item_view_aspect());
    const kx_rect shaped = s.view->get_picture_rect(nullptr);
    if (t.has_video) {
        t.source_width = int32_t(shaped.right) - shaped.left;
        t.source_height = int32_t(shaped.bottom) - shaped.top;
    }
    const win_in_sized sized = win_in_size_view(t);
    if (!sized.done)
        return;
    const kx_rect r = sized.view;
    s.view->set_rect(r);
    win_in_resize();
    win_in_invalidate(0xFFFFFFFFu, true);
}

void win_in_update()
{
    win_in_state& s = win_in_now();
    if (!s.window || !s.window->port || !s.view || !current_source())
        return;
    qt_gworld port = s.window->port;
    // The window layer makes the port again when the window changes size.
    if (s.view->get_window() != port)
        s.view->set_window(port);
    const win_in_layout& l = s.layout;
    const qt_rect bounds = win_port_rect(s.window);
    const kx_rect all = s.view->get_rect();
    // The background round the picture, the info area and the panels.
    win_pattern_clear();
    win_pattern_add_rect(qt_of(all), false);
    win_pattern_add_rect({l.info.top, 8, int16_t(bounds.bottom - 8), int16_t(bounds.right - 8)}, true);
    win_pattern_paint(s.window, nullptr);
    s.view->draw();
    win_in_crop_redraw();
    draw_panel(port, l.info.top, l.info.height, int16_t(bounds.right));
    if (!source_is_still()) {
        draw_disclosure(port, l.info.box, g_open[win_in_info]);
        draw_panel(port, l.setting.top, l.setting.height, int16_t(bounds.right));
        draw_disclosure(port, l.setting.box, g_open[win_in_setting]);
        draw_panel(port, l.changes.top, l.changes.height, int16_t(bounds.right));
        draw_disclosure(port, l.changes.box, g_open[win_in_changes]);
        draw_panel(port, l.destination.top, l.destination.height, int16_t(bounds.right));
    }
    win_in_draw_texts(port, l, source_is_still(), g_open[win_in_info]);
    if (!source_is_still())
        win_in_draw_panel_contents(s.window, l, item_index(), g_open[win_in_setting], g_open[win_in_changes]);
    if (g_open[win_in_info])
        win_in_dratei(port, l, s.view);
    draw_range_bar(port, *s.view);
    s.dirty = 0;
    win_flush(s.window);
}

void win_in_activate()
{
    win_in_state& s = win_in_now();
    s.dirty |= win_in_dirty_relayout;
    if (s.view)
        s.view->activate();
    win_in_controls_enable(true, win_in_job_busy());
}

void win_in_deactivate()
{
    win_in_state& s = win_in_now();
    s.dirty |= win_in_dirty_relayout;
    if (s.view)
        s.view->deactivate();
    win_in_controls_enable(false, win_in_job_busy());
}

void win_in_click(int16_t h, int16_t v, uint16_t modifiers)
{
    win_in_state& s = win_in_now();
    if (!s.window || !current_source())
        return;
    const bool control = (modifiers & 0x1000) != 0;
    const kx_rect* boxes[3] = {&s.layout.info.box, &s.layout.setting.box, &s.layout.changes.box};
    for (int16_t i = win_in_info; i <= win_in_changes; ++i) {
        const kx_rect& b = *boxes[i];
        if (source_is_still() || h < b.left || h >= b.right || v < b.top || v >= b.bottom)
            continue;
        win_in_toggle_section(g_open, win_in_section(i), control);
        win_in_resize();
        win_in_invalidate(0xFFFFFFFFu, true);
        return;
    }
    const kx_rect& g = s.layout.graph;
    if (s.layout.graph_shown && s.view && h >= g.left && h < g.right && v >= g.top && v < g.bottom) {
        win_in_graph_walk(*s.view, win_in_graph_offset(h, g));
        win_in_invalidate(win_in_dirty_range_bar | win_in_dirty_info, true);
        return;
    }
    if (!win_in_job_busy())
        win_in_crop_click(h, v);
}

bool win_in_confirm_close()
{
    const int16_t question = win_in_close_question(win_in_job_close_terms());
    if (question == 1)
        return true;
    if (question == 2 &&
        w32_message_box(nullptr, text_res_get(text_close_question), "Zentrel", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    win_in_job_stop();
    return !win_in_job_busy();
}

void win_in_dispose()
{
    win_in_state& s = win_in_now();
    if (!s.window || s.closing)
        return;
    if (!win_in_confirm_close())
        return;
    s.closing = true;
    kx_source* source = current_source();
    const int16_t index = item_index();
    if (s.view && source && index >= 0) {
        const int32_t time = s.view->get_current_time();
        if (time >= 0)
            win_in_set_item_time(index, rescale(time, s.view->get_time_scale(), source->get_timescale()));
    }
    win_in_sound_close();
    media_view* view = s.view;
    s.view = nullptr;
    delete view;
    window_record* window = s.window;
    win_in_controls_dispose();
    win_in_drate_clear();
    win_in_source_close();
    win_dispose(window);
    if (win_in_show_flag() == 1)
        win_in_show_flag() = 0;
    win_in_init();
    w32_trace_line("input window closed");
}

bool win_in_idle()
{
    win_in_state& s = win_in_now();
    auto* movie = dynamic_cast<qt_media_view*>(s.view);
    qt_movie_controller* c = view_controller(s.view);
    win_in_crop_idle();
    // The sound follows the movie; a play stopped before the end (the bar's button, the Space
    // key) shows the play button again.
    const bool stopped = win_in_sound_follow(s.window ? c : nullptr, movie ? movie->get_movie() : nullptr);
    if (!s.window || !c || c->play_rate() == 0) {
        s.pace.reset();
        if (stopped && s.window) {
            win_in_invalidate(win_in_dirty_range_bar, true);
            w32_trace_line("input view stopped");
        }
        return false;
    }
    // One picture a sample's duration: the controller steps by one sample each call.
    const qt_mc_movie& m = c->get_movie();
    const int64_t step_us = m.time_scale > 0 && m.sample_duration > 0
                                ? int64_t(m.sample_duration) * 1000000 / m.time_scale
                                : 100000;
    const int64_t now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    if (s.pace.step_due(now_us, step_us)) {
        // The view redraws and tells the window through its change handler.
        s.view->idle();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (c->play_rate() != 0)
        return true;
    // Stopped at the end: the bar shows the play button again, the sound is stopped. A
    // hand-over's view has a controller but no movie.
    win_in_sound_follow(c, movie ? movie->get_movie() : nullptr);
    s.pace.reset();
    win_in_invalidate(win_in_dirty_range_bar, true);
    w32_trace_line("input view stopped");
    return false;
}

void win_in_eoc()
{
    win_in_invalidate(win_in_dirty_picture, true);
}

void win_in_store_crop_choice()
{
    win_in_state& s = win_in_now();
    const int16_t index = item_index();
    if (index < 0)
        return;
    const int32_t values[3] = {s.crop_aspect.kind, s.crop_aspect.width, s.crop_aspect.height};
    win_in_set_item_crop(index, values, win_in_crop());
    win_in_crop_cleared(index);
    win_in_eoc();
}

void win_in_choose_view_aspect(int16_t item)
{
    win_in_state& s = win_in_now();
    int32_t w = 0, h = 0;
    picture_size(&w, &h);
    const media_view::aspect_ratio r = win_in_view_aspect_of_item(item, w, h);
    const int16_t index = item_index();
    if (index >= 0) {
        const int32_t values[3] = {r.type, r.x_fd, r.y_fd};
        win_in_set_item_view_aspect(index, values);
    }
    s.view_aspect_item = item;
    win_in_sv_size(8);
}

void win_in_clear_in_out()
{
    kx_source* source = current_source();
    int32_t duration = 0;
    if (!win_in_source_clear_range(&duration))
        return;
    win_in_state& s = win_in_now();
    if (s.view)
        s.view->set_range(0, rescale(duration, source->get_timescale(), s.view->get_time_scale()));
    win_in_invalidate(win_in_dirty_range_bar, true);
}

int16_t win_preview_close_cmd()
{
    w32_message_box(nullptr, text_res_get(note_preview), "Zentrel", MB_OK);
    return 0;
}

void win_in_install()
{
    win_in_init();
    win_in_source_answers answers;
    // Where nobody sees the program (a command-line job, the offscreen platform) an opened source
    // gets no input window: no second copy of its movie and no window are made for each item.
    answers.create = [] {
        if (app_nobody_watching())
            return int16_t(0);
        const int16_t error = win_in_create();
        if (error == 0) {
            win_in_attach_view();
            win_in_sv_size(8);
        }
        return error;
    };
    answers.show = [] { return app_nobody_watching() ? int16_t(0) : win_in_show(1); };
    answers.front_port = [] { return static_cast<void*>(front_port()); };
    answers.redraw_time_controls = [] { win_in_invalidate(win_in_dirty_range_bar, true); };
    answers.close = win_in_dispose;
    win_in_source_connect(answers);
    qt_engine_input_services().project_view = win_in_get_media_view;
    media_view_services().front_window = [] { return media_view::port(front_port()); };
    app_window_services().source_window = show_source;
    app_window_services().source_view_size = win_in_sv_size;
    app_window_services().source_clear_in_out = win_in_clear_in_out;
    app_shell_hooks().media_view_idle = win_in_idle;
    // The source's file name while the input window is in front (the output window adds its
    // own answer when it exists).
    app_window_services().front_picture_name = [](std::string* name) {
        win_in_state& s = win_in_now();
        if (!s.window || !win_is_front(s.window) || !win_in_source_adapter_open() || !name)
            return false;
        *name = win_in_source_name();
        return !name->empty();
    };
    // The shown source's colour table while the input window is in front: a still's own (an
    // indexed picture's palette), a movie's through the media layer; -1 when it has none or the
    // window is not in front (the output window adds its own answer when it exists).
    app_window_services().front_color_table = [](qt_color_table* out) -> int16_t {
        win_in_state& s = win_in_now();
        if (!s.window || !win_is_front(s.window) || !win_in_source_adapter_open() || !out)
            return -1;
        return win_in_source_color_table(out);
    };
    // Choice 1 is the picture as the view shows it, choice 2 the crop rectangle.
    aspect_rect_install([](int32_t choice, int32_t* width, int32_t* height) {
        kx_rect r{};
        if (choice == 1 && win_in_get_media_view())
            r = win_in_get_media_view()->get_picture_rect(nullptr);
        else if (choice == 2)
            r = win_in_crop();
        else
            return false;
        *width = int32_t(r.right) - r.left;
        *height = int32_t(r.bottom) - r.top;
        return *width > 0 && *height > 0;
    });
    win_in_crop_install();
}
