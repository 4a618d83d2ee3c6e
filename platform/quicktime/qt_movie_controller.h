// The movie controller: the bar under a movie with a play button and a time slider, stepping
// by the keyboard, a selection, an action filter through which its owner sees (and may take)
// every action, and the movie's drawing-complete call when the user moves the time. It is a
// model: it keeps the movie's time, draws its bar into a port (a 32-bit graphics world) and
// is driven by event records, with or without a window on screen.
//
// The movie it controls is given by its time axis (scale, duration, the length of one sample)
// and its box; the controller never decodes anything.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_types.h"

#include <cstdint>

// A point in QuickDraw's order: vertical first.
struct qt_point {
    int16_t v = 0;
    int16_t h = 0;
};

inline bool qt_point_in_rect(const qt_point& p, const qt_rect& r)
{
    return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// An event record: its kind, the key's character in the low byte of `message`, where the
// mouse was (in the port's coordinates) and the modifier keys.
struct qt_event {
    uint16_t what = 0;
    uint32_t message = 0;
    uint32_t when = 0;
    qt_point where;
    uint16_t modifiers = 0;
};
enum : uint16_t { qt_event_mouse_down = 1, qt_event_mouse_up = 2, qt_event_key_down = 3, qt_event_auto_key = 5 };
enum : uint16_t { qt_modifier_shift = 0x0200, qt_modifier_option = 0x0800 };
// Characters of the keys the controller answers.
enum : uint8_t { qt_char_left_arrow = 0x1C, qt_char_right_arrow = 0x1D, qt_char_space = 0x20, qt_char_return = 0x0D };

// A time with its scale (and the time base it belongs to, which this layer does not use).
struct qt_time_record {
    int64_t value = 0;
    int32_t scale = 0;
    const void* base = nullptr;
};

// The controller's actions.
enum : int16_t {
    qt_mc_action_mouse_down = 5,            // parameter: qt_event* (the filter may change its point)
    qt_mc_action_play = 8,                  // parameter: qt_fixed* rate (0 stops)
    qt_mc_action_go_to_time = 12,           // parameter: const qt_time_record*
    qt_mc_action_set_selection_begin = 29,  // parameter: const qt_time_record*
    qt_mc_action_set_selection_duration = 30,
    qt_mc_action_set_keys_enabled = 32,     // parameter: bool*
    qt_mc_action_set_play_selection = 34,   // parameter: bool*
    qt_mc_action_get_time_slider_rect = 49, // parameter: qt_rect* (out)
};

// The movie's time axis and box as the controller sees them.
struct qt_mc_movie {
    int32_t time_scale = 600;
    int32_t duration = 0;
    int32_t sample_duration = 0;  // one step of the keys; 0 steps by a tenth of a second
    qt_rect box{0, 0, 0, 0};
};

class qt_movie_controller;
// Sees every action before the controller does; true takes it (the controller does nothing).
using qt_mc_action_filter = bool (*)(qt_movie_controller* controller, int16_t action, void* parameter, void* ref);
// Called after the movie shows a new time that the user chose (slider, keys, playing).
using qt_mc_drawing_complete = void (*)(void* ref);

class qt_movie_controller {
public:
    static constexpr int16_t bar_height = 16;

    // A controller for the movie with its bar under `movie_rect` (the movie at its top left).
    qt_movie_controller(const qt_mc_movie& movie, const qt_rect& movie_rect);

    // Offers an event; 1 when the controller handled it (a click in its bar or the movie, a
    // key it answers while keys are enabled), else 0.
    int32_t is_player_event(const qt_event& event);
    // Performs an action after the filter has seen it; 0, or -50 for an action it lacks.
    int16_t do_action(int16_t action, void* parameter);
    // Attached: the controller draws the movie inside its bounds above the bar; detached its
    // bounds are the bar alone and the owner draws the movie.
    void set_attached(bool attached);
    bool is_attached() const { return attached; }
    qt_gworld get_port() const { return port; }
    void set_port(qt_gworld window) { port = window; }
    // Where the bar is drawn (detached) or the movie and the bar (attached).
    void set_bounds_rect(const qt_rect& bounds);
    qt_rect get_bounds_rect() const { return bounds; }
    // The movie's axis or box changed; the current time is kept inside the new duration.
    void movie_changed(const qt_mc_movie& movie);
    const qt_mc_movie& get_movie() const { return movie; }
    // The current time in the movie's scale; `scale` (may be null) gets the scale.
    int32_t get_current_time(int32_t* scale) const;
    // Draws the bar into the port (the window's when given).
    void draw(qt_gworld window);
    void activate(qt_gworld window, bool active);
    // While playing, moves the time on by one step.
    void idle();
    void enable_editing(bool enabled) { editing = enabled; }
    void set_action_filter(qt_mc_action_filter filter, void* ref);
    void set_drawing_complete(qt_mc_drawing_complete proc, void* ref);

    bool keys_enabled() const { return keys; }
    bool editing_enabled() const { return editing; }
    bool play_selection() const { return selection_only; }
    bool is_active() const { return active; }
    qt_fixed play_rate() const { return rate; }
    int32_t selection_begin() const { return sel_begin; }
    int32_t selection_duration() const { return sel_duration; }
    qt_rect slider_rect() const;
    qt_rect play_button_rect() const;
    // The time a point of the slider stands for (the start of the sample it falls in).
    int32_t time_at(int16_t h) const;

private:
    bool filtered(int16_t action, void* parameter);
    void user_moved_to(int64_t time);
    int64_t to_movie_time(const qt_time_record& t) const;
    qt_rect bar_rect() const;
    int32_t step() const;

    qt_mc_movie movie;
    qt_rect bounds{0, 0, 0, 0};
    qt_gworld port = nullptr;
    int32_t now = 0;
    int32_t sel_begin = 0;
    int32_t sel_duration = 0;
    qt_fixed rate = 0;
    bool attached = true;
    bool keys = false;
    bool editing = true;
    bool selection_only = false;
    bool active = false;
    qt_mc_action_filter filter = nullptr;
    void* filter_ref = nullptr;
    qt_mc_drawing_complete drawing_complete = nullptr;
    void* drawing_ref = nullptr;
};
