/*
 * Keeps one output window through a job: it opens the window, shows the frame being encoded, then
 * puts the finished movie in its place under a controller. Redraw requests gather as bits in the
 * shared state's dirty mask through win_out_invalidate; win_out_draw takes them, paints the panels
 * into the port and flushes the rectangles they touched. A change of panel, scale or movie goes
 * through win_out_resize, which remakes the layout that drawing, clicks and the divider read. A
 * close asked for while a job runs is left pending, and the idle routine completes it.
 * win_out_install comes first, since it gives the job its callbacks and joins the shell's hooks.
 */
#include "app/windows/output/win_out_view.h"

#include "app/commands/app_window_services.h"
#include "app/services/app_alerts.h"
#include "app/services/app_state.h"
#include "app/shell/app_cursor.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_events.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_shell_hooks.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/output/win_out.h"
#include "app/windows/output/win_out_hooks.h"
#include "app/windows/output/win_out_job.h"
#include "app/windows/output/win_out_panels.h"
#include "base/text_res.h"
#include "framework/qt_media_view.h"
#include "platform/quicktime/qt_graphics.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_movie_controller.h"
#include "platform/win/w32_menus.h"
#include "platform/win/win.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int32_t output_resource = 2000;
constexpr int16_t text_close_question = 6010;
constexpr int16_t default_divider_percent = 50;

// Both hooks are tested before use: without draw_drate_graph no graph is drawn, and without
// button_down a click moves the divider once and no drag follows.
win_out_hook_table g_hooks;
// The finished movie, shown through a view of its own under the controller's bar.
std::unique_ptr<qt_media_view> g_movie;
// The decoded "after" picture of the frame being encoded, the output's size.
qt_gworld g_after = nullptr;
// Cleared when a job starts and handed by address to win_out_job_picture, so what is recorded
// there lasts from one redraw to the next.
bool g_after_valid = false;
// True while dispose_now runs. win_out_dispose is also the window's own close routine, so a call
// that comes back during the teardown returns at once.
bool g_disposing = false;
// The shell's idle routine and the front picture's name before this window joined them.
bool (*g_previous_idle)() = nullptr;
bool (*g_previous_picture_name)(std::string*) = nullptr;

bool panel_open(int16_t panel) { return win_out_job_panel_open(panel); }

void set_panel_open(int16_t panel, bool open) { win_out_job_set_panel_open(panel, open); }

bool driver_idle() { return win_out_job_idle(); }

bool output_has_video() { return win_out_job_has_video(); }

// Starts from the job's terms and lets the finished movie's picture size replace the job's output
// size, so that the frame fits what is really shown.
win_out_layout_terms layout_terms()
{
    win_out_state& s = win_out_now();
    win_out_layout_terms t = win_out_job_layout_terms();
    t.has_video = t.has_video || (driver_idle() && g_movie);
    if (g_movie) {
        const kx_rect r = g_movie->get_picture_rect(nullptr);
        // An empty picture rectangle leaves the job's size in place, so the movie can't bring a
        // zero or negative size into the layout.
        if (r.right > r.left && r.bottom > r.top) {
            t.output_width = int32_t(r.right) - r.left;
            t.output_height = int32_t(r.bottom) - r.top;
            t.has_video = true;
        }
    }
    t.scale = s.scale;
    for (int16_t p = win_out_movie; p <= win_out_performance; ++p)
        t.open[p] = panel_open(p);
    t.text_width = win_out_panels_text_width;
    // The segments of the layout still in force go in here; win_out_resize replaces s.layout only
    // once the new one has been made from these terms.
    t.previous = s.layout.segments;
    return t;
}

void place_movie()
{
    win_out_state& s = win_out_now();
    if (!g_movie)
        return;
    kx_rect r = s.layout.frame;
    r.bottom = int16_t(r.bottom + qt_movie_controller::bar_height);
    // A closed movie panel keeps the controller out of sight.
    if (!panel_open(win_out_movie)) {
        // Both edges move by the same amount, so the width stays: a frame from 10 to 330 goes to
        // 1010 to 1330. The view stays alive and comes back when the panel opens and the layout is
        // made again.
        r.left = int16_t(r.left + 1000);
        r.right = int16_t(r.right + 1000);
    }
    g_movie->set_rect(r);
}

