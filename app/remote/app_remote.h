// Remote control by window messages: a controlling program posts or sends messages 1367 to
// 1399 to the frame window (from another process over the session bus, the same user's only)
// and each runs one application command; texts travel as atoms. A controller registers a
// window of its own (message 1397) to be told what the program does (1424 to 1430).
#pragma once

#include "app/services/app_remote_notify.h"
#include "platform/win/win.h"

#include <cstdint>

enum : uint32_t {
    msg_register_controller = 1397,
};

// The room a text argument has: a longer one is refused, never cut into another name.
inline constexpr int32_t remote_text_size = 1024;

// Runs the command of a message from 1367 to 1399; always 0.
w32_lresult remote_control_dispatch(uint32_t message, w32_wparam wparam, w32_lparam lparam);
// Reads the atom's text into `buffer` and deletes the atom: 0, or -1 for atom 0, an unknown
// atom or a text that does not fit.
int16_t remote_get_atom_string(w32_atom atom, char* buffer, int32_t size);

