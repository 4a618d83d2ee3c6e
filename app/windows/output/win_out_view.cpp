#include "app/windows/output/win_out_view.h"

#include "app/commands/app_window_services.h"
#include "app/commands/win_process.h"
#include "app/services/app_alerts.h"
#include "app/services/app_prefs.h"
#include "app/services/app_remote_notify.h"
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
#include "app/windows/output/win_out_panels.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "engine/avi/avi_out.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_analysis.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/quicktime/qt_vdecomp.h"
#include "engine/time_stats.h"
#include "framework/qt_media_view.h"
#include "platform/quicktime/qt_graphics.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_movie_controller.h"
#include "platform/win/w32_menus.h"
#include "platform/win/win.h"
#include "settings/settings_fixup.h"
#include "settings/settings_record.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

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

win_out_hook_table g_hooks;
// The finished movie, shown through a view of its own under the controller's bar.
std::unique_ptr<qt_media_view> g_movie;
// The decoded "after" picture of the frame being encoded, the output's size.
qt_gworld g_after = nullptr;
bool g_after_valid = false;
bool g_disposing = false;
// The shell's idle routine and the front picture's name before this window joined them.
bool (*g_previous_idle)() = nullptr;
bool (*g_previous_picture_name)(std::string*) = nullptr;

bool panel_open(int16_t panel) { return g_prefs.u8(size_t(prefs_at_movie_pane) + size_t(panel)) != 0; }

void set_panel_open(int16_t panel, bool open) { g_prefs.set_u8(size_t(prefs_at_movie_pane) + size_t(panel), open ? 1 : 0); }

bool reduced_refresh() { return g_prefs.u8(prefs_at_minimize_preview) != 0; }

bool driver_idle() { return g_process.state == process_idle_state; }

bool output_has_video() { return g_media_out.video_on || g_media_out.format_video; }

video_size output_size()
{
    const video_size s = video_get_output_size(g_settings_current);
    return s;
}

std::string work_file_path()
{
    const unsigned char* name = g_media_out.work_spec.name;
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

win_out_layout_terms layout_terms()
{
    win_out_state& s = win_out_now();
    win_out_layout_terms t;
    const video_size size = output_size();
    t.has_video = output_has_video() || (driver_idle() && g_movie);
    t.output_width = size.width;
    t.output_height = size.height;
    if (g_movie) {
        const kx_rect r = g_movie->get_picture_rect(nullptr);
        if (r.right > r.left && r.bottom > r.top) {
            t.output_width = int32_t(r.right) - r.left;
            t.output_height = int32_t(r.bottom) - r.top;
            t.has_video = true;
        }
    }
    t.scale = s.scale;
    for (int16_t p = win_out_movie; p <= win_out_performance; ++p)
        t.open[p] = panel_open(p);
    t.still = g_media_out.format_still;
    t.job_format = g_settings_process.output_format;
    t.pass_count = g_process.pass_count;
    for (int16_t i = 0; i < std::min<int16_t>(t.pass_count, win_out_max_passes); ++i)
        t.pass_kinds[i] = g_process.passes[i].kind;
    t.text_width = win_out_panels_text_width;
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
        r.left = int16_t(r.left + 1000);
        r.right = int16_t(r.right + 1000);
    }
    g_movie->set_rect(r);
}

void make_after_buffer()
{
    win_out_state& s = win_out_now();
    const video_size size = output_size();
    if (g_after) {
        const qt_rect b = qt_gworld_bounds(g_after);
        if (b.right == size.width && b.bottom == size.height)
            return;
        avi_vcompress_set_after_image(nullptr);
        qt_dispose_gworld(g_after);
        g_after = nullptr;
    }
    if (!s.window || size.width <= 0 || size.height <= 0)
        return;
    const qt_rect bounds{0, 0, size.height, size.width};
    if (qt_new_gworld(&g_after, 32, &bounds, nullptr, 0) != 0)
        g_after = nullptr;
}

