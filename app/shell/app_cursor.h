// The mouse cursor and the mouse position as the program windows see them: cursor kinds shown
// over the project window while it is the active window, the wait cursor and the cursor of the
// processing state, and the mouse in the current port's coordinates.
#pragma once

#include <cstdint>

// Shows a cursor kind over the project window when it is the active window: 0 and 4 the wait
// cursor, 1 the text cursor, 2 the cross, 3 and 1005 the four-way arrow, 8 the arrow, 1006 the
// program's own; every other kind changes nothing.
void hi_set_cursor(int32_t kind);
void hi_set_arrow_cursor();
// 0 shows the wait cursor; 1 the cursor that fits the processing state; other values nothing.
void hi_set_busy_cursor(uint8_t state);

struct hi_point {
    int16_t v;
    int16_t h;
};
// The mouse position in the current port's coordinates: those of the program window whose
// port it is, else the screen's. 1 when read; 0, with nothing read, while the program quits.
int16_t hi_get_mouse(hi_point* out);

// For the program's own drag loops: lets pending input in, then answers whether the left
// button is still down, with the mouse in the current port's coordinates as hi_get_mouse
// reads it. While the program quits the button counts as released.
bool hi_button_down(hi_point* out);

// What the cursor asks of the input window: the cursor its editing mode wants at the mouse
// (0 for the arrow; the crop and event marquees choose theirs). Null until that window is
// built.
struct hi_cursor_services {
    int16_t (*input_window_cursor)() = nullptr;
};
hi_cursor_services& hi_cursor_hooks();
