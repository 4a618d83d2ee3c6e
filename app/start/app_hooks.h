// What the shell gives the layers beneath it: the engine's view of the shell (dialogs,
// questions, the preferences it reads, the streaming server addresses), the batch run's
// sounds, the end of a command-line run and the FTP sites of its destinations, and the
// source classes of the layers above the framework.
#pragma once

#include <cstdint>

void app_engine_ui_install();
// The frame's remote control and hand-over of jobs, the main loop's turn of the jobs and its
// stop request.
void app_shell_hooks_install();
void app_batch_shell_install();
void app_source_classes_install();
// The shell's preferences the QuickTime input reads.
void app_input_env_install();

// The engine numbers the streaming servers after the output formats (1 QuickTime,
// 2 RealMedia, 3 Windows Media); the server commands and the preferences number them 1
// RealMedia, 2 Windows Media, 3 QuickTime. 0 for a number that names no server.
int32_t app_command_server_of(int16_t engine_server);
