#include "app/commands/app_source_commands.h"

#include "app/commands/app_commands.h"
#include "app/commands/app_window_services.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/services/app_alerts.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_dialogs.h"
#include "app/shell/app_float_windows.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_windows.h"
#include "base/error_hook.h"
#include "base/fsspec.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "engine/media_names.h"
#include "engine/process_state.h"
#include "engine/source/qt_input_sequence.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/quicktime/qt_graphics_import.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/win.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "video/ctable.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int16_t user_cancelled = -1;
constexpr int16_t no_importer = -2003;

constexpr int16_t ask_close_source = 6005;
constexpr int16_t msg_no_picture = 1510;
constexpr int16_t msg_no_color_table = 2908;
constexpr int16_t color_table_name = 23114;
constexpr int16_t rate_caption = 7500;
constexpr int16_t rate_prompt = 7501;

constexpr int32_t advanced_settings = 1;
constexpr int32_t settings_tab_setting = 12;
// The name a default colour-table file is made from is cut to this many characters.
constexpr size_t color_name_length = 23;

struct sequence_rate {
    const char* name;
    uint32_t value;  // 16.16
};

// 30000/1001 and 24000/1001 as 16.16, rounded.
const sequence_rate g_rates[] = {
    {"1", 1u << 16},          {"5", 5u << 16},      {"10", 10u << 16},        {"12", 12u << 16},
    {"15", 15u << 16},        {"23.976", 1571296u}, {"24", 24u << 16},        {"25", 25u << 16},
    {"29.97", 1964113u},      {"30", 30u << 16},    {"50", 50u << 16},        {"59.94", 3928227u},
    {"60", 60u << 16},
};
constexpr int32_t offered_rate = 9;  // 30 frames per second

// The open dialog's filter: hidden files are not offered.
bool hide_invisible(const tb_cat_info* info)
{
    return !info || (info->finder_flags & tb_finder_invisible);
}

// Every add, open and close command starts so: no status text, the current setting and the
// batch saved before anything changes.
void begin_source_command()
{
    win_process_set_status("");
    settings_flush();
}

// The batch window shows a new last item, selected, and the batch list is written.
void show_new_last_item()
{
    if (batch_window().refresh)
        batch_window().refresh();
    const auto last = int16_t(g_batch.count() - 1);
    win_process_select_none();
    if (batch_window().select_row)
        batch_window().select_row(last);
    batch_write_list();
}

void close_input_and_output_windows()
{
    if (batch_window().close_output_window)
        batch_window().close_output_window();
    if (batch_window().close_input_window)
        batch_window().close_input_window();
}

// The media layer opens into the current source object, which the batch makes for each of its
// items; the input window, which makes one for any file, is not part of this build. So only
// the current source's own file opens (what was open of it closed first, as the batch's item
// opening does); another file is refused with -1.
int16_t open_current_source(const tb_fsspec& file, uint8_t flag, int32_t value)
{
    if (!media_cur_source || !fsspec_equal(&file, &media_cur_source->file_spec))
        return user_cancelled;
    return batch_open_movie(file, flag != 0, value != 0);
}

bool ask_file(std_file_reply* reply)
{
    hi_get_file(nullptr, hide_invisible, 0, nullptr, reply);
    return reply->good;
}

}  // namespace

const std::vector<std::string>& sequence_rate_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const sequence_rate& r : g_rates)
            out.emplace_back(r.name);
        return out;
    }();
    return names;
}

uint32_t sequence_rate_value(int32_t index)
{
    return index >= 0 && size_t(index) < std::size(g_rates) ? g_rates[index].value : 0;
}

// The batch is emptied only once the sequence's movie is made: a cancelled dialog or a file
// that is no picture leaves the user's batch as it was.
int16_t cmd_open_sequence()
{
    begin_source_command();
    if (process_is_busy())
        return user_cancelled;
    std_file_reply reply{};
    if (!ask_file(&reply))
        return user_cancelled;
    if (media_cur_source) {
        if (!app_batch_hwnd() && !app_no_user_dialogs() && !hi_confirm(text_res_get(ask_close_source)))
            return user_cancelled;
        close_input_and_output_windows();
    }
    if (int16_t error = qt_get_graphics_importer_for_file(media_pstr(reply.file_spec.name).c_str())) {
        if (error == no_importer)
            error_report(error, msg_no_picture);
        return error;
    }
    int32_t rate = offered_rate;
    char caption[256];
    char prompt[256];
    text_res_get_into(caption, rate_caption, sizeof caption);
    text_res_get_into(prompt, rate_prompt, sizeof prompt);
    if (!w32_choice_box(app_frame_window(), caption, prompt, sequence_rate_names(), &rate))
        return user_cancelled;
    tb_fsspec movie = reply.file_spec;
    if (int16_t error = qt_media_open_movie_sequence(&movie, sequence_rate_value(rate)))
        return error;
    if (int16_t error = win_process_clear())
        return error;
    const int16_t error = batch_add_movie(movie, "", "", batch_no_setting, true);
    if (error == 0)
        show_new_last_item();
    return error;
}

