/*
 * Holds the process-wide job record and the small queries and setters around it. process_init
 * clears the record and the clock and leaves the driver idle; after that, the busy, unattended and
 * batch start or stop answers are worked out afresh at each call from the driver's state and the
 * batch hooks.
 */
#include "engine/process_state.h"

#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/engine_options.h"
#include "settings/settings_record.h"

process_state_rec g_process = {};
int32_t g_audio_seconds_done = -1;

process_whole_jobs& process_whole_job_hooks()
{
    // Built on the first call, so a back end can install its hooks regardless of the order in
    // which files are initialised.
    static process_whole_jobs hooks;
    return hooks;
}

int16_t process_init()
{
    g_process = {};
    // The cleared record has state 0, which is not a driver state, so idle is set explicitly.
    g_process.state = process_idle_state;
    if (engine_ui().clear_close_input_after_job)
        engine_ui().clear_close_input_after_job();
    if (engine_stages().video_init)
        engine_stages().video_init();
    g_time = {};
    return 0;
}

bool process_is_qt_export()
{
    return g_settings_process.output_format == format_qt_export;
}

int16_t process_get_state()
{
    return g_process.state;
}

bool process_is_busy()
{
    // Without a batch hook the state counts as 3, leaving the driver's own state to decide.
    const int16_t batch_state = engine_batch().state ? engine_batch().state() : 3;
    return !(g_process.state == process_idle_state && batch_state == 3);
}

bool process_is_unattended()
{
    if (!process_is_busy())
        return false;
    const bool command_line = engine_ui().command_line_mode && engine_ui().command_line_mode();
    const bool multi = engine_batch().is_multi && engine_batch().is_multi();
    return command_line || multi;
}

int16_t process_get_error()
{
    return g_process.error;
}

void process_set_error(int16_t code)
{
    // The first error wins: after -36, a later -108 is ignored, as is a 0.
    if (g_process.error == 0)
        g_process.error = code;
}

bool process_was_stopped()
{
    return g_process.stopped;
}

void process_set_stopped(bool stopped)
{
    g_process.stopped = stopped;
}

namespace {
bool g_discard_stopped = false;
}  // namespace

void process_set_discard_stopped(bool discard)
{
    g_discard_stopped = discard;
}

bool process_discards_stopped()
{
    return g_discard_stopped;
}

namespace {

int32_t batch_items()
{
    return engine_batch().item_count ? engine_batch().item_count() : 0;
}

}  // namespace

bool batch_can_start()
{
    return batch_items() > 0 && !process_is_busy();
}

bool batch_can_stop()
{
    return batch_items() > 0 && process_is_busy();
}

bool process_needs_analysis_pass()
{
    const settings_record& job = g_settings_process;
    if (job.output_format == format_quicktime)
        return engine_option_on(1, "video_encode>quicktime>data_rate>") &&
               job.video_encode_quicktime_data_rate_mode == 4 && media_out_video();
    if (job.output_format == format_real)
        return engine_option_on(1, "video_encode>real>vbr>") && media_out_video();
    // MPEG analysis is decided in process_plan_passes, not here.
    return false;
}

int16_t mov_wr_settings()
{
    return engine_source().present && engine_source().present() ? 0 : -1;
}
