// The command line's parser: the program's own line and the lines other copies hand over
// become command-line records (app/services/app_cmdline_state.h), which the rest of the
// program reads.
#pragma once

#include "app/services/app_cmdline_state.h"

#include <cstdint>
#include <string>

// Parses a command line into `out`, relative paths to be taken from `folder`; `handover` is 1
// for a line handed over by another copy. The job of a handed-over line runs as it would have
// run in the copy that gave it: it is neither forced to add to the batch nor kept from
// starting, so that no job is lost. 0, or -3 ("-d" without a folder), -4 / -5 / -6 (batch /
// file / text job without its file or with an extra argument), -7 / -8 / -9 (a server option
// without a URL or with one of 1,024 characters or more), -10 (a summary job naming more than
// one setting, or one of 260 bytes or more).
int16_t app_parse_command_line_into(const char* text, int32_t handover, const std::string& folder,
                                    cmdline_record* out);
// Parses the program's own command line (relative to the current folder) and makes it the one
// the program reads.
int16_t app_parse_command_line(const char* text, int32_t handover);
// Joins program arguments into one command line that the parser splits back into the same
// arguments: an argument with a blank or a double quote, or an empty one, goes inside double
// quotes, its double quotes written \" (backslashes right before one doubled).
std::string app_join_arguments(int count, const char* const* args);
// One line saying what is wrong with a command line the parser refused (its error code).
const char* app_cmdline_error_text(int16_t error);