// Leaves g_after either null or exactly the output's size. A buffer that already fits is kept, so
// a second job of the same size makes no new one.
void make_after_buffer()
{
    win_out_state& s = win_out_now();
    int32_t width = 0, height = 0;
    win_out_job_output_size(&width, &height);
    if (g_after) {
        const qt_rect b = qt_gworld_bounds(g_after);
        if (b.right == width && b.bottom == height)
            return;
        // The job is told to let go of the buffer before it is freed; the other order would leave
        // it holding a disposed gworld.
        win_out_job_detach_after();
        qt_dispose_gworld(g_after);
        g_after = nullptr;
    }
    // With no window or no picture size g_after stays null, and win_out_click then ignores clicks
    // on the frame.
    if (!s.window || width <= 0 || height <= 0)
        return;
    // The order is top, left, bottom, right: a 640 by 480 output gives {0, 0, 480, 640}.
    const qt_rect bounds{0, 0, int16_t(height), int16_t(width)};
    if (qt_new_gworld(&g_after, 32, &bounds, nullptr, 0) != 0)
        g_after = nullptr;
}

void dispose_after_buffer()
{
    win_out_job_detach_after();
    if (g_after)
        qt_dispose_gworld(g_after);
    g_after = nullptr;
}

void draw_graph()
{
    win_out_state& s = win_out_now();
    if (!s.layout.graph_shown || !panel_open(win_out_rate) || !g_hooks.draw_drate_graph)
        return;
    win_out_graph_series series;
    // The series only points into s.rates, so the vector must not grow or be cleared while the
    // hook draws.
    series.rates = s.rates.data();
    series.count = int32_t(s.rates.size());
    // Frames count from 1, but graph_frame is 0 just after the window is shown, so it is raised to
    // 1 here.
    series.current = std::max<int32_t>(s.graph_frame, 1);
    series.unit = win_out_job_rate_unit();
    g_hooks.draw_drate_graph(s.window->port, s.layout.graph, series);
}

// The finished movie's graph is the file's own: the rates and key frames of its video samples as
// its sample tables give them. A movie the analysis cannot read keeps the rates the job recorded.
void load_movie_rates(win_out_state& s)
{
    if (!win_out_job_movie_rates(g_movie ? g_movie->get_movie() : nullptr, &s.rates))
        return;
    s.graph_frame = 1;
    w32_trace_line(("output graph of the movie's " + std::to_string(s.rates.size()) + " samples").c_str());
}

// The order matters: the divider is saved while the layout that gives its percentage still exists,
// and the buffer and the movie go before the window whose port they serve.
void dispose_now()
{
    win_out_state& s = win_out_now();
    g_disposing = true;
    s.close_pending = false;
    win_out_job_set_divider_percent(win_out_divider_percent(s.divider, s.layout.frame, win_out_job_divider_percent()));
    dispose_after_buffer();
    win_out_dispose_movie();
    // The pointer is kept aside and the state reset before win_dispose, so that code called back
    // during it finds no window and returns early.
    window_record* window = s.window;
    s = win_out_state{};
    win_dispose(window);
    win_out_job_forget_file();
    w32_trace_line("output window closed");
    g_disposing = false;
    // At the program's end the windows are closing, the batch window among them.
    if (!win_out_job_quitting())
        win_out_job_reopen_batch_window();
}

void draw_proc() { win_out_invalidate(win_out_dirty_all, true, false); }

