/*
 * Runs the batch as a state machine driven from the main loop. batch_start checks the items,
 * writes the log heading and sets the state to batch_choosing; a batch_idle turn then looks for
 * the next item, opens it and starts its job, and batch_item_done stores the result and hands the
 * state back for the next choice. When no item is left, batch_done either moves on to the next
 * palette mode (1, then 2, then 0) or closes the run. The functions share g_batch: its state, mode
 * and current_index say where the run stands, and batch_item_done acts only while the state is
 * batch_processing.
 */
#include "batch/batch_run.h"

#include "base/format.h"
#include "base/fsspec.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"
#include "batch/ftp_queue.h"
#include "engine/batch_check.h"
#include "engine/engine_hooks.h"
#include "engine/source/media_in.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_analysis.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/source/qv_sam_adapter.h"
#include "engine/time_stats.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"
#include "video/quant.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

batch_shell_hooks g_shell;

constexpr int16_t sound_success = 1000;
constexpr int16_t sound_error = 1001;
// These two are ids of 'ERRs' messages for batch_report, not of texts for batch_text.
constexpr int16_t message_open_failed = 2505;
constexpr int16_t message_setting_failed = 1304;

std::string now_time()
{
    char text[256] = {};
    sys_get_time_text(text);
    return text;
}

std::string now_date()
{
    char text[256] = {};
    sys_get_date_text(text);
    return text;
}

void refresh()
{
    if (batch_window().refresh)
        batch_window().refresh();
}

// Switched off by batch_start for the length of the run; batch_end_log and batch_done switch them
// on again, so a new way of ending a run has to do the same.
void cell_callbacks(bool on)
{
    if (batch_window().set_cell_callbacks)
        batch_window().set_cell_callbacks(on);
}

void play(int16_t id)
{
    if (g_shell.play_sound)
        g_shell.play_sound(id);
}

void clear_quiet()
{
    if (g_shell.clear_quiet)
        g_shell.clear_quiet();
}

// Without the hook the answer is false: modes 1 and 2 then take no item and mode 0 takes them all.
bool needs_palette_pass()
{
    return engine_stages().video_needs_palette_pass && engine_stages().video_needs_palette_pass();
}

// Whether the pass of the current mode takes an item of status `s`.
bool chosen_in_mode(int16_t s)
{
    const bool palette = needs_palette_pass();
    // An item that needs a palette goes through mode 1, which leaves it batch_analyzed, then
    // through mode 2, which encodes it; mode 0 is left with the items that need none. Mode 1 also
    // accepts batch_analyzed, so an item analysed in an earlier run is analysed again for this
    // run's palette.
    switch (g_batch.mode) {
    case 1: return palette && (s == batch_ready || s == batch_analyzed);
    case 2: return palette && s == batch_analyzed;
    default: return !palette;
    }
}

// Picks the closing text from the failures `f` and warnings `w`. A count of one has its own text
// and is not passed as an argument, except in the last text, which takes both counts: f=2, w=1
// gives 23268 with "2", while f=1, w=3 gives 23270 with "1" and "3".
std::string summary(int16_t f, int16_t w, const std::string& time)
{
    if (f == 0 && w == 0)
        return batch_text(23102, {time});
    if (f == 1 && w == 0)
        return batch_text(23104, {time});
    if (f == 0 && w == 1)
        return batch_text(23266, {time});
    if (f == 0)
        return batch_text(23264, {time, std::to_string(w)});
    if (w == 1)
        return batch_text(23268, {time, std::to_string(f)});
    return batch_text(23270, {time, std::to_string(f), std::to_string(w)});
}

}  // namespace

void batch_shell_install(const batch_shell_hooks& hooks)
{
    g_shell = hooks;
}

const batch_shell_hooks& batch_shell()
{
    return g_shell;
}

