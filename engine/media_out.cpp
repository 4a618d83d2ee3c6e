#include "engine/media_out.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "engine/asf/asf_wiring.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/source/qt_input.h"
#include "engine/still/still.h"
#include "engine/time_stats.h"
#include "output/asf_real/asf.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <cstring>

media_out_state_rec g_media_out = {};

namespace {

uint8_t job_format() { return g_settings_process.output_format; }

// Whether a final file stood at the output's name before this job wrote anything, so a job
// that fails removes only a file it made itself.
bool g_final_existed = false;
bool g_output_created = false;

bool file_exists(const unsigned char* pname)
{
    tb_fsspec file_spec{};
    return tb_make_fsspec(0, 0, pname, &file_spec) == 0;
}

}  // namespace

int16_t media_report_code(int16_t code, int16_t message)
{
    if (code == 0)
        return 0;
    error_report(code, message);
    return error_code_silent;
}

bool media_out_video() { return g_media_out.video_on; }
bool media_out_audio() { return g_media_out.audio_on; }

bool media_format_available(uint8_t format)
{
    switch (format) {
    case format_quicktime:
        return engine_qt_backend().out_create != nullptr;
    case format_aiff:
        // The sound is compressed by the QuickTime sound compression.
        return engine_qt_backend().audio_start != nullptr;
    case format_jpeg:
    case format_png:
    case format_pict:
    case format_qtif:
        return process_whole_job_hooks().run_still != nullptr;
    case format_avi:
        return engine_avi_backend().out_create != nullptr;
    case format_asf:
        // Runs as an AVI job and is transcoded at the end, once the engine has handed the
        // output its services.
        return media_format_available(format_avi) && asf_environment().source_open != nullptr;
    default:
        return false;
    }
}

const char* media_format_name(uint8_t format)
{
    switch (format) {
    case format_quicktime: return "QuickTime";
    case format_real: return "RealMedia";
    case format_animated_gif: return "Animated GIF";
    case format_qt_export: return "QuickTime export";
    case format_asf: return "ASF";
    case format_avi: return "AVI";
    case format_windows_media: return "Windows Media";
    case format_mpeg1: return "MPEG-1";
    case format_mpeg2: return "MPEG-2";
    case format_bink: return "Bink";
    case format_jpeg: return "JPEG";
    case format_gif: return "GIF";
    case format_png: return "PNG";
    case format_pict: return "PICT";
    case format_qtif: return "QuickTime image";
    case format_ps_export: return "Image export";
    case format_aiff: return "AIFF";
    case format_wave: return "WAVE";
    default: return "Unknown";
    }
}

// Reports that a kind of output is missing from this build; -999 after.
int16_t media_report_unavailable(const char* what)
{
    char pattern[256];
    char text[320];
    text_res_get_into(pattern, 1630, sizeof pattern);
    std::snprintf(text, sizeof text, pattern[0] ? pattern : "%s output is not available.", what);
    error_report_text(-1, text);
    return error_code_silent;
}

int16_t media_report_format_unavailable(uint8_t format)
{
    return media_report_unavailable(media_format_name(format));
}

int32_t media_out_time_scale(int32_t frame_rate)
{
    if (frame_rate == 299700)
        return 2997;
    if (frame_rate == 239760)
        return 23976;
    return 600;
}

int16_t media_preflight(int32_t* need)
{
    const uint8_t format = job_format();
    switch (format) {
    case format_quicktime:
    case format_real:
    case format_asf:
    case format_avi:
    case format_windows_media:
    case format_jpeg:
    case format_png:
    case format_pict:
    case format_qtif:
        g_media_out.no_single_file = false;
        break;
    case format_mpeg1:
    case format_mpeg2:
        g_media_out.no_single_file = true;
        break;
    default:
        break;
    }
    // Formats whose back end this build lacks stop here, before anything is opened.
    if (!media_format_available(format))
        return media_report_format_unavailable(format);
    if (format == format_quicktime)
        return qt_media_preflight();
    if (format == format_jpeg || format == format_png || format == format_pict || format == format_qtif)
        return still_preflight();
    if (format == format_avi)
        return engine_avi_backend().preflight(need);
    if (format == format_asf) {
        // The AVI codecs that write the intermediate files are checked before the job turns
        // into an AVI job, so a missing one is refused before anything opens.
        if (int16_t error = engine_avi_backend().preflight(need))
            return error;
        return asf_preflight();
    }
    return 0;
}

