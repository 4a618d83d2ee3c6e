// The detail pane on screen: its fifteen controls (pop-up menus, edit fields with their titles
// to the left, two push buttons) and the empty list's hint, made hidden when the window opens
// and shown as the pane's record says.
#pragma once

// Start-up: the pane's model slots of the window and its view slots.
void win_events_detail_view_install();