int16_t batch_start()
{
    if (!g_batch.log_refnum || g_batch.count() == 0)
        return -1;
    g_batch.item_started = 0;
    g_batch.warning_count = 0;
    // The checks can set the palette mode and move current_index through their hooks, so the mode
    // is read and the index reset only after they return.
    const int16_t checked = batch_check_items();
    batch_show_status("");
    if (checked != 0)
        return checked;
    if (g_batch.count() >= 2 && batch_window().copy_first_entry_options)
        batch_window().copy_first_entry_options();
    cell_callbacks(false);
    batch_log(("\r\r" + std::string(60, '-')).c_str(), false);
    batch_log(batch_text(23097, {now_time(), now_date()}).c_str(), false);
    char folder[1024] = {};
    if (batch_window().default_destination && batch_window().default_destination(folder, sizeof folder) &&
        batch_is_multi()) {
        tb_fsspec file_spec{};
        tb_make_fsspec_path(folder, &file_spec);
        char volume[256] = {};
        fsspec_volume_name(&file_spec, volume, sizeof volume, 0, nullptr);
        batch_log(batch_text(23098, {folder, volume}).c_str(), false);
        batch_log("", false);
    }
    // One before the first item, because batch_idle increments the index before using it.
    g_batch.current_index = -1;
    g_batch.failure_count = 0;
    g_batch.warning_count = 0;
    g_batch.state = batch_choosing;
    if (g_batch.mode == 1) {
        batch_show_status(batch_text(1928).c_str());
        quant_start(g_batch.palette_colours, 1);
    } else {
        batch_show_status(batch_text(1929).c_str());
    }
    refresh();
    return 0;
}

// Does one step of the run per call and returns at once unless an item is to be chosen. At most
// one item is started per call; items that need no work are passed over within the same call.
void batch_idle()
{
    if (g_batch.state != batch_choosing)
        return;
    bool chosen = false;
    while (!chosen && g_batch.current_index + 1 < g_batch.count()) {
        const int16_t index = ++g_batch.current_index;
        batch_entry entry;
        if (int16_t error = batch_get_item(index, &entry)) {
            batch_item_done(error);
            return;
        }
        if (batch_window().select_row)
            batch_window().select_row(index);
        const int16_t s = entry.status;
        // An item still marked as uploading that the queue is not uploading was cut off by a
        // run that ended (killed, or its batch closed mid-upload): its output is whole here.
        const bool upload_cut =
            s == batch_uploading && !(g_ftp_queue.state == ftp_uploading && g_ftp_queue.item_index == index);
        if (s == batch_setting_error || s == batch_error || s == batch_skip || s == batch_upload_error || upload_cut) {
            // A failed or cut upload is tried again.
            if (s == batch_upload_error || upload_cut) {
                // The encoded output still stands, so the item goes back to batch_done_status and
                // only its upload is asked for again.
                ftp_clear_last_upload_state();
                batch_set_item_status(index, batch_done_status, 0);
                ftp_request_next();
            }
            continue;
        }
        // A batch of one item runs its item again whatever it finished with, unless it runs
        // from the command line: there it finishes what a stopped or killed run left undone.
        const bool command_line = g_shell.command_line_mode && g_shell.command_line_mode();
        if ((s == batch_done_status || s == batch_uploaded) && (g_batch.count() >= 2 || command_line))
            continue;
        // The setting is loaded before chosen_in_mode because the palette question names no item:
        // it can only be answered for what is loaded at that moment.
        if (int16_t error = settings_load_for_item(index, entry.setting_name)) {
            // An item whose setting cannot be loaded fails where everyone sees it; the run
            // goes on with the next item on the next turn.
            batch_report(error, message_setting_failed);
            batch_set_item_status(index, batch_error, error);
            ++g_batch.failure_count;
            batch_save();
            return;
        }
        chosen = chosen_in_mode(s);
    }
    // While uploads are pending the state stays batch_choosing and the index stays on the last
    // item, so later turns skip the loop and come straight back to this test.
    if (!chosen) {
        // The run ends once the uploads it asked for are done.
        if (ftp_is_busy() || ftp_queue_has_requests())
            return;
        // batch_done may switch to another palette mode instead of ending the run; the next pass
        // then has to start from the first item again.
        g_batch.current_index = -1;
        batch_done();
        return;
    }
    // Set before the start, since batch_item_done ignores a result that arrives in any other
    // state, including one reported from inside batch_item_start.
    g_batch.state = batch_processing;
    g_time_stats.video_bytes = 0;
    g_time_stats.audio_bytes = 0;
    const int16_t result = batch_item_start();
    if (result == 0) {
        if (!g_process.palette_done && !g_process.flatten_only && !g_process.export_only)
            g_batch.state = batch_processing;
    } else {
        // A start that fails has no later completion to report it, so the result is recorded here.
        // Clearing item_started also keeps an unattended batch_done from writing its closing line
        // and summary, unless a later item starts.
        g_batch.item_started = 0;
        batch_item_done(result);
        if (result == process_result_stopped)
            process_stop(true);
    }
}

