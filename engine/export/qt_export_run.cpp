// The export job: the whole run inside one call. The component pulls processed frames and
// one-second blocks of processed sound through the data procedures below, which run the
// driver's video path and sound chain on each request and give the main loop its turns, so
// the Stop command reaches the next request.
#include "engine/export/qtx.h"

#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/still/still.h"
#include "engine/time_stats.h"
#include "platform/quicktime/qt_export.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "video/video_path.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Tells the exporter that a track has no more data; the progress procedure returns it too, to end
// the run.
constexpr int16_t end_of_data = -39;
constexpr int16_t not_supplied = -50;

// What the data procedures hand over (the descriptions live from the start of the procedural
// path until qtx_release_descriptions).
struct export_run {
    qt_export_sound_description sound{};
    qt_export_image_description image{};
    qt_yuv_planes planes{};
    bool has_sound = false, has_image = false;
    int32_t frame_duration = 0;  // of the video source's time scale
};
// The exporter receives pointers into this record, and the image description may itself point at
// the planes stored here, so it has to outlive each callback. Every new picture overwrites the
// description of the one before.
export_run g_run;

settings_record& export_job() { return g_settings_process; }

uint32_t job_subtype() { return qtx_get_subtype(export_job()); }

// The length of one frame in units of the given scale, rounded down. The rate is in
// ten-thousandths, so 299700 is 29.97 frames a second and a scale of 30000 gives 1001. Without a
// rate, a frame lasts one second.
int32_t job_frame_duration(int32_t scale)
{
    const int32_t rate = export_job().video_encode_frame_rate_value;
    return rate > 0 ? int32_t(double(scale) / (rate / 10000.0)) : scale;
}

// Stop, quit or a nearly full disk end the run as a stop.
bool stop_requested()
{
    // The stop flag stays set for the rest of the run, so later requests end at once and the disk
    // message is not repeated.
    if (g_qtx.cancel_code != 0 || (engine_ui().quitting && engine_ui().quitting()))
        g_process.export_stop_requested = true;
    if (!g_process.export_stop_requested && process_out_disk_free() < 1024 * 1024) {
        error_report(0, 2517);
        g_process.export_stop_requested = true;
    }
    if (!g_process.export_stop_requested)
        return false;
    // export_procedural looks at this code first, which lets a stop win over whatever error the
    // exporter makes of the early end.
    g_qtx.cancel_code = -2;
    return true;
}

int16_t prop_audio(void*, int32_t, tb_ostype property, void* value)
{
    const settings_record& s = export_job();
    switch (property) {
    case tb_fourcc("ssrt"): *static_cast<qt_fixed*>(value) = qt_fixed(s.audio_encode_sample_rate_hz) << 16; return 0;
    case tb_fourcc("ssss"): *static_cast<int16_t*>(value) = s.audio_encode_sample_depth_bits; return 0;
    case tb_fourcc("sscc"): *static_cast<int16_t*>(value) = s.audio_encode_stereo_on ? 2 : 1; return 0;
    case tb_fourcc("ssct"): {
        // Uncompressed sound needs a code that also tells the sample format: "sowt" is 16-bit
        // little-endian, "raw " stands for the 8-bit samples.
        uint32_t codec = s.audio_encode_quicktime_codec;
        if (codec == tb_fourcc("NONE"))
            codec = s.audio_encode_sample_depth_bits == 16 ? tb_fourcc("sowt") : tb_fourcc("raw ");
        *static_cast<tb_ostype*>(value) = codec;
        return 0;
    }
    default: return not_supplied;
    }
}

int16_t prop_video(void*, int32_t, tb_ostype property, void* value)
{
    const settings_record& s = export_job();
    switch (property) {
    case tb_fourcc("wdth"): *static_cast<qt_fixed*>(value) = qt_fixed(s.video_encode_image_size_width) << 16; return 0;
    case tb_fourcc("hegt"): *static_cast<qt_fixed*>(value) = qt_fixed(s.video_encode_image_size_height) << 16; return 0;
    default: return not_supplied;
    }
}

