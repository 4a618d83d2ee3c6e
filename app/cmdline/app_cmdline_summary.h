// The command line's "summary" job: the settings summary of one named setting, or of every
// setting in the settings folder, printed on standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Prints the summaries of setting `name`, or of every listed setting when `name` is empty
// (sorted by category folder, then name), to `out`. Each setting is a line "[category/name]",
// then one line per category whose text is not empty, "<category><tab><text>", and a line
// "<category>+<tab><text>" for the settings window's longer wording where it differs. The
// current setting is as it was afterwards. 0, or the error of a setting that could not be
// loaded (its name in `failed`).
int16_t app_print_setting_summaries(const char* name, std::FILE* out, std::string* failed);
