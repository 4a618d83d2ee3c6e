/*
 * Passes each step of a job, from preflight through start, frames and sound to close, to the back
 * end of the output format in g_settings_process. Most back-end functions are optional, and a
 * missing one counts as success or zero. The preflight comes first because it settles the data
 * rate and lets the back end adjust the job record that later steps read. comp_video_frame also
 * keeps the rate figures in g_time_stats, which build up from frame to frame.
 */
#include "engine/compress.h"

#include "engine/source/audio_checks.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/quicktime/qtfx.h"
#include "engine/quicktime/qt_vcodec.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/engine_options.h"
#include "engine/source/media_in.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/real/real_out.h"
#include "engine/time_stats.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_record.h"

#include <cstdio>

namespace {

// Read afresh on each call, so the back end follows the process record; g_settings_current plays
// no part in the choice.
uint8_t job_format() { return g_settings_process.output_format; }

const engine_backend& job_backend() { return output_backend_ops(job_format()); }

}  // namespace

int16_t compress_init()
{
    // The RealMedia engine; without it the run goes on with RealMedia unavailable.
    comp_RM_init();
    if (int16_t error = qt_codecs_init())
        return error;
    // The sound compressors' table: the start checks and the settings look codecs up in it.
    return qt_scodec_init();
}

void compress_shutdown()
{
    comp_RM_shutdown();
    qt_codecs_dispose();
}

// The division is cut to a whole number: scale 30000 at rate 299700 (29.97) gives 1001, and scale
// 600 with rate 0 gives 6. The result is at least 1, so scale 10 at 30 frames a second gives 1,
// not 0.
int32_t compress_out_frame_duration(int32_t out_scale, int32_t frame_rate)
{
    // The rate is kept in ten-thousandths; 0.0 means "as the source" and gets scale / 99.
    int32_t duration = frame_rate == 0 ? out_scale / 99
                                       : static_cast<int32_t>(out_scale / (frame_rate / 10000.0));
    return duration < 1 ? 1 : duration;
}

// Reads the user's choice from g_settings_current and writes the result into g_settings_process.
// need may be null; otherwise the memory needs are added to it.
int16_t compress_preflight(int32_t* need)
{
    settings_record& job = g_settings_process;
    const settings_record& cur = g_settings_current;
    const double media_seconds = g_time.src_scale ? double(g_time.src_duration) / g_time.src_scale : 0.0;
    media_update_format_info(1);
    const int32_t audio_rate = engine_stages().audio_calc_datarate_out ? engine_stages().audio_calc_datarate_out() : 0;
    const int64_t audio_bytes = static_cast<int64_t>(audio_rate * media_seconds);
    const int8_t mode = cur.video_encode_data_rate_mode;
    // Modes 2 and 3 give a target file size in units of 1024 or 1048576 bytes. For 10 of the
    // larger unit, 100 seconds and sound at 16000 bytes a second, 10485760 - 1600000 leaves
    // 8885760, so the video gets 88857 bytes a second. If the sound alone fills the size, the job
    // is refused.
    if (mode == 2 || mode == 3) {
        const int64_t unit = mode == 2 ? 1024 : 1048576;
        const int64_t budget = int64_t(cur.video_encode_data_rate_size) * unit - audio_bytes;
        if (budget <= 0)
            return media_report_code(-1, 1601);
        // A source of no length leaves the rate as it is rather than dividing by zero.
        if (media_seconds > 0) {
            const double rate = budget / media_seconds;
            // Capped before the cast, because converting a double outside the int32 range is
            // undefined.
            job.video_encode_data_rate_bytes_per_second =
                rate > 2147483647.0 ? 2147483647 : static_cast<int32_t>(rate);
        }
    }
    // The job now holds a plain rate. The current setting keeps its mode, so another preflight
    // works from the same choice again.
    job.video_encode_data_rate_mode = 1;
    // Must follow the rate and mode above and precede the checks below, which look at the job as
    // the back end has adjusted it.
    if (const engine_backend& backend = job_backend(); backend.prepare_job)
        backend.prepare_job(job);
    if (int16_t error = compress_audio_preflight(need))
        return error;
    int32_t audio_need = 0;
    if (int16_t error = audio_check_settings(&audio_need))
        return error;
    // compress_audio_preflight has added its own share already; this check fills a separate
    // counter, which is joined here.
    if (need)
        *need += audio_need;
    if (engine_stages().video_preflight)
        if (int16_t error = engine_stages().video_preflight(need))
            return error;
    return comp_vid_preflight(need);
}

