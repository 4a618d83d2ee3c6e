// The pane area's scroll bar, which steps by groups: position n - 1 shows the n-th visible
// group first. Its range is the number of steps that bring every group into view, so a page
// never scrolls past the last useful position.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

// Scroll codes of the bar's notifications.
enum : int16_t {
    win_set_sb_line_up = 0,
    win_set_sb_line_down = 1,
    win_set_sb_page_up = 2,
    win_set_sb_page_down = 3,
    win_set_sb_thumb_position = 4,
    win_set_sb_thumb_track = 5,
    win_set_sb_top = 6,
    win_set_sb_bottom = 7,
    win_set_sb_end_scroll = 8,
};

// The number of scroll steps for the groups' heights in the pane.
int16_t win_set_scroll_steps();
// Recomputes the range and sets the bar; a first shown group past the range is brought back.
void win_set_adjust_scrolls();
// A scroll action: the bar's new position, and the first shown group moved with it. `handled`
// is -1 for thumb tracking, top and bottom, which are not handled, else 0.
void win_set_scroll_action(int16_t code, int16_t thumb, int16_t* handled);
// End of a scroll: the first shown group follows the bar; the groups are placed again.
void win_set_scroll_hit(int16_t position);
// The settings window's answer to its pane scroll bar's WM_VSCROLL (the action, then on the
// end of the scroll the groups follow the bar): true when the message was the bar's.
bool win_set_panes_scroll_message(uint32_t message, w32_wparam wparam, w32_lparam lparam);