// Answers one request with the whole second of sound that contains the asked time. The block stays
// in the sound compressor's input buffer and the exporter gets a pointer to it, so the data holds
// only until the next block is made.
int16_t pull_audio(qt_export_get_data_params* p)
{
    // The end of the source is tested in the source's own time scale, so the component's time is
    // converted first.
    const int32_t requested = scale_time(p->requested_time, p->source_time_scale, g_time.src_scale);
    trace_printf("qt_export_get_audio: requestedTime=%d, sourceTimeScale=%d, duration=%d, requested_time=%d",
                 p->requested_time, p->source_time_scale, g_time.src_duration, requested);
    const qt_sound_input& input = qt_acompress_input();
    // The answer is filled in before the end is tested, with a sample count of 0, so a return
    // without data still leaves a consistent record.
    p->actual_time = p->requested_time;
    p->duration_per_sample = 1;
    p->desc_type = tb_fourcc("soun");
    p->desc_seed = 1;
    p->description = &g_run.sound;
    p->actual_sample_count = 0;
    if (requested >= g_time.src_duration || stop_requested())
        return end_of_data;
    // The sound chain is entered with the number of the second before the one asked for. Time
    // 88200 at a scale of 44100 is second 2, so the counter becomes 1; for second 0, or without a
    // scale, it is -1.
    g_audio_seconds_done = p->source_time_scale > 0 ? p->requested_time / p->source_time_scale - 1 : -1;
    const int16_t produced = process_audio_1sec();
    // process_track_done is no failure here: the block just made may be the last one and is still
    // handed over.
    if (produced != 0 && produced != process_track_done) {
        g_qtx.callback_error = produced;
        return produced;
    }
    bool last = false;
    int32_t samples = process_audio_block_samples(g_audio_seconds_done, &last);
    const int32_t channels = input.channels > 0 ? input.channels : 1;
    if (!input.buffer || samples < 1)
        return end_of_data;
    // The buffer holds interleaved channels, so its size divided by their number is the most that
    // can be delivered; the cap keeps the exporter from reading past its end.
    samples = std::min<int32_t>(samples, int32_t(input.buffer->size() / size_t(channels)));
    p->data = input.buffer->data();
    // Two bytes per sample and channel: 44100 stereo samples make 176400 bytes.
    p->data_size = samples * 2 * channels;
    p->actual_sample_count = samples;
    // With a picture track, pull_video moves the progress and gives the turns; a job with sound
    // alone has to do both here. The product is formed in 64 bits because seconds times the scale
    // can exceed 32.
    if (!g_media_out.video_on) {
        g_time.out_pos = std::min(int32_t(int64_t(g_audio_seconds_done) * g_time.out_scale), g_time.src_duration_out);
        process_update_pass_percent(g_time.src_duration_out, g_time.out_pos, false);
        process_export_yield();
    }
    return 0;
}

// A component that reads the movie twice asks for an earlier time: its final pass starts.
void start_final_pass_on_rewind(int32_t requested)
{
    const uint32_t subtype = job_subtype();
    // Only these two subtypes are taken to read twice. If requests have reached 5000 and then one
    // for 0 arrives, the final pass begins; asking for the same time again does not count as a
    // rewind.
    if ((subtype == tb_fourcc("FLC ") || subtype == tb_fourcc("grex")) && requested < g_qtx.highest_video_time) {
        // Cleared so that the new pass measures its own highest time; otherwise each of its early
        // requests would look like another rewind.
        g_qtx.highest_video_time = 0;
        g_process.pass_kind = pass_final;
        ++g_process.pass_index;
        // The counts of the earlier pass must go before the first picture of the new one is
        // filtered.
        vid_reset_export_state();
        time_stats_clear();
    }
    g_qtx.highest_video_time = std::max(g_qtx.highest_video_time, requested);
}

