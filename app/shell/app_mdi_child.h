// The native side of the program windows: the MDI child window procedure, which turns the
// window layer's messages into the program windows' updates, activations, clicks, keys, close
// requests and size events; the per-class handle slots through which the program finds "the"
// batch window, input window and so on; activation, focus and the fallback window; the sizing
// limits of the resizable windows; and the list of open windows at the end of the Windows menu.
#pragma once

#include "app/shell/app_window_layer.h"
#include "platform/win/w32_windows.h"

#include <cstdint>
#include <string>

// Window extra words of every child (byte offsets).
enum : int32_t {
    child_word_tree_folder = 12,
    child_word_resource = 16,
    child_word_can_close = 20,
    child_word_close = 24,
    child_word_state = 28,
    child_word_tree_change = 32,
    child_word_update = 36,
};

// The native class of a class index (1-9; any other index "QVChildWindow").
const char* win_mdi_class_name(int32_t class_index);
// Creates a child of the frame's MDI client; null without a frame or client or when the window
// cannot be made. x and y of -1 leave the place to the client.
w32_hwnd win_mdi_create_child(win_routine update_routine, win_routine close_routine, int32_t width, int32_t height,
                              int32_t x, int32_t y, bool show, const char* title, int32_t class_index,
                              bool can_close, int32_t resource_id);
// While on, a child made is made ahead of its opening: it is not made the active child (the
// active one and the keyboard stay where they are) until it is shown.
void win_mdi_make_ahead(bool on);
w32_lresult win_mdi_ChildWindowProc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);

w32_hwnd app_batch_hwnd();
w32_hwnd app_settings_hwnd();
w32_hwnd app_wizard_hwnd();
w32_hwnd app_input_hwnd();
w32_hwnd app_output_hwnd();
w32_hwnd app_events_hwnd();
w32_hwnd app_active_child_hwnd();
bool win_is_active_child(w32_hwnd hwnd);
w32_hwnd app_input_hwnd_if_active();
// The window kept in a class index's slot (1-9), null for none.
w32_hwnd win_mdi_slot(int32_t class_index);

void win_mdi_forget_native(window_record* window);
// Runs the close routine the window was made with, as its close box does; nothing for a
// window made without one (the batch window).
void win_mdi_close_child(w32_hwnd hwnd);
void win32_mdi_activate(w32_hwnd hwnd);
void win_mdi_select_child(w32_hwnd hwnd);
void win_mdi_focus_window(w32_hwnd hwnd);
w32_hwnd win_mdi_fallback_window();
bool win_mdi_can_size(w32_hwnd hwnd);
// While the settings window or the wizard shows, a click on any other child only beeps: true
// for such a child.
bool win_mdi_click_refused(w32_hwnd hwnd);
// The other children's controls are off while the settings window or the wizard shows, on
// again after; called when either is shown or hidden.
void win_mdi_hold_update();
// Size limits; a value of 0 or less leaves that limit as it was.
void win_process_set_size_limits(int32_t min_height, int32_t max_height, int32_t min_width, int32_t max_width);
void win_settings_set_size_limits(int32_t min_height, int32_t max_height, int32_t min_width, int32_t max_width);
void win_events_set_size_limits(int32_t min_height, int32_t max_height, int32_t min_width, int32_t max_width);
// Clamps a dragged rectangle to the window's limits; its top-left corner never moves. False
// for a window without limits.
bool win_mdi_child_sizing(w32_hwnd hwnd, w32_rect* rect);
// Clears the slots and the active child (start-up).
void win_mdi_children_reset();
// A child kept hidden to be shown again rather than made anew: it leaves its class slot, the
// window list and the active child as a destroyed child does (another child takes over), and
// comes back into them, enabled and with its class's size limits, as a new child does.
void win_mdi_keep_hidden(w32_hwnd hwnd);
void win_mdi_show_kept(w32_hwnd hwnd);

// The Windows menu's list of open windows: commands from win_list_first_command, one per
// child in creation order, each "&<n> <title>" with every "&" of the title doubled so a file
// name shows as written.
inline constexpr int32_t win_list_first_command = 0xFF00;
inline constexpr int32_t win_list_max = 9;
std::string win_list_item_text(int32_t number, const char* title);
// Rebuilds the list at the end of the Windows menu.
void win_list_update();
// A command of the list: activates its window. False for another command.
bool win_list_command(int32_t command);
