// The subclass of the focusable dialog-item controls: a Tab typed in one asks its window to
// move the focus to the next (Shift: previous) item, and each character typed in a text field
// is reported to the field's item as a hit.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

inline constexpr int32_t ctl_subclass_table_size = 400;

int16_t ctl_subclass_init();
// Subclasses a control of item `index` (kind 1-7). When all 400 entries are taken, entries of
// controls that are gone are freed first; with none free the control stays as it is. Answers
// the control's previous procedure (null when it was not subclassed).
w32_wndproc ctl_subclass_register(w32_hwnd control, int32_t index, int16_t kind);
// Frees the entry of a control that is gone (a dialog item disposed of), so a window that
// makes its controls anew at each change never fills the table.
void ctl_subclass_forget(w32_hwnd control);
// Whether a control is in the table (for tests and diagnostics).
bool ctl_subclassed(w32_hwnd control);
w32_lresult ctl_subclass_proc(w32_hwnd control, uint32_t message, w32_wparam wparam, w32_lparam lparam);
// Reports each character typed in the edit control to its item's action routine.
void ctl_edit_subclass(w32_hwnd edit);
w32_lresult ctl_edit_proc(w32_hwnd edit, uint32_t message, w32_wparam wparam, w32_lparam lparam);