// The finished picture as the exporter takes it: the chain's planes when it ends in YUV (the
// exporters asked for YUV take them as they are), else the 32-bit output buffer.
bool describe_final_picture(qt_export_get_data_params* p)
{
    qt_yuv_layout layout = qt_yuv_420;
    if (video_final_planes(&g_run.planes, &layout)) {
        g_run.image = {int16_t(g_run.planes.width), int16_t(g_run.planes.height), g_run.planes.stride[0], 32,
                       &g_run.planes, layout};
        // Pointer and size cover the first plane alone; the exporter reaches the others through
        // the planes pointer in the description.
        p->data = g_run.planes.data[0];
        p->data_size = g_run.image.row_bytes * g_run.image.height;
        return true;
    }
    // Only a 32-bit buffer can be described; with any other depth the picture is refused and
    // pull_video fails.
    qt_gworld frame = video_state.final_buffer;
    if (!frame || qt_gworld_depth(frame) != 32)
        return false;
    const qt_rect r = qt_gworld_bounds(frame);
    // The members left out return to their defaults, so no planes pointer of an earlier YUV
    // picture remains.
    g_run.image = {int16_t(qt_rect_width(r)), int16_t(qt_rect_height(r)), qt_gworld_row_bytes(frame), 32};
    p->data = qt_gworld_base(frame);
    p->data_size = g_run.image.row_bytes * g_run.image.height;
    return true;
}

// Answers one request with a single finished picture: it places the job at the asked time, runs
// the video path once and describes the result. Requests may jump or go back, since the position
// is set from each request and not counted up.
int16_t pull_video(qt_export_get_data_params* p)
{
    const int32_t requested = scale_time(p->requested_time, p->source_time_scale, g_time.src_scale);
    trace_printf("qt_export_get_video: requestedTime=%d, sourceTimeScale=%d, requested_time=%d", p->requested_time,
                 p->source_time_scale, requested);
    if (requested >= g_time.src_duration || stop_requested())
        return end_of_data;
    // The picture asked for is the one that has begun by the asked time, found in the video's
    // own scale straight from the component's: a detour through a coarser scale picks a
    // neighbour, and a time past the last picture's end has no picture to give.
    const int32_t video_pos = scale_time_down(p->requested_time, p->source_time_scale, g_time.video_scale);
    if (g_media_out.video_on && video_pos >= g_time.video_duration)
        return end_of_data;
    // Has to come before the picture is made, as it may switch the pass and clear the export state
    // the video path works with.
    start_final_pass_on_rewind(requested);
    // The installed filter stage reads its current time from this field, so it must be set before
    // the call.
    g_time.video_pos = video_pos;
    time_phase_begin(3);
    // Without a video stage the pull fails with -1. The code is also kept in callback_error, from
    // which qt_export reports it after the exporter has returned.
    const int16_t error = engine_stages().video_filter_one_frame ? engine_stages().video_filter_one_frame() : -1;
    if (error != 0) {
        g_qtx.callback_error = error;
        return error;
    }
    // The progress is kept in the output's scale and capped at the output's duration, as rounding
    // between scales could pass it.
    if (g_time.src_scale != 0)
        g_time.out_pos = std::min(scale_time(requested, g_time.src_scale, g_time.out_scale), g_time.src_duration_out);
    process_export_yield();
    if (!describe_final_picture(p))
        return -1;
    ++g_video_export.frames;
    g_run.has_image = true;
    p->actual_time = p->requested_time;
    // The duration is expressed in the component's own scale, the one in which it asked.
    p->duration_per_sample = job_frame_duration(p->source_time_scale);
    p->desc_type = tb_fourcc("vide");
    p->desc_seed = 1;
    p->sample_flags = 0;
    p->description = &g_run.image;
    p->actual_sample_count = 1;
    time_phase_begin(9);
    if (engine_stages().video_mark_shown)
        engine_stages().video_mark_shown();
    if (engine_ui().out_invalidate)
        engine_ui().out_invalidate(0x3a, true, true);
    time_phase_begin(4);
    return 0;
}

