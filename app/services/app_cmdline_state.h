// The command line the program reads: the job it asks for with its options, the folder its
// relative paths are taken from, the exit code, and the error log written in command-line
// mode. The parser (app/cmdline) fills it; every wing reads it.
#pragma once

#include <cstddef>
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

// One command line: the job it asks for with its options, the folder its relative paths are
// taken from, and what running its job produced. The program's own command line is one; each
// line another copy hands over is another, so running one never changes another.
struct cmdline_record {
    int32_t kind = cmdline_job_none;
    std::string file_name;
    std::string setting_name;
    std::string destination;
    bool debug = false;
    bool recursive = false;
    bool noprocess = false;
    bool noquit = false;
    bool automation = false;  // started by the session bus for an automation client
    bool nodelete = false;
    bool add = false;
    bool log = false;
    bool nologo = false;
    bool mirror = false;
    std::string wm_server;
    std::string real_server;
    std::string qt_server;
    std::string folder;          // the working folder of whoever gave the line
    std::string error_log_path;  // "QVRErrorLog.txt" in that folder
    int32_t exit_code = 0;       // 0, or 1 once the job failed or wrote an error-log line
    bool handed = false;         // handed over by another copy, which waits for its result
    std::string report;          // for a handed-over line: the lines its job reported
    std::string temp_batch;      // the batch file a "file" job made for itself
};

// The current folder, which the program's own relative paths are taken from ("." when it
// cannot be read).
std::string app_cmdline_working_folder();
// Makes `record` the command line the program reads while its job runs; null: the program's
// own again.
void app_cmdline_use(cmdline_record* record);
// The program's own command line, and the one being run.
cmdline_record& app_cmdline_own();
cmdline_record& app_cmdline_current();
// The folder relative paths of the line being run are taken from.
const char* app_cmdline_folder();
// The sizes of the record's fields: file, setting, temporary batch and log paths; server URLs.
inline constexpr size_t app_cmdline_path_field = 260;
inline constexpr size_t app_cmdline_server_field = 1024;
// Writes "zentrel: <text>" on standard error; a handed-over line also keeps it for its sender.
void app_cmdline_say(const std::string& text);

// A job was given and "-noprocess" is off: errors go to the error log, the batch runs
// unattended.
bool app_command_line_mode();
bool app_log_option();
bool app_debug_option();
// True unless "-nologo".
bool app_splash_on_top();
// "-noquit" is off.
bool app_quit_when_done();
// The exit code of the program's own command line: 0, or 1 once its job failed or wrote an
// error-log line.
int32_t app_exit_code();
// Full path of "QVRErrorLog.txt" in the folder of the line being run.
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
