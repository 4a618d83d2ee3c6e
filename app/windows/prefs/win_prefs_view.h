// The preferences dialog's window: a modal dialog of the program's own controls over the
// frame, showing the model's values and handing back what the person left in its fields.
#pragma once

#include "app/windows/prefs/win_prefs.h"

#include <cstdint>

// Shows the dialog with `values` and waits for OK or Cancel (or the close box, or a quit
// request, which cancel). IDOK leaves the fields' values in `values`, each having passed
// win_prefs_check; IDCANCEL leaves `values` as they were. A test's modal hook (kind
// "preferences") or an unattended run answers in a person's place, with `values` unchanged.
int32_t win_prefs_view_run(win_prefs_values* values);
