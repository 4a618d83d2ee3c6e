// The event-stream window's model: the editor of g_event_stream, the event list of the source
// being worked on. It keeps one record (the window, the list, the pane and bar places, the
// detail row, the five bar buttons and the selected annotation) and works on the global list
// in place; the list goes into the current batch item on Save and when the window closes.
// Every routine works with no window shown: the view (win_events_view.h) fills the slots
// through which the model reaches the screen.
#pragma once

#include "app/windows/events/events_list.h"
#include "controls/gdi_colors.h"

#include <cstdint>

class media_ano;
struct window_record;

// Button values: the bar's five, and the detail pane's two (hotspot action, open the address).
enum : int16_t {
    win_events_new = 1,
    win_events_delete_button = 2,
    win_events_import = 3,
    win_events_export = 4,
    win_events_action = 5,
    win_events_save_button = 6,
    win_events_open_address = 7,
};
inline constexpr int win_events_bar_buttons = 5;
// More display rows than this are not made by New.
inline constexpr int32_t win_events_max_rows = 10000;
// The input window's part bits asked to redraw after an edit.
inline constexpr uint32_t win_events_input_parts = 0x100;

struct win_events_state {
    window_record* window = nullptr;
    events_list_rec list;
    gdi_rect pane{};
    int16_t detail_row = -1;
    gdi_rect bar{};
    gdi_rect button[win_events_bar_buttons]{};  // New, Delete, Import, Export, Save
    bool save_enabled = false;
    media_ano* selected = nullptr;  // belongs to g_event_stream
    // The list as it was last put in time order: an edit of a field, a list refilled behind the
    // window or a changed row count orders it again before a row is chosen.
    bool edited_since_sort = true;
    uint32_t sorted_generation = 0;
    int32_t sorted_rows = -1;
};

win_events_state& win_events_now();

// What the model asks of the screen; filled by the view, empty without one.
struct win_events_view_slots {
    // Makes the window (kind 10, resource 9000, at the place the preferences keep); null when
    // it cannot be made. Its content size goes into `width` and `height`.
    window_record* (*create)(int16_t* width, int16_t* height) = nullptr;
    void (*show_front)() = nullptr;
    void (*dispose)() = nullptr;
    // Making the window ahead of its first opening: `prepare` makes it as `create` does but
    // hidden (null when a window is kept already); once its parts are made, `keep_prepared`
    // paints it hidden and keeps it as a closed window is kept.
    window_record* (*prepare)(int16_t* width, int16_t* height) = nullptr;
    void (*keep_prepared)() = nullptr;
    // Every bar button to its place in the record, Save enabled as the record says.
    void (*place_buttons)() = nullptr;
    void (*enable_save)(bool on) = nullptr;
    void (*invalidate)() = nullptr;
    // The controls' commands of the Edit menu (cut, copy, paste, clear, select all: entries 1-4
    // and 12) for the focused field.
    void (*edit_field)(int16_t entry) = nullptr;
    // The import and export commands (their file dialogs).
    int16_t (*import_file)() = nullptr;
    int16_t (*export_file)() = nullptr;
};
win_events_view_slots& win_events_view();

// The five bar buttons for a content area `width` by `height`.
void win_events_button_rects(int32_t width, int32_t height, gdi_rect out[win_events_bar_buttons]);

void win_events_init();
int16_t win_events_open();
// Makes the window hidden and keeps it, as a closed one is kept, when it is not open and none
// is kept: making it costs several times showing it, so this is done once while the program
// waits and the first opening then costs what a later one does. Touches nothing outside the
// window (no marquee mode, no current row, nothing stored in the batch).
void win_events_prepare();
int16_t win_events_close();
void win_events_update();
void win_events_click(window_record* window, int16_t v, int16_t h, int16_t modifiers);
void win_events_key();
void win_events_activate();
void win_events_deactivate();
void win_events_edit(int16_t entry);
int16_t win_events_command(bool as_action);
void win_events_select_row(window_record* window, events_list_rec* list, int16_t row);
void win_events_button(window_record* window, int16_t value);
int16_t win_events_delete();
void win_events_save();
void win_events_layout_buttons(int32_t width, int32_t height);
// The control-id handlers: 1 mouse down (a mouse record), 2 a row became selected, 3 resized.
void win_events_mouse_proc(intptr_t mouse, intptr_t, intptr_t);
void win_events_row_chosen(intptr_t row, intptr_t, intptr_t);
void win_events_size_proc(intptr_t width, intptr_t height, intptr_t);

// Applies the detail pane's fields being edited (`kind_change`: the annotation's kind changes)
// and enables Save: every application does, whether or not a field changed.
void win_events_apply_edit(bool kind_change);

// The selected annotation, or null when it is no longer in g_event_stream at the detail row
// (the list was cleared or refilled behind the window): what a field edit may write into.
media_ano* win_events_selected();
// The list was cleared, replaced or rescaled by others: the row and annotation held are
// dropped, the row count matched and row 0 selected.
void win_events_list_replaced();
// A job is under way (the fields' edit commands are limited while it runs).
bool win_events_job_busy();
