#include "app/start/app_startup.h"

#include "app/cmdline/app_cmdline.h"
#include "app/cmdline/app_cmdline_job.h"
#include "app/cmdline/app_jobs.h"
#include "app/commands/app_commands.h"
#include "app/commands/app_menus.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_alerts.h"
#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/services/app_texts.h"
#include "app/services/url_download.h"
#include "app/shell/app_cursor.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "app/shell/app_news.h"
#include "app/shell/app_placement.h"
#include "app/shell/app_platform_stubs.h"
#include "app/shell/app_splash.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/start/app_assembly.h"
#include "app/start/app_main.h"
#include "app/windows/batch/win_process_window.h"
#include "app/windows/output/win_out_view.h"
#include "app/windows/settings/win_set.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "batch/ftp_queue.h"
#include "engine/compress.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/source/media_in.h"
#include "framework/audio_prep.h"
#include "framework/kx_row_strips.h"
#include "framework/kx_thread.h"
#include "framework/kx_worker_pool.h"
#include "platform/quicktime/qt_component.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/support/support.h"
#include "platform/toolbox/toolbox.h"
#include "platform/win/w32_menus.h"
#include "platform/win/win.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int64_t minimum_free_memory = 2000000;

int64_t toolbox_free_memory()
{
    return tb_free_mem();
}

app_free_memory_fn g_free_memory = toolbox_free_memory;

// Allocation failures raise the standard out-of-memory exception, caught by the main loop.
void out_of_memory_handler()
{
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

// The application's resource file "zentrel.#res" lies beside the program (and beside every
// test program built into the same folder).
int16_t open_app_resources()
{
    const int16_t error = app_res_open();
    if (error != 0 || app_res_file() <= 0)
        return error != 0 ? error : static_cast<int16_t>(-193);
    g_app.app_res_file = app_res_file();
    return 0;
}

// Every message comes from the resource file: one whose texts cannot be read (damaged, or of
// another version) would leave every later report without words, so it is refused here. The
// text of the code number and the first error message must be there as this build made them.
bool app_resources_readable()
{
    std::string code;
    std::string message;
    return app_resource_text(tb_fourcc("TXTs"), 23144, &code) && code.find("%d") != std::string::npos &&
           app_resource_text(tb_fourcc("ERRs"), 1514, &message) && !message.empty();
}

bool g_shut_down_begun = false;

// Shut-down of the run, pumping pending messages between the steps. FTP, the item table and
// the command-line job's clean-up join here with their modules.
void shut_down_run()
{
    for (const window_slot* s = window_table(); s < window_table() + window_table_size; ++s) {
        if (s->window) {
            app_window_moved(s->window);
            app_window_close(s->window);
        }
    }
    main_event_loop(3);
    app_clean_up();
    main_event_loop(3);
    main_event_loop(3);
    main_event_loop(3);
    app_command_line_end();
    media_temp_end_run();
}

}  // namespace

void app_startup_set_free_memory_probe(app_free_memory_fn probe)
{
    g_free_memory = probe ? probe : toolbox_free_memory;
}

int16_t generic_window_startup()
{
    g_app.last_cursor = 0;
    g_app.app_res_file = -1;
    g_app.last_event_tick = 0;
    g_app.main_loop_running = false;
    std::set_new_handler(out_of_memory_handler);
    if (int16_t error = open_app_resources()) {
        std::fprintf(stderr, "zentrel: cannot open the application's resource file zentrel.#res beside the "
                             "program (error %d)\n", error);
        return error;
    }
    if (!app_resources_readable()) {
        std::fprintf(stderr, "zentrel: the application's resource file zentrel.#res beside the program is damaged "
                             "(its texts cannot be read); install the program again\n");
        return tb_err_map_read;
    }
    app_errors_install();
    WINAPI_QTMLRegisterPrivateComponents_Init(app_instance());
    g_app.last_event_tick = 0;
    g_app.main_loop_running = false;
    init_system();

    // A service that fails to start stops the run: the frame is not shown, the command-line
    // job does not run against services that never started, and the error comes back.
    const int16_t started = app_init_program();
    close_splash_screen();
    if (int16_t error = started) {
        // A quit asked for while the services start (SIGTERM) ends the start-up early; that
        // is the quit the user wanted, not a failure.
        const bool quit_requested = g_app.quit;
        g_app.quit = true;
        g_app.startup_display = false;
        shut_down_run();
        return quit_requested ? 0 : error;
    }
    g_app.startup_display = false;
    // A start-up asked to check its wiring reports and ends here.
    if (app_assembly_check_request()) {
        if (app_assembly_check() != 0)
            app_cmdline_set_failed();
        app_quit();
        shut_down_run();
        return 0;
    }
    app_assembly_report_empty_slots();
    // Nobody sees a frame drawn off screen: a command-line job there keeps it hidden, which
    // spares the font set-up its first paint would cost.
    if (!(app_command_line_mode() && w32_display_offscreen()))
        win_mdi_show_frame(app_frame_show_state());
    app_jobs_start_own();
    w32_set_display_lost_handler(app_display_lost);
    g_app.main_loop_running = true;
    main_event_loop(2);
    app_run_shut_down();
    return 0;
}

void app_run_shut_down()
{
    g_shut_down_begun = true;
    main_event_loop(3);
    g_app.main_loop_running = false;
    shut_down_run();
}

bool app_shut_down_begun()
{
    return g_shut_down_begun;
}

void init_system()
{
    if (app_check_valid_pc() != 0)
        app_exit_to_shell();
    g_app.system_ready = true;
    g_app.clipboard = false;
}

