// Job start: the job's setting copy, its checks, the pass plan and the opening of the
// output and the tracks of a pass.
#include "engine/process_state.h"

#include "base/error_hook.h"
#include "base/format.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "engine/source/audio_checks.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/engine_options.h"
#include "engine/export/qtx.h"
#include "settings/settings_fixup.h"
#include "engine/source/media_in.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/quicktime/qt_multi_seq.h"
#include "engine/source/qt_input_read.h"
#include "engine/time_stats.h"
#include "settings/settings_overlay.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// These are the formats that process_start hands whole to the run_still hook and exempts from its
// track check. GIF and animated GIF are not among them: they go through the pass plan like a
// movie.
bool is_still_format(uint8_t format)
{
    return format == format_jpeg || format == format_png || format == format_pict || format == format_qtif ||
           format == format_ps_export;
}

// The export component's subtype, the first four bytes of the job's subformat.
uint32_t export_subtype()
{
    return settings_export_subtype(g_settings_process);
}

// Outputs that are pictures or cannot be made without them: stills, GIF, picture exports
// (DV, BMP, PNG) and Windows Media with its video track on.
bool setting_needs_pictures()
{
    const uint8_t format = g_settings_process.output_format;
    if (is_still_format(format) || format == format_gif || format == format_animated_gif)
        return true;
    // An export counts as a picture export unless its maker is exactly 'soun', so an unexpected
    // maker is held to the stricter rule and needs a source with pictures.
    if (format == format_qt_export)
        return qtx_get_maker(g_settings_process) != tb_fourcc("soun");
    if (format == format_windows_media)
        return engine_option_on(1, "tracks>video>");
    return false;
}

// What the source has to give: pictures, and sound with at least one sample.
bool source_has_pictures()
{
    const engine_source_hooks& source = engine_source();
    if (!source.has_video || !source.has_video())
        return false;
    int32_t scale = 0;
    int32_t duration = 0;
    // Only a track that reports a duration of zero or less counts as empty. When the hook is
    // missing or cannot answer, has_video is believed and the source passes.
    return !source.video_track || !source.video_track(&scale, &duration) || duration > 0;
}

bool source_has_sound()
{
    const engine_source_hooks& source = engine_source();
    if (!source.has_audio || !source.has_audio())
        return false;
    // Works as for pictures: an unknown length passes, and only a reported count of zero samples
    // or fewer means that there is no sound.
    int32_t samples = 0;
    int32_t rate = 0;
    return !source.audio_length || !source.audio_length(&samples, &rate) || samples > 0;
}

// Adds to the end of the plan and drops the entry silently when all eight places are taken. The
// entry's total and done keep the zeros that process_plan_passes wrote.
void append_pass(int16_t kind)
{
    if (g_process.pass_count >= process_max_passes)
        return;
    g_process.passes[g_process.pass_count].kind = kind;
    ++g_process.pass_count;
}

// In and out points of the job: the item's own, else the setting's when it names them.
void apply_range()
{
    int32_t in = 0;
    int32_t out = engine_source().get_duration ? engine_source().get_duration() : 0;
    const int32_t duration = out;
    if (engine_batch().item_in_out)
        engine_batch().item_in_out(&in, &out);
    const int32_t scale = engine_source().time_scale ? engine_source().time_scale() : 600;
    const settings_record& job = g_settings_process;
    // An in point of 0 and an out point equal to the duration are read as "not set by the item",
    // and only then may the setting's timecode replace them. With a duration of 6000, an item
    // range of 0 to 3000 keeps its out point of 3000 but can still take the setting's in point.
    if (in == 0 && engine_option_on(1, "begin_end>in_point>"))
        parse_timecode(job.begin_end_in_point_time, scale, &in);
    if (out == duration && engine_option_on(1, "begin_end>out_point>"))
        parse_timecode(job.begin_end_out_point_time, scale, &out);
    if (engine_source().set_range)
        engine_source().set_range(in, out);
}

