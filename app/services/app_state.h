// The program's state that every wing reads: the application record, the product title, the
// frame window that boxes belong to, whether dialogs may be shown and whether anyone watches.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

// Application state, all cleared when the run starts.
struct app_state {
    bool quit;
    bool system_ready;
    bool clipboard;
    bool main_loop_running;
    int16_t app_res_file;     // the application's resource file, -1 while not open
    uint32_t last_event_tick;
    int16_t last_cursor;
    bool startup_display;
    int16_t processor_count;  // 0..32
};

extern app_state g_app;

// The product title "Zentrel VO".
const char* app_get_title();

// The frame window, the owner of every box the program shows; null before the frame exists
// and after it is gone. The frame records itself here.
w32_hwnd app_frame_window();
void app_set_frame_window(w32_hwnd frame);

// Quiet: no dialog while a command runs for a script or another program; quiet open: no
// dialog while files handed over are opened.
void app_set_quiet();
void app_clear_quiet();
void app_set_quiet_open();
void app_clear_quiet_open();
// No dialog may be shown: quiet, running unattended, or opening files handed over.
bool app_no_user_dialogs();
bool app_quiet_or_unattended();

// Whether anyone can see a window and answer a question: false on a machine with no
// display and on the offscreen platform.
bool app_user_present();
// Reports and questions go to standard error (and the error log with -log), never to a box:
// a command-line job runs, or the program runs where nobody sees a box (w32_set_no_user).
bool app_nobody_watching();
