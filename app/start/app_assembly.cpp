// Start-up, in order: after the program entry has started the window layer and
// generic_window_startup has opened the resource file, installed the error reports
// (app_errors_install) and checked the system, app_init_program checks the free memory and
// runs this list.
#include "app/start/app_assembly.h"

#include "app/cmdline/app_cmdline.h"
#include "app/cmdline/app_jobs.h"
#include "app/commands/app_remote_commands.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/remote/app_script_events.h"
#include "app/services/app_alerts.h"
#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_lists.h"
#include "app/shell/app_loop.h"
#include "app/shell/app_news.h"
#include "app/shell/app_splash.h"
#include "app/shell/app_window_dc.h"
#include "app/start/app_events_input.h"
#include "app/start/app_output_graph.h"
#include "app/start/app_wizard_presets.h"
#include "app/start/app_hooks.h"
#include "app/start/app_settings_wiring.h"
#include "app/start/app_startup.h"
#include "app/start/app_wiring.h"
#include "app/windows/batch/win_process_presets.h"
#include "app/windows/batch/win_process_add.h"
#include "app/windows/batch/win_process_window.h"
#include "app/windows/destinations/batch_edit_destination.h"
#include "app/windows/prefs/prefs_dialog.h"
#include "app/windows/events/win_events_view.h"
#include "app/windows/input/win_in_view.h"
#include "app/windows/output/win_out_view.h"
#include "app/windows/settings/win_set.h"
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_env.h"
#include "base/app_folder.h"
#include "base/error_hook.h"
#include "base/hook.h"
#include "base/trace.h"
#include "batch/batch_queue.h"
#include "batch/batch_wiring.h"
#include "batch/ftp_queue.h"
#include "controls/ctl_subclass.h"
#include "controls/ditem.h"
#include "controls/shell_dialogs.h"
#include "engine/aiff/aiff_backend.h"
#include "engine/asf/asf_wiring.h"
#include "engine/avi/avi_backend.h"
#include "engine/compress.h"
#include "engine/engine_wiring.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "engine/mpeg/mpeg_backend.h"
#include "engine/process_state.h"
#include "engine/quicktime/multi_movie.h"
#include "engine/quicktime/qt_backend.h"
#include "engine/real/real_out.h"
#include "engine/source/media_in.h"
#include "engine/still/still.h"
#include "engine/wm/wm_backend.h"
#include "events/event_table.h"
#include "events/eventstream.h"
#include "filters/filters_install.h"
#include "settings/settings_current.h"
#include "video/video_sine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct assembly_step {
    const char* name;
    int16_t (*run)();
};

// A step that cannot fail (what it answers, if anything, is not an error).
template <auto install>
int16_t installs()
{
    install();
    return 0;
}

// The data folder's start-up lock, held while the preferences and the stock settings are
// read or made, so copies started at once on one folder take turns.
int g_lock = -1;

void release_lock()
{
    if (g_lock >= 0)
        app_data_folder_unlock(g_lock);
    g_lock = -1;
}

// The preferences: a file that cannot be written or read back ends the run.
int16_t start_prefs()
{
    g_lock = app_data_folder_lock();
    prefs_failure failure;
    if (int16_t error = prefs_init(&failure, hi_note)) {
        if (failure.message != 0) {
            report_error(error, failure.message);
            app_exit_to_shell();
        }
        return error;
    }
    // The batch pairs an AVI file with its WAVE file when the preference asks for it.
    batch_set_companion_sound(g_prefs.u8(prefs_at_auto_connect) != 0);
    return 0;
}

int16_t start_driver()
{
    if (int16_t error = process_init()) {
        report_error(error, 1012);
        return -999;
    }
    return 0;
}

// The controls' subclass table and the dialog-item table (which registers the control
// classes) exist before any window makes its items.
int16_t start_dialog_items()
{
    ctl_subclass_init();
    // The progress dialog keeps the program turning while a long operation reports.
    shell_dialog_hooks().pump = [] { main_event_loop(3); };
    return ditem_table_init();
}