int16_t cmd_open_media_fsspec(const tb_fsspec* file, uint8_t flag, int32_t value)
{
    if (g_batch.count() > 1 && batch_window().close_output_window)
        batch_window().close_output_window();
    if (batch_window().close_input_window)
        batch_window().close_input_window();
    tb_fsspec chosen{};
    if (!file) {
        std_file_reply reply{};
        if (!ask_file(&reply))
            return user_cancelled;
        chosen = reply.file_spec;
        file = &chosen;
    }
    int16_t error = 0;
    if (g_batch.count() > 1 || !app_input_hwnd())
        error = open_current_source(*file, flag, value);
    if (error) {
        if (app_window_services().wizard_restart)
            app_window_services().wizard_restart();
        return error;
    }
    if (batch_window().refresh)
        batch_window().refresh();
    if (app_window_services().wizard_restart_with_movie)
        app_window_services().wizard_restart_with_movie();
    return 0;
}

int16_t cmd_open_nle(const tb_fsspec& file)
{
    win_process_clear();
    begin_source_command();
    if (batch_window().close_input_window)
        batch_window().close_input_window();
    // The item takes the current setting until the batch window's presets give it the one the
    // preferences remember.
    const int16_t result = batch_add(file, settings_current_name, "", batch_ready, true, false);
    if (result == 0) {
        // The item gets its row in the list, where Source finds it selected.
        win_proc_list_add_row(int16_t(g_batch.count() - 1));
        show_new_last_item();
    }
    // The custom entry of the presets asks for a setting instead of starting.
    if (g_prefs.u8(prefs_at_preset_item) == nle_custom_preset_item)
        cmd_specify_settings();
    else
        cmd_start();
    return result;
}

tb_fsspec app_handover_fsspec(bool editing_application)
{
    tb_fsspec file{};
    const char* name = editing_application ? "::Zavodoro NLE Source" : "::QuickTime IPC Source";
    file.name[0] = static_cast<unsigned char>(std::strlen(name));
    std::memcpy(file.name + 1, name, file.name[0]);
    return file;
}

int16_t app_close_source()
{
    begin_source_command();
    if (batch_window().close_input_window)
        batch_window().close_input_window();
    if (app_window_services().wizard_restart)
        app_window_services().wizard_restart();
    return 0;
}

int16_t cmd_close_window()
{
    begin_source_command();
    if (window_record* front = win_front_window())
        app_window_close(front);
    return 0;
}

int16_t cmd_specify_settings()
{
    // A window closed once is hidden, not destroyed: open means shown.
    const auto shown = [](w32_hwnd hwnd) { return hwnd && w32_is_window_visible(hwnd); };
    const bool wizard_open = shown(app_wizard_hwnd());
    const bool settings_open = shown(app_settings_hwnd());
    if (win_process_select_single() < 0 && !wizard_open && !settings_open)
        return 0;
    app_window_service_hooks& windows = app_window_services();
    if (wizard_open) {
        if (windows.wizard_show)
            windows.wizard_show();
    } else if (settings_open) {
        if (windows.settings_set_target)
            windows.settings_set_target(0);
    } else if (windows.settings_method && windows.settings_method() == advanced_settings) {
        if (windows.settings_select)
            windows.settings_select(settings_tab_setting);
    } else if (windows.wizard_show) {
        windows.wizard_show();
    }
    return 0;
}

int16_t cmd_advanced_settings()
{
    app_window_service_hooks& windows = app_window_services();
    if (w32_hwnd open = app_settings_hwnd(); open && w32_is_window_visible(open)) {
        if (windows.settings_set_target)
            windows.settings_set_target(0);
        return 0;
    }
    if (g_batch.count() == 1)
        win_process_select_single();
    // The first selected row's setting becomes the current one; a row not given a setting yet
    // leaves the current setting as it is, so that OK can give it that setting.
    window_record* batch_window = app_window_of_kind(window_kind_batch);
    if (batch_window && win_is_front(batch_window))
        for (int16_t row = 0; row < g_batch.count(); ++row)
            if (win_process_is_selected(row)) {
                batch_entry entry;
                const std::string name =
                    batch_get_item(row, &entry) == 0
                        ? std::string(entry.setting_name, strnlen(entry.setting_name, sizeof entry.setting_name))
                        : std::string();
                if (!name.empty())
                    settings_load_for_item(row, name.c_str());
                break;
            }
    if (windows.settings_select)
        windows.settings_select(settings_tab_setting);
    return 0;
}

int16_t cmd_save_color_table()
{
    app_window_service_hooks& windows = app_window_services();
    if (!windows.front_color_table)
        return 0;
    qt_color_table table{};
    if (int16_t error = windows.front_color_table(&table)) {
        error_report(error, msg_no_color_table);
        return error;
    }
    std::string name;
    if (!windows.front_picture_name || !windows.front_picture_name(&name))
        return 0;
    name = std::filesystem::path(name).filename().string().substr(0, color_name_length);
    const std::string default_name =
        std::filesystem::path(text_res_fill(color_table_name, {name})).filename().string();
    std_file_reply reply{};
    hi_put_file(nullptr, nullptr, default_name.c_str(), &reply, false);
    if (!reply.good)
        return user_cancelled;
    std::remove(media_pstr(reply.file_spec.name).c_str());
    return ctable_save(&reply.file_spec, &table);
}
