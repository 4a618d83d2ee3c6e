// The main event loop: mode 1 drains the pending messages, mode 2 is the application's loop
// until the quit flag is set, mode 3 pumps until the queue is empty and then runs one step.
#pragma once

#include <cstdint>

void main_event_loop(int16_t mode);
// Sets the quit flag and wakes the loop, which ends after its current turn.
void app_quit();
void app_idle_process();
void app_idle_tasks();
void hi_update_cursor(bool force);
struct window_record;
// A program window became active or inactive (called by the MDI child windows and commands).
// Activation first shows the cursor of the processing state.
void event_activate(window_record* window);
void event_deactivate(window_record* window);

struct event_record;
// Translates one event record into the event routines; true when a media view took it.
bool event_dispatch_window(const event_record* event);
// Hands a key to the front program window.
void app_window_key_front(const event_record* event);

// Takes one message with the blocking call, translates and dispatches it.
void app_pump_one_message();

// Number of times the idle tasks have run (for tests and diagnostics).
int64_t app_idle_task_count();
