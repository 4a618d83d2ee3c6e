// The event-stream window on screen: the MDI child of kind 10 from window resource 9000 with
// the event list control, the bar of five buttons and the frame around the bar. It fills the
// model's view slots and the list painter's slot, and hands clicks, row choices and resizes to
// the model.
#pragma once

// Start-up: the model's record, the view's slots, the list painter, the notice of a refilled
// list and the commands' slots that open the window and act on it.
void win_events_install();