void dispose_after_buffer()
{
    avi_vcompress_set_after_image(nullptr);
    if (g_after)
        qt_dispose_gworld(g_after);
    g_after = nullptr;
}

// The engine's "after" picture: the AVI back end decodes each frame into the buffer itself; of
// the QuickTime output the frame's sample is decoded here when it is a key frame (a later frame
// needs the frames before it, which a decoder of one picture does not keep), and the buffer keeps
// the last key frame's picture in between. False until a picture is there.
bool after_picture_ready()
{
    if (!g_after)
        return false;
    const uint8_t format = g_settings_process.output_format;
    if (format == format_avi)
        return g_avi_out.after_image == g_after;
    if (format != format_quicktime)
        return false;
    const qt_vcompress_rec& v = g_qt_vcompress;
    const qt_rect b = qt_gworld_bounds(g_after);
    if (v.sample_delay == 0 && v.frame_size > 0 && v.similarity == 0 && !v.image_desc.empty() &&
        size_t(v.frame_size) <= v.data_buffer.size())
        g_after_valid = qt_decompress_image(v.image_desc, v.data_buffer.data(), v.frame_size, g_after, b) == 0 || g_after_valid;
    else if (v.sample_delay > 0 && v.pending_sync && !v.pending_sample.empty() && !v.pending_desc.empty())
        g_after_valid = qt_decompress_image(v.pending_desc, v.pending_sample.data(), int32_t(v.pending_sample.size()),
                                            g_after, b) == 0 || g_after_valid;
    return g_after_valid;
}

