// The program windows: toolbox-style window records, each the port (a 32-bit backing image the
// size of the content area) of a native MDI child window of the frame. Windows of a kind are
// made from a fixed table of window resources, registered in the window table, shown, hidden,
// activated, retitled, resized, invalidated and disposed of here; a window's background is
// composed in one offscreen buffer (tile picture or grey, sunken bevels round its panes) and
// copied round the pane rectangles, which the panes draw themselves.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/win/win.h"

#include <cstdint>

// A routine without arguments: a window's update (draw) or close routine.
using win_routine = void (*)();
// Draws a window's own decorations into the background buffer before it is copied out.
using win_draw_into = void (*)(qt_gworld buffer);

// The record kind of a floating window (not a window-table kind).
inline constexpr int16_t win_kind_floating = 7;

struct window_record {
    w32_hwnd native = nullptr;
    qt_gworld port = nullptr;     // the content area's backing image
    int32_t resource_id = 0;
    int16_t window_kind = 0;      // 7 marks a floating window
    bool saved_visible = false;
    void (*activate_proc)(window_record* window, bool active) = nullptr;
};

// One row of the window resource table.
struct win_res_row {
    int32_t resource_id;
    int32_t class_index;
    bool closable;
    const char* title;
    int16_t width;
    int16_t height;
};
// The row of a resource id, or null.
const win_res_row* win_res_find(int32_t resource_id);

void win_layer_init();
// Creates a program window (see the table): 0 always; `out_window` is left alone for an
// unknown id or a closable row without a close routine, and receives null when the native
// window cannot be made. x and y (-1, -1 for the default place) are the top-left corner in the
// MDI client; a saved corner is moved so that the window lies inside the client.
int16_t win_create(int32_t kind, int32_t resource_id, bool show, int16_t x, int16_t y, win_routine draw_proc,
                   win_routine close_proc, window_record** out_window);
// Makes a program window hidden, ahead of its opening, as win_create does with `show` false,
// but leaving the active window and the keyboard where they are.
int16_t win_create_ahead(int32_t kind, int32_t resource_id, int16_t x, int16_t y, win_routine draw_proc,
                         win_routine close_proc, window_record** out_window);
void win_dispose(window_record* window);
// At shut-down: every registered window, last slot first, has its position kept and is closed;
// then every kept window is disposed of.
void win_close_all();

// A window kept hidden when it closes, to be shown again on its next opening rather than made
// anew (the event-stream window: making it costs several times showing it). While kept it is
// out of the window table, the MDI slots, the window list and the active child, as a disposed
// window is; its record, port and controls stay. `forget` tells its owner when the layer
// disposes of it (at shut-down). False, with nothing done, for a window without a native one.
bool win_keep_hidden(window_record* window, win_routine forget);
// Takes a kept window back as win_create makes one, still hidden (win_show_front shows it):
// registered as `kind`, its resource's size, its corner at x, y (clamped as win_create does),
// its port current. False for a window that is not kept.
bool win_take_kept(window_record* window, int32_t kind, int16_t x, int16_t y);

// The MDI child procedure's side: the record made for a new native window (with a port of
// the content size when it has one), forgotten when the native window goes, and the port
// made again when the content area changes size.
window_record* win_layer_attach(w32_hwnd native, int32_t width, int32_t height);
void win_layer_detach(w32_hwnd native);
void win_layer_resize_port(w32_hwnd native, int32_t width, int32_t height);

// The window list, front first: the floating windows (record kind 7), then the others in the
// order they were made. Null after the last window and for a record the layer does not hold.
window_record* win_first_window();
window_record* win_next_window(window_record* window);

// The record behind a native window, and the native window of a record (null for none).
window_record* win_record_of(w32_hwnd native);
w32_hwnd win_native_of(window_record* window);

void win_show(window_record* window);
void win_select(window_record* window);
void win_show_front(window_record* window);
void win_hide(window_record* window);
bool win_is_front(window_record* window);
bool win_is_visible(window_record* window);
// A path shows as its file name (the part after the last "/" or backslash), for the input
// window after "Project: "; at most 255 characters.
void win_set_title(window_record* window, const char* text);
void win_get_title(window_record* window, char* buffer, int32_t size);
// The content area becomes width x height (the window keeps its place).
void win_size(window_record* window, int16_t width, int16_t height, bool redraw);
void win_invalidate(window_record* window, bool erase);
void win_invalidate_rect(window_record* window, const qt_rect& rect);
void win_erase_rect(window_record* window, const qt_rect& rect, bool invalidate);
// Shows the window's port on screen (after drawing into it outside a paint).
void win_flush(window_record* window);
// The same for the parts of the port that were drawn in (the rest is as last shown).
void win_flush_rects(window_record* window, const qt_rect* rects, int32_t count);
// The port's rectangle (top-left 0, 0).
qt_rect win_port_rect(window_record* window);

// The background pattern list (at most 40 pane rectangles) and the background painter.
inline constexpr int16_t win_pattern_max = 40;
void win_pattern_clear();
// 0, or -1 when the list is full.
int16_t win_pattern_add_rect(const qt_rect& rect, bool framed);
int16_t win_pattern_count();
int16_t win_pattern_draw(window_record* window, win_draw_into draw_proc);
int16_t win_pattern_paint(window_record* window, win_draw_into draw_proc);
// Forgets the tile picture and repaints the windows for a new colour scheme.
void win_apply_color_scheme();
