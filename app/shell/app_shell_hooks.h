// What the shell asks of the wings above it: the frame hands remote-control messages and the
// jobs of other copies on, and the main loop gives the command-line jobs their turn and asks
// for the program to stop. Start-up installs every slot; an empty slot is a program assembled
// without that wing, and the shell then does without it.
#pragma once

#include "base/hook.h"
#include "platform/win/win.h"

#include <cstdint>
#include <string>

struct app_shell_hook_table {
    // A remote-control message (1367 to 1399) sent to the frame.
    hook<w32_lresult(uint32_t message, w32_wparam wparam, w32_lparam lparam)> remote_control;
    // A job another copy hands over (its working folder, a line feed, its command line): its
    // ticket, 0, or a refusal code.
    hook<int32_t(const std::string& text, bool bring_to_front)> hand_over_job;
    // What the sender of a handed-over job is told about it; empty for a ticket not known.
    hook<std::string(int32_t ticket)> job_state;
    // The sender gave up its job.
    hook<void(int32_t ticket)> cancel_job;
    // Once per turn of the main loop: the command-line jobs move on.
    hook<void()> jobs_idle;
    // The quit request; `confirm` asks before a running job is stopped.
    hook<void(bool confirm)> request_stop;
    // Once per turn: the input window's view moves on while it plays; true while it plays (the
    // loop then does not wait for a message).
    hook<bool()> media_view_idle;
    // Once per turn: the hotspot marquee's outline marches on the input window's picture (it
    // looks itself at the window, the foreground and the marquee mode).
    hook<void()> marquee_idle;
    // Once per turn: the batch window's buttons follow the front window and the foreground,
    // and while the driver is idle or paused its empty status line says what to do next.
    hook<void()> idle_status;
    // Once, the first time the program waits with its frame shown and nothing to do: windows
    // that cost much to make are made ahead, hidden (the event-stream window).
    hook<void()> prepare_windows;
};

app_shell_hook_table& app_shell_hooks();
