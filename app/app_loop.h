// The main event loop: mode 1 drains the pending messages, mode 2 is the application's loop
// until the quit flag is set, mode 3 pumps until the queue is empty and then runs one step.
#pragma once

#include <cstdint>

void main_event_loop(int16_t mode);
void app_idle_process();
void app_idle_tasks();
void hi_update_cursor(bool force);
struct window_record;
// A program window became active or inactive (called by the MDI child windows and commands).
// The busy cursor for the processing state joins event_activate with the cursor module.
void event_activate(window_record* window);
void event_deactivate(window_record* window);

// Takes one message with the blocking call, translates and dispatches it.
void app_pump_one_message();

// Number of times the idle tasks have run (for tests and diagnostics).
int64_t app_idle_task_count();
