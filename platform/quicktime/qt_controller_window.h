// A window that shows a port (a 32-bit graphics world, such as the one a movie controller and
// its owner draw into) and hands the user's clicks and keys back as event records. It keeps
// no state of its own beyond the port and the handler: the model behind it decides.
// It needs the program's application object (the window layer makes it); without one no
// window is made.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie_controller.h"

#include <cstdint>

struct qt_controller_window_rec;
using qt_controller_window = qt_controller_window_rec*;

// Receives each event; returns whether it was handled.
using qt_controller_window_handler = bool (*)(const qt_event& event, void* ref);

// A window as large as the port's bounds; null without an application object or a port.
qt_controller_window qt_new_controller_window(qt_gworld port, qt_controller_window_handler handler, void* ref,
                                              const char* title);
void qt_dispose_controller_window(qt_controller_window window);
void qt_controller_window_show(qt_controller_window window);
// The port's pixels changed: the window paints them again.
void qt_controller_window_invalidate(qt_controller_window window);
// What the window shows, as the window draws it (tests): 32-bit pixels, pad red green blue.
bool qt_controller_window_grab(qt_controller_window window, qt_gworld* out);
// Delivers a click or a key to the window as the windowing system would (tests, automation):
// `key` is the character of a key press, 0 for a click at (h, v) with `option` held.
void qt_controller_window_send_click(qt_controller_window window, int16_t h, int16_t v, bool option);
void qt_controller_window_send_key(qt_controller_window window, uint8_t key);