// Shows on screen what a redraw drew: the panels of its parts (the frame, its divider bar and
// the graph lie inside theirs), or the whole port when the background was painted.
void flush_drawn(const win_out_state& s, uint32_t parts)
{
    if (parts & win_out_dirty_background) {
        win_flush(s.window);
        return;
    }
    const std::pair<uint32_t, const kx_rect*> panels[] = {{win_out_dirty_movie, &s.layout.movie},
                                                          {win_out_dirty_status, &s.layout.status},
                                                          {win_out_dirty_rate, &s.layout.rate},
                                                          {win_out_dirty_performance, &s.layout.performance}};
    qt_rect rects[4];
    int32_t count = 0;
    // A panel with an empty rectangle is passed over, so count may end below the number of parts
    // asked for. The array has one place for each of the four panels.
    for (const auto& [part, r] : panels)
        if ((parts & part) && r->bottom > r->top && r->right > r->left)
            rects[count++] = qt_rect{r->top, r->left, r->bottom, r->right};
    win_flush_rects(s.window, rects, count);
}

// The trace hears of the pass bars the status panel shows and of each bar as it fills.
void trace_bars(const win_out_state& s, const win_out_figures& f)
{
    // Both statics outlast a draw: `shown` is the last traced set of labels, and `full` has one
    // bit for each bar already reported. New labels clear the bits.
    static std::string shown;
    static uint32_t full = 0;
    std::string bars = "output window bars " + std::to_string(s.layout.segment_count) + ":";
    for (int16_t i = 0; i < s.layout.segment_count; ++i)
        bars += " " + s.layout.segments[i].label + ";";
    if (bars != shown) {
        shown = bars;
        full = 0;
        w32_trace_line(bars.c_str());
    }
    for (int16_t i = 0; i < s.layout.segment_count; ++i) {
        // A bar is reported once: when the first reaches a fraction of 1, bit 0 is set, "output
        // pass bar 1 full" is traced, and later draws skip it.
        if ((full & (1u << i)) || win_out_pass_fraction(f.pass_done[i], f.pass_total[i], false) < 1.0f)
            continue;
        full |= 1u << i;
        w32_trace_line(("output pass bar " + std::to_string(i + 1) + " full").c_str());
    }
}

// The first argument carries the address of an x, y pair as an integer. The movie is offered the
// click first, and only one it doesn't handle goes on to the boxes and the divider.
void mouse_down(intptr_t mouse, intptr_t, intptr_t)
{
    struct mouse_at {
        int32_t x, y;
    };
    const auto* m = reinterpret_cast<const mouse_at*>(mouse);
    win_out_state& s = win_out_now();
    if (!m || !s.window)
        return;
    if (g_movie && panel_open(win_out_movie)) {
        qt_event e;
        e.what = qt_event_mouse_down;
        // A QuickTime point holds the vertical coordinate first, so y comes before x.
        e.where = {int16_t(m->y), int16_t(m->x)};
        if (g_movie->handle_event(&e)) {
            g_movie->draw();
            // A click on the controller's bar can move the movie: the graph follows it.
            win_out_movie_action();
            win_flush(s.window);
            return;
        }
    }
    win_out_click(int16_t(m->x), int16_t(m->y), hi_control_key_down());
}

void key_down(intptr_t, intptr_t key, intptr_t)
{
    if (!g_movie)
        return;
    qt_event e;
    e.what = qt_event_key_down;
    // The event carries a character code while `key` is a virtual key. The low byte serves by
    // default, and the arrows and the space bar are translated below.
    e.message = uint32_t(key & 0xFF);
    if (key == VK_LEFT)
        e.message = qt_char_left_arrow;
    else if (key == VK_RIGHT)
        e.message = qt_char_right_arrow;
    else if (key == VK_SPACE)
        e.message = qt_char_space;
    if (g_movie->handle_event(&e)) {
        win_out_invalidate(win_out_dirty_movie, true, false);
        // A step moves the movie's frame: the graph follows it.
        win_out_movie_action();
    }
}

// The output file's name while this window is in front; the input window's answer otherwise.
bool front_picture_name(std::string* name)
{
    const win_out_state& s = win_out_now();
    if (s.window && win_is_front(s.window) && name) {
        *name = s.file_name;
        // With this window in front an empty file name answers false, and the earlier routine
        // isn't asked.
        return !name->empty();
    }
    return g_previous_picture_name && g_previous_picture_name(name);
}