// Waits for the engine's after frame at most one frame's time, then goes on without it; a back
// end that makes no after frame of its own is not waited for.
bool wait_for_after_frame()
{
    if (!output_backend_ops(g_settings_process.output_format).after_frame_ready)
        return true;
    const int32_t scale = std::max(g_time.out_video_scale, 1);
    const int32_t budget_ms = std::clamp(int32_t(int64_t(g_time.out_frame_duration) * 1000 / scale), 1, 200);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
    while (!compress_after_frame_ready()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

win_out_picture current_picture()
{
    win_out_picture p;
    p.source = video_state.final_buffer;
    const bool compressing = g_process.state == process_compressing || g_process.state == process_open ||
                             g_process.state == process_suspended;
    p.compressing = compressing && video_state.frame_shown;
    const int16_t kind = g_process.pass_kind;
    if (p.compressing && g_after && kind != pass_palette && kind != pass_analysis && panel_open(win_out_movie)) {
        if (!wait_for_after_frame())
            p.after = nullptr;
        else
            p.after = after_picture_ready() ? g_after : nullptr;
    }
    return p;
}

win_out_figures current_figures()
{
    win_out_figures f;
    f.driver_idle = driver_idle();
    f.pass_kind = g_process.pass_kind;
    f.pass_count = g_process.pass_count;
    f.all_done = g_process.output_complete;
    for (int16_t i = 0; i < std::min<int16_t>(g_process.pass_count, win_out_max_passes); ++i) {
        f.pass_done[i] = g_process.passes[i].done;
        f.pass_total[i] = g_process.passes[i].total;
    }
    f.frames_done = g_time_stats.pass_done;
    f.frames_total = g_time_stats.pass_total;
    f.total_ticks = g_time_stats.phases[0].ticks;
    f.remaining_seconds = time_estimate_remaining();
    f.encode_ratio = time_encode_ratio();
    f.video_bytes = g_time_stats.video_bytes;
    f.audio_bytes = g_time_stats.audio_bytes;
    f.avg_rate = g_time_stats.avg_rate;
    f.peak_rate = g_time_stats.peak_second;
    f.steps = g_time_stats.steps;
    f.out_pos = g_time.out_pos;
    f.output_duration = g_time.out_total;
    f.output_scale = g_time.out_video_scale > 0 ? g_time.out_video_scale : g_time.out_scale;
    f.job_format = g_settings_process.output_format;
    f.has_video_track = output_has_video();
    f.has_audio_track = g_media_out.audio_on;
    f.copy_only = g_process.flatten_only;
    for (int i = 1; i <= 10 && i < time_phase_count; ++i) {
        f.phase_ticks[i] = g_time_stats.phases[i].ticks;
        f.phase_names[i] = g_time_stats.phases[i].name;
    }
    f.rate_unit = g_prefs.u8(prefs_at_rate_units);
    if (f.has_audio_track && engine_stages().audio_calc_datarate_out)
        f.audio_rate = engine_stages().audio_calc_datarate_out();
    return f;
}

void tell_controller(const win_out_figures& f)
{
    win_out_movie_time_terms t;
    t.driver_idle = f.driver_idle;
    t.mpeg = f.job_format == format_mpeg1 || f.job_format == format_mpeg2;
    t.source_time = g_time.video_pos;
    t.source_end = g_time.video_duration;
    t.source_scale = g_time.video_scale;
    t.frames_done = f.frames_done;
    t.frames_total = f.frames_total;
    t.output_duration = f.output_duration;
    t.output_scale = f.output_scale;
    double done = 0, remaining = 0;
    win_out_movie_time(t, &done, &remaining);
    if (!f.driver_idle)
        remote_notify_progress(done, remaining);
}

void draw_graph()
{
    win_out_state& s = win_out_now();
    if (!s.layout.graph_shown || !panel_open(win_out_rate) || !g_hooks.draw_drate_graph)
        return;
    win_out_graph_series series;
    series.rates = s.rates.data();
    series.count = int32_t(s.rates.size());
    series.current = std::max<int32_t>(s.graph_frame, 1);
    series.unit = g_prefs.u8(prefs_at_rate_units);
    g_hooks.draw_drate_graph(s.window->port, s.layout.graph, series);
}

// The finished movie's graph is the file's own: the rates and key frames of its video samples as
// its sample tables give them. A movie the analysis cannot read keeps the rates the job recorded.
void load_movie_rates(win_out_state& s)
{
    qt_movie movie = g_movie ? g_movie->get_movie() : nullptr;
    qt_track track = movie ? qt_movie_ind_track_type(movie, 1, tb_fourcc("vide")) : nullptr;
    if (!track)
        return;
    qt_video_rate_list list;
    qt_video_rate_stats stats;
    if (qt_analysis_dr(movie, track, &list, &stats) != 0 || list.rates.empty())
        return;
    s.rates = std::move(list.rates);
    s.graph_frame = 1;
    w32_trace_line(("output graph of the movie's " + std::to_string(s.rates.size()) + " samples").c_str());
}

void reopen_batch_window()
{
    if (win_process_view().create_entry)
        win_process_view().create_entry();
}

bool may_ask()
{
    if (engine_ui().dialogs_allowed && !engine_ui().dialogs_allowed())
        return false;
    if (process_is_unattended() || !app_window_of_kind(window_kind_batch))
        return false;
    return true;
}

void dispose_now()
{
    win_out_state& s = win_out_now();
    g_disposing = true;
    s.close_pending = false;
    g_prefs.set_i16(prefs_at_output_layout,
                    win_out_divider_percent(s.divider, s.layout.frame, g_prefs.i16(prefs_at_output_layout)));
    dispose_after_buffer();
    win_out_dispose_movie();
    window_record* window = s.window;
    s = win_out_state{};
    win_dispose(window);
    std::memset(&g_media_out.work_spec, 0, sizeof g_media_out.work_spec);
    w32_trace_line("output window closed");
    g_disposing = false;
    // At the program's end the windows are closing, the batch window among them.
    if (!(engine_ui().quitting && engine_ui().quitting()))
        reopen_batch_window();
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
    for (const auto& [part, r] : panels)
        if ((parts & part) && r->bottom > r->top && r->right > r->left)
            rects[count++] = qt_rect{r->top, r->left, r->bottom, r->right};
    win_flush_rects(s.window, rects, count);
}

// The trace hears of the pass bars the status panel shows and of each bar as it fills.
void trace_bars(const win_out_state& s, const win_out_figures& f)
{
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
        if ((full & (1u << i)) || win_out_pass_fraction(f.pass_done[i], f.pass_total[i], false) < 1.0f)
            continue;
        full |= 1u << i;
        w32_trace_line(("output pass bar " + std::to_string(i + 1) + " full").c_str());
    }
}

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
        return !name->empty();
    }
    return g_previous_picture_name && g_previous_picture_name(name);
}

