// The batch window's commands on the selected entries that take no text: their setting, skip,
// clear status, priority, grouping as alternates, opening one, and what a run's start asks
// of the entries. Each walks the selection kept in the entries (win_proc_list_rows.h).
#pragma once

#include <cstdint>

// The first selected entry's setting becomes the current setting for it ("Untitled" when it
// has none); nothing without a selection.
int16_t win_process_load_selected_setting();
// Every selected entry takes the setting name and is ready; a null name does nothing. The
// selection stays as it was.
void win_process_set_selected_setting_name(const char* name);
// Skip: every selected entry's status becomes 17 and its row is shown again.
void win_process_mark_selected();
// Clear Project Status: every entry is selected and made ready (no setting: status 0), with
// no status detail, upload state or stored error; status text 1967 shows.
void win_process_update_selected();
// The priority (1..10) of every selected entry; a list sorted by priority sorts again.
void win_process_set_priority(int16_t priority);
// A choice in a row's priority menu: `value` (0 for none) becomes the priority of the selected
// entries when it is not 0 and differs from the row's own: true when it did.
bool win_process_priority_chosen(int16_t row, int16_t value);
// Group: every selected entry takes the one smallest free group id, then the list sorts. With
// every id in use nothing changes and the refusal is said: -1.
int16_t win_process_set_entry_word();
// Ungroup: the selected entries leave their groups (id and position 0), then the list sorts.
void win_process_clear_entry_word();
// Opens the first selected entry: with `run` it is encoded at once, else its source opens in
// the input window. -43 with no selection, else the error of opening.
int16_t win_process_open_selected(bool run);
// Entry 0's crop (when not empty), in and out times and crop source size, handed to the
// selected entries after it; with entry 0 selected nothing is copied.
void win_process_copy_first_entry_options();
// Removes the batch file's default folder when no entry is stopped, unflattened or
// flattened: 0, or the error of reading an entry.
int16_t win_process_drop_unused_dest_alias();
