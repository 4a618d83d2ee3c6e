// The application commands: the one entry point for every way the program is driven (the
// menus and the frame's close box, the batch window's buttons, remote control, automation and
// command-line jobs). Each command checks its preconditions against the encoding state and
// the batch; the commands join here with the modules they act on.
#pragma once

// The quit request (File menu Exit, the frame's close box and Alt+F4 through Exit, remote
// control and automation). While no job runs the program ends after the current turn of the
// main loop, without asking. `confirm` asks before a running job is stopped.
void app_request_stop(bool confirm);

// Set when a quit was asked while a job ran: the job's close then quits the program.
extern bool g_quit_after_stop;