int16_t start_windows()
{
    g_app.startup_display = true;
    return app_windows_init();
}

// The sound compressors' list and the output back ends' codec tables exist before the stock
// settings are made from them.
int16_t start_compressors()
{
    multi_movie_init();
    compress_init();
    trace_label("compress_init done");
    return 0;
}

int16_t start_media()
{
    media_init();
    trace_label("media_init done");
    return 0;
}

int16_t start_settings()
{
    settings_init();
    release_lock();
    trace_label("settings_init done");
    return 0;
}

// The news check starts where someone sees the program; a command-line job or a program
// nobody sees never asks the update server.
int16_t start_news()
{
    ovilo_init();
    if (app_user_present() && !app_command_line_mode())
        ovilo_check_start();
    return 0;
}

// A splash that cannot be shown (no picture, nobody to see it) does not stop the start.
int16_t start_splash()
{
    display_splash_screen();
    return 0;
}

// The batch window's presets: the user's settings read once the settings folder is there, the
// bar shown, and the wizard's way back to the bar.
int16_t start_presets()
{
    wizard_environment().rebuild_presets = win_process_rebuild_presets;
    win_process_vo_init_presets();
    return 0;
}

int16_t clear_batch_status()
{
    win_process_set_status("");
    return 0;
}

const assembly_step g_steps[] = {
    // The worker pool, and the poster-frame scaler the filters give the framework.
    {"multiprocessor_init", multiprocessor_init},
    {"filters_install", installs<filters_install>},
    // The shell's hooks: the engine's view of the shell, the batch run's shell, what the
    // settings model reads (the last-used setting, the commands' notes, the summary's and the
    // tab choice's services), the QuickTime input's preferences, and the source classes above
    // the framework.
    {"app_engine_ui_install", installs<app_engine_ui_install>},
    {"app_remote_commands_install", installs<app_remote_commands_install>},
    {"app_shell_hooks_install", installs<app_shell_hooks_install>},
    // The scripting events' handlers, and the output file a start event leaves.
    {"aevent_install", installs<aevent_install>},
    {"app_batch_shell_install", installs<app_batch_shell_install>},
    {"app_install_settings_services", installs<app_install_settings_services>},
    {"app_input_env_install", installs<app_input_env_install>},
    {"app_source_classes_install", installs<app_source_classes_install>},
    // The batch queue's hooks into the engine, the settings model and the event stream, and
    // the batch window's operations.
    {"batch_install_services", installs<batch_install_services>},
    {"win_process_batch_install", installs<win_process_batch_install>},
    // The batch window answers for the batch's title, file and list slots and the status box.
    {"win_process_window_install", installs<win_process_window_install>},
    {"win_process_presets_install", installs<win_process_presets_install>},
    // Adding files: Add Files, drops, the entries' analysis and the list's thumbnails.
    {"win_process_add_install", installs<win_process_add_install>},
    // The batch and event lists' clicks and keys reach the windows' event tables.
    {"app_lists_install", installs<app_lists_install>},
    // The preferences dialog becomes the Edit menu's Preferences.
    {"prefs_dialog_install", installs<prefs_dialog_install>},
    // The Destination command joins the input window's button and the batch list's column.
    {"batch_edit_destination_install", installs<batch_edit_destination_install>},
    // The drawing routines reach a program window's port through its native window.
    {"app_window_dc_install", installs<app_window_dc_install>},
    // The output back ends register themselves; ASF is made from AVI files, so it follows AVI.
    {"qt_backend_install", installs<qt_backend_install>},
    {"avi_backend_install", installs<avi_backend_install>},
    {"asf_backend_install", installs<asf_backend_install>},
    {"wm_backend_install", installs<wm_backend_install>},
    {"real_backend_install", installs<real_backend_install>},
    {"aiff_backend_install", installs<aiff_backend_install>},
    {"still_backend_install", installs<still_backend_install>},
    {"qtx_backend_install", installs<qtx_backend_install>},
    {"mpeg_backend_install", installs<mpeg_backend_install>},
    // The engine's stages in the layers beneath it.
    {"engine_audio_chain_install", installs<engine_audio_chain_install>},
    {"engine_video_path_install", installs<engine_video_path_install>},
    {"engine_event_output_install", installs<engine_event_output_install>},
    {"engine_settings_install", installs<engine_settings_install>},
    // The services, in the order they start: temporary files of earlier runs that were killed
    // go (those of runs still going stay); the preferences, the driver and the batch queue
    // before the windows; the compressors and the media layer before the stock settings.
    {"media_temp_sweep", installs<media_temp_sweep>},
    {"prefs_init", start_prefs},
    {"process_init", start_driver},
    {"batch_init", installs<batch_init>},
    {"ovilo_init", start_news},
    // The splash stays up while the rest starts, showing the progress texts.
    {"display_splash_screen", start_splash},
    {"ftp_init", installs<ftp_init>},
    {"ditem_table_init", start_dialog_items},
    {"app_windows_init", start_windows},
    // The settings window: its tab table, and its pane storage with the Windows Media pane
    // routines' way into it.
    {"win_set_init", installs<win_set_init>},
    // The settings wizard: its state, its window and its way into the program.
    {"win_wizard_init", installs<win_wizard_start>},
    // The event-stream window: its record, its view and list painter, and its menu entries.
    {"win_events_init", installs<win_events_install>},
    {"compress_init", start_compressors},
    {"media_init", start_media},
    // The input window answers the engine, the batch and the views once the media layer is up.
    {"win_in_install", installs<win_in_install>},
    // The output window answers the engine's calls during a job and the Windows menu's Output.
    {"win_out_install", installs<win_out_install>},
    {"win_events_join_input", installs<app_events_input_install>},
    {"win_out_join_graph", installs<app_output_graph_install>},
    {"wizard_join_presets", installs<app_wizard_presets_install>},
    {"settings_init", start_settings},
    {"win_process_vo_init_presets", start_presets},
    {"video_clear_bitmap_state", installs<video_clear_bitmap_state>},
    {"clear_batch_status", clear_batch_status},
    // An empty event table, and the event stream's in and out points at 0.
    {"event_table_clear_all", installs<event_table_clear_all>},
    {"eventstream_clear_times", installs<eventstream_clear_times>},
    // The upload queue takes up what the last run left to upload.
    {"ftp_request_next", installs<ftp_request_next>},
    // The news check looks at its reply only once the program has started.
    {"ovilo_ready_to_display", installs<ovilo_ready_to_display>},
};

}  // namespace

