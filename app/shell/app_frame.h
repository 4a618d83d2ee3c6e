// The MDI frame: window classes, the frame with its status bar and MDI client, the frame's
// window procedure, the 100 ms timer that keeps the main loop turning, and the hand-over
// messages of a second copy of the program.
#pragma once

#include "app/services/app_state.h"
#include "platform/win/win.h"

#include <cstdint>

// The low and high 16 bits of a message parameter as signed values (positions may be negative).
inline int32_t app_signed_low(w32_lparam v) { return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF); }
inline int32_t app_signed_high(w32_lparam v) { return static_cast<int16_t>((static_cast<uint32_t>(v) >> 16) & 0xFFFF); }

// Private frame messages.
enum : uint32_t {
    msg_add_one_file = 1363,
    msg_list_context_menu = 1364,
    msg_program_path = 1365,
    msg_batch_title = 1366,
    msg_remote_first = 1367,
    msg_remote_last = 1399,
    msg_second_instance = 1408,
    // What became of a handed-over job (wParam its ticket): an atom with the answer of
    // app_jobs_state.
    msg_job_state = 1409,
    msg_apply_visibility = 1410,
    // The copy that handed a job over gave up waiting (wParam its ticket).
    msg_job_cancel = 1411,
};

inline constexpr uintptr_t frame_timer_id = 1234;
inline constexpr uint32_t frame_timer_ms = 100;
inline constexpr int32_t status_bar_height = 30;
inline constexpr int32_t status_bar_id = 12;

// The command callback (id, 0, 0) and the size and move callbacks (a, b, show state) share
// one shape.
using frame_geometry_fn = void (*)(int32_t a, int32_t b, int32_t c);
using frame_command_fn = frame_geometry_fn;
using frame_void_fn = void (*)();

int16_t win_mdi_init(w32_hinstance instance);
int16_t win_mdi_create_frame();
void win_mdi_show_frame(int32_t show_command);
void win_mdi_shutdown();
// Slots: 1 command (id, 0, 0), 2 menu update, 3 size, 4 move, 5 colour change, 6 close. Each
// routine shape fits its own slots; false for an index outside 1-6 or of the other shape.
bool win_mdi_set_callback(int32_t index, frame_void_fn routine);
// Runs the menu-update callback: the menus follow a change of the front window.
void win_mdi_update_menus();
bool win_mdi_set_callback(int32_t index, frame_geometry_fn routine);
bool win_mdi_set_quit_command(uint16_t id);
// 1 normal (also without a frame), 2 minimised, 3 maximised.
int32_t win_mdi_frame_show_state();
bool win_mdi_client_origin(int32_t* x, int32_t* y);
void win_mdi_client_rect(w32_rect* rect);
w32_lresult win_mdi_frame_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);
void win_mdi_frame_command(w32_wparam wparam, w32_lparam lparam);
w32_lresult win_mdi_second_instance(w32_atom atom, int32_t bring_to_front);
const char* win_mdi_menu_name();

w32_hwnd app_frame_client();
w32_hwnd app_frame_status_bar();
w32_hinstance app_instance();
// The accelerator table loaded by win_mdi_init, or null.
w32_haccel app_frame_accelerators();
bool key_control_down();
bool key_shift_down();
