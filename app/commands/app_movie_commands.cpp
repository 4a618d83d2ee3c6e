/*
 * Flattens QuickTime movies in one of two ways, which the menu command picks from the state of the
 * current source. The copy path asks for a name, refuses the source itself and flattens under a
 * progress scope. The batch path walks the queue row by row and records each outcome in the row's
 * status, so one movie that fails does not stop the rest.
 */
#include "app/commands/app_movie_commands.h"

#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_alerts.h"
#include "app/shell/app_dialogs.h"
#include "base/error_hook.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "engine/media_names.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/quicktime/qt_movie_commands.h"
#include "engine/source/media_in.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "settings/settings_current.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int16_t status_working = 5;
constexpr int16_t status_failed = 14;
constexpr int16_t status_flattened = 15;

}  // namespace

int16_t qt_media_save_copy()
{
    if (!media_cur_source) return -1;
    char name[256] = "";
    media_cur_source->get_source_name(name);
    std_file_reply reply{};
    hi_put_file(text_res_get(806), nullptr, name, &reply, false);
    if (!reply.good) return -1;
    const std::string source = media_pstr(media_cur_source->file_spec.name);
    const std::string copy = media_pstr(reply.file_spec.name);
    std::error_code ec;
    // Two spellings can name one file, so the paths are also compared on disk. With `ec`, a copy
    // that does not exist yet gives false instead of an exception.
    if (copy == source || std::filesystem::equivalent(copy, source, ec)) {
        error_report(-1, 1511);
        return -999;
    }
    // Must follow the test above, or picking the source's own name would delete the source.
    std::remove(copy.c_str());
    settings_flush();
    const qt_movie_progress_scope progress;
    if (int16_t rc = qt_flatten_movie(source, copy, false)) {
        error_report(rc, 1529);
        return -999;
    }
    return 0;
}

int16_t qtmedia_flat_list()
{
    for (int16_t row = 0; row < g_batch.count(); ++row) {
        if (!win_process_is_selected(row)) continue;
        batch_entry entry;
        if (int16_t rc = batch_get_item(row, &entry)) return rc;
        tb_fsspec file{};
        if (int16_t rc = batch_get_item_fsspec(row, &file, 1, false)) return rc;
        if (qt_is_movie_file(&file) != 0) continue;
        batch_set_item_status(row, status_working, 0);
        win_process_set_status(text_res_fill(23135, {std::filesystem::path(media_pstr(file.name)).filename().string()}).c_str());
        // A failure here only marks the row; the function still returns 0 after the loop.
        const int16_t rc = qt_flat_in_place(media_pstr(file.name));
        batch_set_item_status(row, rc == 0 ? status_flattened : status_failed, 0);
        // Saved after each movie, so a read error on a later row, which returns early, does not
        // skip it.
        batch_save();
    }
    win_process_set_status(text_res_get(1952));
    hi_play_sound(1000);
    return 0;
}

void cmd_flatten_movies()
{
    if (media_in_can_save() && media_cur_source) {
        qt_media_save_copy();
    } else if (hi_confirm(text_res_get(6006))) {
        qtmedia_flat_list();
    }
}