bool idle_both()
{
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

void win_out_shutdown()
{
    dispose_after_buffer();
    g_movie.reset();
}

int16_t win_out_show()
{
    win_out_state& s = win_out_now();
    if (s.window) {
        win_show_front(s.window);
        return 0;
    }
    const int16_t v = g_prefs.i16(prefs_at_output_pos), h = g_prefs.i16(prefs_at_output_pos + 2);
    window_record* window = nullptr;
    win_create(window_kind_output, output_resource, true, h > 0 ? h : -1, v > 0 ? v : -1, draw_proc, win_out_dispose,
               &window);
    if (!window || !window->port)
        return -1;
    s.window = window;
    s.dirty = win_out_dirty_all;
    win_set_button_proc_output(1, mouse_down);
    win_set_button_proc_output(2, key_down);
    if (int16_t error = win_out_reset())
        return error;
    win_show_front(window);
    w32_trace_line("output window shown");
    make_after_buffer();
    int16_t percent = g_prefs.i16(prefs_at_output_layout);
    if (percent < 0 || percent > 100)
        percent = default_divider_percent;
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
    win_out_dispose_movie();
    s.rates.clear();
    s.job_stopped = false;
    s.frame_traced = false;
    g_after_valid = false;
    s.file_name = win_out_file_name(work_file_path());
    make_after_buffer();
    if (g_after && g_settings_process.output_format == format_avi)
        avi_vcompress_set_after_image(g_after);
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
    s.job_stopped = process_was_stopped();
    avi_vcompress_set_after_image(nullptr);
    // The trace hears how much of the job went into drawing this window (for the job bench).
    const std::string drawing = "output window drawing took " + std::to_string(g_time_stats.phases[9].ticks) + " of " +
                                std::to_string(g_time_stats.phases[0].ticks) + " ticks";
    w32_trace_line(drawing.c_str());
    // And the peak the job's graph reached, from the sizes of the frames the back end made.
    uint32_t peak = 0;
    for (const uint32_t rate : s.rates)
        peak = std::max(peak, rate & 0x7FFFFFFFu);
    w32_trace_line(("output graph peak " + std::to_string(peak) + " bytes a second over " +
                    std::to_string(s.rates.size()) + " frames")
                       .c_str());
    const uint8_t format = g_settings_current.output_format;
    if (format == format_quicktime || format == format_avi) {
        s.status_text.clear();
        win_out_add_controller();
    } else if (format == format_qt_export && settings_export_subtype(g_settings_current) == 0x67726578u) {
        win_out_add_controller();
    } else {
        media_out_measure_file();
        win_out_add_controller();
    }
    win_out_invalidate(win_out_dirty_all, true, false);
}

void win_out_invalidate(uint32_t parts, bool now, bool throttle)
{
    win_out_state& s = win_out_now();
    s.dirty |= parts;
    // The encoding step's request keeps the series of per-frame rates the graph shows.
    if (throttle && (parts & win_out_dirty_rate) && g_process.pass_kind == pass_final && g_time_stats.last_frame_size > 0 &&
        s.rates.size() < 1000000) {
        const int32_t scale = std::max(g_time.out_video_scale, 1);
        const int64_t duration = std::max(g_time.out_frame_duration, 1);
        const int64_t rate = std::min<int64_t>(int64_t(g_time_stats.last_frame_size) * scale / duration, 0x7FFFFFFF);
        s.rates.push_back(uint32_t(rate) | (g_time_stats.last_key_frame ? 0x80000000u : 0));
        s.graph_frame = int32_t(s.rates.size());
    }
    if (!s.window)
        return;
    if (win_out_request_draws(now, throttle, reduced_refresh(), &s.requests))
        win_out_draw();
}

void win_out_draw()
{
    win_out_state& s = win_out_now();
    if (!s.window || !s.window->port)
        return;
    const int16_t saved_phase = g_time_stats.running_phase;
    if (!driver_idle())
        time_phase_begin(9);
    win_out_panels_terms t;
    t.port = s.window->port;
    t.open[0] = panel_open(win_out_movie);
    t.open[1] = panel_open(win_out_status);
    t.open[2] = panel_open(win_out_rate);
    t.open[3] = panel_open(win_out_performance);
    t.figures = current_figures();
    t.has_video = output_has_video() || g_movie != nullptr;
    t.has_movie = g_movie != nullptr;
    if (s.dirty & win_out_dirty_movie)
        t.picture = g_movie ? win_out_picture{} : current_picture();
    t.movie_chrome_ready = s.movie_chrome_ready;
    const uint32_t parts = s.dirty;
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
    if ((parts & win_out_dirty_movie) && t.picture.compressing && t.picture.source && g_process.pass_kind == pass_final &&
        g_time.out_frame_duration > 0)
        w32_trace_line(
            ("output frame " + std::to_string(int64_t(g_time.out_pos) / g_time.out_frame_duration) + " shown").c_str());
    if ((parts & (win_out_dirty_movie | win_out_dirty_background)) && g_movie && t.open[0])
        g_movie->draw();
    if (parts & win_out_dirty_rate)
        draw_graph();
    if (parts & win_out_dirty_status) {
        tell_controller(t.figures);
        trace_bars(s, t.figures);
    }
    flush_drawn(s, parts);
    if (!driver_idle() && saved_phase != 9)
        time_phase_begin(10);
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
    const video_size size = output_size();
    t.output_width = size.width;
    t.output_height = size.height;
    t.has_video = output_has_video() || g_movie != nullptr;
    if (g_movie) {
        const kx_rect r = g_movie->get_picture_rect(nullptr);
        s.layout.frame = s.layout.frame;
        if (r.right > r.left) {
            t.output_width = int32_t(r.right) - r.left;
            t.output_height = int32_t(r.bottom) - r.top;
        }
    }
    w32_rect client{};
    win_mdi_client_rect(&client);
    t.room_width = client.right - client.left - 48;
    t.room_height = client.bottom - client.top - (s.layout.height - s.layout.scaled_height) - 40;
    double scale = s.scale;
    if (!win_out_scale_for(t, &scale))
        return;
    const bool changed = scale != s.scale;
    s.scale = scale;
    if (changed)
        s.dirty = win_out_dirty_all;
    win_out_resize();
}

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
        if (g_movie)
            g_movie->set_window(s.window->port);
        s.dirty = win_out_dirty_all;
    }
}

