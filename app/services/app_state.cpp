/*
 * Keeps the application record, the frame window and the two quiet flags as globals, and combines
 * the flags with the process state to tell callers whether a box may be shown. The flags are plain
 * switches, not counters, so one clear undoes any number of sets.
 */
#include "app/services/app_state.h"

#include "app/services/app_cmdline_state.h"
#include "engine/process_state.h"

app_state g_app = {false, false, false, false, -1, 0, 0, false, 0};

namespace {

w32_hwnd g_frame_window = nullptr;
bool g_quiet = false;
bool g_quiet_open = false;

}  // namespace

const char* app_get_title()
{
    return "Zentrel VO";
}

w32_hwnd app_frame_window()
{
    return g_frame_window;
}

void app_set_frame_window(w32_hwnd frame)
{
    g_frame_window = frame;
}

void app_set_quiet() { g_quiet = true; }
void app_clear_quiet() { g_quiet = false; }
void app_set_quiet_open() { g_quiet_open = true; }
void app_clear_quiet_open() { g_quiet_open = false; }

bool app_quiet_or_unattended()
{
    return g_quiet || process_is_unattended();
}

bool app_no_user_dialogs()
{
    // Quiet open blocks dialogs only here; app_quiet_or_unattended does not report it.
    return app_quiet_or_unattended() || g_quiet_open;
}

bool app_user_present()
{
    return w32_display_usable() && !w32_display_offscreen();
}

bool app_nobody_watching()
{
    return app_command_line_mode() || w32_no_user();
}
