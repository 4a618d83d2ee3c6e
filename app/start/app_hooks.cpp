#include "app/start/app_hooks.h"

#include "app/cmdline/app_cmdline.h"
#include "app/cmdline/app_jobs.h"
#include "app/commands/app_commands.h"
#include "app/commands/batch_destinations.h"
#include "app/remote/app_remote.h"
#include "app/services/app_alerts.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_dialogs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "app/shell/app_movie_progress.h"
#include "app/shell/app_shell_hooks.h"
#include "app/start/app_startup.h"
#include "app/windows/batch/win_process_window.h"
#include "base/kx_exception.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_run.h"
#include "engine/batch_check.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "framework/composite_source.h"
#include "framework/file_kind.h"
#include "framework/qvr_win_file_mapper.h"
#include "mpeg/pixeltools_file_source.h"
#include "platform/support/support.h"
#include "platform/win/win.h"
#include "settings/settings_current.h"
#include "settings/settings_record.h"
#include "sources/bridges/bridges_env.h"
#include "sources/bridges/zavodoro_rdr.h"
#include "sources/bridges/zavodoro_source.h"
#include "sources/bridges/qt_ipc_source.h"
#include "sources/bridges/qt_ipc_src_rdr.h"
#include "sources/directshow/ds_wiring.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstring>

