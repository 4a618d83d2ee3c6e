// Drawing the pane groups' frames, and the partial redraw after a change: a snapshot of every
// group's place and visible controls before the change, compared afterwards, so that only the
// groups that moved, grew or changed their controls are invalidated.
#pragma once

#include <cstdint>

void win_set_groups_snapshot();
bool win_set_groups_snapshot_pending();
void win_set_groups_redraw_changed();
// Draws the frames of the shown groups and the space below them into the current port: when
// the next group does not fit, that space shows text 23029.
void win_set_draw_groups();
void win_set_draw_group_frame(int16_t item);
