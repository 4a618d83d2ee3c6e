// Notes, questions and sounds: message boxes titled with the product title, or error-log
// lines when the program runs from the command line with "-log".
#pragma once

#include <cstdint>

void hi_note(const char* text);
// Shows the 'MSGs' note of that number; a missing note shows nothing.
void hi_note_res(int16_t id);
// The common question box; true for Yes or OK.
bool alert_show(const char* text, bool yes_no, bool ok_cancel);
bool hi_confirm(const char* text);
bool hi_confirm_ok_cancel(const char* text);
// Sets the four parameter texts of alert substitution; a null text gives an empty one.
void debug_log_message(const char* t1, const char* t2, const char* t3, const char* t4);
const char* alert_param_text(int16_t index);
// 1001 the error chime, 1000 the success chime; only while the chime preference is on.
void hi_play_sound(int16_t id);
bool hi_control_key_down();
bool hi_has_drag_manager();