bool idle_both()
{
    // Both routines run before their answers are joined. Written as one `||` expression, a busy
    // input movie would keep win_out_idle from being called.
    const bool input = g_previous_idle && g_previous_idle();
    const bool output = win_out_idle();
    return input || output;
}

}  // namespace

win_out_hook_table& win_out_hooks() { return g_hooks; }

void win_out_init()
{
    win_out_now() = win_out_state{};
    g_movie.reset();
}

// Releases the buffer and the movie only; the window record and the rest of the state are left as
// they are.
void win_out_shutdown()
{
    dispose_after_buffer();
    g_movie.reset();
}

// Returns 0 when the window is up, whether new or already open, -1 when it can't be made, or the
// error of win_out_reset.
int16_t win_out_show()
{
    win_out_state& s = win_out_now();
    if (s.window) {
        win_show_front(s.window);
        return 0;
    }
    int16_t h = 0, v = 0;
    win_out_job_window_place(&h, &v);
    window_record* window = nullptr;
    // A saved coordinate of 0 or less is passed as -1, each axis on its own: a place of (120, 0)
    // becomes (120, -1).
    win_create(window_kind_output, output_resource, true, h > 0 ? h : -1, v > 0 ? v : -1, draw_proc, win_out_dispose,
               &window);
    if (!window || !window->port)
        return -1;
    // Stored before the calls below, since win_out_reset and make_after_buffer both give up when
    // the state has no window.
    s.window = window;
    s.dirty = win_out_dirty_all;
    win_set_button_proc_output(1, mouse_down);
    win_set_button_proc_output(2, key_down);
    if (int16_t error = win_out_reset())
        return error;
    win_show_front(window);
    w32_trace_line("output window shown");
    make_after_buffer();
    int16_t percent = win_out_job_divider_percent();
    if (percent < 0 || percent > 100)
        percent = default_divider_percent;
    // The percentage becomes a position within the frame, so this waits until win_out_reset has
    // had the window laid out.
    s.divider = win_out_divider_place(percent, s.layout.frame);
    s.graph_frame = 0;
    s.requests = 0;
    return 0;
}

int16_t win_out_reset()
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return -1;
    s.status_text = text_res_get(4510);
    // The driver is tested first, so the output file is never opened as a movie here while a job
    // is still writing. A failure to show it isn't an error: the window stays, with the message at
    // scale 1.
    if (driver_idle() && win_out_add_controller() != 0 && !g_movie) {
        // The message stays in the panel; the batch window keeps the focus.
        s.scale = 1.0;
        win_out_resize();
        return 0;
    }
    win_out_sv_size(8);
    return 0;
}

void win_out_compression_started()
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return;
    // The movie goes first: while g_movie is set, drawing asks for no job picture and the layout
    // takes the movie's size.
    win_out_dispose_movie();
    s.rates.clear();
    s.job_stopped = false;
    s.frame_traced = false;
    g_after_valid = false;
    s.file_name = win_out_file_name(win_out_job_file_path());
    // The new job may have another output size, so the buffer is checked again before it is
    // attached. If none could be made, a null is attached.
    make_after_buffer();
    win_out_job_attach_after(g_after);
    s.scale = 1.0;
    win_out_resize();
    s.status_text = text_res_get(driver_idle() ? 4511 : 4510);
    s.divider = win_out_divider_clamp(s.divider, s.layout.frame);
}

void win_out_compression_stopped()
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return;
    // Must be set before win_out_add_controller, which chooses between its two messages by it when
    // the movie can't be shown.
    s.job_stopped = win_out_job_was_stopped();
    // The buffer is detached but not freed, so the next job can use it again if the size is the
    // same.
    win_out_job_detach_after();
    // The trace hears how much of the job went into drawing this window (for the job bench).
    const std::string drawing = "output window drawing took " + std::to_string(win_out_job_drawing_ticks()) + " of " +
                                std::to_string(win_out_job_total_ticks()) + " ticks";
    w32_trace_line(drawing.c_str());
    // And the peak the job's graph reached, from the sizes of the frames the back end made.
    uint32_t peak = 0;
    for (const uint32_t rate : s.rates)
        peak = std::max(peak, rate & 0x7FFFFFFFu);
    w32_trace_line(("output graph peak " + std::to_string(peak) + " bytes a second over " +
                    std::to_string(s.rates.size()) + " frames")
                       .c_str());
    // A movie the window plays itself says nothing under it; another output is measured first.
    if (win_out_job_output_is_movie())
        s.status_text.clear();
    win_out_job_measure_output();
    win_out_add_controller();
    win_out_invalidate(win_out_dirty_all, true, false);
}