// The media layer's checks (its version, the image decompressor, the audio module) join here
// when the media layer exists.
int16_t app_check_valid_pc()
{
    // The media layer is linked in, so its version always suffices; the picture decompressor
    // must be there.
    if (!qt_find_component(qt_decompressor_type, tb_fourcc("raw "), tb_fourcc("appl"))) {
        w32_beep();
        hi_note_res(1603);
        return -1;
    }
    if (int16_t error = audio_init()) {
        report_error(error, 2110);
        return -999;
    }
    if (WINAPI_IsModuleOnReadOnlyMedia(app_instance())) {
        report_error(0, 1009);
        return -1;
    }
    return 0;
}

// The free memory is checked first; then the program's assembly (app/app_assembly.cpp) installs
// and starts everything in its order.
int16_t app_init_program()
{
    if (g_free_memory() < minimum_free_memory) {
        hi_note_res(1601);
        return -1;
    }
    g_quit_after_stop = false;
    const char* check = app_assembly_check_request();
    return app_assemble(check && *check ? check : nullptr);
}

void app_clean_up()
{
    // An upload cut short by the exit is recorded as failed before the batch is saved, so
    // the next run uploads it again.
    ftp_shutdown();
    ovilo_shutdown();
    url_downloads_stop_all();
    // The batch window's part: its batch file is closed (its items' sources released) before
    // the engine and the media layer go; a command-line run keeps its batch log first.
    app_command_line_save_batch_log();
    // A settings window in front is closed as its close box closes it: an item's own setting
    // being edited goes back to its item before the batch file is closed.
    if (!w32_display_lost() && win_set_is_open() && win_is_front(win_set_now().window))
        win_set_dismiss(0);
    // A job still open closes (and records its result) while its item and source exist.
    if (process_is_busy())
        process_stop(false);
    win_process_close_batch();
    app_windows_shutdown();
    kx_worker_pool::uninstall();
    process_shutdown();
    media_shutdown();
    compress_shutdown();
    settings_clean_up();
    prefs_close(settings_current_name, g_prefs.u8(prefs_at_preset_group), g_prefs.u8(prefs_at_preset_item));
}

void app_exit_to_shell()
{
    std::_Exit(-1);
}

int16_t multiprocessor_init()
{
    g_app.processor_count = static_cast<int16_t>(std::clamp(kx_thread::get_processor_count(), 0, 32));
    // The filters' strips run on a pool of the processor count.
    kx_worker_pool::install_default();
    // The compressor's copy of each large picture is cut into strips on the same pool.
    qt_compress_set_row_runner(&kx_row_strips::run);
    return 0;
}

int16_t mp_get_cpu_info(int16_t* count, int16_t* kind, int16_t* flag)
{
    if (count)
        *count = static_cast<int16_t>(std::min(kx_thread::get_processor_count(), 32767));
    if (kind)
        *kind = 9;
    if (flag)
        *flag = 0;
    return 0;
}

int16_t app_network_register()
{
    return 0;
}

// A "file" job on a batch of its own, in a copy with no screen that no other copy can reach
// (no session bus), makes that batch, runs it and ends: nothing could ever show a frame, its
// menus or its toolbar, nor ask the frame anything, and the toolbar's icons alone had the
// toolkit load its image readers. Every other run makes the frame: where a bus is, the frame
// is how a later start learns that this copy runs a job and has no window to show.
namespace {
bool frame_wanted_for_run()
{
    return app_user_present() || app_reachable_by_other_copies() || !app_command_line_mode() ||
           app_cmdline_job_kind() != cmdline_job_file || app_cmdline_option("-add");
}

// The batch trace (ZENTREL_BATCH_TRACE) says whether this run made its frame and menu bar.
void trace_frame()
{
    if (!std::getenv("ZENTREL_BATCH_TRACE"))
        return;
    const w32_hwnd frame = app_frame_window();
    if (!frame) {
        w32_trace_line("no frame: a file job nobody sees or reaches");
        return;
    }
    const int32_t menus = w32_get_menu_item_count(w32_get_menu(frame));
    w32_trace_line(("frame made, its menu bar with " + std::to_string(menus) + " menus").c_str());
}
}  // namespace

// Creates the frame and installs its callbacks; the window modules' start-up joins here as
// each is built.
int16_t app_windows_init()
{
    win_layer_init();
    if (frame_wanted_for_run()) {
        if (int16_t error = win_mdi_create_frame())
            return error;
        placement_restore_frame();
    }
    trace_frame();
    win_mdi_set_callback(1, app_menu_command);
    win_mdi_set_callback(2, app_menus_update);
    menu_360_init();
    win_mdi_set_callback(3, app_frame_resized);
    win_mdi_set_callback(4, app_frame_moved);
    win_mdi_set_callback(6, app_prefs_save);
    win_mdi_set_quit_command(40029);
    // The batch window is up from the start on the batch file used last; a command-line job
    // opens its own batch and shows no window.
    if (!app_command_line_mode()) {
        // A batch file is asked of another copy of the program found at start-up, if any.
        win_process_environment().other_frame = app_other_frame;
        win_process_init();
    }
    return 0;
}

// The frame's placement is kept while the frame is still there; the program windows close
// last slot first, each keeping its position.
void app_windows_shutdown()
{
    // Without a display there is no window left to close, and the window layer's own tables
    // may already be gone (the toolkit ends the process through exit()).
    if (w32_display_lost())
        return;
    win_set_shutdown();
    win_process_dispose();
    placement_save_frame();
    win_close_all();
    win_out_shutdown();
}
