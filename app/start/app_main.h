// The program entry: platform checks, the hand-over to a running copy, start-up of the
// platform services, the application run and the final shut-down. Its result is the exit code.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

int app_win_main(w32_hinstance instance, w32_hinstance previous, const char* command_line, int32_t show_command);
// True when this copy must end because a copy of the same program file runs and has been
// given the command line (or refused it).
bool app_second_instance_handoff(w32_hinstance instance, const char* command_line);
// The program file's full path (at most 255 characters); nothing for a null buffer.
void sys_get_module_path(char* buffer);
int32_t sys_get_screen_size(int32_t* width, int32_t* height);
// The frame of another running copy found at start-up, or null.
w32_hwnd app_other_frame();
// False when this copy started without a session bus: no other copy can find it or ask its
// frame anything.
bool app_reachable_by_other_copies();
// The display went away under the program (the toolkit is ending the process): the jobs are
// interrupted as by SIGHUP, the same shut-down as any other quit runs without the display, and
// the process ends with the program's exit code.
[[noreturn]] void app_display_lost();
