// The hotspot marquee on the input window's picture: while the event-stream window shows a
// rectangle or oval hotspot, a click on the picture moves the marquee, pulls one of its
// corners or draws a new one, and each accepted change goes to the hotspot at once; between
// clicks the outline marches and red handles mark its corners. A polygon hotspot's outline is
// shown but takes no edits.
//
// Three coordinate spaces meet here: movie pixels (the source picture's own), the display
// rectangle D of the input window's view (window coordinates) and view-relative pixels (D's
// size, origin at D's top-left). The marquee lives in movie pixels between edits and in
// view-relative pixels during one. Everything here works on a given frame, mouse, clock and
// drawing (media_events_env), so that it runs without a window; the glue
// (media_events_marquee_glue.cpp) hands it the real ones.
#pragma once

#include "app/windows/input/win_in_crop.h"
#include "framework/kx_rect.h"
#include "video/gdi_pictures.h"

#include <cstdint>
#include <functional>
#include <vector>

// The marquee between edits. `rect` in movie pixels; `outline` the points of a polygon
// hotspot's start shape in movie pixels (none when `has_outline` is false); `phase` the outline
// on screen (1 to 8, 0 none) and `next_tick` the tick before which the idle task waits.
struct hotspot_marquee_rec {
    kx_rect rect{};
    bool has_outline = false;
    std::vector<gdi_point> outline;
    int16_t phase = 0;
    uint32_t next_tick = 0;
};
hotspot_marquee_rec& hotspot_marquee();

// The picture the marquee is drawn on: D (window coordinates) and the source's size.
struct media_events_frame {
    kx_rect display{};
    int32_t source_width = 0;
    int32_t source_height = 0;
};

// What an edit needs from round it. `outline` frames a rectangle (window coordinates) in XOR
// at a phase, so that drawing it twice puts the pixels back; `handles` paints the four red
// corner handles of a rectangle; `show_status` puts the marquee's left, top, right and bottom
// in movie pixels on the status line, `clear_status` empties it; `apply` gives the hotspot a
// rectangle in movie pixels; `redraw_picture` draws the picture again at once (nothing of the
// marquee left on it); `end_edit` is the end of an edit (media_events_eoc).
struct media_events_env {
    std::function<win_in_mouse_sample()> mouse;
    std::function<uint32_t()> ticks;
    std::function<void(const kx_rect& rect, int16_t phase)> outline;
    std::function<void(const kx_rect& rect)> handles;
    std::function<void(int32_t left, int32_t top, int32_t right, int32_t bottom)> show_status;
    std::function<void()> clear_status;
    std::function<void(const kx_rect& movie)> apply;
    std::function<void()> redraw_picture;
    std::function<void()> end_edit;
};

// Whether the frame has a picture to edit on: a source picture of some size and a D that is
// not empty. Without one every operation and the idle task return at once.
bool media_events_usable(const media_events_frame& frame);
// The rectangle held to the picture {0, 0, height, width}; the whole picture when nothing of
// it is left inside.
kx_rect media_events_held(const kx_rect& movie, const media_events_frame& frame);
// Movie pixels to window coordinates (mapped into D, offset by D's top-left), and
// view-relative pixels back to movie pixels.
kx_rect media_events_to_window(const kx_rect& movie, const media_events_frame& frame);
kx_rect media_events_to_movie(const kx_rect& view_relative, const media_events_frame& frame);
// A polygon's points (movie pixels) in window coordinates.
std::vector<gdi_point> media_events_outline_points(const std::vector<gdi_point>& movie, const media_events_frame& frame);

// The polygon of a hotspot's start shape becomes the outline (its points in order) and its
// bounding rectangle the marquee; fewer than two points, or lists of unequal length, make no
// outline. Releasing forgets the outline.
void media_events_prepare_outline(hotspot_marquee_rec& m, const std::vector<int16_t>& xs, const std::vector<int16_t>& ys);
void media_events_release_outline(hotspot_marquee_rec& m);

// What a click at (h, v) (window coordinates) starts: the marquee over the whole of D draws a
// new one; otherwise on a corner handle it grows, inside it moves, elsewhere inside D it draws
// a new one. None with an outline, without a picture or outside D.
enum media_events_edit : int16_t { media_events_none = 0, media_events_move, media_events_grow, media_events_draw };
media_events_edit media_events_choice(const hotspot_marquee_rec& m, const media_events_frame& frame, int16_t h, int16_t v);

// The three edits, from a click in window coordinates; each runs until the button is up and
// leaves the marquee in movie pixels in `m.rect`. False when nothing ran.
bool media_events_marqmove(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& frame,
                           win_in_mouse_sample click);
bool media_events_marqgrow(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& frame,
                           win_in_mouse_sample click);
bool media_events_marqdrag(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& frame,
                           win_in_mouse_sample click);
// The click: the edit of media_events_choice. False when none ran.
bool media_events_click(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& frame,
                        win_in_mouse_sample click);

// One idle turn at tick `now`: when the tick has come and the marquee is neither empty nor the
// whole picture, the outline steps to its next phase and the handles are painted. True when
// something was drawn.
bool media_events_idle(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& frame,
                       uint32_t now);

// The cursor over the picture at (h, v): as the crop marquee's (0 outside D, 2 inside, 1006
// inside the marquee, 1005 on its handles); 2 for a whole-picture marquee or a polygon.
int16_t media_events_cursor(const hotspot_marquee_rec& m, const media_events_frame& frame, int16_t h, int16_t v);
// The four 6 x 6 handles of a marquee (window coordinates), centred on the corners of the
// marquee inset by 4, in the order they are painted: bottom-right, top-right, bottom-left,
// top-left.
void media_events_handle_rects(const kx_rect& rect, kx_rect out[4]);

// The window's side (media_events_marquee_glue.cpp). A click in marquee mode 2 at (h, v) of
// the input window; the idle task of each loop turn; the end of an edit (the picture under D
// drawn again later); the picture was drawn over the marquee (nothing of it on screen); the
// cursor of mode 2; the start-up of the hooks.
struct window_record;
void media_events_click(int16_t h, int16_t v);
void media_events_idle();
// Draws (or, drawn again, takes away) the outline at a phase: the rectangle or oval `rect`
// (window coordinates) by the event-stream window's shape menu, or the polygon's outline,
// into the window's port (the caller copies the port to the screen).
void media_events_frame_shape(window_record* window, const kx_rect& rect, int16_t phase);
void media_events_eoc();
void media_events_picture_redrawn();
int16_t media_events_cursor();
void media_events_install();