int16_t app_assemble(const char* left_out)
{
    int16_t result = 0;
    for (const assembly_step& step : g_steps) {
        if (left_out && std::strcmp(left_out, step.name) == 0)
            continue;
        if ((result = step.run()) != 0)
            break;
    }
    release_lock();
    return result;
}

int16_t app_assemble_range(const char* first, const char* last)
{
    const auto named = [](const char* name) {
        return std::find_if(std::begin(g_steps), std::end(g_steps),
                            [name](const assembly_step& step) { return std::strcmp(step.name, name) == 0; });
    };
    const assembly_step* from = named(first);
    const assembly_step* to = named(last);
    if (from == std::end(g_steps) || to == std::end(g_steps) || to < from)
        return -1;
    for (const assembly_step* step = from; step <= to; ++step)
        if (int16_t error = step->run())
            return error;
    return 0;
}

const char* app_assembly_check_request()
{
    const char* value = std::getenv("ZENTREL_CHECK_WIRING");
    if (!value || !*value)
        return nullptr;
    constexpr const char* without = "without:";
    return std::strncmp(value, without, std::strlen(without)) == 0 ? value + std::strlen(without) : "";
}

int32_t app_assembly_check()
{
    const std::vector<std::string> faults = app_wiring_faults();
    for (const std::string& fault : faults)
        std::fprintf(stderr, "zentrel: wiring: %s\n", fault.c_str());
    return faults.empty() ? 0 : 1;
}

void app_assembly_report_empty_slots()
{
#ifndef NDEBUG
    hook_set_empty_reporter(app_wiring_report_reached);
#endif
}
