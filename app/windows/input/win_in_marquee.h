// The crop marquee on the input window: the click on the picture, the outline's animation each
// loop turn, its redraw after the picture, and the cursor over the picture. The marquee's
// reckoning lives in win_in_crop.h; this is where it meets the window, the mouse, the clock,
// the source adapter and the batch item.
#pragma once

#include "app/windows/input/win_in_crop.h"

#include <cstdint>

struct window_record;

// A click at (h, v) (window coordinates) that no control, disclosure box or graph took.
void win_in_crop_click(int16_t h, int16_t v);
// Each loop turn: the outline marches on.
void win_in_crop_idle();
// After the picture was drawn again: the outline (and its handles) back at their phase.
void win_in_crop_redraw();
// The movie moved on: the outline's phase advances while cropping is on and the crop is
// smaller than the source.
void win_in_crop_movie_moved();
// Whether the marquee chooses the cursor (the window in front, a video source, cropping by
// hand on, the mouse over the picture) and which: 0, 2, 1005 or 1006.
bool win_in_cr();
int16_t win_in_crop_cursor();
// The crop was removed (a crop aspect was chosen): the source crops nothing either and the
// item keeps no picture size for it.
void win_in_crop_cleared(int16_t item_index);
// Installs the cursor service.
void win_in_crop_install();
// The mouse over the window during a marquee's drag: where it is in the window's port and
// whether the button is down. A resting mouse is read again a moment later, not at once.
win_in_mouse_sample win_in_read_mouse(window_record* window);
