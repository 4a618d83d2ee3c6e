/*
 * Turns the engine's global state into the plain structures the output window draws from, and
 * passes the window's few requests back to the engine and the preferences. Two settings records
 * are read side by side: g_settings_current for questions about the chosen output, and
 * g_settings_process for the job the driver runs. The figures are gathered first and then handed
 * to the progress report, while the frame's pictures are fetched separately because they may wait
 * or decode. win_out_job_connect installs the view's answers as engine hooks, and one of those
 * hooks goes through a table kept here.
 */
#include "app/windows/output/win_out_job.h"

#include "app/commands/win_process.h"
#include "app/services/app_prefs.h"
#include "app/services/app_remote_notify.h"
#include "app/shell/app_windows.h"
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
#include "platform/quicktime/qt_graphics.h"
#include "settings/settings_fixup.h"
#include "settings/settings_record.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Kept at file level because the invalidate hook is a lambda without captures and has to find the
// view's answer somewhere.
win_out_job_answers g_answers;

// The engine's "after" picture: the AVI back end decodes each frame into the buffer itself; of
// the QuickTime output the frame's sample is decoded here when it is a key frame (a later frame
// needs the frames before it, which a decoder of one picture does not keep), and the buffer keeps
// the last key frame's picture in between. False until a picture is there.
bool after_picture_ready(qt_gworld after, bool* after_valid)
{
    if (!after)
        return false;
    const uint8_t format = g_settings_process.output_format;
    // For AVI the test is only that the back end is attached to this very buffer; after_valid is
    // neither read nor changed.
    if (format == format_avi)
        return g_avi_out.after_image == after;
    if (format != format_quicktime)
        return false;
    const qt_vcompress_rec& v = g_qt_vcompress;
    const qt_rect b = qt_gworld_bounds(after);
    // Without a delay the frame's bytes are in data_buffer, and the size test keeps the decoder
    // from reading past its end; with a delay the sample and its description come from the pending
    // pair. In both branches the decode stands before the "or", so it runs for each key frame, and
    // a failed decode leaves an earlier true flag standing.
    if (v.sample_delay == 0 && v.frame_size > 0 && v.similarity == 0 && !v.image_desc.empty() &&
        size_t(v.frame_size) <= v.data_buffer.size())
        *after_valid = qt_decompress_image(v.image_desc, v.data_buffer.data(), v.frame_size, after, b) == 0 || *after_valid;
    else if (v.sample_delay > 0 && v.pending_sync && !v.pending_sample.empty() && !v.pending_desc.empty())
        *after_valid = qt_decompress_image(v.pending_desc, v.pending_sample.data(), int32_t(v.pending_sample.size()),
                                           after, b) == 0 || *after_valid;
    // A frame that is no key frame passes both branches, so the answer is whether an earlier one
    // was decoded.
    return *after_valid;
}

