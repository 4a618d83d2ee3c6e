// The end of a job (whatever its outcome), stopping it, pausing and resuming it, and the
// progress and free-space figures of the step.
#include "engine/process_state.h"

#include "base/error_hook.h"
#include "base/format.h"
#include "base/text_res.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/source/media_in.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/time_stats.h"
#include "settings/settings_record.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Counts the blocks open to ordinary users (f_bavail), in units of f_frsize.
int64_t statvfs_free(const char* path)
{
    struct statvfs fs {};
    if (::statvfs(path, &fs) != 0)
        return -1;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

// The probe disk_free_kb calls; it can be replaced, for instance to imitate a full disk.
process_free_space_fn g_free_space = statvfs_free;

// The pause check shared by the idle step and the yields: whether a pause is wanted, and
// the mouse position kept up to date while the preference is on.
bool pause_wanted(int16_t* reason_text_final, int16_t* reason_text_other)
{
    bool wanted = g_process.pause_requested;
    *reason_text_final = 1968;
    *reason_text_other = 1938;
    if (engine_ui().mouse_pauses && engine_ui().mouse_pauses() && engine_ui().mouse) {
        int16_t h = 0, v = 0;
        engine_ui().mouse(&h, &v);
        // Any change of position since the last check counts as a wish to pause. The mouse texts
        // are used only when no pause was requested already, so an explicit request keeps its own
        // wording.
        if (h != g_process.last_mouse_h || v != g_process.last_mouse_v) {
            if (!wanted) {
                *reason_text_final = 1937;
                *reason_text_other = 1939;
            }
            wanted = true;
        }
        // Stored on every check, even when a pause was requested anyway; otherwise an old movement
        // would be taken for a new one later.
        g_process.last_mouse_h = h;
        g_process.last_mouse_v = v;
    }
    return wanted;
}

std::string resume_status()
{
    std::string name;
    tb_fsspec file_spec{};
    if (engine_source().file_spec && engine_source().file_spec(&file_spec)) {
        // The name is a Pascal string: byte 0 holds the length and the characters follow without a
        // terminator.
        name.assign(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
    }
    char line[768];
    const std::string first = engine_text(g_process.pass_kind == pass_final ? 23122 : 23123);
    std::snprintf(line, sizeof line, first.empty() ? "Compressing %s" : first.c_str(), name.c_str());
    const int32_t index = engine_batch().current_index ? engine_batch().current_index() : 0;
    const int32_t count = engine_batch().item_count ? engine_batch().item_count() : 1;
    char tail[128];
    const std::string second = engine_text(23124);
    // The batch index counts from 0 and is shown from 1: index 0 of 3 items reads " (1 of 3)".
    // Without batch hooks the line says 1 of 1.
    std::snprintf(tail, sizeof tail, second.empty() ? " (%d of %d)" : second.c_str(), int(index + 1), int(count));
    return std::string(line) + tail;
}

// One pause/resume check on `state`, as the idle step makes it.
void pause_check(int16_t* state, bool final_texts)
{
    // The state moves between compressing and open, where open means paused. A wanted pause opens
    // a compressing job; while it is open, each further wish only restarts the wait; once the
    // wishes stop for long enough and a source is present, it compresses again. Other states are
    // left alone.
    int16_t text_final = 0, text_other = 0;
    const bool wanted = pause_wanted(&text_final, &text_other);
    if (*state == process_compressing && wanted) {
        time_phase_end();
        if (final_texts)
            engine_show_status(engine_text(g_process.pass_kind == pass_final ? text_final : text_other));
        else
            engine_show_status(engine_text(text_other));
        *state = process_open;
        engine_ui_refresh();
        g_process.last_activity = time_now();
    } else if (*state == process_open && wanted) {
        // Puts off the resume: with last_activity at 1000, the job goes on when time_now() reaches
        // 1121, the first value more than 120 later.
        g_process.last_activity = time_now();
    } else if (*state == process_open && engine_source_present() &&
               (g_process.last_activity == 0 || time_now() - g_process.last_activity > 120)) {
        // An unattended job (no activity recorded) starts at once, however young the clock.
        engine_show_status(resume_status());
        *state = process_compressing;
        engine_ui_refresh();
    }
}

// The upload queue's step, so uploads go on while a job runs, pauses or exports.
void ftp_step()
{
    if (engine_batch().ftp_idle)
        engine_batch().ftp_idle();
}

}  // namespace

void process_set_free_space_probe(process_free_space_fn probe)
{
    // A null probe brings back the statvfs one.
    g_free_space = probe ? probe : statvfs_free;
}

int16_t process_video_close()
{
    // A job without video output has nothing to close here. Otherwise the compressor closes first,
    // then the output, then the source reader, and the stage's own hook comes last.
    if (!media_out_video())
        return 0;
    compress_video_close();
    media_video_out_close();
    media_in_video_close();
    if (engine_stages().video_close)
        engine_stages().video_close();
    return 0;
}

int16_t process_audio_close()
{
    if (!media_out_audio())
        return 0;
    compress_audio_close();
    media_aud_out_close();
    if (engine_stages().audio_free)
        engine_stages().audio_free();
    return 0;
}

void process_close(int16_t result)
{
    time_phase_end();
    const settings_record& job = g_settings_process;
    // A stop that reaches a Windows Media job already idle is ignored, so the closing steps below
    // do not run again for it.
    if (g_process.state == process_idle_state && job.output_format == format_windows_media &&
        result == process_result_stopped)
        return;
    // Stored before the output is finished because a back end's finish may read it: the MPEG one
    // chooses by process_get_error() between closing its streams and abandoning them.
    process_set_error(result);

    std::string log_line;
    const bool final_pass = g_process.pass_kind == pass_final;
    if (g_process.stopped) {
        // Only QuickTime tells a stop in the final pass from one in an earlier pass; the other
        // formats use the final-pass texts throughout.
        if (job.output_format == format_quicktime) {
            g_process.output_complete = false;
            engine_show_status(engine_text(final_pass ? 1940 : 1941));
            log_line = engine_text(final_pass ? 23069 : 23070);
        } else {
            engine_show_status(engine_text(1940));
            log_line = engine_text(23069);
        }
    } else {
        g_process.output_complete = true;
        if (result != 0) {
            engine_show_status(engine_text(final_pass ? 1942 : 1943));
            log_line = engine_text(final_pass ? 23072 : 23074);
        } else if (final_pass) {
            if (g_time.out_pos > 0 && engine_batch().log_line) {
                char duration[64] = {};
                // 3600 ticks of a sixtieth of a second make one minute, so a ratio of 1.5 gives
                // 5400 ticks, or 90 seconds of encoding per minute of media.
                format_duration_ticks(static_cast<int32_t>(time_encode_ratio() * 3600), duration);
                char line[320];
                const std::string pattern = engine_text(23125);
                std::snprintf(line, sizeof line, pattern.empty() ? "Encoding time per minute: %s" : pattern.c_str(),
                              duration);
                engine_batch().log_line(line, true);
            }
        } else {
            engine_show_status(engine_text(1944));
            log_line = engine_text(23076);
        }
    }
    engine_ui_refresh();
    // Both sides are closed before compress_finish and media_out_finish, so the output is
    // completed only after its streams have ended.
    process_video_close();
    process_audio_close();
    if (engine_stages().video_reset_export_state)
        engine_stages().video_reset_export_state();
    process_set_error(compress_finish());
    const int16_t finish = media_out_finish();
    // The failure is reported here only if the job had started and the back end has not reported
    // it already, which error_code_silent marks.
    if (g_process.error != process_result_not_started && result != process_result_not_started && finish != 0 &&
        finish != error_code_silent)
        error_report(finish, 1531);
    process_set_error(finish);
    // The job's work and temporary files go whatever the outcome.
    media_temp_forget_all();
    media_in_restore_view();
    process_set_error(media_in_video_reset());

    g_process.closed = true;
    // Asked once, before the callbacks below run, and used on both ways out.
    const bool close_input = engine_ui().close_input_after_job && engine_ui().close_input_after_job();
    // A job that never started is recorded by the batch run itself, whatever error the start
    // stored first: telling the batch run here too would count the failure twice.
    if (g_process.error == process_result_not_started || result == process_result_not_started) {
        engine_show_status(engine_text(1933));
        g_process.state = process_idle_state;
        engine_ui_refresh();
        if (close_input && engine_ui().close_input_window)
            engine_ui().close_input_window();
        return;
    }
    // After a successful final pass log_line is still empty: the status line is cleared, and the
    // log gets only the encoding time written above.
    engine_show_status(log_line);
    if (!log_line.empty() && engine_batch().log_line)
        engine_batch().log_line(log_line.c_str(), true);
    // The state is idle before out_stopped and item_done are called, so those hooks find the job
    // over.
    g_process.state = process_idle_state;
    if (engine_ui().out_stopped)
        engine_ui().out_stopped();
    engine_ui_refresh();
    // Passes the stored error rather than result, so that failures met while finishing can reach
    // the batch run too.
    if (engine_batch().item_done)
        engine_batch().item_done(g_process.error);
    if (close_input && engine_ui().close_input_window)
        engine_ui().close_input_window();
    if (engine_ui().quit_after_job && engine_ui().quit_after_job() && engine_ui().request_quit)
        engine_ui().request_quit();
}

void process_idle()
{
    // The idle status of an empty status line belongs to the windows.
    ftp_step();
    // The check works on a copy. During its screen refresh g_process.state still has the old
    // value, and the new one is written back afterwards.
    int16_t state = g_process.state;
    if (state != process_compressing && state != process_open)
        return;
    pause_check(&state, true);
    g_process.state = state;
}

void process_export_yield()
{
    // Runs once for a job that is not paused and keeps turning while it is open. A stop during
    // loop_turn changes the state and so ends the loop; without a loop_turn hook it must break,
    // since nothing could end the pause.
    do {
        time_phase_begin(10);
        process_update_pass_percent(g_time.out_total, g_time.out_pos, false);
        if (engine_ui().out_invalidate)
            engine_ui().out_invalidate(0x3a, true, true);
        int16_t state = g_process.state;
        pause_check(&state, true);
        g_process.state = state;
        ftp_step();
        if (engine_ui().loop_turn)
            engine_ui().loop_turn();
        else
            break;
    } while (g_process.state == process_open);
}

void process_still_yield()
{
    // The pause lives in this local state alone, and g_process.state is not touched. The function
    // returns when pause_check sets the copy back to compressing, or at once when there is no
    // event loop to wait in.
    int16_t state = process_compressing;
    for (;;) {
        pause_check(&state, false);
        ftp_step();
        if (state == process_compressing)
            return;
        if (!engine_ui().loop_turn)
            return;
        engine_ui().loop_turn();
    }
}

void process_stop(bool force)
{
    const settings_record& job = g_settings_process;
    const bool final_pass = g_process.pass_kind == pass_final;
    // Chosen before process_close, whose hooks run in between and could change the job or the
    // pass.
    const std::string text =
        engine_text(job.output_format == format_quicktime ? (final_pass ? 23069 : 23070) : 23069);
    // With no job running there is nothing to close, so only the batch is told. A forced stop
    // skips this and goes through process_close even when idle.
    if (!force && g_process.state == process_idle_state) {
        process_interrupt();
        return;
    }
    // An export component is running the job: its next data request ends it.
    if (g_process.export_only && process_whole_job_hooks().stop_export && process_whole_job_hooks().stop_export())
        return;
    // Must be set before process_close, which picks its texts and the output_complete flag by it.
    g_process.stopped = true;
    if (engine_stages().video_dispose_buffers)
        engine_stages().video_dispose_buffers();
    process_close(process_result_stopped);
    engine_show_status(text);
    if (engine_batch().log_line)
        engine_batch().log_line(text.c_str(), true);
    if (engine_batch().set_state)
        engine_batch().set_state(3);
    g_process.export_stop_requested = false;
    engine_ui_refresh();
}

// Stops the batch between jobs: it shows the status and sets the same batch state as a stop, but
// closes no streams and records no error.
void process_interrupt()
{
    engine_show_status(engine_text(23068));
    if (engine_batch().set_state)
        engine_batch().set_state(3);
    engine_ui_refresh();
}

void process_shutdown()
{
    if (g_process.state != 0)
        process_stop(false);
    // Called whether or not a job was running.
    if (engine_stages().video_shutdown)
        engine_stages().video_shutdown();
}

void process_update_pass_percent(int32_t total, int32_t done, bool redraw)
{
    // Outside a valid pass nothing is recorded, which also keeps the index within the passes in
    // use.
    if (g_process.pass_index < 0 || g_process.pass_index >= g_process.pass_count)
        return;
    g_time_stats.pass_total = total;
    g_time_stats.pass_done = done;
    g_process.passes[g_process.pass_index].total = total;
    g_process.passes[g_process.pass_index].done = done;
    if (g_process.long_phase)
        g_time_stats.phases[0].ticks = static_cast<int32_t>(time_phase_elapsed());
    // The estimate and the panel are refreshed only when more than 60 units of time_now() have
    // passed since the last time, however often progress is reported.
    if (redraw && time_now() - g_process.last_redraw > 60) {
        // The rate panel shows the estimate as it stands now.
        media_out_estimate_size();
        if (engine_ui().out_redraw_rate)
            engine_ui().out_redraw_rate();
        g_process.last_redraw = time_now();
    }
    // A high-water mark: it does not fall when out_pos starts again from a lower value.
    if (g_time.out_pos > g_time_stats.max_out_pos)
        g_time_stats.max_out_pos = g_time.out_pos;
}

// Free bytes where the work file is written (its folder: a path's root means nothing here).
int32_t process_out_disk_free()
{
    const unsigned char* name = g_media_out.work_spec.name;
    std::string path(reinterpret_cast<const char*>(name + 1), name[0]);
    const size_t slash = path.rfind('/');
    // Keeps the slash: /Disk/out/film.mpg gives /Disk/out/, and a bare film.mpg gives the current
    // folder.
    path = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    if (path.empty())
        path = "/";
    // Fits 32 bits because disk_free_kb returns at most 51200: the largest result is 52,428,800
    // bytes.
    return disk_free_kb(path.c_str()) * 1024;
}

int32_t disk_free_kb(const char* root_path)
{
    const int64_t bytes = g_free_space(root_path);
    const int64_t kb = bytes / 1024;
    // The figure is capped, so 51200 means at least that much: 10 GB free is also reported as
    // 51200 KB.
    if (kb < 0 || kb > 51200)
        return 51200;
    return static_cast<int32_t>(kb);
}
