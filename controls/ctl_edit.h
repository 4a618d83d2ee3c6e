// Text-field editing through the native edit control that stands for a field: its selection,
// its activation and the clipboard commands of the Edit menu.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

// Selects the characters from `start` up to `end` (0 and 32767 select everything).
void edit_set_selection(int32_t start, int32_t end, w32_hwnd control);
// Both leave the field enabled: a field that loses the activation still takes the focus and
// the keys when it is clicked, as the edit control of a dialog does.
void edit_activate(w32_hwnd control);
void edit_deactivate(w32_hwnd control);
// Cut, copy, paste and clear of the field's selection, through the system clipboard.
void edit_move_to_clipboard(w32_hwnd control);
void edit_copy_selection(w32_hwnd control);
void edit_paste(w32_hwnd control);
void edit_clear_selection(w32_hwnd control);