// Opens the item at current_index and starts its job. The return value is 0, an error from
// opening, -1 without a source, or the result of process_start_item; batch_idle passes anything
// but 0 to batch_item_done.
int16_t batch_item_start()
{
    if (int16_t error = batch_omws(g_batch.current_index, true, true))
        return error;
    if (!media_cur_source)
        return -1;
    // Needs the opened source, so it comes after batch_omws and before the process starts.
    media_cur_source->setup_process_timing();
    g_batch.item_started = 1;
    batch_set_item_status(g_batch.current_index, batch_encoding, 0);
    const int16_t result = process_start_item();
    // A cancelled location puts the item back to batch_ready in batch_item_done, so no line about
    // its setting goes into the log.
    if (result != process_location_cancelled)
        batch_log(batch_text(23111, {settings_current_name}).c_str(), true);
    if (g_shell.notify_item_start)
        g_shell.notify_item_start(g_batch.current_index);
    return result;
}

// Makes item `index` the current one and opens its source. `start` is true for a run and lets an
// unflattened item be finished here; the last argument is not used.
int16_t batch_omws(int16_t index, bool start, bool)
{
    if (batch_window().close_input_window)
        batch_window().close_input_window();
    tb_fsspec file_spec{};
    if (int16_t error = batch_get_item_fsspec(index, &file_spec, 1, false))
        return error;
    batch_entry entry;
    if (int16_t error = batch_get_item(index, &entry))
        return error;
    // Both are set before batch_open_movie, which reads them and puts them back if closing the
    // previous source clears them.
    g_batch.current_item_id = entry.item_id;
    media_cur_source = entry.adapter;
    bool opened = false;
    // A setting name that begins with byte 27 is not loaded by name: the movie is opened right
    // here with the first flag set, and `opened` prevents a second open below.
    if (entry.setting_name[0] == 27) {
        if (int16_t error = batch_open_movie(file_spec, true, false)) {
            batch_report(error, message_open_failed);
            // The error has just been reported. Callers get -999, which batch_report passes over
            // in silence, so the user does not see it twice.
            return -999;
        }
        opened = true;
    } else if (entry.setting_name[0]) {
        // The result is not looked at here; in a run batch_idle has already loaded the same
        // setting and failed the item if that did not work.
        settings_load_for_item(index, entry.setting_name);
    }
    // Only the flattening is left to do for such an item. batch_item_done is called from within,
    // so the state may already have left batch_processing when this returns.
    if (start && entry.status == batch_unflattened) {
        batch_set_item_status(index, batch_encoding, 0);
        comp_flatten();
        batch_item_done(0);
        return 0;
    }
    if (!opened) {
        if (int16_t error = batch_open_movie(file_spec, false, false)) {
            batch_report(error, message_open_failed);
            return -999;
        }
    }
    return 0;
}

// Closes whatever source is open and opens `file_spec` on the current adapter. Returns the error
// of media_in_open without reporting it; batch_omws does the reporting.
int16_t batch_open_movie(const tb_fsspec& file_spec, bool flag1, bool flag2)
{
    qv_sam_adapter* adapter = media_cur_source;
    const int16_t item_id = g_batch.current_item_id;
    if (media_cur_source)
        media_in_dispose();
    const std::string text = batch_text(23109, {batch_leaf_name(batch_spec_path(file_spec).c_str())});
    batch_show_status(text.c_str());
    batch_log(text.c_str(), true);
    // Disposing of the old source can clear the adapter pointer. The copies taken above bring back
    // the adapter and item id that the caller selected, which the open below relies on.
    if (!media_cur_source) {
        media_cur_source = adapter;
        g_batch.current_item_id = item_id;
    }
    const int16_t error = media_in_open(&file_spec, flag1 ? 1 : 0, flag2 ? 1 : 0);
    batch_show_status("");
    return error;
}

