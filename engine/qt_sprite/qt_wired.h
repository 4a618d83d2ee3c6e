// Wired actions in atom containers: an event atom ('evnt' of the event type, or 'fram' for the
// frame-loaded event) under a parent, 'actn' atoms under it, each with its action type in
// 'whic' and its parameters in 'parm' atoms numbered from 1. Values are big-endian.
#pragma once

#include "platform/quicktime/qt_atoms.h"

#include <cstdint>

enum : int32_t {
    qt_action_movie_set_rate = 1025,
    qt_action_movie_goto_time = 1027,
    qt_action_goto_url = 6146,
};

inline constexpr qt_atom_type qt_event_frame_loaded = tb_fourcc("fram");
inline constexpr qt_atom_type qt_event_mouse_click = tb_fourcc("clik");

// Finds the parent's event atom of the type, or inserts it. -50 without a container, event
// type or out pointer.
int16_t qt_wired_event_atom(qt_atom_container c, qt_atom parent, qt_atom_type event_type, qt_atom* out);
// An 'actn' atom under the event atom with its 'whic'; *out (when given) gets the action, or 0
// when an insertion failed. -50 without a container or action type.
int16_t qt_wired_add_action(qt_atom_container c, qt_atom event, int32_t action_type, qt_atom* out);
// The action under the parent's event atom of the type (event type 0: under the parent itself).
int16_t qt_wired_add_event_action(qt_atom_container c, qt_atom parent, qt_atom_type event_type,
                                  int32_t action_type, qt_atom* out);
// A 'parm' atom numbered `number` under the action.
int16_t qt_wired_add_param(qt_atom_container c, qt_atom action, int16_t number, int32_t size, const void* data,
                           qt_atom* out);
// One action with its parameter 1: the URL's characters (no terminator), a 32-bit time, a
// 16.16 rate.
int16_t qt_wired_add_goto_url(qt_atom_container c, qt_atom parent, qt_atom_type event_type, const char* url);
int16_t qt_wired_add_goto_time(qt_atom_container c, qt_atom parent, qt_atom_type event_type, int32_t time);
int16_t qt_wired_add_set_rate(qt_atom_container c, qt_atom parent, qt_atom_type event_type, int32_t rate);