// Runs one pull of the exporter's data procedures. A source that cannot be read throws (its
// reader has said why); the exporter hears it as the pull's error and stops, and the
// exception never crosses the exporter, whose output would be left open and the job never
// closed.
template <typename Pull>
int16_t guarded_pull(Pull pull)
{
    try {
        return pull();
    } catch (const kx_exception& e) {
        // An exception without a code still becomes -1, because a zero would tell both the
        // exporter and qt_export that the pull went well.
        g_qtx.callback_error = e.code != 0 ? e.code : int16_t(-1);
    } catch (const std::bad_alloc&) {
        error_report_text(-108, "Stopping encoding: out of memory.");
        // The message has been given just above, so the code passed on is the silent one.
        g_qtx.callback_error = error_code_silent;
    }
    return g_qtx.callback_error;
}

int16_t get_audio(void*, qt_export_get_data_params* p)
{
    return guarded_pull([p] { return pull_audio(p); });
}

int16_t get_video(void*, qt_export_get_data_params* p)
{
    return guarded_pull([p] { return pull_video(p); });
}

// Called by the component during the run; any result but 0 asks it to stop.
int16_t progress(void*, int16_t message, qt_fixed percent)
{
    // The part done is 16.16 fixed point: 32768, one half, becomes 500 of 1000.
    if (message == 1 && percent > 0)
        process_update_pass_percent(1000, int32_t(int64_t(percent) * 1000 / 65536), true);
    // The event loop runs before the flags are tested, so a Stop command handled in this turn
    // takes effect at once.
    if (engine_ui().loop_turn)
        engine_ui().loop_turn();
    if (g_process.export_stop_requested || g_qtx.callback_error != 0) {
        trace_label("qt_export_progress_proc: done");
        process_set_stopped(true);
        return end_of_data;
    }
    return 0;
}

std::string work_path() { return media_pstr(g_media_out.work_spec.name); }

// The MP3 sound of a QuickTime output: merged into the movie the earlier passes made, and the
// merged movie becomes the work file (given its final name when the job finishes).
int16_t merge_into_movie()
{
    // On entry the work file holds just the MP3 sound the export has written, and the finished
    // file the movie it belongs to. The sound is moved aside first because the merged movie takes
    // over the work file's name.
    const std::string work = work_path();
    const std::string movie = media_pstr(g_media_out.finished_spec.name);
    // Beside the work file, in the job's temporary folder, which the job's end empties.
    const std::string sound = work + ".mp3";
    const std::string merged = work + ".merged";
    // Both names are registered before the files exist, so a failure at any later step leaves
    // nothing that the job's end does not know of.
    media_temp_register(sound.c_str());
    media_temp_register(merged.c_str());
    if (std::rename(work.c_str(), sound.c_str()) != 0)
        return -48;
    const int16_t error = qt_movie_merge_files(sound, movie, merged);
    std::remove(sound.c_str());
    // A failed merge returns before the earlier movie is removed; that movie goes only once the
    // merged one is complete.
    if (error != 0)
        return error;
    std::remove(movie.c_str());
    return std::rename(merged.c_str(), work.c_str()) == 0 ? int16_t(0) : int16_t(-48);
}