// Records how the current item ended: 0 for success, process_location_cancelled,
// process_result_stopped, or an error code. It does nothing outside batch_processing, so a second
// report for the same item has no effect once the state has moved on.
void batch_item_done(int16_t result)
{
    if (g_batch.state != batch_processing || g_batch.count() == 0)
        return;
    const int16_t index = g_batch.current_index;
    if (media_cur_source)
        media_cur_source->uninit();
    if (result != process_location_cancelled && !g_media_out.no_single_file)
        batch_set_item_output_alias();
    int16_t status = 0;
    // Read before anything is changed below: the job itself may have set the status, and the
    // success branch depends on what it left there.
    batch_get_item_status(index, &status);
    if (result == 0) {
        if (status == batch_done_status && g_batch.mode != 1)
            batch_record_output_formats(index);
        batch_log_item_stats(result);
        if (process_is_unattended() && batch_window().close_output_window)
            batch_window().close_output_window();
        // An item the job left as batch_unflattened keeps that status, so that a later run
        // finishes it through batch_omws.
        if (status != batch_unflattened) {
            if (g_batch.mode == 1) {
                batch_set_item_status(index, batch_analyzed, 0);
            } else {
                // Has to come before batch_join_group, which joins only when each member of the
                // group, this one included, is batch_done_status.
                batch_set_item_status(index, batch_done_status, 0);
                batch_entry entry;
                if (batch_get_item(index, &entry) == 0)
                    if (int16_t error = batch_join_group(entry)) {
                        // A failed join is charged to the item that completed the group; the other
                        // members stay done.
                        batch_set_item_status(index, batch_error, error);
                        ++g_batch.failure_count;
                    }
            }
        }
    } else if (result == process_location_cancelled) {
        // Cancelling the location is no failure: the item can be run again and failure_count is
        // left alone.
        batch_set_item_status(index, batch_ready, 0);
    } else if (result == process_result_stopped) {
        // Moves the state to batch_stopped_state, so the test further down does not return it to
        // batch_choosing and no further item is picked.
        batch_end_log();
        batch_set_item_status(index, batch_stopped, 0);
        process_set_stopped(false);
    } else {
        batch_set_item_status(index, batch_error, result);
        ++g_batch.failure_count;
    }
    batch_log("", false);
    if (g_batch.state == batch_processing)
        g_batch.state = batch_choosing;
    batch_save();
    // Only once the result is stored: a run killed before that takes the output up again.
    batch_set_item_pending_output(index, nullptr);
    // Read again from the batch so that the controller receives the status just stored.
    batch_entry entry;
    if (g_shell.notify_item_end && batch_get_item(index, &entry) == 0)
        g_shell.notify_item_end(entry);
    ftp_request_next();
}

void batch_record_output_formats(int16_t index)
{
    const uint8_t format = g_settings_current.output_format;
    if (format != format_quicktime && format != format_qtif)
        return;
    qt_track_summary summary;
    batch_entry entry;
    // A movie whose formats cannot be read keeps none: the item is done all the same.
    if (qt_output_track_types(&summary) != 0 || batch_get_item(index, &entry) != 0)
        return;
    uint32_t codes[batch_output_format_count];
    // Three slots for each kind of track: 0 to 2 video, 3 to 5 sound, 6 to 8 other. The second
    // sound format, for example, lands in slot 4.
    for (int i = 0; i < 3; ++i) {
        codes[i] = summary.video[i];
        codes[3 + i] = summary.sound[i];
        codes[6 + i] = summary.other[i];
    }
    batch_entry_set_output_formats(&entry, codes);
    batch_set_item(index, entry);
}

// Writes the data rate and timing of a finished item to the log. With no bytes counted there is
// nothing to report; batch_idle zeroes both counters before each start, so the figures belong to
// this item alone.
void batch_log_item_stats(int16_t)
{
    if (g_time_stats.video_bytes == 0 && g_time_stats.audio_bytes == 0)
        return;
    char per_second[320] = {};
    char per_hour[320] = {};
    format_size_units(float(g_time_stats.avg_rate), per_second, 0, 0, 1000);
    format_size_units(float(g_time_stats.avg_rate) * 3600.0f, per_hour, 0, 0, 1000);
    batch_log(batch_text(23162, {per_second, per_hour}).c_str(), false);
    int64_t sum = 0;
    for (int phase = 1; phase <= 10; ++phase)
        sum += g_time_stats.phases[phase].ticks;
    // The ratio is scaled to one hour of material in ticks of 1/60 second: a ratio of 0.5 gives
    // 0.5 * 3600 * 60 = 108000 ticks, or 30 minutes.
    char duration[format_text_max] = {};
    // The job is over: its ratio comes from its own times, not from a pass in progress.
    format_duration_ticks(int32_t(time_item_encode_ratio() * 3600.0f * 60.0f), duration);
    // At least 1, so the division below is defined when no step was counted. With 3600 ticks over
    // 1500 steps the log shows 3600 / 60 / 1500 = 0.040 seconds.
    const double frames = g_time_stats.steps > 0 ? g_time_stats.steps : 1;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.3f", double(sum) / 60.0 / frames);
    batch_log(batch_text(23108, {seconds, duration}).c_str(), false);
}