namespace {

// Runs a back end's preflight on a counter of its own and adds its memory need to `need`:
// the back end's estimate joins the others instead of replacing them.
int16_t add_preflight(int16_t (*preflight)(int32_t*), int32_t* need)
{
    if (!preflight)
        return 0;
    // Starts at zero so that a back end which leaves the counter alone adds nothing. The amount is
    // added even when an error is returned.
    int32_t own = 0;
    const int16_t error = preflight(&own);
    if (need)
        *need += own;
    return error;
}

}  // namespace

int16_t compress_audio_preflight(int32_t* need)
{
    return add_preflight(job_backend().audio_preflight, need);
}

// A back end's own function can depend on the setting and wins over the fixed value of the table.
// A format without a table entry gets 1, which accepts any size.
int16_t comp_size_multiple(const settings_record& setting)
{
    const output_backend* r = output_backend_find(setting.output_format);
    if (!r)
        return 1;
    const engine_backend& backend = output_backend_ops(setting.output_format);
    return backend.size_multiple ? backend.size_multiple(setting) : r->size_multiple;
}

int16_t comp_vid_preflight(int32_t* need)
{
    if (!media_out_video())
        return 0;
    // Features no component here provides refuse the job before its output is made.
    if (int16_t error = qtfx_preflight())
        return error;
    if (job_format() == format_quicktime)
        if (int16_t error = qt_svq_preflight())
            return error;
    const int16_t m = comp_size_multiple(g_settings_process);
    int16_t width = 0, height = 0;
    // Without this hook the size stays 0 x 0, which divides evenly and raises no question.
    if (engine_stages().video_output_size)
        engine_stages().video_output_size(&width, &height);
    // With a multiple of 4, 322 x 240 brings up the question because 322 leaves 2. The user may go
    // on anyway, and a missing confirm hook also goes on.
    if (m > 1 && (width % m != 0 || height % m != 0)) {
        char pattern[256];
        char text[320];
        text_res_get_into(pattern, 23228, sizeof pattern);
        std::snprintf(text, sizeof text, pattern[0] ? pattern : "%d x %d is not a multiple of %d. Go on?",
                      width, height, m);
        if (engine_ui().confirm && !engine_ui().confirm(text))
            return error_code_silent;
    }
    return add_preflight(job_backend().video_preflight, need);
}

int16_t compress_start()
{
    return 0;
}

int16_t compress_audio_start()
{
    // compress_audio_close makes the same test, so a sound back end that was not started for an
    // export is not closed either.
    if (!media_out_audio() || g_process.export_only)
        return 0;
    const engine_backend& backend = job_backend();
    return backend.audio_start ? backend.audio_start() : 0;
}

int16_t compress_video_start()
{
    // Reset before the video test, so a job with sound only starts from zero as well.
    g_time_stats.pass_done = 0;
    if (!media_out_video())
        return 0;
    const engine_backend& backend = job_backend();
    return media_report_code(backend.video_start ? backend.video_start() : 0, 1606);
}