void win_out_invalidate(uint32_t parts, bool now, bool throttle)
{
    win_out_state& s = win_out_now();
    // The bits are added even when no draw follows, for want of a window or through throttling, so
    // the next draw covers every part marked since the last one.
    s.dirty |= parts;
    // The encoding step's request keeps the series of per-frame rates the graph shows.
    if (win_out_job_keep_rate(throttle, parts, &s.rates))
        s.graph_frame = int32_t(s.rates.size());
    if (!s.window)
        return;
    // s.requests is kept between calls and passed by address, so the choice to draw or hold back
    // can depend on earlier requests.
    if (win_out_request_draws(now, throttle, win_out_job_reduced_refresh(), &s.requests))
        win_out_draw();
}

void win_out_draw()
{
    win_out_state& s = win_out_now();
    if (!s.window || !s.window->port)
        return;
    // The phase saved here is given back to win_out_job_drawing_ends at the bottom. A return added
    // in between would leave the two calls unpaired.
    const int16_t saved_phase = win_out_job_drawing_begins();
    win_out_panels_terms t;
    t.port = s.window->port;
    t.open[0] = panel_open(win_out_movie);
    t.open[1] = panel_open(win_out_status);
    t.open[2] = panel_open(win_out_rate);
    t.open[3] = panel_open(win_out_performance);
    t.figures = win_out_job_figures();
    t.has_video = output_has_video() || g_movie != nullptr;
    t.has_movie = g_movie != nullptr;
    // The job is asked for a picture only when the movie panel is to be redrawn; a finished movie
    // leaves it empty because the view draws itself.
    if (s.dirty & win_out_dirty_movie)
        t.picture = g_movie ? win_out_picture{} : win_out_job_picture(g_after, panel_open(win_out_movie), &g_after_valid);
    t.movie_chrome_ready = s.movie_chrome_ready;
    const uint32_t parts = s.dirty;
    // Cleared before the drawing, not after, so that a part marked while the panels are drawn
    // stays set for the next draw.
    s.dirty = 0;
    win_out_panels_draw(s, t, parts);
    // Once drawn round a frame of the job, the movie panel stays until the layout changes.
    if (parts & win_out_dirty_movie)
        s.movie_chrome_ready = t.picture.compressing && t.picture.source && t.open[win_out_movie] && !g_movie;
    if (t.picture.compressing && t.picture.source && !s.frame_traced) {
        s.frame_traced = true;
        w32_trace_line(t.picture.after ? "output frame drawn with its after picture" : "output frame drawn");
    }
    // Each frame of the final pass the window shows, by its number in the output.
    int64_t frame = 0;
    if ((parts & win_out_dirty_movie) && win_out_job_final_frame_shown(t.picture, &frame))
        w32_trace_line(("output frame " + std::to_string(frame) + " shown").c_str());
    // Comes after the panels, which would otherwise paint over it. A painted background covers the
    // movie too, so that bit alone is enough to draw it again.
    if ((parts & (win_out_dirty_movie | win_out_dirty_background)) && g_movie && t.open[0])
        g_movie->draw();
    if (parts & win_out_dirty_rate)
        draw_graph();
    if (parts & win_out_dirty_status) {
        win_out_job_tell_progress(t.figures);
        trace_bars(s, t.figures);
    }
    flush_drawn(s, parts);
    win_out_job_drawing_ends(saved_phase);
}

void win_out_draw_status() { win_out_invalidate(win_out_dirty_status, true, false); }

void win_out_draw_rate_curr_frame() { win_out_invalidate(win_out_dirty_status, true, false); }

