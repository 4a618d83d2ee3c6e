// The front window and the floating windows: which program window is in front, its activation
// call, and the floating windows that hide while the program is in the background and come
// back as they were. The window record's regions and flags are read here for their callers.
#pragma once

#include "app/shell/app_window_layer.h"

// The record of the active MDI child; null without one.
window_record* win_front_window();
// The highlight (nothing to draw here), then the window's activate procedure when it has one.
void win_call_activate_proc(window_record* window, bool active);
// The program goes to the background: each leading floating window of the window list keeps
// whether it was visible and is hidden; the front window is told it is inactive.
void float_windows_suspend();
// The program comes back: the floating windows that were visible are shown and activated, and
// the front window is told it is active.
void float_windows_resume();

// The content area and the whole window (content, caption and borders), in screen
// coordinates; empty for a window without a native window.
qt_rect win_get_content_region(window_record* window);
qt_rect win_get_structure_region(window_record* window);
using win_activate_proc = void (*)(window_record* window, bool active);
win_activate_proc win_get_activate_proc(window_record* window);
bool win_get_saved_visible(window_record* window);
void win_set_saved_visible(window_record* window, bool visible);
