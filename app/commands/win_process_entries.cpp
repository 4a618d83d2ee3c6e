/*
 * Applies the batch window's commands to the entries held in g_batch, mostly those of the selected
 * rows. An editing command walks the selection, changes the entries directly or through the batch
 * calls, and then writes the list back if a batch file is open. Row numbers serve as indexes into
 * g_batch.entries, and where a command sorts the list it does so after its loop, so no row number
 * is used across a sort. Opening an entry instead hands its source and adapter to the engine side.
 */
#include "app/commands/win_process_entries.h"

#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_errors.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/toolbox/tb_resources.h"
#include "settings/settings_current.h"

#include <vector>

namespace {

// Copies the selection out as row numbers, so a caller can go through them while the selection
// itself changes. With rows 1 and 3 selected the result is {1, 3}; with none it is empty.
std::vector<int16_t> entries_selected()
{
    std::vector<int16_t> rows;
    for (int16_t row = 0; win_proc_list_next_selected(true, &row); ++row)
        rows.push_back(row);
    return rows;
}

// Setting an entry's name makes it the current row; the selection is put back afterwards.
void entries_restore_selection(const std::vector<int16_t>& rows)
{
    // Rows that became selected in the meantime are not in the saved list, so every row is cleared
    // before the saved ones are set.
    for (int16_t i = 0; i < g_batch.count(); ++i)
        win_proc_list_select(false, i);
    for (int16_t row : rows)
        win_proc_list_select(true, row);
}

void entries_write_list()
{
    // A batch can be in memory with no file open, and then there is nothing to write to.
    if (g_batch.res_refnum > 0)
        batch_write_list();
}

}  // namespace

int16_t win_process_load_selected_setting()
{
    int16_t row = 0;
    if (!win_proc_list_next_selected(true, &row))
        return 0;
    const char* name = g_batch.entries[size_t(row)].setting_name;
    return settings_load_for_item(row, *name ? name : "Untitled");
}

void win_process_set_selected_setting_name(const char* name)
{
    if (!name)
        return;
    // The rows are copied before the loop because naming an entry moves the selection; walking the
    // live selection would lose rows.
    const std::vector<int16_t> rows = entries_selected();
    for (int16_t row : rows) {
        // The first failure ends the loop: earlier rows keep the new name, later ones stay as they
        // were, and the selection is still restored and the list written.
        if (batch_set_item_setting_name(row, name) != 0)
            break;
        g_batch.entries[size_t(row)].status = batch_ready;
        win_proc_list_update_row(row);
    }
    entries_restore_selection(rows);
    entries_write_list();
}

void win_process_mark_selected()
{
    for (int16_t row : entries_selected()) {
        batch_set_item_status(row, batch_skip, 0);
        win_proc_list_update_row(row);
    }
    entries_write_list();
}

void win_process_update_selected()
{
    win_process_select_all();
    for (int16_t row = 0; row < g_batch.count(); ++row) {
        batch_entry& entry = g_batch.entries[size_t(row)];
        // Readiness follows from the name alone: an entry with an empty setting name goes back to
        // batch_no_setting.
        entry.status = entry.setting_name[0] ? batch_ready : batch_no_setting;
        entry.status_detail = 0;
        entry.upload_state = 0;
        batch_clear_item_error(row);
        win_proc_list_update_row(row);
    }
    entries_write_list();
    win_process_set_status(text_res_get(1967));
    if (batch_window().refresh)
        batch_window().refresh();
}

void win_process_set_priority(int16_t priority)
{
    for (int16_t row : entries_selected()) {
        g_batch.entries[size_t(row)].priority = priority;
        win_proc_list_update_row(row);
    }
    if (win_proc_list_state().sort_column == 4)
        win_proc_list_sort();
    entries_write_list();
}