// Runs the whole job inside the call, with no pass plan and no perform_reset. The hook's result
// goes to item_done, while the return value is 0 on every path, so process_start_item does not
// close the job as one that never started.
int16_t run_flatten_only()
{
    g_process.flatten_only = true;
    const process_whole_jobs& jobs = process_whole_job_hooks();
    const int16_t result = jobs.flatten_only ? jobs.flatten_only() : media_report_unavailable("Flatten-only QuickTime");
    g_process.state = process_idle_state;
    if (!g_process.stopped && g_process.error == 0 && result == 0) {
        const int16_t group = engine_batch().group_id ? engine_batch().group_id() : 0;
        if (group == 0 && jobs.write_embed_page)
            jobs.write_embed_page();
    }
    if (engine_batch().item_done)
        engine_batch().item_done(result);
    return 0;
}

}  // namespace

void process_set_status_text(int16_t id)
{
    if (!engine_batch().set_status_line)
        return;
    char text[256];
    text_res_get_into(text, id, sizeof text);
    engine_batch().set_status_line(text);
}

// Starts one item and cleans up if the start fails. A cancelled choice of location is passed back
// without closing the job or changing the status line, because the user's cancel is not a failure.
int16_t process_start_item()
{
    if (engine_ui().out_dispose_movie)
        engine_ui().out_dispose_movie();
    g_time.written_item = 0;
    const int16_t result = process_start();
    if (result != 0 && result != process_location_cancelled) {
        process_close(process_result_not_started);
        process_set_status_text(1933);
    }
    return result;
}

// Takes one of three routes: flatten-only and still jobs run to their end inside this call, and
// the others get a pass plan and are opened by perform_reset. Of those, a QuickTime export also
// finishes before the return, while the rest are encoded later by comp_process1. A result of
// error_code_silent means that the failure has already been reported.
int16_t process_start()
{
    trace_label("> process_start");
    const bool flatten_option = engine_option_on(0, "tracks>flatten_only>");
    if (!engine_source_present())
        return -1;
    // The platform's memory manager is asked to free what it can here; memory on this
    // platform needs no such request.
    g_process.long_phase = false;
    g_process.disk_check_count = 0;
    g_process.flatten_only = false;
    // process_set_error keeps the first code it is given, so a code left from an earlier job would
    // hide this job's own error if it were not cleared here.
    g_process.error = 0;
    qt_multi_seq_new_job();
    if (g_settings_current.output_format == format_quicktime && flatten_option)
        return run_flatten_only();

    process_set_stopped(false);
    const int16_t location = media_out_choose_location();
    if (location == -1)
        return process_location_cancelled;
    // A silent code was reported where it arose and is passed on as it is; any other code gets its
    // message here, and process_report turns it into the silent one.
    if (location != 0)
        return location == error_code_silent ? location : process_report(location, 1514);
    mov_wr_settings();
    settings_apply_item_override();
    apply_range();
    if (engine_ui().close_preview)
        engine_ui().close_preview();
    if (int16_t error = process_preflight())
        return error == error_code_silent ? error : process_report(error, 1602);
    // A movie with no track is no output: the job fails before anything is written.
    // Tracks encoded, or copied as they are.
    const settings_record& cur = g_settings_current;
    // Bit 0 of an action counts a track that is copied: 1 & 1 is 1. An action of 2, which the AVI
    // plan treats as processed, gives 2 & 1 = 0 and has to be found through the encoder flags
    // instead.
    const bool any_track = media_out_video() || media_out_audio() || g_media_out.format_video ||
                           g_media_out.format_audio || (cur.tracks_video_tracks_action & 1) ||
                           (cur.tracks_audio_tracks_action & 1);
    if (!is_still_format(g_settings_current.output_format) && !any_track) {
        error_report_text(-1, "The setting encodes no track: neither video nor sound is on in it for this source, "
                              "so no output is made.");
        return error_code_silent;
    }

    if (is_still_format(g_settings_current.output_format)) {
        g_process.export_only = process_is_qt_export();
        process_still_yield();
        const process_whole_jobs& jobs = process_whole_job_hooks();
        const int16_t result = jobs.run_still ? jobs.run_still() : media_report_format_unavailable(g_settings_current.output_format);
        process_set_error(result);
        return result;
    }
    g_process.palette_done = false;
    // The plan must exist before perform_reset, which reads pass_kind to choose the status text.
    process_plan_passes();
    g_process.state = process_open;
    g_process.output_complete = false;
    g_process.export_only = process_is_qt_export();
    if (engine_ui().out_prepare)
        engine_ui().out_prepare();
    // For an export job this call runs the entire export, so on success the progress is set
    // straight to full by passing the total as the amount done.
    const int16_t result = perform_reset();
    if (result == 0 && g_process.export_only)
        process_update_pass_percent(g_time.out_total, g_time.out_total, true);
    return result;
}

