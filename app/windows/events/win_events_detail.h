// The detail pane under the event list: the annotation of the current row in fields that
// depend on its kind (label, time, duration, address, target, text, destination, the shape of
// a hotspot), and the apply step that writes every change back into the annotation at once
// or, when another kind is chosen, puts a new annotation of that kind in its place.
//
// The pane's state is a model record: which of its fifteen controls are shown, their texts and
// menu values, the kind menu's enabled entries and the focus. The view (filled slots) makes
// the controls, shows the record and hands every user change back to the handlers here; with
// no view everything works on the record alone.
#pragma once

#include "controls/gdi_colors.h"

#include <cstdint>
#include <string>
#include <vector>

class media_ano;
struct window_record;

// The fifteen controls, in their order in the window's record.
enum win_events_detail_control : int16_t {
    detail_kind_menu = 0,
    detail_type_menu,
    detail_shape_menu,
    detail_label,
    detail_time,
    detail_duration,
    detail_address,
    detail_target,
    detail_text,
    detail_destination,
    detail_action_button,
    detail_time_menu,
    detail_end_time_menu,
    detail_target_menu,
    detail_open_button,
    detail_controls,
};

// Menu values that name the command menus to their handlers.
enum : int16_t {
    detail_time_menu_value = 4201,
    detail_end_time_menu_value = 4202,
    detail_target_menu_value = 4203,
};

inline constexpr int32_t detail_kind_entries = 11;

// The hotspot marquee the pane prepares for the input window's picture, in movie pixels: the
// rectangle of a rectangle or oval hotspot (or the whole picture), and a polygon's outline with
// its bounding rectangle.
struct win_events_marquee_rec {
    gdi_rect rect{};
    std::vector<int16_t> xs;
    std::vector<int16_t> ys;
};
win_events_marquee_rec& win_events_marquee();

struct win_events_detail_rec {
    gdi_rect pane{};
    bool shown[detail_controls] = {};
    // The fields' texts, of any length (only the edit fields use theirs).
    std::string text[detail_controls];
    // Menu entries, 1-based; -1 shows no entry.
    int32_t value[detail_controls] = {};
    bool kind_enabled[detail_kind_entries] = {};
    int16_t kind_last_text = 0;   // the text of the kind menu's entry 11
    bool shape_polygon_enabled = false;
    bool end_time_in_enabled = false;
    int16_t focus = -1;           // the control that takes the focus, its text selected
    bool hint = false;            // the empty list's hint instead of any control
    // The annotation whose fields the pane holds: the fields are applied to it alone.
    const media_ano* filled_from = nullptr;
};
win_events_detail_rec& win_events_detail();

// What the pane asks of the screen; filled by the view, empty without one.
struct win_events_detail_view_slots {
    void (*create)(const gdi_rect& pane) = nullptr;
    // Every control as the record says: shown or hidden, texts, values, enabled entries, focus.
    void (*show)() = nullptr;
    void (*invalidate)() = nullptr;
    // The pane's ground, in the window's port while the window draws.
    void (*draw)() = nullptr;
};
win_events_detail_view_slots& win_events_detail_view();

// The texts of the pane (titles, entry 11 of the kind menu, the empty list's hint, the open
// button) and the default address of new open-URL and replace-movie events.
enum : int16_t {
    detail_text_label = 1800,
    detail_text_time = 1801,
    detail_text_duration = 1802,
    detail_text_address = 1803,
    detail_text_text = 1804,
    detail_text_destination = 1805,
    detail_text_action = 1806,
    detail_text_target = 1807,
    detail_text_hint = 1815,
    detail_text_open = 1816,
    detail_text_replace_movie = 1817,
    detail_text_replace_action = 1818,
    detail_text_default_address = 1824,
    detail_text_refused_address = 1825,
};

void win_events_create_detail(window_record* window, const gdi_rect& pane);
void win_events_show_detail(window_record* window, const gdi_rect* pane, media_ano* a);
void win_events_show_fields(const gdi_rect* pane, media_ano* a);
void win_events_clear_detail(const gdi_rect* pane);
void win_events_draw_detail(window_record* window, const gdi_rect* pane);

// Handlers. The view puts the chosen entry into the record's value of its menu (or the typed
// text into the field's text) before it calls them.
void win_events_kind_chosen(window_record* window, int32_t value);
void win_events_type_chosen(window_record* window, int32_t value);
void win_events_shape_chosen(window_record* window, int32_t value);
void win_events_time_chosen(window_record* window, int32_t menu_value);
void win_events_target_chosen(window_record* window, int32_t value);
void win_events_field_changed(window_record* window);
// Button 7: the address field's text goes to the desktop's opener; an address that starts
// with "-" (an opener would take it for an option) is refused with a note. False when nothing
// was handed over.
bool win_events_open_link();

// Applies the fields to the annotation of the detail row (after the window's own checks).
void win_events_apply_detail(bool kind_change);
// Reads the fields: updates the selected annotation in place (*out null), or builds a new one
// of the kind menu's kind (kind change) or a new hotspot.
void win_events_build_annotation(media_ano** out, bool kind_change);
// The kind code of a kind-menu entry, -1 for any other entry.
int32_t win_events_menu_kind(int32_t entry);
// The kind-menu entry of a kind code, 0 for a kind without one (in and out points, metadata).
int32_t win_events_kind_entry(int32_t kind);

// Start-up: the pane's slots of the window's hook table.
void win_events_detail_install();