void win_out_dispose_movie()
{
    win_out_state& s = win_out_now();
    if (g_movie)
        s.dirty |= win_out_dirty_controller;
    g_movie.reset();
    s.has_controller = false;
}

void win_out_dispose()
{
    win_out_state& s = win_out_now();
    if (!s.window || g_disposing)
        return;
    win_out_close_terms t;
    t.driver_idle = driver_idle();
    t.close_pending = s.close_pending;
    t.may_ask = may_ask();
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
        s.close_pending = true;
        process_stop(false);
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
        const bool available = p < win_out_rate || (p == win_out_rate ? s.layout.rate_available : s.layout.performance_available);
        if (!available || h < b.left || h >= b.right || v < b.top || v >= b.bottom)
            continue;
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
    if (!g_after || g_movie || !panel_open(win_out_movie) || h < f.left || h >= f.right || v < f.top ||
        v >= f.bottom + 16)
        return;
    // The divider follows the pointer while the button is down.
    int16_t x = h, y = v;
    do {
        const int16_t divider = win_out_divider_clamp(x, f);
        if (divider != s.divider) {
            s.divider = divider;
            win_out_invalidate(win_out_dirty_movie, true, false);
        }
    } while (g_hooks.button_down && g_hooks.button_down(&x, &y));
}

