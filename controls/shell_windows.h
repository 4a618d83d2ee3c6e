// The shell's window routines: placing a window by the size of its client area, the caption
// height, bringing a window to the front, the toggle icon drawn on a window, and the offsets of
// a check-mark tree's window words.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

// Places the window at (x, y) with a frame that gives its client area the size asked for
// (the frame's caption and borders added); `flags` are the SWP_ flags of the window layer.
bool win32_set_window_pos_client(w32_hwnd window, w32_hwnd insert_after, int32_t x, int32_t y, int32_t client_width,
                                 int32_t client_height, uint32_t flags);
int32_t win32_caption_height();
void win32_set_foreground(w32_hwnd window);
// Draws "TOGGLE2" when the flag's low byte is not 0, else "TOGGLE1", with its top-left corner
// at (x, y) of the window, through a device context of the window taken for the drawing.
void win_draw_toggle_icon(w32_hwnd window, int32_t x, int32_t y, uint32_t flag);
// The window words that hold a check-mark tree's change and folder routines.
inline constexpr int32_t win32_extra_long_32() { return 32; }
inline constexpr int32_t win32_extra_long_12() { return 12; }
