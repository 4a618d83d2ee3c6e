// The batch list's model: the texts of each row of the batch window's list, the selection kept
// in each entry's `selected` byte and in the list's rows, and the sort by a column. Row n
// always shows entry n of g_batch; the rows are the list control's (controls/batch_list), and
// every row operation does nothing while no list exists, so the model works without a window.
#pragma once

#include "batch/batch_entry.h"

#include <cstdint>
#include <string>

// The name of an item status (encoding reads "Paused" while `paused`); "Unknown" for codes
// without a name.
const char* batch_list_status_name(int16_t code, bool paused);
// "(Unknown)", "(Movie)", "(Sound)", "(Audio)", "(Picture)" for 0..4; empty for any other.
const char* batch_list_media_type_name(int32_t type);

// The five cell texts of an entry's row: "path*(type)", the setting, the destination kind
// digit and label, the priority and the status name.
struct win_proc_list_texts {
    std::string cells[5];
};
win_proc_list_texts win_proc_list_row_texts(const batch_entry& entry, bool paused);

// The list's header records and its sort: column 1 source, 2 setting, 3 destination, 4
// priority, 5 status; direction 2 ascending, 4 descending.
struct win_proc_list_header {
    char title[34] = {};
    int16_t height = 18;
    int16_t width = 0;
    int16_t state = 2;  // 2 plain, 4 the sort column; bit 0 while the window is inactive
    int16_t spare1 = 10;
    int16_t spare2 = 3;
};
struct win_proc_list_sort_state {
    int32_t sort_column = 1;
    int16_t sort_direction = 2;
    win_proc_list_header headers[6];
};
win_proc_list_sort_state& win_proc_list_state();

// Fills the header records for list mode 1 or 2 and takes the sort from the preferences.
void win_proc_list_init_headers(int16_t mode);
// A header click on column k (1..5): the same column flips the direction, another keeps it.
void win_proc_list_set_sort(int32_t column);
// Texts of columns 1..3 compare in one fixed order, the same on every machine: bytes, with
// A-Z taken as a-z.
int win_proc_list_collate(const char* a, const char* b);
// The order of two entries: group id first, then the sort column, then the source path; the
// whole order reversed when descending. Negative, zero or positive.
int win_proc_list_compare(const batch_entry& a, const batch_entry& b);
// Sorts the entries by the current column unless every entry has the same key there (then
// nothing moves); the group marks are recomputed and the rows shown again. True when sorted.
bool win_proc_list_sort();
// A click on the header of column k: sets the sort and sorts, unless a job runs or an upload
// is under way (then nothing changes): true when it was taken.
bool win_proc_list_header_click(int32_t column);

// Rows: every row's texts and selection from its entry; the focus mark to the first selected
// row while the list has the keyboard focus.
void win_proc_list_update();
// Empties the list and makes one row for each entry.
void win_proc_list_rebuild();
// A new row for entry n, unselected: its index, -1 without entries or list.
int32_t win_proc_list_add_row(int16_t n);
void win_proc_list_update_row(int16_t n);
// The entry's flag and the row's selection; nothing for an index outside the batch.
void win_proc_list_select(bool selected, int16_t n);
void win_proc_list_select_single();
// Deletes row n; with `all` and n 0, every row.
void win_proc_list_delete_row(bool all, int16_t n);
// With `next` false: whether *row is selected; with `next` true: the first selected row at or
// after *row into *row (true), or false when none.
bool win_proc_list_next_selected(bool next, int16_t* row);
bool win_proc_list_has_selection();
// The item id of the first selected entry, 0 for none.
int16_t win_proc_list_first_selected_id();
// The batch's current index: the first selected row, -1 for none.
void win_proc_list_current_from_selection();
// The list's row states copied into the entries (a person clicked); then, unless a run is
// choosing or processing, the current index from the selection.
void win_proc_list_selection_changed();

// What a status double-click on a row shows: the entry's stored error as plain text
// (`error_text`, true), or note 5000 + status (`note`); false when the row or its error
// record cannot be read: nothing is shown.
bool win_proc_list_status_report(int16_t row, std::string* error_text, int16_t* note);
void win_proc_list_show_status(int16_t row);
