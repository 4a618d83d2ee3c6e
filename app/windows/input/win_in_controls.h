// The input window's dialog items: the view and crop aspect pop-ups (1001, 1002), the
// interlaced check box (1007) and the panels' buttons (1003 setting, 1004 changes, 1006
// destination), and the window's answer to them.
#pragma once

#include "controls/shell_dialogs.h"
#include "platform/win/win.h"

#include <cstdint>

enum : int32_t {
    win_in_item_view_aspect = 1001,
    win_in_item_crop_aspect = 1002,
    win_in_item_setting = 1003,
    win_in_item_changes = 1004,
    win_in_item_destination = 1006,
    win_in_item_interlaced = 1007,
};

// Makes the items on the window (none for a still; the pop-ups and the check box only with
// video), showing the item's view aspect, crop aspect and interlaced flag.
void win_in_controls_create();
// Places the items by the window's layout; the pop-ups and check box show only while the info
// area is open.
void win_in_controls_place(bool info_open);
void win_in_controls_enable(bool active, bool busy);
void win_in_controls_dispose();

// A dialog item's action: ids outside 1001-1007 are ignored. Works on the item and view the
// window shows, with or without the window on screen.
void win_in_control_action(w32_hwnd window, int32_t id, int32_t value);

// The custom aspect's question: 1 with the ratio filled in, anything else cancelled. The
// aspect dialog unless replaced.
using win_in_aspect_asker = int16_t (*)(const char* prompt, aspect_ratio_rec* ratio);
win_in_aspect_asker& win_in_custom_aspect_asker();
