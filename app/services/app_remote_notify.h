// What the program tells a controlling program that registered a window of its own (message
// 1397 of remote control): statuses, items started and ended, progress, the batch's end and
// the program's exit, as messages 1424 to 1430 posted to that window.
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
};

// Registers the controller's window (null: none) and whether it is told anything.
void remote_set_controller(w32_hwnd controller, bool enabled);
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
