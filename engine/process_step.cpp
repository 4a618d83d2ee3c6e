// One encoding step per main-loop turn: at most one video frame and the sound that keeps up
// with it, then the progress; the end of a pass starts the next one or closes the job.
#include "engine/process_state.h"

#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/engine_options.h"
#include "engine/export/qtx.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/time_stats.h"
#include "events/event_timing.h"
#include "mpeg/mpeg_hooks.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_fixup.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

void mark_shown()
{
    if (engine_stages().video_mark_shown)
        engine_stages().video_mark_shown();
}

bool no_more_video()
{
    return g_process.video_done || !media_out_video();
}

// The body of a step; exceptions are left to comp_process1.
void step()
{
    const int16_t taken = g_process.disk_check_count++;
    if (taken > 20) {
        g_process.disk_check_count = 0;
        if (process_out_disk_free() < 1048576) {
            error_report(0, 2518);
            g_process.stopped = true;
            process_close(process_result_stopped);
            return;
        }
    }
    if (media_out_video() && !g_process.video_done) {
        const int16_t result = process_video_frame();
        if (result == process_track_done) {
            g_process.video_done = true;
        } else if (result != 0) {
            process_close(result);
            return;
        } else {
            g_process.frame_done = true;
        }
    }
    if (media_out_audio() && g_process.pass_kind == pass_final && !g_process.audio_done) {
        const int32_t target = g_time.out_scale ? g_time.out_pos / g_time.out_scale : 0;
        while (target > g_audio_seconds_done && !g_process.audio_done) {
            time_phase_begin(8);
            const int16_t result = process_audio_1sec();
            if (result == process_track_done) {
                g_process.audio_done = true;
            } else if (result != 0) {
                process_close(result);
                return;
            }
        }
        if (no_more_video() && !g_process.audio_done)
            g_time.out_pos += g_time.out_scale;
    }
    time_phase_begin(9);
    process_update_pass_percent(g_time.out_total, g_time.out_pos, true);
    ++g_time_stats.steps;
    if (engine_ui().out_invalidate)
        engine_ui().out_invalidate(0x32, true, true);
    time_phase_begin(10);
    const bool no_more_audio = g_process.audio_done || !media_out_audio() || g_process.pass_kind == pass_palette ||
                               g_process.pass_kind == pass_analysis;
    if (no_more_video() && no_more_audio)
        process_pass_done();
}

// Starts the next pass of the same job and output.
void next_pass(int16_t kind)
{
    g_process.pass_kind = kind;
    ++g_process.pass_index;
    g_process.stopped = false;
    g_process.video_done = false;
    g_process.audio_done = false;
    g_process.last_frame = false;
    g_time.video_pos = 0;
    g_time.out_pos = 0;
    g_audio_seconds_done = -1;
    time_stats_clear();
}

// Closes the finished output of the video passes before a sound pass; false when the job
// ended here.
bool finish_before_sound_pass()
{
    process_video_close();
    process_audio_close();
    process_set_error(compress_finish());
    const int16_t finish = media_out_finish();
    if (g_process.error != process_result_not_started && finish != 0 && finish != error_code_silent)
        error_report(finish, 1531);
    process_set_error(finish);
    if (g_process.error != 0) {
        process_close(g_process.error);
        return false;
    }
    return true;
}

// A pass that exports the source's sound alone through the export component `subtype`.
void run_sound_export_pass(uint32_t subtype)
{
    settings_record& job = g_settings_process;
    job.output_format = format_qt_export;
    settings_set_export_component(job, subtype, tb_fourcc("soun"));
    qtx_options& options = g_qtx.options;
    options.audio = options.sample_rate = options.channels = options.audio_data_rate = true;
    g_media_out.audio_on = true;
    g_media_out.video_on = false;
    g_process.compressor_started = false;
    next_pass(pass_audio_export);
    g_process.export_only = true;
    g_process.closed = false;
    const int16_t error = perform_reset();
    if (error == 0 || g_process.closed)
        return;
    // The pass failed before the export ran: the job ends here.
    if (error != error_code_silent && error != process_result_stopped)
        error_report(error, 2136);
    process_close(error_code_silent);
}

// The movie is finished; its sound is exported as MP3 by the export component in a pass of
// its own, which merges it into the movie (engine/export).
void start_mp3_pass()
{
    if (!finish_before_sound_pass())
        return;
    g_media_out.finished_spec = g_media_out.work_spec;
    run_sound_export_pass(tb_fourcc("Mp3 "));
}

