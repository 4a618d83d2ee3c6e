// The settings window on screen: an MDI child of kind 4 that draws the model's frame, tab
// column and summary page, holds the list (a check-mark tree) and the nine buttons, and
// forwards clicks, keys and resizes to the model. Every routine does nothing while the window
// does not exist.
#pragma once

#include "controls/gdi_colors.h"

#include <cstdint>
#include <string>

struct window_record;

// Makes the window with the size kept in the preferences; the model's record gets it.
void win_set_view_open();
// The sizes a drag may give the window, for what it edits now.
void win_set_view_size_limits();
void win_set_view_show();
void win_set_view_hide();
void win_set_view_dispose();
// The window's title is set to `text` (plain text).
void win_set_view_title(const std::string& text);
void win_set_view_invalidate(const gdi_rect& r);
void win_set_view_invalidate_all();
// The nine buttons take the model's places and states; the list its rectangle.
void win_set_view_place_controls();
void win_set_view_enable_buttons();
// The tree shows the model's list and check marks.
void win_set_view_fill_list();
void win_set_view_sync_checks();
// Sizes the window's content area.
void win_set_view_size(int16_t width, int16_t height);
// The content size, and the height of the screen the window is on.
bool win_set_view_content_size(int32_t* width, int32_t* height);
int32_t win_set_view_screen_height();
// An Edit menu command on the window's focused text field (none while `busy`).
void win_set_view_edit(int32_t command, bool busy);