// Joins the outputs of a group once its last member is done; group id 0 means the item belongs to
// none. Called after each finished item, it returns 0 without joining while another member is
// outstanding.
int16_t batch_join_group(const batch_entry& entry)
{
    if (entry.group_id == 0)
        return 0;
    int16_t first = -1, last = -1;
    for (int16_t i = 0; i < g_batch.count(); ++i) {
        const batch_entry& e = g_batch.entries[size_t(i)];
        if (e.group_id != entry.group_id)
            continue;
        if (e.status != batch_done_status)
            return 0;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return -1;
    // The group is passed as a range of indices. With members at 1, 2 and 4 the call gets 1 and 4,
    // even though item 3 belongs elsewhere.
    if (media_out_join_group(first, last, g_settings_process.output_format)) {
        batch_report(-1, 2006);
        return -999;
    }
    return 0;
}

// Closes the log of a stopped run. The state it leaves makes batch_idle return at once and keeps
// an attended batch_done from showing a closing message of its own.
void batch_end_log()
{
    if (!g_batch.log_refnum)
        return;
    batch_log("", false);
    batch_log(batch_text(23099, {now_time(), now_date()}).c_str(), false);
    batch_set_item_output_alias();
    cell_callbacks(true);
    g_batch.state = batch_stopped_state;
}

// Called at the end of each pass over the items, not only of the whole run, so the controller is
// notified after the palette passes too.
void batch_done()
{
    if (g_shell.notify_batch_done)
        g_shell.notify_batch_done();
    cell_callbacks(true);
    if (!g_batch.log_refnum) {
        clear_quiet();
        return;
    }
    // The analysis pass is over: the palette is completed from what was gathered, and the state
    // returns to batch_choosing so that mode 2 can encode the analysed items.
    if (g_batch.mode == 1) {
        if (engine_stages().palette_finish)
            engine_stages().palette_finish();
        g_batch.mode = 2;
        g_batch.state = batch_choosing;
        clear_quiet();
        return;
    }
    // The palette items are encoded; one more pass in mode 0 takes the items that need no palette.
    if (g_batch.mode == 2) {
        g_batch.mode = 0;
        g_batch.state = batch_choosing;
        clear_quiet();
        return;
    }
    if (process_is_unattended()) {
        g_batch.state = batch_stopped_state;
        if (batch_window().close_input_window)
            batch_window().close_input_window();
        // Unattended, the closing line is written only if an item got started, and the sound and
        // summary are left out after a stop.
        if (g_batch.item_started) {
            batch_log("", false);
            batch_log(batch_text(23100, {std::to_string(g_batch.failure_count), now_time(), now_date()}).c_str(), false);
            if (!process_was_stopped()) {
                play(sound_success);
                batch_show_status(summary(g_batch.failure_count, g_batch.warning_count, now_time()).c_str());
            }
        }
    } else if (g_batch.state != batch_stopped_state) {
        g_batch.state = batch_stopped_state;
        // The first item stands for the run here: if it is still batch_ready or has a setting
        // error, the run gets a beep and its own message instead of a success or error sound.
        const int16_t first = g_batch.count() > 0 ? g_batch.entries[0].status : int16_t(0);
        if (process_was_stopped() || first == batch_ready || first == batch_setting_error) {
            if (g_shell.beep)
                g_shell.beep();
            batch_show_status(batch_text(first == batch_ready ? 1966 : 6022).c_str());
        } else if (g_batch.failure_count == 0) {
            play(sound_success);
            batch_show_status(batch_text(6023).c_str());
        } else {
            play(sound_error);
            batch_show_status(batch_text(6024).c_str());
        }
    }
    refresh();
    clear_quiet();
    // Quitting is requested only when the keep_running hook exists and answers no; without that
    // hook the program stays open.
    const bool command_line = g_shell.command_line_mode && g_shell.command_line_mode();
    if (command_line && g_shell.keep_running && !g_shell.keep_running() && g_shell.request_stop)
        g_shell.request_stop();
    // A batch whose first item comes from this reader ends the program after the run, in
    // command-line mode or not.
    if (g_batch.count() > 0 && g_batch.entries[0].adapter &&
        std::strcmp(g_batch.entries[0].adapter->get_reader_name(), "Zavodoro Export") == 0 && g_shell.request_stop)
        g_shell.request_stop();
    refresh();
}
