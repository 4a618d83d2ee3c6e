// Output format 6 in the table of output back ends: the export component's availability, the
// job's fix-ups, the export job that runs whole, and the finished file's name.
#include "engine/export/qtx.h"

#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <filesystem>

namespace {

// The component the job names must open; MP3 output gets its settings ready.
int16_t export_preflight(int32_t*)
{
    qt_component_instance instance = nullptr;
    if (int16_t error = qtx_open_for_setting(g_settings_process, &instance))
        return error == -1 ? -999 : error;
    return media_is_mp3_output(g_settings_process) ? mp3_preflight() : 0;
}

// The exporter writes the work file itself, during the run.
int16_t create_export()
{
    return 0;
}

// A finished export gets its final name; a failed or stopped one leaves nothing behind.
int16_t finish_export(bool created)
{
    if (!created)
        return 0;
    const std::string work = media_pstr(g_media_out.work_spec.name);
    if (process_get_error() != 0 || !std::filesystem::exists(work)) {
        std::remove(work.c_str());
        return 0;
    }
    media_cl_rename();
    return 0;
}

int16_t start_export_video()
{
    int32_t frame_size = 0;
    return qtx_compress_start(&frame_size);
}

const char* extension_of(const settings_record& setting)
{
    return qtx_extension(setting);
}

}  // namespace

void qtx_backend_install()
{
    engine_backend b;
    b.media_preflight = export_preflight;
    b.out_create = create_export;
    b.finish = finish_export;
    b.prepare_job = qtx_prepare_job;
    b.video_start = start_export_video;
    output_backend_register(format_qt_export, b);
    output_backend_set_extension(format_qt_export, extension_of);
    process_whole_jobs& jobs = process_whole_job_hooks();
    jobs.qt_export = qt_export;
    jobs.stop_export = qtx_stop_running_export;
}
