// The batch window's commands on the selected rows that take a text from their caller: a
// destination, a setting document as the rows' own setting or as their modified setting, and
// selecting the rows that use a setting. Each stops at the first error and returns it; with
// no row selected nothing changes and the answer is 0.
#pragma once

#include "base/kx_string.h"

#include <cstdint>

// Every selected row's output goes where the destination text says (a folder path, with an
// optional file name, or an FTP address; empty for the default folder).
int16_t win_process_set_destination(const char* text);
// Every selected row gets the settings document as its own setting, named as the custom
// setting. A text that is not a settings document is refused (-1) before any row changes.
int16_t win_process_apply_custom(const kx_string& text);
// Every selected row gets the settings document as its modified setting (refused as above).
int16_t win_process_apply_setting_to_selected(const kx_string& text);
// Adds the rows whose setting has that name to the selection: 0 when one was found, else -1.
int16_t win_process_select_by_setting(const char* name);
