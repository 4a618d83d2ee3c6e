#include "app/app_commands.h"

#include "app/app_alerts.h"
#include "app/app_startup.h"
#include "base/text_res.h"
#include "engine/process_state.h"

bool g_quit_after_stop = false;

// With a job running the request asks first when `confirm` is set, then stops the job; the
// job's close ends the program. Saving the current setting first joins here with the
// preferences.
void app_request_stop(bool confirm)
{
    // Before the driver starts (or after it ends) no job can run either.
    const int16_t state = process_get_state();
    const bool job_running = state == process_compressing || state == process_open || state == process_suspended;
    if (!job_running) {
        app_quit();
        return;
    }
    if (confirm && !hi_confirm(text_res_get(6008)))
        return;
    g_quit_after_stop = true;
    process_stop(false);
}
