/*
 * Answers the progress messages of a movie operation by opening, moving and closing one progress
 * window. g_open carries over between calls, so updates and closes act only on a window that was
 * really opened, and a second open is ignored.
 */
#include "app/shell/app_movie_progress.h"

#include "app/services/app_state.h"
#include "app/shell/app_frame.h"
#include "base/text_res.h"
#include "platform/win/controls.h"
#include "platform/win/win.h"

#include <algorithm>
#include <string>

namespace {

// 1.0 in 16.16 fixed point: 0x8000 is a half-filled bar.
constexpr uint32_t whole = 0x10000;
constexpr int16_t text_flattening = 23000;
bool g_open = false;

const char* step_name(int16_t message)
{
    switch (message) {
    case 0: return "open";
    case 1: return "update";
    case 2: return "close";
    default: return "";
    }
}

}  // namespace

int16_t qvr_movie_progress_proc(int16_t message, int16_t operation, uint32_t percent)
{
    const std::string text = operation == 1 ? text_res_get(text_flattening) : "";
    // A message the hook takes leaves g_open untouched.
    if (w32_tell_modal_hook("movie_progress", text.c_str(), step_name(message), percent))
        return 0;
    switch (message) {
    case 0:
        // Nobody sees a window in a run without a display: none is made.
        if (!g_open && w32_display_usable() && !w32_no_user())
            g_open = w32_progress_open(app_frame_window(), app_get_title(), text.c_str(), int32_t(whole));
        break;
    case 1:
        // Clamped while still unsigned, so 0x18000 becomes 0x10000 and no large value turns
        // negative in the cast.
        if (g_open)
            w32_progress_set(int32_t(std::min(percent, whole)));
        break;
    case 2:
        if (g_open)
            w32_progress_close();
        g_open = false;
        break;
    default: break;
    }
    return 0;
}
