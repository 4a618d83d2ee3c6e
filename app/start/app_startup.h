// The application run: the application state the rest of the program reads, the start-up of
// every service in a fixed order, and their shut-down.
#pragma once

#include "app/services/app_state.h"

#include <cstdint>


// The application run; returns 0, a negative error when the resource file cannot be opened,
// or the error of a service that failed to start (then nothing else runs).
int16_t generic_window_startup();
void init_system();
int16_t app_check_valid_pc();
int16_t app_init_program();
void app_clean_up();
// Ends the process at once, without clean-up.
[[noreturn]] void app_exit_to_shell();
int16_t multiprocessor_init();
int16_t mp_get_cpu_info(int16_t* count, int16_t* kind, int16_t* flag);
int16_t app_network_register();
int16_t app_windows_init();
void app_windows_shutdown();

// Free-memory figure the start-up checks (bytes); tests replace it to meet the limit.
using app_free_memory_fn = int64_t (*)();
void app_startup_set_free_memory_probe(app_free_memory_fn probe);
