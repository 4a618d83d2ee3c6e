/*
 * Binds the hooks the wizard calls to the batch, the current source, the settings window and the
 * engine. Installing only fills slots; the work happens when a hook is called, and it then reads
 * globals such as g_batch and media_cur_source, so the answers follow the state of that moment.
 * Control also runs the other way: other windows reach the wizard through app_window_services, and
 * the disposal of a source restarts it. win_wizard_start installs everything before it initialises
 * the wizard.
 */
#include "app/windows/wizard/winwiz_env.h"

#include "app/commands/app_commands.h"
#include "app/commands/app_window_services.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_errors.h"
#include "app/services/app_texts.h"
#include "app/shell/app_dialogs.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/batch/win_process_add.h"
#include "app/windows/settings/win_set.h"
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_build_env.h"
#include "app/windows/wizard/winwiz_preview.h"
#include "app/windows/wizard/winwiz_view.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "batch/batch_text.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/real/real_state.h"
#include "engine/source/audio_checks.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/toolbox/toolbox.h"
#include "platform/win/controls.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t still_source_kind = 2;

int16_t selected_row()
{
    // With several rows selected the lowest one counts; -1 means that none is.
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (win_process_is_selected(i))
            return i;
    return -1;
}

// Until the input window is built, the batch's current source stands for the source it shows.
bool current_source_open()
{
    return media_cur_source != nullptr;
}

bool source_is_row(int16_t row)
{
    // The row is matched by item id, not by position or path. Without an open source the test
    // stops before the batch is read, and a row that cannot be fetched counts as no match.
    batch_entry entry;
    return media_cur_source && batch_get_item(row, &entry) == 0 && entry.item_id == g_batch.current_item_id;
}

wizard_source current_source_facts()
{
    // With no source open every fact stays false, so callers need no null check of their own.
    wizard_source s;
    if (qv_sam_adapter* a = media_cur_source) {
        s.present = true;
        s.has_video = a->has_video;
        s.has_audio_track = a->has_audio_track;
        s.has_video_track = a->has_video_track;
        s.still_image = a->get_source_kind() == still_source_kind;
    }
    return s;
}

void close_source()
{
    if (batch_window().close_input_window)
        batch_window().close_input_window();
}

// The batch and input windows take no input while the wizard is open.
void enable_other_windows(bool enabled)
{
    // Either handle may be null while its window does not exist, and it is then skipped.
    for (w32_hwnd window : {app_batch_hwnd(), app_input_hwnd()})
        if (window)
            w32_enable_window(window, enabled);
}

void batch_front_with_status(int16_t text)
{
    // Only the bringing to front depends on the batch window being found; the status text is set
    // either way.
    if (window_record* batch = app_window_of_kind(window_kind_batch))
        win_show_front(batch);
    char buffer[text_res_buffer_size];
    win_process_set_status(text_res_get_into(buffer, text));
}

// The movie choice does not offer batch files or invisible files.
bool hide_batch_files(const tb_cat_info* info)
{
    return win_process_hide_batch_files(win_file_info{info->type, info->finder_flags});
}

bool ask_movie(std::string* path)
{
    std_file_reply reply{};
    hi_get_file(nullptr, hide_batch_files, 0, nullptr, &reply);
    // A cancelled dialog leaves `path` as it was. A reply whose spec gives an empty path
    // overwrites it and still returns false, so callers should use `path` only after true.
    if (!reply.good)
        return false;
    *path = batch_spec_path(reply.file_spec);
    return !path->empty();
}

// The batch holds the chosen file alone, selected, and its source is open.
void load_movie(const std::string& path)
{
    // The batch must be emptied first, so that the added file is its only entry. If clearing or
    // adding fails, the function returns without restarting the wizard.
    if (win_process_clear() != 0)
        return;
    if (win_process_add_file(path.c_str(), "", nullptr) != 0)
        return;
    // New entries go to the end, so the added file is the last row; after the clear that is
    // normally row 0.
    const int16_t row = int16_t(g_batch.count() - 1);
    // The wizard restarts whether or not the source opens; only a zero result lets it start with
    // the movie already chosen.
    if (batch_omws(row, false, true) == 0)
        winwiz_restart_with_movie();
    else
        winwiz_restart();
}

}  // namespace

std::string winwiz_app_text(int16_t id)
{
    // The buffer lives only for this call; returning a std::string copies the text out before it
    // goes.
    char buffer[text_res_buffer_size];
    return text_res_get_into(buffer, id);
}

void winwiz_environment_install()
{
    wizard_env& e = wizard_environment();
    e.idle = [] { return !process_is_busy(); };
    e.batch_count = [] { return g_batch.count(); };
    e.selected_row = selected_row;
    // The batch window's own hooks may be unset, so the slot checks at each call and then does
    // nothing.
    e.select_row = [](int16_t row) {
        if (batch_window().select_row)
            batch_window().select_row(row);
    };
    e.source_open = current_source_open;
    e.source_is_row = source_is_row;
    e.close_source = close_source;
    e.open_row_source = [](int16_t row) { return batch_omws(row, false, true); };
    e.source = current_source_facts;
    e.close_settings_window = [] {
        // Dismissing is tried only while a settings window exists, so the wizard may call this at
        // any time.
        if (win_set_now().window)
            win_set_dismiss(0);
    };
    e.enable_other_windows = enable_other_windows;
    e.report_error = report_error;
    e.request_stop = [] { app_request_stop(false); };
    e.start_batch = [] { cmd_start(); };
    e.batch_front_with_status = batch_front_with_status;
    e.ask_movie = ask_movie;
    e.load_movie = load_movie;
    e.set_audio_on = [](bool on) {
        if (audio_check_environment().set_audio_on)
            audio_check_environment().set_audio_on(on);
    };
    // Asked of the table directly: the lookup that reports a missing codec is the encoder's.
    e.music_codec = [] {
        // One record of the type is enough, and an empty table gives false. The table is read at
        // each call, so codecs added to it after installation are seen.
        const auto& table = g_qt_acompress.codec_table;
        return std::any_of(table.begin(), table.end(),
                           [](const qt_scodec_record& r) { return r.codec_type == tb_fourcc("QDM2"); });
    };
    e.realmedia = [] { return g_real.available; };
    e.resource = app_resource_bytes;
    e.text = winwiz_app_text;
    // The presets' rebuild waits for its owner (the wiring check lists it).
    winwiz_build_install();
    // These fill further slots of their own, among them `render_preview`, which is not set above.
    winwiz_preview_install();
    winwiz_view_install();

    app_window_service_hooks& windows = app_window_services();
    windows.wizard_show = [] { winwiz_show(); };
    windows.wizard_save_named = [] {
        // False tells the caller that no wizard is open and nothing was saved; true means only
        // that the save was called, not how it ended.
        if (!winwiz_now().window)
            return false;
        winwiz_save_named();
        return true;
    };
    windows.wizard_restart = winwiz_restart;
    windows.wizard_restart_with_movie = winwiz_restart_with_movie;
    // A disposed source leaves the wizard with nothing to ask about, and the batch window
    // shows the entry closed.
    qt_input_environment().after_dispose = [] {
        winwiz_restart();
        if (batch_window().refresh)
            batch_window().refresh();
    };
}

void win_wizard_start()
{
    // The slots must be filled first, so that anything the initialisation calls through the
    // environment is already bound.
    winwiz_environment_install();
    win_wizard_init();
}
