#include "app/start/app_events_input.h"

#include "app/windows/events/win_events_hooks.h"
#include "app/windows/input/media_events_marquee.h"
#include "app/windows/input/win_in.h"
#include "app/windows/input/win_in_view.h"

void app_events_input_install()
{
    win_events_hook_table& hooks = win_events_hooks();
    hooks.input_open = [] { return win_in_now().window != nullptr; };
    hooks.input_end_crop = win_in_eoc;
    // The mode lives in the input window's record: 0 and 1 (its crop marquee) are its own; what
    // a click does in mode 2 belongs to the hotspot marquee.
    hooks.input_set_marquee_mode = [](int16_t mode) { win_in_now().marquee_mode = mode; };
    hooks.input_redraw_now = [](uint32_t parts) { win_in_invalidate(parts, true); };
    hooks.input_seek = [](int32_t time) {
        if (media_view* view = win_in_get_media_view())
            view->set_current_time(time);
    };
    media_events_install();
}
