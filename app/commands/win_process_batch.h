// The batch window's model over the batch: opening the batch file, adding files, the rows'
// selection and removal, and the default destination folder kept in the batch file. It
// works with no window shown (a command-line job runs on it alone) and installs itself as
// the application commands' batch operations and as the batch's and engine's window side.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>

// Closes the batch file (the list is written, the items' sources released), as closing the
// window does; nothing when none is open.
void win_process_close_batch();
// Makes the batch file the window's batch, creating it when missing, and remembers it in the
// preferences for the next start: 0, -999 after the error was reported, or the error of
// remembering it (the batch stays open).
int16_t win_process_open_batch(const tb_fsspec& file);
// Adds one file to what the batch holds, as a drop does: ready with a setting, else with no
// setting; the new row is selected and the list written.
int16_t win_process_add_file(const char* path, const char* setting, const char* destination);
void win_process_select_all();
void win_process_select_none();
// The batch's current entry becomes the only selected row (a run moving on to it).
void win_process_select_current(int16_t index);
bool win_process_is_selected(int16_t index);
// Selects the rows of that source name (case of A-Z ignored) and, when not empty, that
// setting: 0 when one was selected, else -1.
int16_t win_process_find_entry(const char* name, const char* setting);
// Gives each selected row the `count` named settings (256 bytes each): the first to the row,
// each further one to a copy of the row's source appended to the batch with the row's crop,
// in and out times and other per-item records; `grouped` (ignored for one name) makes the
// row and its copies one group of alternates. 0 or the first error.
int16_t win_proc_apply_settings(int32_t count, const char (*names)[256], bool grouped);
// The next free group id (the smallest no entry uses), -1 when all are taken; and the group
// positions of every entry recomputed (1 first, 2 middle, 3 last, 4 only member).
int16_t win_process_next_group();
void win_process_mark_groups();
// Removes the selected entries in one pass, then sorts and shows the list again: 0, or -2
// (after note 2005) while a job runs.
int16_t win_process_remove_selected();
// Empties the batch: the output and input windows close and every entry goes; -2 while a
// job runs.
int16_t win_process_clear();
// Keeps the first selected row alone selected: its index, or -1 with no row selected.
int16_t win_process_select_single();
// The default destination folder, kept as an alias in the open batch file: -1 without a
// batch file or a folder chosen. Reading it checks that the folder takes a 1,024,000-byte
// file (its error when not; a probe file already there is left as it is). With `ask`, a
// missing folder is asked for with the folder chooser ("Choose folder") and the answer kept
// as the default; a cancel (or nobody there to answer) stores nothing and returns -1.
int16_t batch_set_default_dest(const tb_fsspec& folder);
int16_t batch_get_default_dest(tb_fsspec* out, bool ask = false);
// The folder alone, without the check that it takes a file.
int16_t batch_resolve_default_dest(tb_fsspec* out);
// Makes a folder specification of the path and stores it as the default.
int16_t batch_choose_dest_folder(const char* path);

// Installs the model's operations where the commands, the batch and the engine look for them.
void win_process_batch_install();
