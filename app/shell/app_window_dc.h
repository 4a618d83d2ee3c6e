// The program windows' device contexts: the window layer tells the drawing routines which port
// a native window has and shows it again after they drew on it; the toggle icons are drawn on
// a program window through them.
#pragma once

#include <cstdint>

struct window_record;

void app_window_dc_install();
// Draws the on or off toggle icon at (h, v) of the window's native window.
void win_draw_toggle(window_record* window, int16_t h, int16_t v, bool on);