// The MPEG stream is finished; an MPEG job with uncompressed sound writes it as a WAVE file
// beside the stream, named like it with the ".wav" suffix. The setting's own suffix is kept
// aside while the pass names its output and put back afterwards.
void start_wave_pass()
{
    if (!finish_before_sound_pass())
        return;
    std::string name = media_pstr(g_media_out.final_name);
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.resize(dot);
    name += ".wav";
    if (name.size() > 255) {
        process_close(media_report_code(-1, 1520));
        return;
    }
    g_media_out.final_name[0] = uint8_t(name.size());
    std::memcpy(g_media_out.final_name + 1, name.data(), name.size());
    mpeg_save_file_suffix();
    std::snprintf(g_settings_current.output_file_suffix_value, sizeof g_settings_current.output_file_suffix_value,
                  "%s", ".wav");
    run_sound_export_pass(tb_fourcc("WAVE"));
    mpeg_restore_file_suffix();
}

}  // namespace

bool process_needs_mp3_pass()
{
    const settings_record& cur = g_settings_current;
    return cur.output_format == format_quicktime && cur.audio_encode_quicktime_codec == tb_fourcc("Mp3!") &&
           engine_option_on(1, "tracks>audio>") && engine_source().has_audio && engine_source().has_audio();
}

void comp_process1()
{
    if (g_process.state == process_compressing && g_process.export_only)
        return;
    if (g_process.state != process_compressing) {
        time_phase_end();
        return;
    }
    try {
        step();
    } catch (const kx_exception& e) {
        if (e.subcode == -1 && engine_ui().request_quit)
            engine_ui().request_quit();
        process_close(e.code);
    } catch (const std::bad_alloc&) {
        error_report_text(0, "Stopping encoding:\rOut of memory.");
        g_process.stopped = true;
        process_close(-108);
    }
    time_phase_end();
}

int16_t process_video_frame()
{
    if (!media_out_video())
        return 0;
    // A frame rate of 0.0 keeps the source's rate: one source frame is one output frame.
    const int32_t rate = g_settings_process.video_encode_frame_rate_value;
    const double frame = rate > 0 ? g_time.video_scale / (rate / 10000.0) : double(g_time.frame_duration);
    // The last output frame still shows the source picture that has begun by its time: moving
    // it to the source's very end would show a later picture than the rate gives (source 99
    // instead of 98 for the last of 60 frames at 15 fps from 100 at 25 fps).
    if (g_time.video_pos >= g_time.video_duration - frame)
        g_process.last_frame = true;
    int16_t stage = 0;
    // The stage reported its own failure already (-999): this report then says nothing more.
    if (int16_t error = proc_vid_frame_doit(&stage))
        return process_report(error, 1610);
    return process_video_advance();
}

int16_t proc_vid_frame_doit(int16_t* stage)
{
    int16_t ignored = 0;
    if (!stage)
        stage = &ignored;
    *stage = 3;
    if (!engine_stages().video_filter_one_frame)
        return process_report(-1, 2211);
    if (int16_t error = engine_stages().video_filter_one_frame())
        return process_report(error, 2211);
    if (g_process.pass_kind == pass_palette) {
        const int32_t duration = scale_time(g_time.frame_duration, g_time.video_scale, g_time.out_video_scale);
        g_time.out_frame_duration = duration < 1 ? 1 : duration;
        mark_shown();
        *stage = 0;
        return 0;
    }
    if (!g_process.compressor_started) {
        if (compress_video_start() != 0)
            return process_report(error_code_silent, 1604);
        g_process.compressor_started = true;
    }
    *stage = 4;
    if (comp_video_frame() != 0)
        return process_report(error_code_silent, 2217);
    if (g_process.pass_kind == pass_final) {
        *stage = 5;
        if (int16_t error = med_vid_out_wr_frame())
            return process_report(error, 2212);
    }
    *stage = 0;
    mark_shown();
    return 0;
}