// Offers the component a data source for each track that is on, then hands over control until the
// file is written; all pulls happen inside that one call.
int16_t export_procedural(qt_component_instance instance)
{
    if (g_media_out.audio_on) {
        const settings_record& s = export_job();
        // Describes the sound as the chain delivers it, 16-bit little-endian, whatever codec
        // prop_audio names for the output.
        g_run.sound = {tb_fourcc("sowt"), int16_t(s.audio_encode_stereo_on ? 2 : 1), 16,
                       qt_fixed(s.audio_encode_sample_rate_hz) << 16};
        g_run.has_sound = true;
        // With the sample rate as the time scale, one unit of time is one sample, which is why
        // pull_audio gives a duration of 1 per sample.
        if (qt_export_add_data_source(instance, tb_fourcc("soun"), s.audio_encode_sample_rate_hz, nullptr, prop_audio,
                                      get_audio, &g_qtx) != 0)
            return -1;
    }
    if (g_media_out.video_on) {
        if (qt_export_add_data_source(instance, tb_fourcc("vide"), g_time.out_scale, nullptr, prop_video, get_video,
                                      &g_qtx) != 0)
            return -1;
    }
    qt_export_set_progress_proc(instance, progress, &g_qtx);
    g_qtx.cancel_code = 0;
    int16_t result = qt_export_from_procedures_to_file(instance, work_path().c_str());
    if (g_qtx.cancel_code != 0)
        return g_qtx.cancel_code;
    // Zero does not mean success here: qt_export finds callback_error set beside a zero result and
    // reports that code, which names the cause better than the exporter's own result.
    if (g_qtx.callback_error != 0)
        return 0;
    if (result == 0 && g_settings_current.output_format == format_quicktime && media_is_mp3_output(g_settings_current))
        result = merge_into_movie();
    return result;
}

// An image exporter: the processed frame as a one-image movie.
int16_t export_intermediate(qt_component_instance instance)
{
    if (!g_media_out.format_still)
        return -1;
    if (int16_t error = process_still_frame())
        return error;
    qt_image_movie movie;
    if (int16_t error = qt_make_image_movie(video_state.final_buffer, &movie))
        return error;
    // No data procedures run on this path, so a stop gets through by the progress procedure alone;
    // qt_export then turns the stop flag into the stopped result.
    qt_export_set_progress_proc(instance, progress, &g_qtx);
    g_qtx.running = true;
    const int16_t result = qt_export_to_file(instance, work_path().c_str(), movie);
    g_qtx.running = false;
    return result;
}

void show_status_with_name()
{
    char name[32];
    qtx_component_name(name);
    char pattern[256];
    text_res_get_into(pattern, 23132, sizeof pattern);
    char text[320];
    // The resource text serves as the format, so it may hold no conversion but one for a string;
    // the built-in text steps in when the resource is empty.
    std::snprintf(text, sizeof text, pattern[0] ? pattern : "Exporting with %s", name);
    if (engine_batch().set_status_line)
        engine_batch().set_status_line(text);
}

}  // namespace

// Bends the job's copy of the setting to what the chosen exporter can take. The general rules come
// first and the rules of single subtypes last, so that the latter override them.
void qtx_prepare_job(settings_record& s)
{
    const qtx_options& o = g_qtx.options;
    // An exporter without a choice of compressor is given uncompressed sound, and one without a
    // choice of depth gets 32 bits.
    if (!o.sound_compressor)
        s.audio_encode_quicktime_codec = tb_fourcc("NONE");
    if (!o.depth)
        s.video_encode_depth_value = 32;
    s.video_encode_image_size_height = g_settings_current.video_encode_image_size_height;
    s.video_encode_image_size_width = g_settings_current.video_encode_image_size_width;
    const uint32_t subtype = qtx_get_subtype(s);
    // DV allows only fixed frames: 720 by 576 at 25 a second for PAL, 720 by 480 at 29.97
    // otherwise. Its sound is 16-bit stereo at 32000, 44100 or 48000 Hz, so a rate such as 22050
    // becomes 44100.
    if (subtype == tb_fourcc("dvc!")) {
        const bool pal = s.video_encode_ntsc_or_pal_format == 2;
        s.video_encode_image_size_width = 720;
        s.video_encode_image_size_height = pal ? 576 : 480;
        s.video_encode_frame_rate_value = pal ? 250000 : 299700;
        const int32_t rate = s.audio_encode_sample_rate_hz;
        if (rate != 32000 && rate != 44100 && rate != 48000)
            s.audio_encode_sample_rate_hz = 44100;
        s.audio_encode_sample_depth_bits = 16;
        s.audio_encode_stereo_on = 1;
        s.audio_encode_quicktime_codec = tb_fourcc("NONE");
        s.video_encode_image_size_scale_quality = 2;
        // The first argument, 1, selects the job's copy, so the user's current setting keeps its
        // own option.
        settings_option_set(1, 3, 3, 1);
    } else if (subtype == tb_fourcc("WAVE")) {
        s.audio_encode_quicktime_codec = s.audio_encode_sample_depth_bits == 16 ? tb_fourcc("sowt") : tb_fourcc("raw ");
    } else if (subtype == tb_fourcc("grex")) {
        settings_option_set(1, 1, 4, 0);
    }
}

