// The window table: 30 slots recording each open program window's kind and number, and the
// application-level routines that dispatch by kind.
#pragma once

#include <cstdint>

struct window_record;  // a program window of the window layer

enum : int32_t {
    window_kind_input = 1,
    window_kind_output = 2,
    window_kind_settings = 4,
    window_kind_batch = 5,
    window_kind_wizard = 6,
    window_kind_preview = 7,
    window_kind_events = 10,
    window_kind_debug = 11,
    window_kind_news = 12,
};

inline constexpr int window_table_size = 30;

struct window_slot {
    window_record* window;
    int32_t kind;
    int32_t number;
};

// Event record handed to the window-kind routines.
struct event_record {
    int16_t what;
    int32_t message;
    int32_t when;
    int16_t where_v;
    int16_t where_h;
    int16_t modifiers;
    // Update and activate events: the window (the 32-bit message field cannot hold it here).
    window_record* window;
};

int16_t get_window_index(window_record* window, int16_t caller_code);
int32_t get_window_kind(window_record* window);
void set_window_kind(window_record* window, int32_t kind);
void set_window_number(window_record* window, int32_t number);
// Puts a window into the first free slot; returns the slot number (1..30), 0 when the table
// is full or the window is null. A window already registered keeps its slot.
int32_t generic_window_activator(window_record* window);
void generic_window_deactivator(window_record* window);
const window_slot* window_table();
// The first registered window of a kind, or null.
window_record* app_window_of_kind(int32_t kind);

void app_window_activate(window_record* window);
void app_window_deactivate(window_record* window);
void app_window_key(window_record* window, const event_record* event);
void app_window_click(window_record* window, const event_record* event);
void app_window_idle(window_record* window);
void app_window_close(window_record* window);
void app_window_moved(window_record* window);
// Returns the window that takes over, or null.
window_record* app_window_forget(window_record* window);
void app_window_update(window_record* window);
void app_frame_resized(int32_t width, int32_t height, int32_t show_state);
void app_frame_moved(int32_t x, int32_t y, int32_t show_state);
void app_prefs_save();
// The show state the frame callbacks stored (shown with at start-up).
int16_t app_frame_show_state();