bool win_process_priority_chosen(int16_t row, int16_t value)
{
    // The row serves only for the comparison; the value goes to the whole selection. If the row
    // has priority 5 and 5 is chosen, nothing changes, even where other selected rows differ.
    if (row < 0 || row >= g_batch.count() || value == 0 || value == g_batch.entries[size_t(row)].priority)
        return false;
    win_process_set_priority(value);
    return true;
}

int16_t win_process_set_entry_word()
{
    const std::vector<int16_t> rows = entries_selected();
    if (rows.empty())
        return 0;
    // The id is fetched once, before any row takes it, so that all rows share it. Ids the selected
    // rows already hold still count as used: with 1 and 3 taken, the new group is 2.
    const int16_t group = win_process_next_group();
    if (group < 0) {
        report_error_text(-1, text_res_get(23180));
        return -1;
    }
    for (int16_t row : rows)
        g_batch.entries[size_t(row)].group_id = group;
    win_proc_list_sort();
    entries_write_list();
    return 0;
}

void win_process_clear_entry_word()
{
    for (int16_t row : entries_selected()) {
        g_batch.entries[size_t(row)].group_id = 0;
        g_batch.entries[size_t(row)].group_position = 0;
    }
    win_proc_list_sort();
    entries_write_list();
}

int16_t win_process_open_selected(bool run)
{
    int16_t row = 0;
    if (!win_proc_list_next_selected(true, &row))
        return -43;
    if (run)
        return batch_omws(row, true, true);
    // The input window closes before the new source is looked up, so an error below leaves it
    // closed.
    if (batch_window().close_input_window)
        batch_window().close_input_window();
    tb_fsspec file_ref{};
    if (int16_t error = batch_get_item_fsspec(row, &file_ref, 1, false))
        return error;
    batch_entry entry;
    if (int16_t error = batch_get_item(row, &entry))
        return error;
    // Both lookups have succeeded by now, so a failed one leaves the current item and adapter
    // untouched.
    g_batch.current_item_id = entry.item_id;
    media_cur_source = entry.adapter;
    return batch_open_movie(file_ref, false, false);
}

void win_process_copy_first_entry_options()
{
    int16_t row = 0;
    if (g_batch.count() < 2 || !win_proc_list_next_selected(true, &row) || row == 0)
        return;
    kx_rect crop{};
    // A crop without width or height counts as none, so the selected entries keep their own.
    const bool has_crop = batch_get_item_crop(0, &crop) == 0 && crop.right > crop.left && crop.bottom > crop.top;
    int32_t in = 0, out = 0;
    const bool has_inout = batch_read_item_inout(0, &in, &out) == 0;
    kx_rect source{};
    const bool has_source = batch_get_item_crop_source(0, &source) == 0;
    for (; win_proc_list_next_selected(true, &row); ++row) {
        if (has_crop)
            batch_set_item_crop(row, crop);
        if (has_inout)
            batch_set_item_inout(row, in, out);
        if (has_source)
            batch_set_item_crop_source(row, source);
    }
}

int16_t win_process_drop_unused_dest_alias()
{
    for (int16_t row = 0; row < g_batch.count(); ++row) {
        int16_t status = 0;
        if (int16_t error = batch_get_item_status(row, &status))
            return error;
        if (status == batch_stopped || status == batch_unflattened || status == batch_flattened)
            return 0;
    }
    if (g_batch.res_refnum <= 0)
        return 0;
    // A length-prefixed name: 0x0b is the 11 characters that follow. The literal is split because
    // "D" and "e" would otherwise be read as further hex digits.
    static const unsigned char name[] = "\x0b" "Dest. Alias";
    // The lookup searches only the current resource file, so the batch file is made current for it
    // and the previous one put back afterwards.
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    if (tb_handle alias = tb_get1_named_resource(tb_fourcc("DAls"), name)) {
        tb_remove_resource(alias);
        tb_dispose_handle(alias);
        tb_res_update(g_batch.res_refnum);
    }
    if (saved > 0)
        tb_res_use(saved);
    return 0;
}