int16_t qtx_compress_start(int32_t* frame_size)
{
    *frame_size = 0;
    // The version is compared in hexadecimal form: 0x0300 is QuickTime 3.0.
    if (qtx_quicktime_version() < 0x0300) {
        error_report(-1, 2002);
        // The error has been shown already; qt_export likewise gives no second message for -999.
        return -999;
    }
    if (qtx_get_subtype(export_job()) == tb_fourcc("dvc!")) {
        if (!engine_source().present || !engine_source().present())
            return -1;
        // A DV stream cannot do without a picture, so a source with sound alone is refused before
        // anything is written.
        if (!engine_source().has_video || !engine_source().has_video()) {
            error_report(-1, 1621);
            return -999;
        }
    }
    const settings_record& s = export_job();
    *frame_size = int32_t(s.video_encode_image_size_width) * s.video_encode_image_size_height * s.video_encode_depth_value;
    return 0;
}

// Runs the job from opening the component to the final status text. A component that can export
// from procedures pulls its data from the job; an image exporter gets one processed frame as a
// movie. Errors are gathered in the result and reported once, after the component is closed.
int16_t qt_export()
{
    time_stats();
    show_status_with_name();
    qt_component_instance instance = nullptr;
    if (int16_t error = qtx_open_for_setting(export_job(), &instance))
        return error;
    int16_t result = qtx_apply_settings(1, export_job(), instance);
    g_process.state = process_compressing;
    // These fields outlive a job, so a stop, an error or a highest time left by the last export
    // would end or disturb this one.
    g_process.export_stop_requested = false;
    g_qtx.highest_video_time = 0;
    g_qtx.callback_error = 0;
    g_qtx.cancel_code = 0;
    g_time.out_frame_duration = job_frame_duration(g_time.out_video_scale);
    if (engine_ui().out_invalidate)
        engine_ui().out_invalidate(0x3a, true, true);
    if (result == 0) {
        // qtx_stop_running_export acts only while this flag is set.
        g_qtx.running = true;
        const qtx_component* entry = qtx_current_entry();
        if (entry && (entry->flags & qt_export_from_procedures))
            result = export_procedural(instance);
        else if (export_job().output_quicktime_export_procedural)
            result = export_intermediate(instance);
        else
            result = -1;  // exporting the source movie unchanged needs an exporter that reads movies
        g_qtx.running = false;
    }
    g_process.state = process_idle_state;
    process_update_pass_percent(1000, 1000, true);
    qtx_close();
    // A stop also makes the exporter return an error, so it is tested first and replaces any
    // result; otherwise the user would see a failure message after pressing Stop.
    if (g_process.export_stop_requested)
        result = process_result_stopped;
    if (result == 0 && g_qtx.callback_error != 0) {
        process_set_status_text(1949);
        error_report(g_qtx.callback_error, 1530);
        result = g_qtx.callback_error;
    } else if (result != 0 && result != process_result_stopped && result != -999) {
        process_set_status_text(1950);
        error_report(result, 2235);
    }
    // Only now, with the component closed, does nothing use the pointers into the descriptions any
    // more.
    qtx_release_descriptions();
    if (result == 0)
        process_set_status_text(1951);
    return result;
}

void qtx_release_descriptions()
{
    g_run = {};
}

// Sets both marks, as the data procedures test the cancel code and the progress procedure the stop
// flag. The export itself ends at its next callback, not here; false means that none was running.
bool qtx_stop_running_export()
{
    if (!g_qtx.running)
        return false;
    g_qtx.cancel_code = -2;
    g_process.export_stop_requested = true;
    return true;
}
