// Dragging the movie controller's slider in the input window: while the button stays down after
// a click in the slider, the movie's time follows the mouse along it (clamped to its ends) and
// the picture is shown at each new place.
#pragma once

#include <cstdint>

class media_view;
class qt_movie_controller;
struct window_record;

// The slider's point a mouse position stands for: its row, and the position held inside it.
// False when the click at (h, v) did not start in the slider.
bool win_in_slider_start(const qt_movie_controller& controller, int16_t h, int16_t v);
int16_t win_in_slider_column(const qt_movie_controller& controller, int16_t h);

// Follows the held button from a click at (h, v); nothing unless the click was in the slider.
// Returns the movie time the drag ended at (-1 when there was no drag).
int32_t win_in_slider_drag(window_record* window, media_view& view, qt_movie_controller& controller, int16_t h,
                           int16_t v);
