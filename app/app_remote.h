// Remote control by window messages: a controlling program posts or sends messages 1367 to
// 1399 to the frame window (from another process over the session bus, the same user's only)
// and each runs one application command; texts travel as atoms. A controller registers a
// window of its own (message 1397) to be told what the program does (1424 to 1430).
#pragma once

#include "batch/batch_entry.h"
#include "platform/win/win.h"

#include <cstdint>

enum : uint32_t {
    msg_notify_status = 1424,
    msg_notify_item_start = 1425,
    msg_notify_progress = 1426,
    msg_notify_batch_done = 1427,
    msg_notify_exit = 1428,
    msg_notify_item_end = 1429,
    msg_notify_log = 1430,
    msg_register_controller = 1397,
};

// The room a text argument has: a longer one is refused, never cut into another name.
inline constexpr int32_t remote_text_size = 1024;

// Runs the command of a message from 1367 to 1399; always 0.
w32_lresult remote_control_dispatch(uint32_t message, w32_wparam wparam, w32_lparam lparam);
// Reads the atom's text into `buffer` and deletes the atom: 0, or -1 for atom 0, an unknown
// atom or a text that does not fit.
int16_t remote_get_atom_string(w32_atom atom, char* buffer, int32_t size);

// The registered controller (null when none) and whether it is told anything.
w32_hwnd remote_controller();
bool remote_notifications_enabled();
void remote_reset();

// Notifications to the registered controller, posted so that a slow or vanished controller
// never holds the program up; the controller deletes the atoms it receives.
void remote_notify_status(const char* text);
void remote_notify_item_start(const char* name);
void remote_notify_item_end(const char* text);
void remote_notify_log(const char* text);
void remote_notify_progress(double done, double remaining);
void remote_notify_batch_done();
void remote_notify_exit();

// The batch run's notifications: an item's name when it starts, its name and how it ended.
void remote_item_started(int16_t index);
void remote_item_ended(const batch_entry& entry);
