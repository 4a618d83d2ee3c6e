// Running the job of the parsed command line: building the batch from one file, a wildcard
// pattern or a batch text file, setting the destination and server URLs, and starting it.
#pragma once

#include <cstdint>
#include <string>

// Runs the parsed job: 0 or the error of the first command that failed (nothing is started
// then). Also after each command line handed over by another copy.
int16_t app_run_command_line_job();
// Before the batch file closes at exit (which discards its log): with "-log" in command-line
// mode, the batch log is saved as text in "QVRBatchLog.txt" beside the error log, replacing
// the one of an earlier run.
void app_command_line_save_batch_log();
// At exit: deletes the temporary batch file of a "file" job unless "-nodelete" or "-add".
void app_command_line_end();
// Whether the last job was done without a batch run: a batch whose every item is done, or a
// summary printed. It succeeded without starting anything.
bool app_command_line_job_complete();
// What went wrong in the last job, for the report; empty when it ran.
const char* app_command_line_job_failure();

// Adds every file that `pattern` (a folder, "/", and a pattern of "*" and "?") matches, and
// with `recursive` those of its sub-folders (names starting with "." are passed over, and a
// folder is entered once however many links lead to it). -1 when the pattern has no folder.
int16_t cmd_line_add_pattern(bool recursive, const char* pattern, const char* setting);
// With "-mirror" the file's folder up to and including its last "/"; else empty.
std::string cmd_line_mirror_folder(const char* path);
// A path that does not start at the root gets the current folder in front.
std::string app_make_absolute_path(const char* path);
// The temporary batch file of a "file" job, in the user's private temporary folder.
std::string app_command_line_batch_path();
