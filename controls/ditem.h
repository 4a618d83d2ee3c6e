// Dialog items: every control a program window shows (buttons, check boxes, radio buttons,
// pop-up menus, text fields, labels, sliders, scroll bars and self-drawn areas) is a record in
// one process-wide table addressed by its 1-based index. Windows create their controls here
// and then talk to them only through these routines; the items report the user's actions
// through the window's action routine.
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <string>

enum : int16_t {
    ditem_push_button = 1,
    ditem_radio = 2,
    ditem_check_box = 3,
    ditem_popup = 4,
    ditem_text_field = 5,
    ditem_label = 6,
    ditem_slider_1 = 7,
    ditem_slider_2 = 8,
    ditem_scroll_bar = 9,
    ditem_slider_3 = 10,
    ditem_slider_plain = 11,
    ditem_slider_5 = 12,
    ditem_user = 13,
};

inline constexpr int32_t ditem_table_size = 260;  // index 0 is never used
inline constexpr size_t ditem_title_max = 63;
inline constexpr size_t ditem_help_max = 255;

// Messages the controls post to their window, answered by ditem_window_message.
enum : uint32_t {
    ditem_msg_focus_next = 1360,
    ditem_msg_focus_previous = 1361,
    ditem_msg_apply_visibility = 1412,
};

// Style word bits.
enum : uint32_t {
    ditem_style_9pt = 0x1,
    ditem_style_10pt = 0x2,
    ditem_style_12pt = 0x4,
    ditem_style_label_below = 0x8,
    ditem_style_label_left = 0x10,
    ditem_style_right = 0x80,
    ditem_style_bold = 0x200,
    ditem_style_italic = 0x400,
    ditem_style_18pt = 0x1000,
    ditem_style_24pt = 0x2000,
};

struct ditem_rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

using ditem_action_fn = void (*)(w32_hwnd window, int32_t id, int32_t value, int32_t index);
using ditem_track_fn = void (*)(int32_t value);

struct ditem_rec {
    w32_hwnd control = nullptr;
    w32_hwnd label = nullptr;  // a text field's label (drawn by the window on the original)
    w32_hwnd window = nullptr;
    int16_t kind = 0;
    ditem_action_fn action_proc = nullptr;
    ditem_track_fn track_proc = nullptr;
    int32_t id = 0;
    ditem_rect rect{};
    ditem_rect frame{};
    uint8_t visible = 0;
    std::string title;
    std::string help;
    uint32_t flags = 0;
    uint8_t enabled = 0;
    uint8_t show_pending = 0;
    uint8_t parks = 0;  // hidden by parking (w32_park_window), see ditem_park_when_hidden
};

// The table: allocated with every record free; registers the control classes. -1 when they
// cannot be registered.
int16_t ditem_table_init();
void ditem_table_free();
int16_t ditem_count();
int32_t ditem_active_edit();
// The record of an index in use, null otherwise.
const ditem_rec* ditem_get(int32_t index);

// Creation and disposal. The value argument has no effect. -1 when all 259 records are used.
int16_t ditem_create(int32_t* out_index, w32_hwnd window, int16_t kind, const ditem_rect* rect, const char* title,
                     int16_t text_id, uint32_t flags, uint32_t flags2, ditem_action_fn action_proc, int32_t value,
                     int32_t id, bool visible);
int16_t ditem_dispose(int32_t index);
// The width a check box, radio button, push button or label made with `flags` in `window`
// needs to show `title` whole (the text as the control is given it); 0 for other kinds.
int32_t ditem_text_room(w32_hwnd window, int16_t kind, uint32_t flags, const char* title);
void ditem_dispose_window(w32_hwnd window);