void win_out_sv_size(int16_t code)
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return;
    win_out_scale_terms t;
    t.code = code;
    win_out_job_output_size(&t.output_width, &t.output_height);
    t.has_video = output_has_video() || g_movie != nullptr;
    if (g_movie) {
        const kx_rect r = g_movie->get_picture_rect(nullptr);
        s.layout.frame = s.layout.frame;
        // The finished movie's own picture size takes the place of the job's, unless the rectangle
        // has no width.
        if (r.right > r.left) {
            t.output_width = int32_t(r.right) - r.left;
            t.output_height = int32_t(r.bottom) - r.top;
        }
    }
    w32_rect client{};
    win_mdi_client_rect(&client);
    t.room_width = client.right - client.left - 48;
    // Only the scaled part of the layout grows with the scale, so the fixed height is taken off
    // first. A client 800 high, with a layout of 500 of which 300 is scaled, leaves 800 - 200 - 40
    // = 560.
    t.room_height = client.bottom - client.top - (s.layout.height - s.layout.scaled_height) - 40;
    double scale = s.scale;
    // A false answer leaves the scale and the layout as they were.
    if (!win_out_scale_for(t, &scale))
        return;
    const bool changed = scale != s.scale;
    s.scale = scale;
    // win_out_resize marks everything only if the window's size changes, so a new scale has to ask
    // for the full redraw itself.
    if (changed)
        s.dirty = win_out_dirty_all;
    win_out_resize();
}

// Remakes the layout and then whatever depends on it, in order: the divider is clamped to the new
// frame, the movie is moved to it, and the window is sized last. It marks parts dirty but draws
// nothing itself.
void win_out_resize()
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return;
    s.layout = win_out_lay_out(layout_terms());
    s.movie_chrome_ready = false;
    s.divider = win_out_divider_clamp(s.divider, s.layout.frame);
    place_movie();
    const qt_rect now = win_port_rect(s.window);
    if (qt_rect_width(now) != s.layout.width || qt_rect_height(now) != s.layout.height) {
        win_size(s.window, s.layout.width, s.layout.height, true);
        // The port is read from the window again after win_size, so the movie draws into the one
        // the window has now.
        if (g_movie)
            g_movie->set_window(s.window->port);
        s.dirty = win_out_dirty_all;
    }
}

// Can be called with no movie; the controller's part is marked for redraw only when there was one
// to remove.
void win_out_dispose_movie()
{
    win_out_state& s = win_out_now();
    if (g_movie)
        s.dirty |= win_out_dirty_controller;
    g_movie.reset();
    s.has_controller = false;
}

// Returning doesn't mean that the window is gone: the user may keep it, or the close may wait for
// the job to stop.
void win_out_dispose()
{
    win_out_state& s = win_out_now();
    if (!s.window || g_disposing)
        return;
    win_out_close_terms t;
    t.driver_idle = driver_idle();
    t.close_pending = s.close_pending;
    t.may_ask = win_out_job_may_ask();
    switch (win_out_close_next(t)) {
    case win_out_close_step::dispose: dispose_now(); return;
    case win_out_close_step::wait: return;
    case win_out_close_step::ask_then_stop:
        w32_trace_line("output window asks before stopping the job");
        if (w32_message_box(nullptr, text_res_get(text_close_question), "Zentrel", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            w32_trace_line("output window kept");
            return;
        }
        [[fallthrough]];
    case win_out_close_step::stop:
        // Set before the job is told to stop. If the driver isn't idle straight afterwards,
        // win_out_idle sees this flag later and disposes of the window.
        s.close_pending = true;
        win_out_job_stop();
        if (driver_idle())
            dispose_now();
        return;
    }
}

void win_out_click(int16_t h, int16_t v, bool control)
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return;
    for (int16_t p = win_out_movie; p <= win_out_performance; ++p) {
        const kx_rect& b = s.layout.boxes[p];
        // The movie and status boxes can always be clicked; those of the rate and performance
        // panels count only when the layout says the panel is available.
        const bool available = p < win_out_rate || (p == win_out_rate ? s.layout.rate_available : s.layout.performance_available);
        if (!available || h < b.left || h >= b.right || v < b.top || v >= b.bottom)
            continue;
        // The toggle works on a copy of all four flags and all are written back, so one click may
        // change more than the panel it hit.
        bool open[4];
        for (int16_t i = 0; i < 4; ++i)
            open[i] = panel_open(i);
        win_out_toggle_panel(open, win_out_panel(p), control);
        for (int16_t i = 0; i < 4; ++i)
            set_panel_open(i, open[i]);
        win_out_resize();
        win_invalidate(s.window, true);
        win_out_invalidate(win_out_dirty_all, true, false);
        return;
    }
    const kx_rect& f = s.layout.frame;
    // The frame is the divider's area only while a job's buffer exists and no movie is shown. It
    // reaches 16 below the frame: with a bottom edge at 240, a click at 250 still counts.
    if (!g_after || g_movie || !panel_open(win_out_movie) || h < f.left || h >= f.right || v < f.top ||
        v >= f.bottom + 16)
        return;
    // The divider follows the pointer while the button is down.
    int16_t x = h, y = v;
    // The first pass uses the click's own position, so a plain click moves the divider before the
    // button is read. Only x matters; a move up or down redraws nothing.
    do {
        const int16_t divider = win_out_divider_clamp(x, f);
        if (divider != s.divider) {
            s.divider = divider;
            win_out_invalidate(win_out_dirty_movie, true, false);
        }
    } while (g_hooks.button_down && g_hooks.button_down(&x, &y));
}