int16_t process_preflight()
{
    const uint8_t preference = engine_ui().decode_preference ? engine_ui().decode_preference() : 0;
    // Preference 1 becomes mode 2; other values pass through unchanged, so 0 stays 0 and 2 stays
    // 2.
    g_process.decode_mode = preference == 1 ? 2 : preference;
    const int32_t duration = engine_source().get_duration ? engine_source().get_duration() : 0;
    int32_t in = 0, out = duration;
    if (engine_batch().item_in_out)
        engine_batch().item_in_out(&in, &out);
    // Durations of 0 and 1 are exempt. Without a duration hook both points are 0, and the test out
    // <= in would refuse every such source.
    if (duration > 1 && out <= in)
        return process_report(-1, 1622);
    // A source with nothing to give makes no output, and one without pictures is not given to a
    // setting that makes pictures: each is said once, before any back end tries and fails with
    // a message of its own.
    const bool pictures = source_has_pictures();
    if (!pictures && !source_has_sound())
        return process_report(-1, 1625);
    if (!pictures && setting_needs_pictures())
        return process_report(-1, 1626);
    int32_t need = 0;
    if (int16_t error = media_preflight(&need))
        return error;
    need = 0;
    return compress_preflight(&need);
}

// Builds the list in running order: an optional loudness scan, the passes leading to the final
// one, then the sound export, flattening or AVI copy. process_pass_done picks the next kind by its
// own tests and merely advances pass_index, so a condition changed here needs the same change
// there to keep index and kind in step.
void process_plan_passes()
{
    for (pass_entry& p : g_process.passes)
        p = {};
    g_process.pass_count = 0;
    const settings_record& job = g_settings_process;
    const settings_record& cur = g_settings_current;
    if (media_out_audio() && job.audio_process_volume_type == 2 && engine_option_on(1, "audio_process>volume>"))
        append_pass(pass_loudness);

    const bool palette_wanted = g_process.palette_wanted;
    const int16_t batch_mode = engine_batch().mode ? engine_batch().mode() : 0;
    const bool palette_test = engine_stages().video_needs_palette_pass && engine_stages().video_needs_palette_pass();
    const uint32_t subtype = export_subtype();
    // Exactly one branch of this chain runs and adds one entry. The loop below relies on that,
    // since it reads the entry at pass_count - 1.
    if (palette_wanted && batch_mode == 1)
        append_pass(pass_palette);
    else if (palette_wanted && !palette_test)
        append_pass(pass_palette);
    else if (process_needs_analysis_pass() ||
             (job.output_format == format_qt_export && subtype == tb_fourcc("FLC ")) || subtype == tb_fourcc("grex"))
        append_pass(pass_analysis);
    else if ((job.output_format == format_mpeg1 || job.output_format == format_mpeg2) &&
             job.video_encode_mpeg_data_rate_mode == 3)
        append_pass(pass_analysis);
    else
        append_pass(pass_final);

    // Completes the chain up to the final pass: palette leads to analysis or final, and analysis
    // leads to final. A palette job that needs analysis thus becomes palette, analysis, final. At
    // most four entries exist here, counting loudness, so append_pass cannot hit its limit; a
    // refused entry would leave the last kind unchanged and the loop would not end.
    for (;;) {
        const int16_t last = g_process.passes[g_process.pass_count - 1].kind;
        if (last == pass_palette)
            append_pass(process_needs_analysis_pass() ? pass_analysis : pass_final);
        else if (last == pass_analysis)
            append_pass(pass_final);
        else
            break;
    }

    if (cur.output_format == format_quicktime && cur.audio_encode_quicktime_codec == tb_fourcc("Mp3!") && engine_source_has_audio())
        append_pass(pass_audio_export);
    if ((cur.output_format == format_mpeg1 || cur.output_format == format_mpeg2) && cur.audio_encode_mpeg_layer == 1 &&
        engine_source_has_audio())
        append_pass(pass_audio_export);
    if (cur.output_format == format_quicktime)
        append_pass(pass_flatten);
    if (cur.output_format == format_avi) {
        const bool video_on = engine_option_on(0, "tracks>avi_video>");
        const bool audio_on = engine_option_on(0, "tracks>avi_audio>");
        const bool copied = (video_on && cur.tracks_video_tracks_action == 1) ||
                            (audio_on && cur.tracks_audio_tracks_action == 1);
        const bool processed = (video_on && cur.tracks_video_tracks_action == 2) ||
                               (audio_on && cur.tracks_audio_tracks_action == 2);
        // With no processed track, the encoding passes planned above are thrown away. Video copied
        // with sound off gives just the AVI copy; video processed with sound copied gives the
        // final pass and then the copy.
        if (!processed)
            g_process.pass_count = 0;
        if (copied)
            append_pass(pass_avi_copy);
    }
    g_process.pass_index = 0;
    // A plan that opens with loudness makes entry 1 current: for loudness, final the index is 1
    // and pass_kind is pass_final. An emptied plan gets kind 0, which matches no pass.
    if (g_process.pass_count > 1 && g_process.passes[0].kind == pass_loudness)
        g_process.pass_index = 1;
    g_process.pass_kind = g_process.pass_count > 0 ? g_process.passes[g_process.pass_index].kind : 0;
}