int16_t media_out_create()
{
    const settings_record& job = g_settings_process;
    const int32_t scale = media_out_time_scale(job.video_encode_frame_rate_value);
    g_time.out_scale = scale;
    g_time.out_video_scale = scale;
    int32_t track_scale = 0;
    int32_t track_duration = 0;
    const engine_source_hooks& source = engine_source();
    if (source.video_track && source.video_track(&track_scale, &track_duration)) {
        g_time.video_scale = track_scale;
        g_time.video_duration = track_duration;
    } else {
        g_time.video_scale = g_time.src_scale;
        g_time.video_duration = g_time.src_duration;
    }
    g_time.video_start = 0;
    g_time.video_pos = 0;
    g_time.out_start = 0;
    g_time.out_total = scale_time(g_time.video_duration, g_time.video_scale, g_time.out_video_scale);
    g_time.out_pos = 0;

    std::memcpy(g_media_out.work_spec.name, g_media_out.final_name, sizeof g_media_out.final_name);
    g_final_existed = g_media_out.final_name[0] > 0 && file_exists(g_media_out.final_name);
    g_output_created = false;
    switch (job.output_format) {
    case format_quicktime:
    case format_avi: {
        const engine_backend& backend =
            job.output_format == format_avi ? engine_avi_backend() : engine_qt_backend();
        if (!backend.out_create)
            return media_report_format_unavailable(job.output_format);
        // The work movie lives in the private temporary folder, never beside the source or
        // the finished file.
        if (int16_t error = media_work_spec_in_temp(&g_media_out.work_spec))
            return error;
        if (media_unique_out_name(&g_media_out.work_spec, 1) != 0)
            return media_report_code(-1, 1520);
        char work[256];
        std::memcpy(work, g_media_out.work_spec.name + 1, g_media_out.work_spec.name[0]);
        work[g_media_out.work_spec.name[0]] = 0;
        media_temp_register(work);
        const int16_t error = backend.out_create();
        g_output_created = error == 0;
        return error;
    }
    case format_aiff: {
        const int16_t error = media_aiff_create();
        g_output_created = error == 0;
        return error;
    }
    default:
        return media_report_format_unavailable(job.output_format);
    }
}

int16_t med_vid_out_wr_frame()
{
    time_phase_begin(5);
    switch (job_format()) {
    case format_quicktime:
        return engine_qt_backend().video_write ? engine_qt_backend().video_write() : 0;
    case format_avi:
        return engine_avi_backend().video_write ? engine_avi_backend().video_write() : 0;
    default:
        return 0;
    }
}

int16_t media_aud_out_wr()
{
    if (job_format() == format_quicktime && engine_qt_backend().audio_write)
        return engine_qt_backend().audio_write();
    if (job_format() == format_aiff)
        return media_aiff_write();
    if (job_format() == format_avi && engine_avi_backend().audio_write)
        return engine_avi_backend().audio_write();
    return 0;
}

int16_t media_aud_out_close()
{
    if (job_format() == format_quicktime && engine_qt_backend().audio_out_close)
        return engine_qt_backend().audio_out_close();
    return 0;
}

int16_t media_video_out_close()
{
    if (job_format() == format_quicktime && engine_qt_backend().video_out_close)
        return engine_qt_backend().video_out_close();
    if (job_format() == format_avi && engine_avi_backend().video_out_close)
        return engine_avi_backend().video_out_close();
    return 0;
}

