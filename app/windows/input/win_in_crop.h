// The crop marquee of the input window: drawing a new crop rectangle over the source picture,
// moving it, pulling one of its corners, optionally held to an aspect ratio, with the moving
// dashed outline and the cursor over the picture. Everything here works on given rectangles,
// a given mouse and a given clock, so that it runs without a window; the window's glue
// (win_in_crop_glue.cpp) hands it the real ones.
//
// The event-stream window's hotspot marquee shares the tracking loop (`win_in_marq_track`),
// the handle zones and the cursor choice (`win_in_cursor_in_picture`).
#pragma once

#include "app/windows/input/win_in.h"
#include "framework/kx_rect.h"

#include <cstdint>
#include <functional>

// One reading of the mouse during a drag: window coordinates and the left button.
struct win_in_mouse_sample {
    int16_t h = 0;
    int16_t v = 0;
    bool down = false;
};

// What a drag needs from round it. `mouse` answers the button and the position (a lost
// button release answers up); `ticks` counts 1/60 s; `outline` frames a rectangle in window
// coordinates in XOR with a phase's pattern, so drawing it twice puts the pixels back;
// `show_size` puts the crop's size in source pixels on the status line, `clear_status`
// empties it; `picture_changed` redraws the picture without an outline.
struct win_in_marq_env {
    std::function<win_in_mouse_sample()> mouse;
    std::function<uint32_t()> ticks;
    std::function<void(const kx_rect& rect, int16_t phase)> outline;
    std::function<void(const kx_rect& rect)> handles;
    std::function<void(int32_t width, int32_t height)> show_size;
    std::function<void()> clear_status;
    std::function<void()> picture_changed;
};

// The picture P (window coordinates), the source's size and the aspect the drag is held to.
struct win_in_marq_frame {
    kx_rect picture{};
    int32_t source_width = 0;
    int32_t source_height = 0;
    bool constrained = false;  // false: the free aspect (kind 0)
    double ratio = 1.0;        // height to width when constrained
};

// The marquee's own state: the phase of the outline on screen (0 none) and the tick before
// which it does not move on.
struct win_in_marq_state {
    int16_t phase = 0;
    uint32_t next_tick = 0;
};

constexpr int16_t win_in_marq_phases = 8;
constexpr uint32_t win_in_marq_step_ticks = 6;

// The height-to-width ratio of the crop aspect: kinds 1 and 2 take the view's own aspect
// (kind 7, the picture's own shape: P's height / width); otherwise the crop record's value:
// 3 custom height / width, 4 0.75, 5 0.5625, 6 1 / 2.21, 1 P's height / width, 2 the crop's
// height / width. 1.0 when a size is zero or the kind has no ratio.
double win_in_marq_constrain(const aspect_constraint& crop_aspect, const aspect_constraint& view_aspect,
                             const kx_rect& picture, const kx_rect& crop);

// True when (h, v) lies in one of the rectangle's four 6 x 6 corner handles.
bool win_in_hit_zone(int16_t h, int16_t v, const kx_rect& rect);

// The cursor over the picture (window coordinates) for a rectangle given in picture
// coordinates: 0 outside P, 2 inside P, 1006 inside the rectangle, 1005 on its handles; the
// whole picture as the rectangle (or an empty one) keeps 2.
int16_t win_in_cursor_in_picture(int16_t h, int16_t v, const kx_rect& picture, const kx_rect& rect);
// The same for the crop rectangle in source pixels, scaled by P's width / the source's width.
int16_t win_in_find_win_cursor(int16_t h, int16_t v, const win_in_marq_frame& frame, const kx_rect& crop);

// Source pixels to picture coordinates (origin at P's top-left) and back. Back to the source
// is refused (false, the rectangle untouched) while P is empty: the view is not laid out.
kx_rect win_in_marq_to_picture(const kx_rect& crop, const win_in_marq_frame& frame);
bool win_in_marq_to_source(kx_rect& rect, const win_in_marq_frame& frame);

// A move by (dh, dv), clamped so that the rectangle stays inside a picture of that size.
kx_rect win_in_marq_moved(const kx_rect& rect, int32_t dh, int32_t dv, int32_t width, int32_t height);
// The rectangle between a fixed corner and the mouse (both in picture coordinates; the mouse
// clamped to the picture). Held to an aspect, the height follows the width and runs from the
// fixed edge toward the mouse; false, with `out` untouched, when it would leave the picture.
bool win_in_marq_sized(const win_in_marq_frame& frame, int32_t fixed_h, int32_t fixed_v, int32_t mouse_h,
                       int32_t mouse_v, kx_rect* out);

// The tracking loop shared by the drags: polls the mouse until the button is up, animating
// the outline while the mouse rests and calling `step` with each new position (window
// coordinates) to get the next rectangle (window coordinates too). A position read with the
// release still counts as a move. Returns the last rectangle.
kx_rect win_in_marq_track(const win_in_marq_env& env, win_in_marq_state& state, kx_rect rect,
                          win_in_mouse_sample start,
                          const std::function<kx_rect(const kx_rect& now, win_in_mouse_sample at)>& step);

// The three drags, from a click at (h, v) in window coordinates. Each answers the crop in
// source pixels it leaves; false when nothing is to be stored.
bool win_in_marqmove(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& frame,
                     kx_rect& crop, win_in_mouse_sample click);
bool win_in_marqgrow(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& frame,
                     kx_rect& crop, win_in_mouse_sample click);
bool win_in_marqdrag(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& frame,
                     kx_rect& crop, win_in_mouse_sample click);

// Whether a click on the picture edits the crop: the crop marquee's mode, cropping on with the
// marquee crop type, the engine idle and a picture laid out.
struct win_in_marq_gate {
    int16_t mode = 1;
    bool crop_on = false;
    uint8_t crop_type = 0;
    int16_t engine_state = 1;
    bool picture_empty = false;
};
bool win_in_marq_clicks_allowed(const win_in_marq_gate& gate);

// The click in crop mode: a click while the crop is the whole frame (or none) draws a new
// rectangle; on a handle it pulls a corner, inside the rectangle it moves it, elsewhere in P
// it draws a new one, outside P nothing. True when `crop` (source pixels) is to be stored.
bool win_in_marq_click(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& frame,
                       kx_rect& crop, win_in_mouse_sample click);

// One idle turn: when the tick has come and the crop lies inside the picture (and is not the
// whole of it) the outline steps to its next phase and the handles are painted. True when
// something was drawn.
bool win_in_marq_animate(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& frame,
                         const kx_rect& crop, uint32_t now);

// Where an edit ends: the adapter gets the crop, the item stores it ('Z®CR') and the size of
// the picture it was drawn on ('CROS', zero for no crop). A crop the item cannot store is
// reported and the adapter goes back to the item's stored crop, so what is shown and what is
// stored never differ. Returns the crop in force.
struct win_in_crop_store_env {
    std::function<void(const kx_rect& crop)> set_adapter_crop;
    std::function<int16_t(const kx_rect& crop)> store_item_crop;
    std::function<int16_t(kx_rect* crop)> read_item_crop;
    std::function<int16_t(const kx_rect& made_on)> store_crop_source;
    std::function<void(int16_t error)> report;
};
kx_rect win_in_marq_store(const win_in_crop_store_env& env, const kx_rect& crop, const kx_rect& picture);
