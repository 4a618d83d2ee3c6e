// Error reporting: a 16-bit code and a message go to a message box, the batch log or the
// error log; -999 means already reported and says nothing.
#pragma once

#include <cstdint>

inline constexpr int16_t err_already_reported = -999;

// Two argument texts (each cut to 255 characters) for the next report's "%s" places.
void set_error_args(const char* text1, const char* text2);
// Reports the 'ERRs' message of that number; a missing message reports nothing.
void report_error(int16_t code, int16_t message_id);
void report_error_text(int16_t code, const char* message);
// The text for an error code, written into `out` (256 bytes); returns `out`.
char* error_code_text(int16_t code, char* out);
// A yes/no question with the message and the code text; true when the answer is no.
bool report_error_message(int16_t code, const char* message);
// Makes report_error_text and report_error the central reports of every lower layer.
void app_errors_install();
