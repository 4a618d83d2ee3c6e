// The jobs that run whole inside the job start: the still picture (one filtered frame or the
// average of several, compressed once and written as one file) and the flatten-only
// QuickTime job.
#include "engine/still/still.h"

#include "base/error_hook.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/engine_options.h"
#include "engine/source/media_in.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/source/qt_input.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/time_stats.h"
#include "output/still/still_average.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_record.h"
#include "video/video_path.h"

#include <sys/stat.h>

#include <cstring>

namespace {

// Reports a failure with the message unless it was reported already; -999 after.
int16_t fail_with(int16_t error, int16_t message)
{
    if (error != error_code_silent)
        error_report(error, message);
    return error_code_silent;
}

// Without a batch hook the mode is 0, which process_run_still treats as an ordinary final pass.
int16_t batch_mode() { return engine_batch().mode ? engine_batch().mode() : 0; }

// The input window's time in the source's time scale; 0 without an input window.
int32_t input_time()
{
    int32_t time = 0, view_scale = 0;
    const still_env& env = still_environment();
    if (!env.input_time || !env.input_time(&time, &view_scale))
        return 0;
    // For example, time 300 at a view scale of 600 becomes 15 in a source scale of 30.
    return scale_time(time, view_scale, g_time.src_scale);
}


// The start of the next video sample of the source movie after `time` (source time scale);
// one thirtieth of a second later for any other source.
int32_t next_video_time(int32_t time)
{
    // A scale of 600 gives a step of 20. Scales below 30 would divide to 0 and stand still, so
    // they step by 1.
    const int32_t step = g_time.src_scale / 30 > 0 ? g_time.src_scale / 30 : 1;
    const qt_track_info& video = qt_input_state.video[0];
    if (!qt_input_state.movie || qt_input_state.video_count == 0 || !video.track || !video.media)
        return time + step;
    const int32_t movie_scale = qt_movie_time_scale(qt_input_state.movie);
    const int32_t media_scale = qt_media_time_scale(video.media);
    const int32_t movie_time = scale_time(time, g_time.src_scale, movie_scale);
    const int32_t media_time = qt_track_time_to_media_time(video.track, movie_time);
    int32_t sample_time = 0, sample_duration = 0;
    // A negative media time means the track has no media at that moment, such as in an empty edit.
    // That and a failed sample lookup both fall back to the fixed step.
    if (media_time < 0 || qt_media_time_to_sample_num(video.media, media_time, &sample_time, &sample_duration) <= 0)
        return time + step;
    // What is left of the current sample: one starting at 100 and lasting 40, entered at 110, has
    // 30 units to go. The distance is then converted from media to movie to source scale.
    const int32_t ahead = sample_time + sample_duration - media_time;
    const int32_t next = time + scale_time(scale_time(ahead, media_scale, movie_scale), movie_scale, g_time.src_scale);
    // Rounding between scales can shrink the distance to 0. Moving on by at least 1 keeps the
    // average from taking the same moment again.
    return next > time ? next : time + 1;
}

// The filtered frame lands in the video path's final buffer, which the path makes with its
// first frame: the average is set up once that frame is there.
int16_t average_frames()
{
    process_set_status_text(1946);
    int32_t time = input_time();
    int32_t in = 0, out = 0;
    // For a batch item with an in point the time is counted from that point: 500 with an in point
    // of 200 becomes 300.
    if (engine_batch().item_in_out && engine_batch().item_in_out(&in, &out))
        time -= in;
    // Averaging nothing would leave the frame undefined: at least the one frame is taken.
    const int32_t count = g_settings_process.video_process_still_source_count > 0
                              ? g_settings_process.video_process_still_source_count
                              : 1;
    still_average average{};
    bool begun = false;
    qt_gworld buffer = nullptr;
    int32_t row_bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        int16_t error = still_filter_frame_at(time);
        if (error == 0 && !begun) {
            // Taken once, after the first frame, and read again for each later one. This relies on
            // the video path keeping the same final buffer, size and row bytes throughout the
            // loop.
            buffer = video_state.final_buffer;
            // The samples are added straight from the buffer's memory, so another depth is
            // refused. No average has begun at this point, so there is nothing to dispose of.
            if (!buffer || qt_gworld_depth(buffer) != 32) {
                error_report_text(-1, "The frames cannot be averaged into one picture: the video path gives no "
                                      "32-bit picture for this setting.");
                return error_code_silent;
            }
            const qt_rect box = qt_gworld_bounds(buffer);
            error = still_average_begin(&average, qt_rect_width(box), qt_rect_height(box));
            begun = error == 0;
            row_bytes = qt_gworld_row_bytes(buffer);
        }
        if (error == 0)
            error = still_average_add(&average, qt_gworld_base(buffer), row_bytes);
        if (error != 0) {
            // A failure can come before the average exists, and only one that was begun may be
            // disposed of.
            if (begun)
                still_average_dispose(&average);
            return error;
        }
        time = next_video_time(time);
    }
    // The average overwrites the last filtered frame in the final buffer, which is where
    // process_run_still takes its picture for compression.
    const int16_t error = still_average_result(average, qt_gworld_base(buffer), row_bytes);
    still_average_dispose(&average);
    if (error != 0)
        return error;
    // Showing the result is optional and its copy error is ignored, since the file does not depend
    // on it. The display's colours are read after it becomes the current port, so they can be
    // restored on that same port.
    if (qt_gworld display = still_environment().display_buffer ? still_environment().display_buffer() : nullptr) {
        const qt_gworld saved = qt_get_gworld();
        qt_set_gworld(display);
        const qt_rgb_color fore = qt_get_fore_color(), back = qt_get_back_color();
        qt_rgb_fore_color({0, 0, 0});
        qt_rgb_back_color({0xFFFF, 0xFFFF, 0xFFFF});
        qt_copy_bits(buffer, display, qt_gworld_bounds(buffer), qt_gworld_bounds(display), qt_src_copy);
        qt_rgb_fore_color(fore);
        qt_rgb_back_color(back);
        qt_set_gworld(saved);
    }
    return 0;
}

}  // namespace