namespace {

// Leaves the driver idle and records the code before reporting it. The caller receives the silent
// code, so the same failure is not announced again further up.
int16_t fail_reset(int16_t code, int16_t message)
{
    g_process.state = process_idle_state;
    process_set_error(code);
    return process_report(code, message);
}

}  // namespace

// Opens the output, compressor, source, video and sound, in that order. It serves the first pass
// from process_start and also the later sound pass from run_sound_export_pass, so it has to work
// in the middle of a job whose settings have been switched to an export.
int16_t perform_reset()
{
    if (!engine_source_present())
        return -1;
    const int16_t created = media_out_create();
    if (created != 0) {
        g_process.state = process_idle_state;
        process_set_error(created);
        return process_report(created, 1507);
    }
    g_process.export_stop_requested = false;
    if (int16_t error = compress_start())
        return process_report(error, 1603);
    // Converts the source duration to output units: 1500 at scale 600 becomes 2500 at scale 1000.
    // Working in double keeps the product from overflowing 32 bits, and a scale of 0 leaves the
    // old value rather than dividing by it.
    if (g_time.src_scale != 0)
        g_time.src_duration_out =
            static_cast<int32_t>(double(g_time.src_duration) * g_time.out_scale / g_time.src_scale);
    g_time.video_pos = g_time.video_start;
    g_time.out_pos = 0;
    // process_audio_1sec increments this before use, so -1 makes second 0 the first block. It also
    // lets step's test target > done succeed while the output position is still 0.
    g_audio_seconds_done = -1;
    if (engine_stages().video_source_start)
        engine_stages().video_source_start();
    // Kept across the source's init so that the flag comes out as it went in.
    // run_sound_export_pass switches video off before calling here, and that choice has to
    // survive.
    const bool video_on = g_media_out.video_on;
    const int16_t init = engine_source().init ? engine_source().init() : -1;
    g_media_out.video_on = video_on;
    if (init != 0) {
        g_process.state = process_idle_state;
        process_set_error(init);
        error_report_text(init, "Unable to set up source.");
        return error_code_silent;
    }
    if (int16_t error = process_video_start())
        return fail_reset(error, 1605);
    if (int16_t error = process_audio_setup())
        return fail_reset(error, 2142);
    g_process.error = 0;
    if (g_settings_process.output_format == format_qt_export) {
        g_process.state = process_idle_state;
        const process_whole_jobs& jobs = process_whole_job_hooks();
        const int16_t result = jobs.qt_export ? jobs.qt_export() : media_report_format_unavailable(format_qt_export);
        // The job is closed here on success and failure alike. run_sound_export_pass reads
        // g_process.closed to tell this case from a failure that came before the export ran.
        process_close(result);
        // The export job has reported its own failure.
        if (result != 0 && result != process_result_stopped)
            return jobs.qt_export ? error_code_silent : process_report(result, 2008);
        return result;
    }
    engine_ui_refresh();
    process_set_status_text(g_process.pass_kind == pass_final ? 1935 : 1934);
    if (engine_ui().mouse)
        engine_ui().mouse(&g_process.last_mouse_h, &g_process.last_mouse_v);
    g_process.last_activity = process_is_unattended() ? 0 : time_now();
    time_stats();
    return 0;
}

