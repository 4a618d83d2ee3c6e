// The event list at the top of the event-stream window: one row per display row of
// g_event_stream (each annotation, a hotspot followed by its actions). The list control keeps
// no data of its own: it has as many rows as the list has display rows, and its painter asks
// events_list_row for the texts of each row it draws. The record is the model's; the control
// is reached through the view's slots, so every routine works with no control.
#pragma once

#include "controls/gdi_colors.h"

#include <cstdint>
#include <string>

class maml;
struct event_table;
struct window_record;

struct events_list_rec {
    gdi_rect rect{};                  // the list area of the window
    event_table* table = nullptr;     // the global event table
    maml* annotations = nullptr;      // g_event_stream
    int32_t rows = 0;                 // the control's row count
    uint32_t generation = 0;          // the list's clearings when the rows were matched
};

// What the list needs of its control: matching its row count, repainting it, and making a row
// its current one. Filled by the view; empty slots do nothing.
struct events_list_control {
    // Makes the control for the list rectangle.
    void (*create)(const gdi_rect& rect) = nullptr;
    void (*set_rows)(int32_t rows) = nullptr;
    void (*repaint)() = nullptr;
    void (*show_row)(int32_t row) = nullptr;
};
events_list_control& events_list_control_slots();

// The in and out points a row is compared with, and their time scale. `known` is false when
// there is no current batch item (or it keeps no range): no row is then out of range.
struct events_list_range {
    bool known = false;
    int32_t in = 0;
    int32_t out = 0;
    int32_t scale = 1000;
};
// The current item's range, read afresh: the batch's in and out points at the input view's time
// scale, else the open source's, else 1000.
events_list_range events_list_current_range();

// The three texts of display row `row` (time, kind name, description) and whether its time
// lies before the in point or at or after the out point. False past the last row.
bool events_list_row(const maml& list, int32_t row, const events_list_range& range, std::string texts[3],
                     bool* outside);

void events_list_create(window_record* window, events_list_rec* list);
void events_list_draw(window_record* window, events_list_rec* list);
void events_list_sync_rows(window_record* window, events_list_rec* list);
void events_list_update(window_record* window, events_list_rec* list, int16_t old_row, int16_t new_row);
void events_list_invalidate(window_record* window, events_list_rec* list, int16_t row);
void events_list_invalidate_all(window_record* window, events_list_rec* list);
// A click in the list area: the fields being edited are applied before the row changes.
void events_list_click(window_record* window, events_list_rec* list, int16_t v, int16_t h, int16_t modifiers);
void events_list_changed(window_record* window, events_list_rec* list);
void events_list_delete_row(window_record* window, events_list_rec* list, const int16_t* row);
