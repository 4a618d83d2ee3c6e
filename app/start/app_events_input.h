// The event-stream window's way into the input window beside it.
#pragma once

// Fills the event-stream window's input-window slots from the input window's own routines.
void app_events_input_install();