int16_t process_video_start()
{
    g_process.frame_done = false;
    if (!media_out_video()) {
        // Marking the absent track as done lets the sound and the end-of-pass test go ahead
        // without waiting for frames.
        g_process.video_done = true;
        return 0;
    }
    g_process.video_done = false;
    g_time.written_start = 0;
    if (int16_t error = media_in_video_start())
        return error;
    if (!engine_stages().video_start)
        return process_report(-1, 1605);
    if (int16_t error = engine_stages().video_start())
        return process_report(error, 1605);
    // The video compressor is not started here: proc_vid_frame_doit starts it after the first
    // frame has been filtered, and a palette pass never gets that far.
    g_process.compressor_started = false;
    g_process.last_frame = false;
    return 0;
}

// Creates the sound chain, starts the audio, fills in the chain's values, builds it and then
// starts the sound compressor. A job without sound succeeds at once with its track marked done.
int16_t process_audio_setup()
{
    const settings_record& job = g_settings_process;
    auto on = [](const char* path) { return engine_option_on(1, path); };
    if (!engine_source_present())
        return -1;
    if (!media_out_audio()) {
        g_process.audio_done = true;
        return 0;
    }
    g_process.audio_done = false;
    if (engine_source().kind && engine_source().kind() == 1)
        if (int16_t error = qt_audio_in_setup())
            return error;
    const engine_stage_hooks& stages = engine_stages();
    if (!stages.audio_chain_create || !stages.audio_chain_build)
        return process_report(-1, 2138);
    const int16_t channels = job.audio_encode_stereo_on ? 2 : 1;
    if (int16_t error = stages.audio_chain_create(job.audio_encode_sample_rate_hz, channels))
        return process_report(error, 2138);
    if (int16_t error = audio_start())
        return process_report(error, 2139);
    // A field whose option is off is not assigned below and stays as the constructor left it.
    // Volume and sample rate are exceptions, with fallback values of their own.
    engine_audio_chain_values v;
    v.sample_rate = on("audio_encode>sample_rate>") ? job.audio_encode_sample_rate_hz
                                                    : (engine_source().get_audio_rate ? engine_source().get_audio_rate() : 0);
    v.volume = on("audio_process>volume>") ? audio_job_volume_factor() : -1.0f;
    if (on("begin_end>audio>fade>")) {
        // Fade lengths are stored in ten-thousandths, so 25000 becomes 2.5.
        if (job.begin_end_audio_fade_in)
            v.fade_in = job.begin_end_audio_fade_in_duration / 10000.0f;
        if (job.begin_end_audio_fade_out)
            v.fade_out = job.begin_end_audio_fade_out_duration / 10000.0f;
    }
    if (on("audio_process>low_pass>"))
        v.low_pass = static_cast<float>(job.audio_process_low_pass_limit);
    if (on("audio_process>high_pass>"))
        v.high_pass = static_cast<float>(job.audio_process_high_pass_limit);
    if (on("audio_process>noise_removal>"))
        v.noise_removal = job.audio_process_noise_removal_threshold;
    if (on("audio_process>dynamic_range>"))
        v.dr_lookahead = job.audio_process_dynamic_range_lookahead;
    // Percentages of full scale: above 100 the chain's 16-bit levels would wrap.
    v.dr_min = std::min<int32_t>(job.audio_process_dynamic_range_min_amplitude, 100);
    v.dr_max = std::min<int32_t>(job.audio_process_dynamic_range_max_amplitude, 100);
    if (on("audio_process>noise_gate>"))
        v.gate_threshold = job.audio_process_noise_gate_threshold;
    // The secondary values of the gate, notch and reverb are passed on whether or not their option
    // is on; only the threshold, centre and decay depend on the switch.
    v.gate_min_duration = job.audio_process_noise_gate_min_duration;
    if (on("audio_process>notch>"))
        v.notch_center = static_cast<float>(job.audio_process_notch_center);
    v.notch_width = job.audio_process_notch_width;
    v.notch_overtones = job.audio_process_notch_overtones;
    if (on("audio_process>reverb>"))
        v.reverb_decay = job.audio_process_reverb_decay;
    v.reverb_mix = job.audio_process_reverb_mix;
    if (int16_t error = stages.audio_chain_build(v))
        return process_report(error, 2140);
    if (int16_t error = compress_audio_start())
        return process_report(error, 2141);
    return 0;
}
