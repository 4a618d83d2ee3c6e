/*
 * Edits a copy of the preferences: the model reads the record into plain values, the view changes
 * them, and on OK they go back to the record before the batch and the file follow.
 */
#include "app/windows/prefs/prefs_dialog.h"

#include "app/commands/app_window_services.h"
#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/windows/prefs/win_prefs.h"
#include "app/windows/prefs/win_prefs_view.h"
#include "batch/batch_queue.h"
#include "platform/win/win.h"

void prefs_dialog_run()
{
    win_prefs_values values = win_prefs_fill(g_prefs);
    if (win_prefs_view_run(&values) != IDOK)
        return;
    win_prefs_store(values, &g_prefs);
    // The batch looks for an AVI file's sound companion as each file is added.
    batch_set_companion_sound(values.auto_connect);
    w32_invalidate(app_frame_window());
    // The record already holds the new values when the write fails; the error is reported and
    // nothing here is rolled back.
    if (const int16_t error = prefs_update())
        report_error(error, 3001);
}

void prefs_dialog_install()
{
    app_window_services().prefs_dialog = prefs_dialog_run;
}
