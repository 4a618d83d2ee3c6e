// Window event tables: each document window maps event ids to routines; the shell and the
// list layer raise events by id. The arguments are pointer-sized: some events carry the
// address of a text (event 12 of the batch window: the path of a file to add).
#pragma once

#include <cstdint>

using win_event_routine = void (*)(intptr_t a, intptr_t b, intptr_t c);

bool win_set_button_proc(int16_t id, win_event_routine routine);         // batch window
bool win_set_button_proc_events(int16_t id, win_event_routine routine);  // event-stream window
bool win_set_button_proc_input(int16_t id, win_event_routine routine);
bool win_set_button_proc_output(int16_t id, win_event_routine routine);
bool win_set_button_proc_wizard(int16_t id, win_event_routine routine);
// The settings window: 1 mouse down (a mouse record), 2 key (time, key), 3 resized (width, height),
// 4 a vertical scroll bar's message (its two words), 5 Tab or Shift+Tab in a control (1 forward or
// 0 back, the control).
bool win_set_button_proc_settings(int16_t id, win_event_routine routine);

void win_event_process(int16_t id, intptr_t a, intptr_t b, intptr_t c);
void win_event_events(int16_t id, intptr_t a, intptr_t b, intptr_t c);
void win_event_input(int16_t id, intptr_t a, intptr_t b, intptr_t c);
void win_event_output(int16_t id, intptr_t a, intptr_t b, intptr_t c);
void win_event_wizard(int16_t id, intptr_t a, intptr_t b, intptr_t c);
void win_event_settings(int16_t id, intptr_t a, intptr_t b, intptr_t c);