int16_t still_filter_frame_at(int32_t time)
{
    const engine_stage_hooks& stages = engine_stages();
    if (!stages.video_filter_one_frame) {
        error_report(-1, 2211);
        return error_code_silent;
    }
    video_seek_source(time);
    // The frame step reads its time from the media time record, not from the seek: without
    // this every frame of an average would be the first one again.
    g_time.video_pos = scale_time(time, g_time.src_scale, g_time.video_scale);
    // The position set above is in the video scale: source time 300 at scale 600 becomes 15 at a
    // video scale of 30.
    return stages.video_filter_one_frame();
}

int16_t process_still_frame()
{
    if (!engine_source_present() || !engine_source().has_video || !engine_source().has_video())
        return -1;
    const engine_stage_hooks& stages = engine_stages();
    int16_t first = 0;
    int32_t need = 0;
    // Preflight, source init and video start each run even if an earlier one failed, and the first
    // error is the one returned. With -1 from preflight and 5 from video start the result is -1.
    // No frame is filtered unless all of them gave 0.
    if (stages.video_preflight)
        first = stages.video_preflight(&need);
    if (engine_source().init)
        if (int16_t error = engine_source().init(); first == 0)
            first = error;
    if (stages.video_start)
        if (int16_t error = stages.video_start(); first == 0)
            first = error;
    if (first != 0)
        return first;
    const int16_t kind = engine_source().kind ? engine_source().kind() : 0;
    // A source of kind 2 takes the single-frame path even when the setting asks for an average.
    if (g_settings_process.video_process_still_source_type == 0 || kind == 2)
        return still_filter_frame_at(input_time());
    return average_frames();
}

