// Lower layers report errors through these two calls; the shell installs its central error
// report at start-up. Until then (tools, tests) a report is written to standard error.
#pragma once

#include <cstdint>

using error_report_text_fn = void (*)(int16_t code, const char* text);
using error_report_fn = void (*)(int16_t code, int16_t message_id);

// Either may be null to go back to standard error.
void error_hook_install(error_report_text_fn report_text, error_report_fn report);
bool error_hook_installed();

// Reports `text` with the error code; -999 means already reported and says nothing.
void error_report_text(int16_t code, const char* text);
// Reports the error message numbered `message_id` of the application's resource file.
void error_report(int16_t code, int16_t message_id);

// Yes/no questions of lower layers ("go on anyway?"); the shell installs its question box.
// The answer is true for no. Without a hook nobody is asked and the answer is yes.
using error_question_fn = bool (*)(int16_t code, const char* text);
void error_question_install(error_question_fn question);
bool error_question_installed();
bool error_question(int16_t code, const char* text);