namespace {

// The server's address: the current setting's own when it carries one, else the preference.
void server_url_prefix(int16_t engine_server, char* out, int32_t size)
{
    if (!out || size <= 0)
        return;
    out[0] = 0;
    const int32_t which = app_command_server_of(engine_server);
    if (which == 0)
        return;
    const settings_record& cur = g_settings_current;
    const char* url = cur.output_set_server_url_override_default
                          ? cur.output_set_server_url_value
                          : g_prefs.text(prefs_server_offset(which));
    const size_t room = std::min(size_t(size) - 1, strnlen(url, prefs_server_size - 1));
    std::memcpy(out, url, room);
    out[room] = 0;
}

void set_server_url(int16_t engine_server, const char* url)
{
    if (const int32_t which = app_command_server_of(engine_server))
        cmd_set_server_url(which, url);
}

bool ask_batch_file_name(int16_t prompt, const char* default_name, tb_fsspec* out, bool* replace)
{
    char text[256];
    text_res_get_into(text, prompt, sizeof text);
    std_file_reply reply{};
    hi_put_file(text, nullptr, default_name, &reply, false);
    if (!reply.good)
        return false;
    *out = reply.file_spec;
    *replace = reply.replacing;
    return true;
}

// The default movie's text: the length-prefixed text of the preferences and the five values
// stored before it, in the order the text renderer takes them.
void default_movie_text(engine_default_movie_text* out)
{
    const uint8_t* text = g_prefs.bytes + prefs_at_fallback_text;
    out->text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    out->width = g_prefs.i16(prefs_at_multirate_width);
    out->height = g_prefs.i16(prefs_at_multirate_height);
    out->margin = g_prefs.i16(prefs_at_multirate_682);
    out->justification = g_prefs.i16(prefs_at_multirate_684);
    out->spare = g_prefs.i16(prefs_at_multirate_686);
    out->font_height = g_prefs.i16(prefs_at_multirate_text_size);
}

void mouse(int16_t* h, int16_t* v)
{
    int32_t x = 0, y = 0;
    w32_cursor_pos(&x, &y);
    *h = int16_t(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
    *v = int16_t(std::clamp<int32_t>(y, INT16_MIN, INT16_MAX));
}

}  // namespace

int32_t app_command_server_of(int16_t engine_server)
{
    switch (engine_server) {
    case 1: return 3;
    case 2: return 1;
    case 3: return 2;
    default: return 0;
    }
}

void app_engine_ui_install()
{
    engine_ui_hooks& ui = engine_ui();
    ui.dialogs_allowed = [] { return !app_no_user_dialogs(); };
    ui.command_line_mode = app_command_line_mode;
    ui.quitting = [] { return g_app.quit; };
    ui.request_quit = app_quit;
    ui.quit_after_job = [] { return g_quit_after_stop; };
    ui.mouse = mouse;
    ui.mouse_pauses = [] { return g_prefs.u8(prefs_at_suspend_on_mouse) != 0; };
    ui.decode_preference = [] { return g_prefs.u8(prefs_at_decode_method); };
    ui.add_setting_name = [] { return g_prefs.u8(prefs_at_append_setting) != 0; };
    ui.server_url_prefix = server_url_prefix;
    ui.set_server_url = set_server_url;
    ui.default_movie_choice = [] { return g_prefs.i16(prefs_at_fallback_choice); };
    ui.alternates_own_folder = [] { return g_prefs.u8(prefs_at_alternate_folder) != 0; };
    ui.default_movie_text = default_movie_text;
    ui.movie_progress = qvr_movie_progress_proc;
    ui.confirm = hi_confirm;
    ui.input_box = [](const char* prompt, char* answer, int32_t size) {
        return hi_input_box(prompt, answer, static_cast<int16_t>(size > 32767 ? 32767 : size));
    };
    ui.save_dialog = [](char* path, int32_t size, const char* extension, const char* folder, int16_t last_value) {
        return WINAPI_GetSaveFileName(app_frame_window(), app_instance(), path, size, extension, folder, last_value);
    };
    // The cursor that fits the driver's state; the menus and the batch window's buttons
    // join when they are built.
    ui.refresh = [] {
        hi_update_cursor(true);
        win_process_update_btns();
    };
    ui.loop_turn = [] { main_event_loop(3); };
}

void app_batch_shell_install()
{
    batch_shell_hooks shell;
    shell.play_sound = hi_play_sound;
    shell.beep = w32_beep;
    shell.clear_quiet = app_clear_quiet;
    shell.command_line_mode = app_command_line_mode;
    // The end of a command-line batch run is the end of its job; whether the program goes on
    // is the job runner's to decide.
    shell.keep_running = [] { return false; };
    shell.request_stop = app_jobs_batch_ended;
    shell.ftp_site = batch_destination_ftp_site;
    // A registered controller is told what the run does.
    shell.notify_item_start = remote_item_started;
    shell.notify_item_end = remote_item_ended;
    shell.notify_batch_done = remote_notify_batch_done;
    batch_shell_install(shell);
    batch_install_log_notify(remote_notify_log);
    // The start checks' notes, and the file name the batch's save commands ask for.
    batch_check_environment().show_note = hi_note_res;
    batch_install_save_dialog(ask_batch_file_name);
}

// The source classes above the framework: the DirectShow sources' maker for the file mapper,
// and the reading method's name the source adapter shows for them.
namespace {

// The source the editing application's export plug-in offers, analysed; the preset it asks for
// is kept for the batch. Throws the bridge's exception when nothing offers one.
kx_source* open_editing_application()
{
    auto source = std::make_unique<zavodoro_source>();
    if (const int16_t code = source->analyze(kx_source::mixdown_mode))
        throw kx_exception(code, 0, "zavodoro_source::analyze: the timeline could not be read", "", 0);
    const gen_info& timing = source->get_bridge()->get_gen_info();
    nle_preset_group = static_cast<uint8_t>(timing.preset[0] & 0xFF);
    nle_preset_item = static_cast<uint8_t>(timing.preset[1] & 0xFF);
    return source.release();
}

// The movie a movie-export component offers, analysed, its settings block taken once (kept by
// nothing: the program does not interpret it). Throws when nothing offers one or the
// hand-shake fails.
kx_source* open_movie_export()
{
    auto source = std::make_unique<qt_ipc_source>();
    if (const int16_t code = source->analyze(kx_source::mixdown_mode))
        throw kx_exception(code, 0, "qt_ipc_source::analyze: the exported movie could not be read", "", 0);
    uint8_t settings[qt_ipc_src_rdr::settings_size];
    source->get_export_reader()->get_settings(settings);
    return source.release();
}

}  // namespace

void app_source_classes_install()
{
    file_mapper_install_maker(source_kind_directshow, ds_make_file_source);
    composite_source::set_view_maker(ds_make_composite_view);
    qv_sam_source_class directshow;
    directshow.reader_text = ds_reader_text;
    qv_sam_install_source_class(directshow);
    // Plain MPEG files are read by the MPEG source (the kit decodes program streams, VOBs and
    // elementary video streams); other extensions keep their kinds.
    file_mapper_install_maker(source_kind_mpeg, pixeltools_make_file_source);
    qv_sam_source_class mpeg;
    mpeg.reader_text = pixeltools_reader_text;
    qv_sam_install_source_class(mpeg);
    for (const char* extension : {".MPG", ".MPEG", ".VOB", ".M1V", ".M2V", ".MPV"})
        file_mapper_global().add_kind(file_kind{extension, "MPEG", source_kind_mpeg, 0});
    // The editing application's hand-over: source kind 3, read by "Zavodoro Export".
    qv_sam_source_class editing_application;
    editing_application.source_kind = [](kx_source* source) -> int16_t {
        return dynamic_cast<zavodoro_source*>(source) ? int16_t(3) : int16_t(-1);
    };
    editing_application.reader_text = [](kx_source* source) -> int16_t {
        return dynamic_cast<zavodoro_source*>(source) ? int16_t(26001) : int16_t(0);
    };
    qv_sam_install_source_class(editing_application);
    // A movie-export component's hand-over: read by "QuickTime Export", of no source kind (-1).
    qv_sam_source_class movie_export;
    movie_export.reader_text = [](kx_source* source) -> int16_t {
        return dynamic_cast<qt_ipc_source*>(source) ? int16_t(26002) : int16_t(0);
    };
    qv_sam_install_source_class(movie_export);
    qv_sam_bridges bridges = qv_sam_installed_bridges();
    bridges.open_nle = open_editing_application;
    bridges.open_ipc = open_movie_export;
    qv_sam_install_bridges(bridges);
    // The bridge views' placeholder movies: unique files in this run's private folder.
    bridges_env views;
    views.temp_file = [](const char* stem, const char* extension) {
        char path[1024];
        return media_temp_file(stem, extension, path, sizeof path) == 0 ? std::string(path) : std::string();
    };
    bridges_install_env(views);
}

void app_input_env_install()
{
    qt_input_environment().prefs_preload = [] { return g_prefs.u8(prefs_at_load_into_memory) != 0; };
}

void app_shell_hooks_install()
{
    app_shell_hook_table& shell = app_shell_hooks();
    shell.remote_control = remote_control_dispatch;
    shell.hand_over_job = app_jobs_hand_over;
    shell.job_state = app_jobs_state;
    shell.cancel_job = app_jobs_cancel;
    shell.jobs_idle = app_jobs_idle;
    shell.request_stop = app_request_stop;
}