// Runs the job from start to end: set up one pass, filter the frame into the final buffer,
// compress it, write the file, then close down. Errors up to the writing return at once. Those of
// the closing steps are passed to process_set_error instead, so 0 means the job ran to its end and
// g_process.error has to be looked at as well.
int16_t process_run_still()
{
    process_set_status_text(1945);
    time_stats();
    g_process.palette_done = true;
    // In batch mode 1 the single pass is a palette pass: the frame is filtered, compression and
    // writing are skipped, and the closing steps still run.
    const bool palette_first = batch_mode() == 1;
    // Entries of an earlier job are wiped, so just the one set below remains.
    for (pass_entry& p : g_process.passes)
        p = {};
    g_process.pass_count = 1;
    g_process.passes[0].kind = palette_first ? pass_palette : pass_final;
    g_process.pass_index = 0;
    g_process.pass_kind = g_process.passes[0].kind;
    if (engine_stages().video_source_start)
        engine_stages().video_source_start();
    if (int16_t error = process_still_frame())
        return error;
    if (!palette_first) {
        // The still output's previous picture goes before the new one is compressed.
        g_media_out.frame_size = 0;
        g_qt_vcompress.data_buffer.clear();
        // The final buffer exists only after process_still_frame has filtered a frame, so it
        // cannot be handed over earlier.
        qt_vcompress_set_source(video_state.final_buffer);
        if (int16_t error = compress_video_start())
            return fail_with(error, 1617);
        if (int16_t error = comp_video_frame())
            return fail_with(error, 1617);
        // Has to follow the compression, whose output it reads. A failure already reported below
        // this level arrives as the silent code and is not reported twice.
        if (int16_t error = still_out_write())
            return fail_with(error, 1618);
    }
    process_video_close();
    process_set_error(compress_finish());
    const int16_t finish = media_out_finish();
    // A job that counts as not started gets no message for the finish error, though the error is
    // still recorded.
    if (g_process.error != process_result_not_started && finish != 0)
        error_report(finish, 1531);
    process_set_error(finish);
    process_set_error(media_in_video_reset());
    if (engine_batch().item_done)
        engine_batch().item_done(0);
    media_out_measure_file();
    g_process.state = process_idle_state;
    return 0;
}

int16_t process_flatten_only()
{
    if (!engine_source_present())
        return -1;
    g_process.error = 0;
    if (media_out_choose_location() != 0)
        return process_location_cancelled;
    // A local copy, so the shared output record keeps its old name if the job is refused below.
    tb_fsspec out = g_media_out.work_spec;
    std::memcpy(out.name, g_media_out.final_name, sizeof out.name);
    if (media_unique_out_name(&out, 4) != 0) {
        error_report(-1, 1516);
        return error_code_silent;
    }
    const std::string dest = media_pstr(out.name);
    tb_fsspec source_spec{};
    const bool has_source = engine_source().file_spec && engine_source().file_spec(&source_spec);
    // The engine's answer is preferred; without one, the file last opened through the media input
    // is used.
    const std::string source = has_source ? media_pstr(source_spec.name) : media_pstr(media_in_fields().in_spec.name);
    struct stat a {}, b {};
    // Flattening onto the source would destroy it while it is being read. Equal paths are caught
    // directly, and links or other spellings by comparing device and inode. A destination that
    // does not exist yet fails its stat and passes.
    if (source == dest ||
        (::stat(source.c_str(), &a) == 0 && ::stat(dest.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)) {
        error_report(-1, 1511);
        return error_code_silent;
    }
    if (engine_ui().refresh)
        engine_ui().refresh();
    const int16_t result = qt_flatten_movie(source, dest, engine_option_on(1, "output>quicktime>compress_header>"));
    process_set_error(result);
    if (engine_ui().refresh)
        engine_ui().refresh();
    if (result != 0)
        error_report(result, 1529);
    // The record takes the new name only now, after the flatten has run.
    g_media_out.work_spec = out;
    g_process.output_complete = true;
    g_process.state = process_idle_state;
    return result;
}