// Reading and writing.
void ditem_set_value(int32_t index, int32_t value);
int32_t ditem_get_value(int32_t index);
void ditem_set_text(int32_t index, const char* text);
void ditem_enable(int32_t index, bool enabled);
void ditem_activate(int32_t index, bool active);
bool ditem_is_enabled(int32_t index);
void ditem_show(int32_t index, bool visible);
// Shows or hides every control whose visibility change waits (the window's answer to 1412).
void ditem_apply_visibility();
// The item (and its title) is hidden by parking it out of sight once it has been shown: a
// window that swaps many controls at a time (a pane that shows other fields for each kind of
// entry) then shows them again without a question to the display for each.
void ditem_park_when_hidden(int32_t index);
void ditem_move(int32_t index, int16_t left, int16_t top);
void ditem_set_rect(int32_t index, const ditem_rect* rect);
int16_t ditem_get_rect(int32_t index, ditem_rect* out);
void ditem_set_help_text(int32_t index, const char* text);
int32_t ditem_find_by_id(int32_t id);
int16_t ditem_service_zero();
void ditem_service_noop(void* handle);

// Text fields (kind 5); -1 for another kind or an invalid index, else 0.
int16_t ditem_edit_select(int32_t index);
int16_t ditem_edit_set_text(int32_t index, const char* text);
int16_t ditem_edit_set_int(int32_t index, int32_t n);
int16_t ditem_edit_set_float(int32_t index, double x);
int16_t ditem_edit_set_tenk(int32_t index, int32_t v);
// Up to 254 characters into `buffer` (255 bytes).
int16_t ditem_edit_get_text(int32_t index, char* buffer);
// The whole text, of any length; empty for another kind or an invalid index.
std::string ditem_edit_get_string(int32_t index);
// The numeric readers refuse a text that is not wholly a number of their kind, or one past the
// 32-bit range: -1, and *out unchanged.
int16_t ditem_edit_get_int(int32_t index, int32_t* out);
int16_t ditem_edit_get_float(int32_t index, double* out);
int16_t ditem_edit_get_tenk(int32_t index, int32_t* out);

// Pop-up menus (n is 1-based). Entries are zero-terminated strings of up to 32 characters in
// 33-byte slots.
int16_t ditem_set_menu_items(int32_t index, int32_t count, const char (*entries)[33]);
int16_t ditem_popup_enable(int32_t index, int32_t n, bool enabled);
int16_t ditem_popup_set_item_text(int32_t index, int32_t n, const char* text);
// Up to 127 characters into `buffer` (128 bytes).
int16_t ditem_popup_get_item_text(int32_t index, int32_t n, char* buffer);
int16_t ditem_popup_get_item_int(int32_t index, int32_t n, int32_t* out);

// Sliders (kinds 7, 8, 10, 12).
int16_t ditem_set_track_proc(int32_t index, ditem_track_fn proc);
int16_t ditem_slider_set_colors(int32_t index, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2);

// User actions. ditem_command: a WM_COMMAND the window received from a control; false when no
// visible, enabled item owns the sender.
bool ditem_command(w32_hwnd window, w32_wparam wparam, w32_hwnd control);
// A key went down in `window`: the active text field's action routine hears of it, unless
// `busy` (the settings window while the encoder works).
int16_t ditem_key_notice(w32_hwnd window, bool busy);
// Edit commands on the focused text field: 1 cut, 2 copy, 3 paste, 4 clear, 12 select all.
void ditem_edit_command(w32_hwnd window, int32_t command, bool busy);
// Moves the focus from the item of `control` to the next (previous) visible, enabled item of
// kinds 1-7 of the same window.
void ditem_focus_next(w32_hwnd control, bool forward);
// The dialog-item messages a program window answers: WM_COMMAND from a control, 1360/1361
// (Tab), 1412 (visibility). True when taken; `result` receives the answer.
bool ditem_window_message(w32_hwnd window, uint32_t message, w32_wparam wparam, w32_lparam lparam,
                          w32_lresult* result);

// The font of a style word: font number and size (bits tested in order; none: 12-point font 3
// as the windows' own style) and whether bold/italic.
struct ditem_font {
    int16_t font;
    int16_t size;
    bool bold;
    bool italic;
};
ditem_font ditem_style_font(uint32_t flags);
