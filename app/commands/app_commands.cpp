#include "app/commands/app_commands.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/win_process.h"
#include "app/services/app_alerts.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_dialogs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "base/error_hook.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "events/event_text_import.h"
#include "events/eventstream.h"
#include "events/eventstream_file.h"
#include "mpeg/mpeg_dmp.h"
#include "settings/settings_current.h"
#include "settings/settings_list.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <cstring>
#include <string>

bool g_quit_after_stop = false;
bool g_paused = false;

namespace {

bool same_ignoring_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const auto la = static_cast<unsigned char>(*a >= 'A' && *a <= 'Z' ? *a - 'A' + 'a' : *a);
        const auto lb = static_cast<unsigned char>(*b >= 'A' && *b <= 'Z' ? *b - 'A' + 'a' : *b);
        if (la != lb)
            return false;
    }
    return *a == *b;
}

// Clears the status line and saves a modified setting and the batch before a command changes
// what is open.
void before_open()
{
    cmd_set_status("");
    settings_flush();
}

// The command's pause flag and the driver's pause wish are one state: the driver reads its
// own at every turn.
void set_paused(bool paused)
{
    g_paused = paused;
    g_process.pause_requested = paused;
}

void select_running_row()
{
    const int16_t running = batch_find_running_item();
    if (running != -1 && batch_window().select_row)
        batch_window().select_row(running);
}

// The hardware MPEG-2 encoder runs on its own once started: it cannot be held.
bool job_on_mpeg_hardware()
{
    const settings_record& job = g_settings_process;
    return job.output_format == format_mpeg2 && job.output_mpeg_use_mpeg_hardware_value && mpeg_dmp_can_encode(1);
}

}  // namespace

// With a job running the request asks first when `confirm` is set, then stops the job; the
// job's close ends the program.
void app_request_stop(bool confirm)
{
    // Before the driver starts (or after it ends) no job can run either.
    const int16_t state = process_get_state();
    const bool job_running = state == process_compressing || state == process_open || state == process_suspended;
    if (!job_running) {
        set_paused(false);
        // A run whose next item has not opened yet (a Start just given, or About holding the
        // loop) ends here, so that no item starts under a program that is going away.
        if (g_batch.state != batch_stopped_state)
            batch_end_log();
        app_quit();
        return;
    }
    settings_flush();
    if (confirm && !hi_confirm(text_res_get(6008)))
        return;
    // A stop ends a pause: the next run must not start held.
    set_paused(false);
    g_quit_after_stop = true;
    process_stop(false);
}

int16_t cmd_open_batch(const char* path)
{
    before_open();
    tb_fsspec file = {};
    if (!path || !*path) {
        // A new batch file's name is asked for; a cancel (or nobody there to answer) is -1.
        std_file_reply reply{};
        hi_put_file(text_res_get(802), nullptr, "", &reply, false);
        if (!reply.good)
            return -1;
        file = reply.file_spec;
    } else {
        const int16_t made = tb_make_fsspec_path(path, &file);
        if (made != 0 && made != -43)
            return made;
    }
    if (!app_batch().open_batch)
        return app_batch_missing;
    return app_batch().open_batch(&file);
}

int16_t cmd_open()
{
    hi_note_res(1002);
    return 0;
}

int16_t cmd_file_noop(const tb_fsspec*)
{
    return 0;
}

int16_t cmd_select_all()
{
    if (app_batch().select_all)
        app_batch().select_all();
    return 0;
}

int16_t cmd_select_none()
{
    if (app_batch().select_none)
        app_batch().select_none();
    return 0;
}

int16_t cmd_remove_selected(bool)
{
    if (app_batch().remove_selected)
        app_batch().remove_selected();
    return 0;
}

int16_t cmd_find_entry(const char* file_name, const char* setting_name)
{
    if (!app_batch().find_entry)
        return -1;
    return app_batch().find_entry(file_name ? file_name : "", setting_name ? setting_name : "");
}

int16_t cmd_add_file(const char* path, const char* setting_name, const char* destination)
{
    char setting[256] = {};
    if (setting_name)
        std::snprintf(setting, sizeof setting, "%s", setting_name);
    setting_name_fix_case(setting, sizeof setting);
    if (!app_batch().add_file)
        return app_batch_missing;
    return app_batch().add_file(path ? path : "", setting, destination ? destination : "");
}

int16_t cmd_apply_settings_to_file(const char* path, const char* setting_name, const char (*list)[256])
{
    char setting[256] = {};
    if (setting_name)
        std::snprintf(setting, sizeof setting, "%s", setting_name);
    setting_name_fix_case(setting, sizeof setting);
    cmd_select_none();
    cmd_find_entry(path, setting);
    int32_t count = 0;
    while (list && count < 100 && list[count][0])
        ++count;
    if (!app_batch().apply_settings)
        return app_batch_missing;
    return app_batch().apply_settings(count, list, true);
}

