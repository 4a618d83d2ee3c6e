// The batch window's model, the parts that stand without the batch: its status line, fitting
// a preview into its area, and the files chosen in the open-file dialog. The rows, the
// selection and adding files join the batch queue through app_batch_ops.
#pragma once

#include "base/hook.h"

#include <cstddef>
#include <cstdint>

// The status text (at most 249 bytes, cut before a character that would not fit whole). A
// null text keeps the current one and shows it again. While the start-up splash shows a
// status line the text goes there only; while the program quits nothing more is shown;
// otherwise the batch window's status box is redrawn, a registered controller is told and
// the frame's status bar shows "Batch Status: " and the text.
void win_process_set_status(const char* text);
const char* win_process_status();
// The length of the longest start of `text` of at most `limit` bytes that ends between two
// UTF-8 characters (a damaged sequence counts byte by byte).
size_t win_process_utf8_prefix(const char* text, size_t limit);

// What the batch window adds to the model while it is built into the program: its status box
// is drawn again when the status changes. Empty slots leave the window out.
struct win_process_view_hooks {
    hook<void()> draw_status;
    // The window made, or brought to the front (Windows menu, batch window).
    hook<int16_t()> create_entry;
    // A preset chosen in the batch window's pop-up: its item and group command.
    hook<void(int32_t item, int32_t group_command)> preset_select;
};
win_process_view_hooks& win_process_view();

// A rectangle of 16-bit edges.
struct win_rect {
    int16_t top, left, bottom, right;
};
// Shrinks `source` to fit `bounds` (never enlarging it, keeping its aspect) and writes the
// result, with its top left at (0, 0), into `bounds`.
void win_process_fit_rect(const win_rect& source, win_rect* bounds);

// The open-file dialog's multiple choice: the folder, a NUL, each name and a NUL, and one more
// NUL at the end (a single choice: the full path and two NULs). It is kept whole.
void win_process_set_selected_files(const char* buffer, int32_t size);
// 0 for an empty choice, 1 for a single path, else the number of names after the folder.
int32_t win_process_count_selected_files();
// The n-th chosen file (1-based) into `path` (`size` bytes): 0, or -1 with an empty path.
int16_t win_process_get_selected_file(int32_t n, char* path, int32_t size);

// The settings summary box: one text per tab 1 to 17 for the current setting, in the batch
// window's brief wording, empty for the tabs the setting does not offer. Computed after a
// setting is applied and whenever the batch asks for its summary to be drawn again.
void win_process_compute_summaries();
// The summary text of tab 1 to 17 (empty for any other).
const char* win_process_summary_text(int tab);