// Returns 0 with the finished movie in the window, or -1 with the reason left in status_text and
// no movie kept.
int16_t win_out_add_controller()
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return -1;
    const std::string path = win_out_job_file_path();
    bool showable = win_out_job_output_showable(path);
    if (showable) {
        g_movie = std::make_unique<qt_media_view>(nullptr, win_out_job_file_spec());
        g_movie->init(s.window->port, win_out_min_width);
        // The view is kept only if it has both a movie and a controller; win_out_idle and the
        // mouse and key handlers work through them.
        if (!g_movie->get_movie() || !g_movie->get_controller()) {
            g_movie.reset();
            showable = false;
        } else {
            // The view has no source to take the picture's shape from: the movie's own box.
            const qt_rect box = qt_movie_box(g_movie->get_movie());
            // Both sides are multiplied alike, so 320 by 240 becomes 3200000 to 2400000, the same
            // shape. An empty box leaves the view's ratio alone.
            if (qt_rect_width(box) > 0 && qt_rect_height(box) > 0)
                g_movie->set_aspect_ratio({3, qt_rect_width(box) * 10000, qt_rect_height(box) * 10000});
        }
    }
    if (!showable) {
        s.status_text = text_res_get(s.job_stopped ? 4508 : 4509);
        w32_trace_line(("output movie not shown: " + s.status_text).c_str());
        g_movie.reset();
        s.has_controller = false;
        // This only marks the panel, without asking for a draw now: win_out_reset and
        // win_out_compression_stopped go on to resize or redraw.
        win_out_invalidate(win_out_dirty_movie, false, false);
        return -1;
    }
    s.status_text.clear();
    s.has_controller = true;
    load_movie_rates(s);
    // Asks for the first track of type "vide"; null means the file has no video track.
    win_out_job_set_has_video(qt_movie_ind_track_type(g_movie->get_movie(), 1, tb_fourcc("vide")) != nullptr);
    s.file_name = win_out_file_name(path);
    s.scale = 1.0;
    win_out_resize();
    if (win_is_front(s.window))
        g_movie->activate();
    else
        g_movie->deactivate();
    w32_trace_line("output movie shown");
    return 0;
}

// Redraws the graph only when the movie stands on another frame, so it can be called after each
// click, key or idle step. It draws and flushes directly, leaving the dirty mask alone.
int16_t win_out_movie_action()
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return -1;
    if (!g_movie || !s.layout.graph_shown)
        return 0;
    const int32_t frame = g_movie->get_current_frame();
    if (frame > 0 && frame != s.graph_frame) {
        s.graph_frame = frame;
        draw_graph();
        w32_trace_line(("output graph at frame " + std::to_string(frame)).c_str());
        win_flush(s.window);
    }
    return 0;
}

