// The application commands that other programs reach (remote control, automation and
// scripting events) beside the menus: starting with a destination and the close-source flag,
// a destination for the selected rows, selecting by setting and saving the batch log.
#pragma once

#include <cstdint>

// The close-source flag: the input window is closed after each job while it is set. The
// driver clears it when it starts.
void app_set_close_source(bool on);
bool app_close_source_after_job();
// Installs the flag where the driver reads and clears it.
void app_remote_commands_install();

// A setting's name from another program: a name, never a path that could reach outside the
// settings folder ("/" or "..").
bool app_is_plain_setting_name(const char* name);

// Makes `folder` (when not null or empty) the batch's default destination, stores the
// close-source flag, then starts: the result of the first step that fails, else of the start.
int16_t cmd_start_with_destination(const char* folder, bool close_source);
// The destination of the selected rows, from a destination text.
int16_t cmd_set_destination(const char* text);
// Selects the rows of the setting (its name in the settings folder's letter case); 0.
int16_t cmd_select_by_setting(const char* name);
// Saves the batch log as text where the user says.
int16_t cmd_save_log();