int16_t media_out_finish()
{
    int16_t result = 0;
    switch (job_format()) {
    case format_quicktime:
        // A job that never created its movie has nothing to finish.
        if (g_output_created && engine_qt_backend().finish)
            result = media_report_code(engine_qt_backend().finish(), 1609);
        break;
    case format_aiff:
        // A failed job's file is removed unfinished; a finished one gets its final name only
        // once its final header is written.
        if (g_output_created) {
            const int16_t error = process_get_error();
            result = media_report_code(media_aiff_finish(error != 0 && error != process_result_stopped), 1632);
        }
        break;
    case format_avi:
        if (g_output_created && engine_avi_backend().finish)
            result = media_report_code(engine_avi_backend().finish(), 1609);
        // An "asf" job ran as AVI: its intermediate files become the ASF file now.
        if (asf_job_pending())
            result = asf_job_finish(result);
        break;
    case format_animated_gif:
    case format_gif:
    case format_wave:
        result = -1;
        break;
    default:
        break;
    }
    // A job that failed leaves no file that looks finished: what it made at the final name
    // goes (a file that stood there before the job is left alone).
    const int16_t error = process_get_error();
    const bool failed = (error != 0 && error != process_result_stopped) || result != 0;
    if (failed && g_output_created && !g_final_existed && file_exists(g_media_out.final_name)) {
        tb_fsspec file_spec{};
        tb_make_fsspec(0, 0, g_media_out.final_name, &file_spec);
        tb_delete(&file_spec);
    }
    g_output_created = false;
    return result;
}

void media_out_frame_format(uint32_t* code)
{
    // The MPEG encoder names its own format; it is not built here.
    *code = 0x52474220;  // 'RGB '
}

int16_t media_out_measure_file()
{
    if (process_is_unattended() && !process_was_stopped())
        return 0;
    if (engine_ui().out_dispose_movie)
        engine_ui().out_dispose_movie();
    g_time_stats.video_bytes = 0;
    g_time_stats.audio_bytes = 0;
    int16_t ref = 0;
    int32_t size = 0;
    if (tb_open_df(&g_media_out.work_spec, tb_perm_read, &ref) == 0) {
        if (tb_get_eof(ref, &size) == 0)
            g_time_stats.video_bytes += size;
        tb_fs_close(ref);
    }
    if (tb_open_rf(&g_media_out.work_spec, tb_perm_read, &ref) == 0) {
        size = 0;
        if (tb_get_eof(ref, &size) == 0)
            g_time_stats.video_bytes += size;
        tb_fs_close(ref);
    }
    if (engine_ui().out_prepare)
        engine_ui().out_prepare();
    return 0;
}

int32_t media_out_data_rate()
{
    const uint8_t format = job_format();
    if (format == format_real || format == format_aiff || format == format_mpeg1 || format == format_mpeg2)
        return g_time_stats.avg_rate;
    int32_t rate = 0;
    const double seconds = g_time.out_scale ? double(g_time.out_pos) / g_time.out_scale : 0.0;
    if (seconds > 0.01 && g_time_stats.video_bytes > 0) {
        const int32_t audio = engine_stages().audio_calc_datarate_out ? engine_stages().audio_calc_datarate_out() : 0;
        rate = static_cast<int32_t>(audio + g_time_stats.video_bytes / seconds);
    }
    g_time_stats.avg_rate = rate;
    return rate;
}

int16_t media_out_join_group(int32_t first, int32_t last, uint8_t format)
{
    (void)first;
    (void)last;
    // The multi-rate delivery of an alternates group is not built here.
    if (format == format_quicktime || format == format_qtif)
        return media_report_format_unavailable(format);
    return 0;
}

void media_server_url_prefix(char* out, int32_t capacity, uint8_t format)
{
    if (!out || capacity <= 0)
        return;
    out[0] = 0;
    int16_t which = 0;
    if (format == format_quicktime)
        which = 1;
    else if (format == format_real)
        which = 2;
    else if (format == format_asf || format == format_windows_media)
        which = 3;
    if (which && engine_ui().server_url_prefix)
        engine_ui().server_url_prefix(which, out, capacity);
    out[capacity - 1] = 0;
}
