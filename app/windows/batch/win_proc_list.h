// The batch list inside the batch window: the window's slots that turn the list's clicks, keys
// and header clicks into batch commands, its list mode, and a row shown again with the
// window's buttons when an entry's status changes. The rows' texts, the selection and the sort
// are the model's (app/commands/win_proc_list_rows.h).
#pragma once

#include <cstdint>

// Installs (or removes) the list's slots in the batch window's event table: 1 selection, 2
// open, 3 setting, 4 destination, 5 status, 7 delete, 8 priority, 14-18 header clicks, 21
// and 22 column widths.
void win_proc_list_install_slots(bool on);
// Rebuilds the headers and rows in the preferences' list mode, unless it is already `mode`.
void win_proc_list_set_mode(int16_t mode);
// The window's buttons and row n drawn again.
void win_proc_list_refresh_row(int16_t n);
// Sizes the list to width + 21 by height + 22.
void win_proc_list_resize(int32_t width, int32_t height);
// Delete or Backspace in the list: after text 6012 is answered yes, the selected entries go.
void win_proc_list_delete_selected();
