#include "engine/media_out.h"
#include "engine/quicktime/multi_movie.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "engine/engine_hooks.h"
#include "engine/export/qtx.h"
#include "engine/media_names.h"
#include "engine/media_time.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/real/real_feed.h"
#include "engine/time_stats.h"
#include "mpeg/mpeg_hooks.h"
#include "platform/quicktime/qt_compress.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <cstring>

media_out_state_rec g_media_out = {};

namespace {

uint8_t job_output_format() { return g_settings_process.output_format; }

const engine_backend& job_output_backend() { return output_backend_ops(job_output_format()); }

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

bool media_out_final_existed() { return g_final_existed; }

bool media_out_video() { return g_media_out.video_on; }
bool media_out_audio() { return g_media_out.audio_on; }

bool media_format_available(uint8_t format)
{
    const output_backend* r = output_backend_find(format);
    return r && r->available;
}

const char* media_format_name(uint8_t format)
{
    const output_backend* r = output_backend_find(format);
    return r ? r->name : "Unknown";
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

// The one answer of a format whose back end is missing: its own message when it has one, else
// "format not available" naming it.
int16_t media_report_format_unavailable(uint8_t format)
{
    const output_backend* r = output_backend_find(format);
    if (r)
        trace_printf("format not available: %s (%s)", r->name, r->reason ? r->reason : "");
    if (r && r->unavailable_message) {
        error_report(-1, r->unavailable_message);
        return error_code_silent;
    }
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
    const uint8_t format = job_output_format();
    if (const output_backend* r = output_backend_find(format); r && r->single_file != 0)
        g_media_out.no_single_file = r->single_file < 0;
    // Formats whose back end this build lacks stop here, before anything is opened.
    if (!media_format_available(format))
        return media_report_format_unavailable(format);
    const engine_backend& backend = output_backend_ops(format);
    return backend.media_preflight ? backend.media_preflight(need) : 0;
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
    const engine_backend& backend = output_backend_ops(job.output_format);
    if (!backend.out_create)
        return media_report_format_unavailable(job.output_format);
    // The work file lives in the private temporary folder, never beside the source or the
    // finished file.
    if (int16_t error = media_work_spec_in_temp(&g_media_out.work_spec))
        return error;
    if (media_unique_out_name(&g_media_out.work_spec, 1) != 0)
        return media_report_code(-1, 1520);
    media_temp_register(media_pstr(g_media_out.work_spec.name).c_str());
    const int16_t error = backend.out_create();
    g_output_created = error == 0;
    return error;
}

int16_t med_vid_out_wr_frame()
{
    time_phase_begin(5);
    const engine_backend& backend = job_output_backend();
    return backend.video_write ? backend.video_write() : 0;
}

int16_t media_aud_out_wr()
{
    const engine_backend& backend = job_output_backend();
    return backend.audio_write ? backend.audio_write() : 0;
}

int16_t media_aud_out_close()
{
    const engine_backend& backend = job_output_backend();
    return backend.audio_out_close ? backend.audio_out_close() : 0;
}

int16_t media_video_out_close()
{
    const engine_backend& backend = job_output_backend();
    return backend.video_out_close ? backend.video_out_close() : 0;
}

int16_t media_out_finish()
{
    const engine_backend& backend = job_output_backend();
    const int16_t result = backend.finish ? backend.finish(g_output_created) : 0;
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

bool media_out_quicktime_takes_yuv420()
{
    const settings_record& job = g_settings_process;
    const int16_t depth = job.video_encode_depth_value;
    return job_output_format() == format_quicktime && (depth == 24 || depth == 32) &&
           qt_compress_takes_yuv420(job.video_encode_quicktime_codec_type, depth);
}

bool media_out_export_takes_yuv420()
{
    return job_output_format() == format_qt_export && qtx_get_subtype(g_settings_process) == tb_fourcc("dvc!");
}

void media_out_frame_format(uint32_t* code)
{
    // The MPEG encoder takes planar 4:2:0 pictures, and so does a QuickTime compressor that
    // stores 4:2:0 YUV or less (Photo-JPEG, Sorenson Video) at full colour: the pictures stay
    // in that layout from the source to the compressor. The DV exporter takes them too (its
    // encoder wants 4:1:1 or 4:2:0), the Windows Media writer (its encoders code 4:2:0), and
    // the RealMedia engine when it codes 4:2:0 itself. Every other output takes RGB.
    const uint8_t format = job_output_format();
    if (format == format_mpeg1 || format == format_mpeg2)
        mpeg_frame_format(code);
    else if (media_out_quicktime_takes_yuv420() || media_out_export_takes_yuv420() ||
             format == format_windows_media || (format == format_real && real_takes_yuv420()))
        *code = 0x59555630;  // 'YUV0'
    else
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
    if (const output_backend* r = output_backend_find(job_output_format()); r && r->rate_from_encoder)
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

int32_t media_out_estimate_size()
{
    if (const engine_backend& ops = job_output_backend(); ops.estimate_rate)
        g_time_stats.avg_rate = ops.estimate_rate();
    return g_time_stats.avg_rate;
}

int16_t media_out_join_group(int32_t first, int32_t last, uint8_t format)
{
    if (const output_backend* r = output_backend_find(format); r && r->joins_groups)
        return multi_movie_make(first, last);
    return 0;
}

int16_t media_server_kind(uint8_t format)
{
    const output_backend* r = output_backend_find(format);
    return int16_t(r ? r->server : output_server::none);
}

void media_server_url_prefix(char* out, int32_t capacity, uint8_t format)
{
    if (!out || capacity <= 0)
        return;
    out[0] = 0;
    const int16_t which = media_server_kind(format);
    if (which && engine_ui().server_url_prefix)
        engine_ui().server_url_prefix(which, out, capacity);
    out[capacity - 1] = 0;
}
