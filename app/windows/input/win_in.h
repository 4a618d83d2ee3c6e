// The input window's model: the one process-wide record of the window that shows the current
// batch item's source, its layout, view sizes, aspect choices, disclosure toggles and the
// data-rate graph's click walk. Everything here works without a window on screen; the window
// itself (win_in_view.h) draws the record and feeds it clicks.
#pragma once

#include "app/windows/input/win_in_play_pace.h"
#include "framework/kx_rect.h"
#include "framework/media_view.h"

#include <cstdint>

struct window_record;

// The crop aspect: kind 0 free, 1 and 2 the picture's proportions, 3 custom, 4 4:3, 5 16:9,
// 6 2.21:1; width and height in ten-thousandths.
struct aspect_constraint {
    int16_t kind = 1;
    int32_t width = 0;
    int32_t height = 0;
};

// Parts of the window to redraw.
enum : uint32_t {
    win_in_dirty_picture = 0x001,
    win_in_dirty_background = 0x002,
    win_in_dirty_range_bar = 0x004,
    win_in_dirty_controls = 0x008,
    win_in_dirty_info = 0x020,
    win_in_dirty_setting = 0x040,
    win_in_dirty_changes = 0x080,
    win_in_dirty_destination = 0x200,
    win_in_dirty_relayout = 0x1f0,
};

// The sections with a disclosure box.
enum win_in_section : int16_t { win_in_info = 0, win_in_setting = 1, win_in_changes = 2 };

struct win_in_panel {
    int16_t top = 0;
    int16_t height = 0;
    kx_rect box{};  // the disclosure box (empty for the destination panel)
};

struct win_in_layout {
    int16_t width = 0;
    int16_t height = 0;  // the content height: the destination panel's bottom + 8
    win_in_panel info;
    bool graph_shown = false;
    kx_rect graph{};
    win_in_panel setting;
    win_in_panel changes;
    win_in_panel destination;
};

// What the layout depends on.
struct win_in_layout_terms {
    kx_rect picture{};        // the view's picture rectangle
    bool still = false;
    bool has_video = false;
    bool has_rates = false;   // a framework video track with per-frame sizes
    bool open[3] = {true, true, true};  // info area, setting panel, changes panel
    bool destination_open = true;
};

win_in_layout win_in_lay_out(const win_in_layout_terms& terms);

// View sizes: codes 7 half, 8 full, 9 double, 10 fit.
struct win_in_size_terms {
    int16_t code = 8;
    int32_t source_width = 0;
    int32_t source_height = 0;
    bool has_video = true;
    int32_t max_width = 0;   // the largest content area (fit)
    int32_t max_height = 0;
    int16_t bar_height = 16;
};
struct win_in_sized {
    bool done = false;  // false: the code does nothing
    double scale = 1.0;
    kx_rect view{};     // the rectangle the view takes, bar included
};
win_in_sized win_in_size_view(const win_in_size_terms& terms);

// The aspect pop-ups' items (1-based) as records; the source's own size for item 1.
media_view::aspect_ratio win_in_view_aspect_of_item(int16_t item, int32_t width, int32_t height);
int16_t win_in_item_of_view_aspect(int16_t kind);
aspect_constraint win_in_crop_aspect_of_item(int16_t item, int32_t width, int32_t height);
int16_t win_in_item_of_crop_aspect(int16_t kind);

// A click on a disclosure box: with Control on a closed section that section opens alone
// (the destination panel is left alone); otherwise it flips.
void win_in_toggle_section(bool open[3], win_in_section section, bool control);

// The data-rate graph's click: the clicked bar's offset from the current frame (drawn in the
// graph's middle), then the walk of the view by whole frames toward it; the walk stops at the
// first or last frame and when the view's time becomes -1. Returns the frames moved.
int32_t win_in_graph_offset(int16_t x, const kx_rect& graph);
int32_t win_in_graph_walk(media_view& view, int32_t offset);

// Scales a rectangle by the ratio of two rectangles' sizes (no offset); a zero-width or
// zero-height `from` keeps that direction.
void win_in_map_point(kx_rect& rect, const kx_rect& from, const kx_rect& to);

// The closing question while the engine works: asked (text 6009) only with the batch window
// open; unattended or without a display its default answer, yes, is taken.
struct win_in_close_terms {
    bool engine_idle = true;
    bool batch_window_open = false;
    bool unattended = false;
    bool display = true;
};
// 1 close without asking, 2 ask, 3 close by the default answer.
int16_t win_in_close_question(const win_in_close_terms& terms);

// The process-wide record.
struct win_in_state {
    window_record* window = nullptr;
    int16_t item_id = 0;
    int16_t marquee_phase = 0;
    uint32_t next_tick = 0;
    bool closing = false;
    int16_t marquee_mode = 0;
    media_view* view = nullptr;
    win_in_layout layout;
    int32_t view_aspect_item = 1;
    aspect_constraint crop_aspect;
    int32_t graph_frame = -1;  // the frame the graph last drew
    uint32_t dirty = 0;
    // The dialog items (their table indexes, 0 when not made): the view and crop aspect
    // pop-ups, the interlaced check box, the buttons of the setting, changes and destination
    // panels.
    int32_t view_popup = 0;
    int32_t crop_popup = 0;
    int32_t interlace_box = 0;
    int32_t setting_button = 0;
    int32_t changes_button = 0;
    int32_t destination_button = 0;
    // When the player shows its next picture.
    win_in_play_pace pace;
};

win_in_state& win_in_now();
// The crop rectangle shared with the video path: all zero when there is none.
kx_rect& win_in_crop();
// 0 keeps the window off-screen; 1 shows it at its saved place.
uint8_t& win_in_show_flag();

void win_in_init();
media_view* win_in_get_media_view();
void win_in_set_media_view(media_view* view);
void win_in_invalidate(uint32_t bits, bool now);
// Chooses a crop aspect: stores it and removes the crop, whatever the choice.
void win_in_choose_crop_aspect(const aspect_constraint& aspect);
