// The command line: its parser, the state the rest of the program reads (command-line mode,
// logging, debug, exit code) and the error log written in command-line mode.
#pragma once

#include <cstdint>
#include <string>

enum : int32_t {
    cmdline_job_none = 0,
    cmdline_job_batch = 1,
    cmdline_job_file = 2,
    cmdline_job_text = 3,
    cmdline_job_nle = 4,
    cmdline_job_qtexp = 5,
    // Prints the summaries of one setting or of every setting, then ends.
    cmdline_job_summary = 6,
};

// Parses and stores a command line; `handover` is 1 for a command line handed over by another
// copy of the program (it starts "-add" and "-noprocess" as on). 0, or -3 ("-d" without a
// folder), -4 / -5 / -6 (batch / file / text job without its file or with an extra argument),
// -7 / -8 / -9 (a server option without a URL or with one of 1,024 characters or more), -10
// (a summary job naming more than one setting, or one of 260 bytes or more).
int16_t app_parse_command_line(const char* text, int32_t handover);

// Joins program arguments into one command line that the parser splits back into the same
// arguments: an argument with a blank or a double quote, or an empty one, goes inside double
// quotes, its double quotes written \" (backslashes right before one doubled).
std::string app_join_arguments(int count, const char* const* args);
// One line saying what is wrong with a command line the parser refused (its error code).
const char* app_cmdline_error_text(int16_t error);

// A job was given and "-noprocess" is off: errors go to the error log, the batch runs
// unattended.
bool app_command_line_mode();
bool app_log_option();
bool app_debug_option();
// True unless "-nologo".
bool app_splash_on_top();
// "-noquit" is off.
bool app_quit_when_done();
// 0, or 1 once an error-log line has been written.
int32_t app_exit_code();
// Full path of "QVRErrorLog.txt" in the folder current at the parse.
const char* app_error_log_path();

// The parsed job and its arguments.
int32_t app_cmdline_job_kind();
const char* app_cmdline_file_name();
const char* app_cmdline_setting_name();
const char* app_cmdline_destination();
bool app_cmdline_option(const char* option);  // "-recursive", "-mirror", "-add", ...
const char* app_cmdline_server(int32_t which);  // 1 RealServer, 2 Windows Media, 3 QuickTime

// Changed by the running job: a file without a setting turns "-noprocess" on; a batch text
// file gives the destination and the server URLs.
void app_cmdline_set_noprocess();
void app_cmdline_set_destination(const char* folder);
void app_cmdline_set_server(int32_t which, const char* url);
// A failed job or an error reported in command-line mode: the exit code becomes 1.
void app_cmdline_set_failed();

// Formats and appends one error-log line "<label> at <date> <time>: <message> (<code text>)"
// (without the parenthesis when the code text is empty); sets the exit code to 1. Returns 0.
int16_t error_log_line(const char* message, const char* code_text, const char* label);
// Appends a line and CR LF to the error log file, creating it when missing.
void error_log_append(const char* line);