// Returns true only while the movie is still playing after this step.
bool win_out_idle()
{
    win_out_state& s = win_out_now();
    qt_movie_controller* c = g_movie ? g_movie->get_controller() : nullptr;
    if (s.close_pending && s.window && driver_idle()) {
        dispose_now();
        // dispose_now has freed the movie, so `c` no longer points to a live controller and must
        // not be used past here.
        return false;
    }
    if (!s.window || !c || c->play_rate() == 0)
        return false;
    static uint32_t last = 0;
    const uint32_t now = w32_tick_ms();
    const qt_mc_movie& m = c->get_movie();
    // The length of one sample in milliseconds: 1001 at a time scale of 30000 gives 33. Without
    // usable figures it is 100.
    const uint32_t step_ms =
        m.time_scale > 0 && m.sample_duration > 0 ? uint32_t(int64_t(m.sample_duration) * 1000 / m.time_scale) : 100;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (now - last >= step_ms) {
        last = now;
        g_movie->idle();
        g_movie->draw();
        win_out_movie_action();
        win_flush(s.window);
    } else {
        // Gives up the processor for a moment when no step is due, so that repeated idle calls
        // during playback don't spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked again because the step above may have brought the movie to its end.
    if (c->play_rate() != 0)
        return true;
    w32_trace_line("output movie stopped");
    return false;
}

void win_out_activate()
{
    win_out_now().dirty |= 0x3a;
    if (g_movie)
        g_movie->activate();
}

void win_out_deactivate()
{
    win_out_now().dirty |= 0x3a;
    if (g_movie)
        g_movie->deactivate();
}

int16_t win_out_divider() { return win_out_now().divider; }

void win_out_install()
{
    win_out_init();
    // The divider's drag reads the pointer in the window's own coordinates: its port is made
    // current for the reading.
    win_out_hooks().button_down = [](int16_t* h, int16_t* v) {
        win_out_state& s = win_out_now();
        const qt_gworld was = qt_get_gworld();
        if (s.window)
            qt_set_gworld(s.window->port);
        hi_point at{};
        const bool down = hi_button_down(&at);
        // The earlier port is put back before returning, so that reading the pointer doesn't
        // change where later drawing goes.
        qt_set_gworld(was);
        *h = at.h;
        *v = at.v;
        return down;
    };
    win_out_job_answers answers;
    answers.prepare = [] {
        if (app_nobody_watching())
            return;
        // The job's start is shown only if the window is up; an error from win_out_show leaves the
        // job to run without it.
        if (win_out_show() == 0)
            win_out_compression_started();
    };
    answers.dispose_movie = win_out_dispose_movie;
    answers.invalidate = win_out_invalidate;
    answers.redraw_rate = win_out_draw_rate_curr_frame;
    answers.stopped = win_out_compression_stopped;
    answers.close = win_out_dispose;
    win_out_job_connect(answers);
    app_window_services().output_window = [] { win_out_show(); };
    app_window_services().output_view_size = [](int16_t code) {
        window_record* w = win_out_now().window;
        // False tells the caller that the size command wasn't taken, as this window is missing or
        // not in front.
        if (!w || !win_is_front(w))
            return false;
        win_out_sv_size(code);
        win_out_invalidate(win_out_dirty_all, true, false);
        return true;
    };
    // Guards a second install: without the test front_picture_name would be saved as its own
    // predecessor and call itself without end.
    if (app_window_services().front_picture_name.get() != front_picture_name) {
        g_previous_picture_name = app_window_services().front_picture_name.get();
        app_window_services().front_picture_name = front_picture_name;
    }
    // The same guard for the idle routine, which would otherwise call itself through
    // g_previous_idle.
    if (app_shell_hooks().media_view_idle.get() != idle_both) {
        g_previous_idle = app_shell_hooks().media_view_idle.get();
        app_shell_hooks().media_view_idle = idle_both;
    }
}