void cmd_set_status(const char* text)
{
    if (app_batch().set_status)
        app_batch().set_status(text ? text : "");
    else
        win_process_set_status(text ? text : "");
}

int16_t cmd_choose_default_destination(const char* folder)
{
    if (!folder || !*folder)
        return -1;
    if (!app_batch().set_default_destination)
        return app_batch_missing;
    return app_batch().set_default_destination(folder);
}

int16_t cmd_start()
{
    if (g_paused) {
        // The driver takes the job up again on its own once the pause wish is gone.
        set_paused(false);
        select_running_row();
        return 0;
    }
    if (!app_batch().can_start || !app_batch().start)
        return app_batch_missing;
    if (!app_batch().can_start())
        return -1;
    settings_flush();
    // A run the start checks refuse is no success: a command-line job must not wait for it.
    return app_batch().start();
}

int16_t cmd_pause()
{
    if (!process_is_busy() || job_on_mpeg_hardware())
        return -1;
    set_paused(!g_paused);
    if (g_paused)
        cmd_set_status(text_res_get(1968));
    select_running_row();
    return 0;
}

int16_t cmd_set_server_url(int32_t which, const char* url)
{
    std::string value = url ? url : "";
    if (value.empty() || value.back() != '/')
        value += '/';
    // The field holds 1,023 characters and the terminator; a longer URL is refused whole
    // rather than cut into another address.
    if (value.size() >= prefs_server_size)
        return -1;
    if (!g_settings_current.output_set_server_url_override_default) {
        g_prefs.set_text(prefs_server_offset(which), prefs_server_size, value.c_str());
        return 0;
    }
    std::memcpy(g_settings_current.output_set_server_url_value, value.c_str(), value.size() + 1);
    settings_mark_modified();
    return 0;
}

int16_t cmd_set_server_url_1(const char* url) { return cmd_set_server_url(1, url); }
int16_t cmd_set_server_url_2(const char* url) { return cmd_set_server_url(2, url); }
int16_t cmd_set_server_url_3(const char* url) { return cmd_set_server_url(3, url); }

int16_t setting_name_fix_case(char* name, size_t size)
{
    if (!name || !*name)
        return 0;
    settings_rescan_folder();
    if (settings_list_find(name) >= 0)
        return 0;
    // The name as listed, in any case; else the "category/name" form the settings summary
    // prints, which names the setting in its folder.
    const int16_t count = settings_list_count();
    for (int pass = 0; pass < 2; ++pass) {
        for (int16_t i = 0; i < count; ++i) {
            const settings_list_entry* entry = settings_list_at(i);
            if (!entry || entry->kind == 0)
                continue;
            const std::string category = pass == 0 ? std::string() : settings_list_category(entry->folder_id);
            if (pass == 1 && category.empty())
                continue;
            const std::string listed = pass == 0 ? std::string(entry->name) : category + "/" + entry->name;
            if (same_ignoring_case(listed.c_str(), name)) {
                if (std::strlen(entry->name) < size)
                    std::strcpy(name, entry->name);
                return 0;
            }
        }
    }
    return 0;
}

bool app_is_idle()
{
    return !process_is_busy();
}

int16_t cmd_import_event_text()
{
    static const tb_ostype text_files[] = {tb_fourcc("TEXT")};
    std_file_reply reply{};
    hi_get_file(nullptr, nullptr, 1, text_files, &reply);
    if (!reply.good)
        return -1;
    return event_text_import_file(&reply.file_spec);
}

int16_t cmd_export_event_stream()
{
    constexpr int16_t export_prompt = 804;
    char path[1024] = "EventStream.kxes";
    if (!w32_get_save_file_name(app_frame_window(), text_res_get(export_prompt), "KXES Files (*.kxes)", "kxes", path,
                                sizeof path))
        return -1;
    // The events are written under a name of their own beside the chosen file, which they then
    // replace: a failed write leaves a file that was there as it was.
    const std::string chosen = path;
    const std::string part = chosen + ".part";
    tb_fsspec part_spec{};
    // A file not there yet is what is wanted; only a name too long for the record is refused.
    if (tb_make_fsspec_path(part.c_str(), &part_spec) == tb_err_bdnam) {
        error_report(tb_err_bdnam, 8002);
        return tb_err_bdnam;
    }
    std::remove(part.c_str());
    const int16_t result = eventstream_write_file(&part_spec, &g_event_stream);
    if (result != 0) {
        std::remove(part.c_str());
        return result;
    }
    if (std::rename(part.c_str(), chosen.c_str()) != 0) {
        std::remove(part.c_str());
        error_report(tb_err_io, 8002);
        return tb_err_io;
    }
    return 0;
}
