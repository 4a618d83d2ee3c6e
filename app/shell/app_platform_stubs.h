// Services of the desktop toolkit the window and event code is written against that have
// nothing to do on this system, and the help texts the status bar shows in place of balloons.
// Each service that does nothing answers as the toolkit does when nothing happened, and writes
// nothing into its output arguments, so that its callers go on unchanged:
//   - no scripting event arrives from outside (the program calls its handlers itself);
//   - files dropped on the batch window come as the native drop message of its MDI child,
//     not through the drag services;
//   - a window is moved and sized by the window manager, never by a click in its content;
//   - the clipboard is the system's, shared by the text fields directly: nothing to convert
//     when the program goes to the background or comes back.
#pragma once

#include "app/shell/app_window_layer.h"

#include <cstddef>
#include <cstdint>

struct event_record;

// Shows a help message's text in the help part of the status bar: the record holds a
// length-prefixed text two bytes in (at most 255 characters, never past `size`). 0.
int16_t help_show_balloon(const uint8_t* help_message, size_t size);
bool help_balloon_shown();
int16_t help_remove_balloon();

int16_t ae_process_event(const event_record* event);

void wm_hilite_window(window_record* window, bool on);
void wm_drag_window(window_record* window, w32_point start, const qt_rect& bounds);
void wm_draw_grow_icon(window_record* window);
// The new size (height in the high word, width in the low word): 0, no new size.
int32_t wm_grow_window(window_record* window, w32_point start, const qt_rect& limits);
void wm_idle_controls(window_record* window);

using drag_handler = int16_t (*)(int16_t message, window_record* window, void* reference, void* drag);
int16_t drag_install_tracking_handler(drag_handler handler, window_record* window, void* reference);
int16_t drag_install_receive_handler(drag_handler handler, window_record* window, void* reference);
int16_t drag_remove_tracking_handler(drag_handler handler, window_record* window);
int16_t drag_remove_receive_handler(drag_handler handler, window_record* window);
int16_t drag_count_items(void* drag, uint16_t* count);
int16_t drag_get_item_reference(void* drag, uint16_t index, uint32_t* item);
int16_t drag_get_flavor_size(void* drag, uint32_t item, uint32_t flavor, int32_t* size);
int16_t drag_get_flavor_data(void* drag, uint32_t item, uint32_t flavor, void* data, int32_t* size, uint32_t offset);

int16_t scrap_export();
int16_t scrap_import();

// The menu without a place on the menu bar: none of its items does anything.
int16_t menu_360_init();
int16_t menu_360_command(int32_t item);

// Called round the making and disposal of windows; nothing to do here.
void win_stub_noop();