int16_t win_out_add_controller()
{
    win_out_state& s = win_out_now();
    if (!s.window)
        return -1;
    const uint8_t format = g_settings_current.output_format;
    const std::string path = work_file_path();
    bool showable = !path.empty() &&
                    win_out_output_showable(format, settings_export_subtype(g_settings_current),
                                            format != format_avi || qt_vdecomp_check_file(path.c_str()));
    if (showable) {
        g_movie = std::make_unique<qt_media_view>(nullptr, g_media_out.work_spec);
        g_movie->init(s.window->port, win_out_min_width);
        if (!g_movie->get_movie() || !g_movie->get_controller()) {
            g_movie.reset();
            showable = false;
        } else {
            // The view has no source to take the picture's shape from: the movie's own box.
            const qt_rect box = qt_movie_box(g_movie->get_movie());
            if (qt_rect_width(box) > 0 && qt_rect_height(box) > 0)
                g_movie->set_aspect_ratio({3, qt_rect_width(box) * 10000, qt_rect_height(box) * 10000});
        }
    }
    if (!showable) {
        s.status_text = text_res_get(s.job_stopped ? 4508 : 4509);
        w32_trace_line(("output movie not shown: " + s.status_text).c_str());
        g_movie.reset();
        s.has_controller = false;
        win_out_invalidate(win_out_dirty_movie, false, false);
        return -1;
    }
    s.status_text.clear();
    s.has_controller = true;
    load_movie_rates(s);
    g_media_out.video_on = qt_movie_ind_track_type(g_movie->get_movie(), 1, tb_fourcc("vide")) != nullptr;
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

bool win_out_idle()
{
    win_out_state& s = win_out_now();
    qt_movie_controller* c = g_movie ? g_movie->get_controller() : nullptr;
    if (s.close_pending && s.window && driver_idle()) {
        dispose_now();
        return false;
    }
    if (!s.window || !c || c->play_rate() == 0)
        return false;
    static uint32_t last = 0;
    const uint32_t now = w32_tick_ms();
    const qt_mc_movie& m = c->get_movie();
    const uint32_t step_ms =
        m.time_scale > 0 && m.sample_duration > 0 ? uint32_t(int64_t(m.sample_duration) * 1000 / m.time_scale) : 100;
    if (now - last >= step_ms) {
        last = now;
        g_movie->idle();
        g_movie->draw();
        win_out_movie_action();
        win_flush(s.window);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
        qt_set_gworld(was);
        *h = at.h;
        *v = at.v;
        return down;
    };
    engine_ui().out_prepare = [] {
        if (app_nobody_watching())
            return;
        if (win_out_show() == 0)
            win_out_compression_started();
    };
    engine_ui().out_dispose_movie = win_out_dispose_movie;
    engine_ui().out_invalidate = [](int16_t parts, bool now, bool throttle) {
        win_out_invalidate(parts < 0 ? win_out_dirty_all : uint32_t(parts), now, throttle);
    };
    engine_ui().out_redraw_rate = win_out_draw_rate_curr_frame;
    engine_ui().out_stopped = win_out_compression_stopped;
    // The dynamic preview window is never made in this edition: there is nothing to close.
    engine_ui().close_preview = [] {};
    batch_window().close_output_window = win_out_dispose;
    app_window_services().output_window = [] { win_out_show(); };
    app_window_services().output_view_size = [](int16_t code) {
        window_record* w = win_out_now().window;
        if (!w || !win_is_front(w))
            return false;
        win_out_sv_size(code);
        win_out_invalidate(win_out_dirty_all, true, false);
        return true;
    };
    if (app_window_services().front_picture_name.get() != front_picture_name) {
        g_previous_picture_name = app_window_services().front_picture_name.get();
        app_window_services().front_picture_name = front_picture_name;
    }
    if (app_shell_hooks().media_view_idle.get() != idle_both) {
        g_previous_idle = app_shell_hooks().media_view_idle.get();
        app_shell_hooks().media_view_idle = idle_both;
    }
}