int16_t process_video_advance()
{
    bool end = false;
    const int32_t duration = g_time.out_frame_duration < 1 ? 1 : g_time.out_frame_duration;
    // Outputs of one frame duration (AVI) end here rather than add a frame for a remainder.
    g_time.out_pos += frame_duration_to_end(g_time.out_pos, duration, g_time.out_total);
    if (g_time.out_pos >= g_time.out_total) {
        g_time.out_pos = g_time.out_total;
        end = true;
    }
    // The next output frame shows the source frame that has begun by its time, worked out
    // exactly: equal rates map frame n to frame n, and a rate change repeats or skips a frame
    // only where the two clocks part.
    g_time.video_pos = scale_time_down(g_time.out_pos, g_time.out_video_scale, g_time.video_scale);
    if (g_time.video_pos >= g_time.video_duration) {
        g_time.video_pos = g_time.video_duration;
        end = true;
    }
    return end ? process_track_done : 0;
}

int16_t process_audio_1sec()
{
    time_phase_begin(6);
    if (!media_out_audio() || !engine_stages().audio_running || !engine_stages().audio_running())
        return 0;
    if (g_time.src_scale == 0)
        return -1;
    const int32_t s = ++g_audio_seconds_done;
    const int32_t rate = g_settings_process.audio_encode_sample_rate_hz;
    bool last = false;
    const int32_t samples = process_audio_block_samples(s, &last);
    if (!engine_stages().audio_fp_chunk)
        return process_report(-1, 2106);
    if (int16_t error = engine_stages().audio_fp_chunk(static_cast<int32_t>(int64_t(s) * rate), samples))
        return process_report(error, 2106);
    if (g_process.export_only)
        return 0;
    time_phase_begin(8);
    if (int16_t error = compress_audio_1sec())
        return process_report(error, 2107);
    return last ? process_track_done : 0;
}

int32_t process_audio_block_samples(int32_t second, bool* last)
{
    const int64_t rate = g_settings_process.audio_encode_sample_rate_hz;
    const int64_t scale = g_time.src_scale;
    if (rate <= 0 || scale <= 0) {
        *last = true;
        return 0;
    }
    // All the job's samples: its range at the output rate, but no further than the source's
    // sound, which may end before a longer picture track (5.000 s of sound in a 5.005 s movie
    // gives 220,500 samples at 44.1 kHz, not 220,720 with silence at the end).
    int64_t total = std::max<int64_t>(0, int64_t(g_time.src_duration) * rate / scale);
    int32_t sound = 0;
    int32_t sound_rate = 0;
    if (engine_source().audio_length && engine_source().audio_length(&sound, &sound_rate) && sound_rate > 0)
        total = std::min(total, int64_t(sound) * rate / sound_rate);
    const int64_t start = int64_t(second) * rate;
    *last = start + rate >= total;
    return int32_t(std::clamp<int64_t>(total - start, 0, rate));
}

void process_pass_done()
{
    if (g_process.pass_kind != pass_avi_copy)
        process_update_pass_percent(1000, 1000, true);
    // Every pass starts again from the first key-frame event.
    event_keyframe_reset();
    const int16_t batch_mode = engine_batch().mode ? engine_batch().mode() : 0;
    if ((g_process.palette_done && batch_mode != 0) || batch_mode == 1) {
        process_close(0);
        return;
    }
    const settings_record& cur = g_settings_current;
    const bool source_audio = engine_source().has_audio && engine_source().has_audio();
    switch (g_process.pass_kind) {
    case pass_palette: {
        // The palette and the rebuilt output buffer belong to the video path.
        const int16_t error = engine_stages().palette_finish ? engine_stages().palette_finish() : -1;
        if (error != 0) {
            process_close(error);
            return;
        }
        next_pass(process_needs_analysis_pass() ? pass_analysis : pass_final);
        return;
    }
    case pass_analysis:
        // An analysis that cannot be closed (its statistics unwritten) ends the job: the final
        // pass would otherwise run without a plan and the job report success.
        if (int16_t error = compress_video_close()) {
            process_close(error);
            return;
        }
        g_process.compressor_started = false;
        next_pass(pass_final);
        if (engine_stages().video_reset_export_state)
            engine_stages().video_reset_export_state();
        return;
    case pass_final: {
        const bool wave = (cur.output_format == format_mpeg1 || cur.output_format == format_mpeg2) &&
                          cur.audio_encode_mpeg_layer == 1 && engine_option_on(1, "tracks>audio>") && source_audio;
        if (process_needs_mp3_pass()) {
            start_mp3_pass();
            return;
        }
        if (wave) {
            start_wave_pass();
            return;
        }
        process_close(0);
        return;
    }
    default:
        process_close(0);
        return;
    }
}
