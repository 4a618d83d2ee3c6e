// Lower layers report errors through these two calls; the shell installs its central error
// report at start-up. Until then (tools, tests) a report is written to standard error.
#pragma once

#include <cstdint>

using error_report_text_fn = void (*)(int16_t code, const char* text);
using error_report_fn = void (*)(int16_t code, int16_t message_id);

// Either may be null to go back to standard error.
void error_hook_install(error_report_text_fn report_text, error_report_fn report);

// Reports `text` with the error code; -999 means already reported and says nothing.
void error_report_text(int16_t code, const char* text);
// Reports the error message numbered `message_id` of the application's resource file.
void error_report(int16_t code, int16_t message_id);
