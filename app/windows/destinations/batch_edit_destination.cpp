/*
 * Runs the custom destination dialog on a copy of the first selected row's destination and, once
 * it is accepted, gives the answer to the selected rows and calls the batch window's refresh if
 * one is set. The open batch, the row and its entry are checked before the dialog opens, so a
 * failure there shows nothing. Installing puts the command in the program's service slot.
 */
#include "app/windows/destinations/batch_edit_destination.h"

#include "app/commands/app_window_services.h"
#include "app/commands/batch_destinations.h"
#include "app/commands/win_process_batch.h"
#include "app/shell/app_frame.h"
#include "app/windows/destinations/destination_dialogs_view.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"

namespace {

int16_t first_selected_row()
{
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (win_process_is_selected(i))
            return i;
    return -1;
}

int32_t selected_count()
{
    int32_t n = 0;
    for (int16_t i = 0; i < g_batch.count(); ++i)
        n += win_process_is_selected(i) ? 1 : 0;
    return n;
}

// The default folder's path for the Default radio, asked for when the batch has none.
std::string default_folder_path()
{
    tb_fsspec folder{};
    // An error counts only when no name came back; a folder named in spite of it is still used.
    if (batch_get_default_dest(&folder, true) != 0 && !folder.name[0])
        return std::string();
    return folder.name[0] ? batch_spec_path(folder) : std::string();
}

}  // namespace

int16_t batch_edit_destination()
{
    if (g_batch.res_refnum <= 0)
        return -1;
    const int16_t row = first_selected_row();
    if (row < 0)
        return -1;
    batch_entry entry;
    if (batch_get_item(row, &entry) != 0)
        return -1;
    batch_destination block = entry.destination;
    if (custom_destination_dialog_run(&block, selected_count(), default_folder_path(), app_frame_window()) != 0)
        return 0;
    batch_destination_apply_to_selected(block);
    if (batch_window().refresh)
        batch_window().refresh();
    return 0;
}

void batch_edit_destination_install()
{
    app_window_services().edit_destination = [] { batch_edit_destination(); };
}
