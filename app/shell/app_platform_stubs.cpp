/*
 * Answers toolkit calls that have no work to do here. Only help_show_balloon has an effect,
 * passing a help record's text to the status bar; the others return at once with 0, false or
 * nothing, and no state is kept between calls.
 */
#include "app/shell/app_platform_stubs.h"

#include "app/shell/app_menu_resources.h"

#include <algorithm>
#include <string>

int16_t help_show_balloon(const uint8_t* help_message, size_t size)
{
    // Two bytes and the length byte must be there; with a smaller size the unsigned size - 3 below
    // would wrap to a huge number.
    if (!help_message || size < 3)
        return 0;
    // A length byte of 40 in a record of 20 bytes gives 17 characters.
    const size_t length = std::min<size_t>(help_message[2], size - 3);
    const std::string text(reinterpret_cast<const char*>(help_message + 3), length);
    status_bar_set_text(true, text.c_str());
    return 0;
}

bool help_balloon_shown()
{
    return false;
}

int16_t help_remove_balloon()
{
    return 0;
}

int16_t ae_process_event(const event_record*)
{
    return 0;
}

void wm_hilite_window(window_record*, bool) {}

void wm_drag_window(window_record*, w32_point, const qt_rect&) {}

void wm_draw_grow_icon(window_record*) {}

int32_t wm_grow_window(window_record*, w32_point, const qt_rect&)
{
    return 0;
}

void wm_idle_controls(window_record*) {}

// The handler is not stored, so nothing here ever calls it.
int16_t drag_install_tracking_handler(drag_handler, window_record*, void*)
{
    return 0;
}

int16_t drag_install_receive_handler(drag_handler, window_record*, void*)
{
    return 0;
}

int16_t drag_remove_tracking_handler(drag_handler, window_record*)
{
    return 0;
}

int16_t drag_remove_receive_handler(drag_handler, window_record*)
{
    return 0;
}

int16_t drag_count_items(void*, uint16_t*)
{
    return 0;
}

int16_t drag_get_item_reference(void*, uint16_t, uint32_t*)
{
    return 0;
}

int16_t drag_get_flavor_size(void*, uint32_t, uint32_t, int32_t*)
{
    return 0;
}

int16_t drag_get_flavor_data(void*, uint32_t, uint32_t, void*, int32_t*, uint32_t)
{
    return 0;
}

int16_t scrap_export()
{
    return 0;
}

int16_t scrap_import()
{
    return 0;
}

// Menu 360 keeps no state here: there is nothing to clear.
int16_t menu_360_init()
{
    return 0;
}

int16_t menu_360_command(int32_t)
{
    return 0;
}

void win_stub_noop() {}
