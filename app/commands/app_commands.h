// The application commands: the one entry point for every way the program is driven (the
// menus and the frame's close box, the batch window's buttons, remote control, automation and
// command-line jobs). Each command checks its preconditions against the encoding state and
// the batch; the commands join here with the modules they act on. Results: 0, -1 for
// cancelled or refused, else an error code.
#pragma once

#include "app/services/app_state.h"
#include "platform/toolbox/tb_files.h"

#include <cstddef>
#include <cstdint>

// The quit request (File menu Exit, the frame's close box and Alt+F4 through Exit, remote
// control and automation). While no job runs the program ends after the current turn of the
// main loop, without asking. `confirm` asks before a running job is stopped.
void app_request_stop(bool confirm);

// Set when a quit was asked while a job ran: the job's close then quits the program.
extern bool g_quit_after_stop;
// The batch is paused: the driver holds the running job at a frame boundary until the Pause
// command is given again, or Encode resumes it.
extern bool g_paused;

// Opens or creates the batch file at `path`.
int16_t cmd_open_batch(const char* path);
// The Open item: a note, nothing more.
int16_t cmd_open();
int16_t cmd_file_noop(const tb_fsspec* file_spec);
int16_t cmd_select_all();
int16_t cmd_select_none();
int16_t cmd_remove_selected(bool ask);
int16_t cmd_find_entry(const char* file_name, const char* setting_name);
// Adds the file with the setting (its letter case taken from the settings folder) and the
// destination text.
int16_t cmd_add_file(const char* path, const char* setting_name, const char* destination);
// Selects the file's row and applies the setting list (entries of 256 bytes, up to the first
// empty one, at most 100) to it.
int16_t cmd_apply_settings_to_file(const char* path, const char* setting_name, const char (*list)[256]);
void cmd_set_status(const char* text);
// Makes `folder` the batch's default destination.
int16_t cmd_choose_default_destination(const char* folder);
// Start, or resume when paused.
int16_t cmd_start();
// Pauses a running batch, or resumes a paused one: 0, or -1 when nothing runs or the job's
// encoder cannot be held (the hardware MPEG-2 encoder).
int16_t cmd_pause();
// Streaming-server base URLs (1 RealServer, 2 Windows Media, 3 QuickTime), kept with a
// trailing "/": in the preferences, or in the current setting when it carries its own URL.
// -1 (nothing stored) when the URL with its "/" does not fit the 1,024-byte field.
int16_t cmd_set_server_url(int32_t which, const char* url);
int16_t cmd_set_server_url_1(const char* url);
int16_t cmd_set_server_url_2(const char* url);
int16_t cmd_set_server_url_3(const char* url);

// The import command: asks for an event-stream file (".kxes") and imports it as the current
// source's events, into the event list and the event table. -1 when cancelled, else the
// result of reading the file.
int16_t cmd_import_event_text();
// The export command: asks where to save the current source's events (proposing
// "EventStream.kxes") and writes them there as an event-stream file. -1 when cancelled, else
// the result of writing; a file that was there stays whole until the new one is complete.
int16_t cmd_export_event_stream();

// Gives `name` the letter case of the setting file of that name in the settings folder, and
// turns the "category/name" form the settings summary prints into the setting's name; a name
// no setting file matches is kept as it is. Always 0.
int16_t setting_name_fix_case(char* name, size_t size);

bool app_is_idle();