// Waits for the engine's after frame at most one frame's time, then goes on without it; a back
// end that makes no after frame of its own is not waited for.
bool wait_for_after_frame()
{
    // A back end without the hook answers true, which win_out_job_picture takes as "go on and
    // look", not as a timeout.
    if (!output_backend_ops(g_settings_process.output_format).after_frame_ready)
        return true;
    const int32_t scale = std::max(g_time.out_video_scale, 1);
    // A frame of 1001 units at scale 30000 gives 1001000 / 30000 = 33 ms. The product is made in
    // 64 bits so that long durations do not overflow, and the clamp gives a zero duration 1 ms and
    // a one-second frame 200 ms.
    const int32_t budget_ms = std::clamp(int32_t(int64_t(g_time.out_frame_duration) * 1000 / scale), 1, 200);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
    while (!compress_after_frame_ready()) {
        // The clock is looked at only after a failed poll, so a frame that is already there is
        // taken even when the budget is tiny.
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

bool win_out_job_idle() { return g_process.state == process_idle_state; }

bool win_out_job_has_video() { return g_media_out.video_on || g_media_out.format_video; }

bool win_out_job_has_audio() { return g_media_out.audio_on; }

void win_out_job_output_size(int32_t* width, int32_t* height)
{
    // Measured from the current setting, not from the running job's.
    const video_size s = video_get_output_size(g_settings_current);
    *width = s.width;
    *height = s.height;
}

uint8_t win_out_job_current_format() { return g_settings_current.output_format; }

uint8_t win_out_job_format() { return g_settings_process.output_format; }

bool win_out_job_output_is_movie()
{
    const uint8_t format = g_settings_current.output_format;
    return format == format_quicktime || format == format_avi;
}

// The reference is to the engine's own record, so a caller that holds it sees
// win_out_job_forget_file clear it.
const tb_fsspec& win_out_job_file_spec() { return g_media_out.work_spec; }

std::string win_out_job_file_path()
{
    // The name is a length byte followed by the characters, without a closing zero: a first byte
    // of 5 gives the next five characters, and 0 gives an empty path.
    const unsigned char* name = g_media_out.work_spec.name;
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Zeroing the record also zeroes the name's length byte, so win_out_job_file_path returns an empty
// string afterwards.
void win_out_job_forget_file() { std::memset(&g_media_out.work_spec, 0, sizeof g_media_out.work_spec); }

// Passing false does not by itself make win_out_job_has_video false, since that also accepts
// format_video, which is left alone here.
void win_out_job_set_has_video(bool video) { g_media_out.video_on = video; }

win_out_layout_terms win_out_job_layout_terms()
{
    win_out_layout_terms t;
    int32_t width = 0, height = 0;
    win_out_job_output_size(&width, &height);
    t.has_video = win_out_job_has_video();
    t.output_width = width;
    t.output_height = height;
    t.still = g_media_out.format_still;
    t.job_format = g_settings_process.output_format;
    t.pass_count = g_process.pass_count;
    // The loop stops at the array's size, but pass_count is handed on unclamped, so a reader that
    // indexes pass_kinds needs the same limit.
    for (int16_t i = 0; i < std::min<int16_t>(t.pass_count, win_out_max_passes); ++i)
        t.pass_kinds[i] = g_process.passes[i].kind;
    return t;
}

win_out_figures win_out_job_figures()
{
    win_out_figures f;
    f.driver_idle = win_out_job_idle();
    f.pass_kind = g_process.pass_kind;
    f.pass_count = g_process.pass_count;
    f.all_done = g_process.output_complete;
    // The same limit as in the layout terms: passes beyond win_out_max_passes are counted in
    // pass_count but have no figures.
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
    // Output without a usable video scale falls back to the general output scale, which
    // output_duration is then read against.
    f.output_scale = g_time.out_video_scale > 0 ? g_time.out_video_scale : g_time.out_scale;
    f.job_format = g_settings_process.output_format;
    f.has_video_track = win_out_job_has_video();
    f.has_audio_track = g_media_out.audio_on;
    f.copy_only = g_process.flatten_only;
    // Phase 0 is the whole job and already went into total_ticks, so the single phases start at 1;
    // their numbers stay the indexes the performance panel uses.
    for (int i = 1; i <= 10 && i < time_phase_count; ++i) {
        f.phase_ticks[i] = g_time_stats.phases[i].ticks;
        f.phase_names[i] = g_time_stats.phases[i].name;
    }
    f.rate_unit = g_prefs.u8(prefs_at_rate_units);
    // The rate is asked for only when an audio stage has installed the hook; otherwise audio_rate
    // keeps the value the structure was made with.
    if (f.has_audio_track && engine_stages().audio_calc_datarate_out)
        f.audio_rate = engine_stages().audio_calc_datarate_out();
    return f;
}

void win_out_job_tell_progress(const win_out_figures& f)
{
    // The terms mix the given figures with the source position read now, so the figures should
    // come from a call just before.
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
    // An idle driver has no job to report, so the computed times are dropped.
    if (!f.driver_idle)
        remote_notify_progress(done, remaining);
}

win_out_picture win_out_job_picture(qt_gworld after, bool want_after, bool* after_valid)
{
    win_out_picture p;
    p.source = video_state.final_buffer;
    // An open or suspended job still counts as compressing, so its last picture stays in view;
    // frame_shown must also be set before the buffer is offered as a picture.
    const bool compressing = g_process.state == process_compressing || g_process.state == process_open ||
                             g_process.state == process_suspended;
    p.compressing = compressing && video_state.frame_shown;
    const int16_t kind = g_process.pass_kind;
    // Palette and analysis passes get no "after" picture, and the wait is entered only when the
    // caller wants one, so other frames cost the encoder no delay.
    if (p.compressing && after && kind != pass_palette && kind != pass_analysis && want_after) {
        // A timeout drops the picture for this call only: after_valid is untouched, and a later
        // call can still show what the buffer holds.
        if (!wait_for_after_frame())
            p.after = nullptr;
        else
            p.after = after_picture_ready(after, after_valid) ? after : nullptr;
    }
    return p;
}

void win_out_job_attach_after(qt_gworld after)
{
    // For other formats this does nothing, not even undo an earlier attachment; that is what
    // win_out_job_detach_after is for.
    if (after && g_settings_process.output_format == format_avi)
        avi_vcompress_set_after_image(after);
}

void win_out_job_detach_after() { avi_vcompress_set_after_image(nullptr); }

bool win_out_job_final_frame_shown(const win_out_picture& picture, int64_t* frame)
{
    // The duration test also guards the division below: position 3003 with frames of 1001 gives
    // frame 3. On false, *frame is left as it was.
    if (!picture.compressing || !picture.source || g_process.pass_kind != pass_final || g_time.out_frame_duration <= 0)
        return false;
    *frame = int64_t(g_time.out_pos) / g_time.out_frame_duration;
    return true;
}

bool win_out_job_keep_rate(bool throttle, uint32_t parts, std::vector<uint32_t>* rates)
{
    // The size limit keeps a very long job from growing the list without end; after a million
    // entries further frames are ignored.
    if (!throttle || !(parts & win_out_dirty_rate) || g_process.pass_kind != pass_final ||
        g_time_stats.last_frame_size <= 0 || rates->size() >= 1000000)
        return false;
    const int32_t scale = std::max(g_time.out_video_scale, 1);
    const int64_t duration = std::max(g_time.out_frame_duration, 1);
    // Bytes per frame times frames per second: 5000 bytes at scale 30000 and duration 1001 give
    // 149850 bytes a second. The cap at 0x7FFFFFFF keeps bit 31 free, so that a huge rate is not
    // mistaken for the key frame mark added next.
    const int64_t rate = std::min<int64_t>(int64_t(g_time_stats.last_frame_size) * scale / duration, 0x7FFFFFFF);
    rates->push_back(uint32_t(rate) | (g_time_stats.last_key_frame ? 0x80000000u : 0));
    return true;
}

bool win_out_job_movie_rates(qt_movie movie, std::vector<uint32_t>* rates)
{
    // Index 1 is the movie's first video track; further ones are not looked at.
    qt_track track = movie ? qt_movie_ind_track_type(movie, 1, tb_fourcc("vide")) : nullptr;
    if (!track)
        return false;
    qt_video_rate_list list;
    qt_video_rate_stats stats;
    if (qt_analysis_dr(movie, track, &list, &stats) != 0 || list.rates.empty())
        return false;
    *rates = std::move(list.rates);
    return true;
}

int16_t win_out_job_drawing_begins()
{
    // The phase is returned even when the driver is idle and no phase was begun, so calls to begin
    // and end can be paired without a test.
    const int16_t before = g_time_stats.running_phase;
    if (!win_out_job_idle())
        time_phase_begin(9);
    return before;
}

void win_out_job_drawing_ends(int16_t before)
{
    // A begin nested in another one got 9 back, so its end leaves the drawing phase running for
    // the outer pair. The outer end goes on to phase 10, not to the phase that ran before.
    if (!win_out_job_idle() && before != 9)
        time_phase_begin(10);
}

int32_t win_out_job_drawing_ticks() { return g_time_stats.phases[9].ticks; }

int32_t win_out_job_total_ticks() { return g_time_stats.phases[0].ticks; }

bool win_out_job_was_stopped() { return process_was_stopped(); }

void win_out_job_measure_output()
{
    const uint8_t format = g_settings_current.output_format;
    if (format == format_quicktime || format == format_avi)
        return;
    if (format == format_qt_export && settings_export_subtype(g_settings_current) == 0x67726578u)
        return;
    media_out_measure_file();
}

bool win_out_job_output_showable(const std::string& path)
{
    const uint8_t format = g_settings_current.output_format;
    // The codec check reads the file only for AVI, because the "or" answers true first for the
    // other formats.
    return !path.empty() && win_out_output_showable(format, settings_export_subtype(g_settings_current),
                                                    format != format_avi || qt_vdecomp_check_file(path.c_str()));
}

bool win_out_job_may_ask()
{
    // A missing hook counts as permission; the tests below can still refuse.
    if (engine_ui().dialogs_allowed && !engine_ui().dialogs_allowed())
        return false;
    if (process_is_unattended() || !app_window_of_kind(window_kind_batch))
        return false;
    return true;
}

bool win_out_job_quitting() { return engine_ui().quitting && engine_ui().quitting(); }

void win_out_job_stop() { process_stop(false); }

void win_out_job_reopen_batch_window()
{
    if (win_process_view().create_entry)
        win_process_view().create_entry();
}

// The open flags are single bytes in a row, so the panel number is the offset from the first:
// panel 2 is two bytes on. Nothing checks the number, so it must be a real panel's.
bool win_out_job_panel_open(int16_t panel) { return g_prefs.u8(size_t(prefs_at_movie_pane) + size_t(panel)) != 0; }

void win_out_job_set_panel_open(int16_t panel, bool open)
{
    g_prefs.set_u8(size_t(prefs_at_movie_pane) + size_t(panel), open ? 1 : 0);
}

bool win_out_job_reduced_refresh() { return g_prefs.u8(prefs_at_minimize_preview) != 0; }

uint8_t win_out_job_rate_unit() { return g_prefs.u8(prefs_at_rate_units); }

int16_t win_out_job_divider_percent() { return g_prefs.i16(prefs_at_output_layout); }

void win_out_job_set_divider_percent(int16_t percent) { g_prefs.set_i16(prefs_at_output_layout, percent); }

void win_out_job_window_place(int16_t* h, int16_t* v)
{
    *v = g_prefs.i16(prefs_at_output_pos);
    *h = g_prefs.i16(prefs_at_output_pos + 2);
}

void win_out_job_connect(const win_out_job_answers& answers)
{
    // Stored before the hooks are set, since the invalidate hook reads it as soon as the engine
    // calls.
    g_answers = answers;
    engine_ui().out_prepare = answers.prepare;
    engine_ui().out_dispose_movie = answers.dispose_movie;
    engine_ui().out_invalidate = [](int16_t parts, bool now, bool throttle) {
        // A negative value from the engine means every part. The answer is called without a test
        // for null, so the view has to supply it.
        g_answers.invalidate(parts < 0 ? win_out_dirty_all : uint32_t(parts), now, throttle);
    };
    engine_ui().out_redraw_rate = answers.redraw_rate;
    engine_ui().out_stopped = answers.stopped;
    // The dynamic preview window is never made in this edition: there is nothing to close.
    engine_ui().close_preview = [] {};
    batch_window().close_output_window = answers.close;
}