namespace {

// The data-rate figures after a compressed frame of `size` bytes.
void count_frame(const engine_backend& backend, int32_t size)
{
    const int32_t s = compress_bytes_last_second();
    const float fraction =
        g_time_stats.pass_total == 0 ? 0.0f : float(double(g_time_stats.pass_done) / g_time_stats.pass_total);
    // Seconds of output done so far: 50 of 200 steps, a duration of 6000 and a scale of 600 give
    // 0.25 * 6000 / 600 = 2.5. A zero total or scale gives 0, and the average below is then 0
    // instead of a division by zero.
    const double media_done =
        g_time.out_scale ? fraction * double(g_time.src_duration_out) / g_time.out_scale : 0.0;
    if (s > g_time_stats.peak_second)
        g_time_stats.peak_second = s;
    g_time_stats.last_frame_size = size;
    g_time_stats.video_bytes += size;
    g_time_stats.last_key_frame = backend.key_frame && backend.key_frame();
    if (media_done != 0 && g_time.out_scale != 0) {
        // A whole-number division, so it adds something only for frames lasting a second or more.
        // With 2.5 seconds done, 250000 video bytes and 50000 sound bytes average 120000 a second.
        const int32_t whole = g_time.out_frame_duration / g_time.out_scale;
        g_time_stats.avg_rate = static_cast<int32_t>(
            (double(g_time_stats.video_bytes) + g_time_stats.audio_bytes) / (whole + media_done));
    } else {
        g_time_stats.avg_rate = 0;
    }
}

}  // namespace

int16_t comp_video_frame()
{
    if (!media_out_video())
        return 0;
    // Time counts towards phase 4 until phase 10 begins below, which happens after a failed frame
    // too.
    time_phase_begin(4);
    const settings_record& job = g_settings_process;
    // Set before the back end runs and before count_frame, which reads it for the average.
    g_time.out_frame_duration = compress_out_frame_duration(g_time.out_scale, job.video_encode_frame_rate_value);
    // Cleared first, so a failed frame does not leave the size of the one before.
    g_media_out.frame_size = 0;
    const engine_backend& backend = job_backend();
    int16_t error = 0;
    if (backend.video_frame) {
        error = backend.video_frame();
        if (error == 0) {
            const int32_t size = backend.frame_bytes ? backend.frame_bytes() : 0;
            g_media_out.frame_size = size;
            // The statistics are kept only for formats whose table entry asks for them.
            if (const output_backend* r = output_backend_find(job.output_format); r && r->rate_statistics)
                count_frame(backend, size);
        }
    }
    time_phase_begin(10);
    return media_report_code(error, 1607);
}

int16_t compress_audio_1sec()
{
    if (!media_out_audio())
        return 0;
    const engine_backend& backend = job_backend();
    return backend.audio_1sec ? backend.audio_1sec() : 0;
}

int16_t compress_video_close()
{
    if (!media_out_video() || g_process.export_only)
        return 0;
    const engine_backend& backend = job_backend();
    return media_report_code(backend.video_close ? backend.video_close() : 0, 1608);
}

int16_t compress_audio_close()
{
    if (!media_out_audio() || g_process.export_only)
        return 0;
    const engine_backend& backend = job_backend();
    // The back end is told whether the run ended without error, so g_process.error must be final
    // before this call.
    return backend.audio_close ? backend.audio_close(g_process.error == 0) : 0;
}

int16_t compress_finish()
{
    return 0;
}

bool compress_after_frame_ready()
{
    const engine_backend& backend = job_backend();
    return media_out_video() && backend.after_frame_ready && backend.after_frame_ready();
}

// A back end that keeps no such count gives 0, which leaves the peak in count_frame unchanged.
int32_t compress_bytes_last_second()
{
    const engine_backend& backend = job_backend();
    return backend.bytes_last_second ? backend.bytes_last_second() : 0;
}

// ASF shares the codecs of AVI and AIFF those of QuickTime; other formats stand for themselves.
uint8_t media_codec_format(uint8_t id)
{
    if (id == format_asf)
        return format_avi;
    if (id == format_aiff)
        return format_quicktime;
    return id;
}
