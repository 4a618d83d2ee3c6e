#include "app/shell/app_loop.h"

#include "app/services/app_alerts.h"
#include "app/services/app_errors.h"
#include "app/services/app_state.h"
#include "app/services/url_download.h"
#include "app/shell/app_cursor.h"
#include "app/shell/app_float_windows.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_news.h"
#include "app/shell/app_platform_stubs.h"
#include "app/shell/app_shell_hooks.h"
#include "app/shell/app_windows.h"
#include "base/kx_exception.h"
#include "base/trace.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "batch/ftp_queue.h"
#include "engine/process_state.h"
#include "engine/time_stats.h"
#include "platform/toolbox/tb_time.h"
#include "platform/win/win.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace {

int64_t g_idle_tasks = 0;

// What a turn does with a program exception: its text is taken and not shown; a sub-code
// of -1 asks the program to stop (at once when no job runs, else once the job has closed).
void on_program_exception(const kx_exception& e)
{
    kx_string text = e.get_text();
    (void)text;
    trace_label("main_event_loop: caught kx_exception");
    if (e.subcode == -1 && app_shell_hooks().request_stop)
        app_shell_hooks().request_stop(false);
}

void on_out_of_memory()
{
    report_error_text(0, "Out of memory.");
    trace_label("main_event_loop: caught bad_alloc");
}

// The MDI client's system keys, then the frame's accelerators, then translation and dispatch.
void handle_message(const w32_msg& msg)
{
    if (w32_translate_mdi_sys_accel(app_frame_client(), &msg))
        return;
    if (app_frame_accelerators() && w32_translate_accelerator(app_frame_window(), app_frame_accelerators(), &msg))
        return;
    w32_translate_message(&msg);
    w32_dispatch_message(&msg);
}

// Handles every message waiting; the result of the get call is not looked at, so a quit
// message is dispatched like any other.
void drain_messages()
{
    w32_msg msg{};
    while (w32_peek_message(nullptr, nullptr, false)) {
        w32_get_message(&msg, nullptr);
        handle_message(msg);
    }
}

// Work the next turn does without any message: a job compressing or between its passes, a
// running batch choosing or starting its next item, or an upload going out. A paused job waits
// like an idle program.
bool work_pending()
{
    const int16_t state = process_get_state();
    return state == process_compressing || state == process_open ||
           (state == process_idle_state && g_batch.state != batch_stopped_state) || ftp_is_busy();
}

// A job held open without compressing: paused, or waiting for the mouse to be still before it
// starts. Its turns only look at the clock and the mouse, so they need not come back to back.
bool job_only_waits()
{
    return process_get_state() == process_open && !ftp_is_busy();
}

// How long a turn of a waiting job may wait for a message: well under the resolution of the
// job's two-second stillness test, and short enough that resuming is not felt.
constexpr int32_t waiting_job_turn_ms = 10;

// The windows that cost much to make are made ahead once, hidden, with the frame shown: the
// first time the program has waited 150 ms with nothing to do (the frame has painted by then,
// and a user's first clicks come first), or, in a program that never waits that long (a batch
// started at once, messages coming all the time), at the end of a turn two seconds after the
// frame was first seen.
constexpr int32_t prepare_after_idle_ms = 150;
constexpr uint32_t prepare_after_shown_ticks = 120;
bool g_windows_prepared = false;
bool g_frame_seen = false;
uint32_t g_frame_seen_tick = 0;

bool windows_to_prepare()
{
    return !g_windows_prepared && app_shell_hooks().prepare_windows && w32_is_window_visible(app_frame_window());
}

void prepare_windows()
{
    g_windows_prepared = true;
    app_shell_hooks().prepare_windows();
}

// Waits for a message; while the windows are still to be made ahead, the wait ends after a
// short while without one and they are made.
void wait_idle()
{
    if (!windows_to_prepare()) {
        w32_wait_message();
        return;
    }
    if (!w32_wait_message_for(prepare_after_idle_ms))
        prepare_windows();
}

void prepare_when_shown_long()
{
    if (!windows_to_prepare())
        return;
    const uint32_t now = tb_tick_count();
    if (!std::exchange(g_frame_seen, true))
        g_frame_seen_tick = now;
    else if (now - g_frame_seen_tick >= prepare_after_shown_ticks)
        prepare_windows();
}

// One turn of the application's loop: it waits for a message only while no work is pending,
// so a running job takes one encoding step per turn without waiting, nor while the input
// window's view plays. A job that only waits lets the turn wait a few milliseconds for a
// message (it took a whole core turning the loop without pause before).
void run_turn()
{
    const auto& media_view_idle = app_shell_hooks().media_view_idle;
    const bool playing = media_view_idle && media_view_idle();
    if (!playing && job_only_waits())
        w32_wait_message_for(waiting_job_turn_ms);
    else if (!work_pending() && !playing)
        wait_idle();
    drain_messages();
    app_idle_process();
    comp_process1();
    app_idle_tasks();
    if (const auto& jobs_idle = app_shell_hooks().jobs_idle)
        jobs_idle();
    // Not while the input window plays: the making would show as a jolt.
    if (!playing)
        prepare_when_shown_long();
}

void main_loop_run()
{
    while (!g_app.quit) {
        try {
            run_turn();
        } catch (const kx_exception& e) {
            on_program_exception(e);
        } catch (const std::bad_alloc&) {
            on_out_of_memory();
        }
    }
}

void main_loop_drain()
{
    try {
        drain_messages();
    } catch (const kx_exception& e) {
        on_program_exception(e);
    } catch (const std::bad_alloc&) {
        on_out_of_memory();
    }
}

// Handles every waiting message, then gives the front window its idle call (the encoding
// step joins here with the encoding driver).
void main_loop_pump_once()
{
    for (;;) {
        try {
            w32_msg msg{};
            if (!w32_peek_message(&msg, nullptr, true)) {
                comp_process1();
                return;
            }
            if (!w32_is_dialog_message(msg.hwnd, &msg)) {
                if (!(app_frame_accelerators() &&
                      w32_translate_accelerator(app_frame_window(), app_frame_accelerators(), &msg))) {
                    w32_translate_message(&msg);
                    w32_dispatch_message(&msg);
                }
            }
            app_idle_process();
        } catch (const kx_exception& e) {
            on_program_exception(e);
            if (e.subcode == -1)
                return;
        } catch (const std::bad_alloc&) {
            on_out_of_memory();
        }
    }
}

// Key down and auto-key. Command keys are menu shortcuts (the menus join here when built) and
// are never repeated; other keys go to the front window's items, then to the window itself.
void dispatch_key(const event_record* event)
{
    const auto ch = static_cast<uint8_t>(event->message & 0xFF);
    if ((event->modifiers & 0x0100) || ch == 0x10)
        return;
    app_window_key_front(event);
}

// Operating-system events: suspend and resume of the program.
void dispatch_os_event(const event_record* event)
{
    const auto sub_kind = static_cast<uint8_t>((static_cast<uint32_t>(event->message) >> 24) & 0xFF);
    if (sub_kind != 0x01)
        return;
    if (event->message & 0x01) {
        g_app.system_ready = true;
        float_windows_resume();
        event_activate(win_front_window());
        if (event->message & 0x02)
            scrap_import();
    } else {
        g_app.system_ready = false;
        float_windows_suspend();
        event_deactivate(win_front_window());
        if ((event->message & 0x02) && g_app.clipboard) {
            scrap_export();
            g_app.clipboard = false;
        }
    }
}

}  // namespace

bool event_dispatch_window(const event_record* event)
{
    if (!event)
        return false;
    const bool taken = false;  // the media views and movie controllers are offered the event first
    switch (event->what) {
    case 0: app_idle_tasks(); break;
    case 3:
    case 5: dispatch_key(event); break;
    case 8:
        if (event->modifiers & 0x0001)
            event_activate(event->window);
        else
            event_deactivate(event->window);
        break;
    case 15: dispatch_os_event(event); break;
    default: break;
    }
    g_app.last_event_tick = tb_tick_count();
    app_idle_process();
    return taken;
}

void app_window_key_front(const event_record* event)
{
    if (window_record* front = win_front_window())
        app_window_key(front, event);
}

void main_event_loop(int16_t mode)
{
    try {
        switch (mode) {
        case 1: main_loop_drain(); break;
        case 2: main_loop_run(); break;
        case 3: main_loop_pump_once(); break;
        default: break;
        }
    } catch (const kx_exception& e) {
        on_program_exception(e);
    } catch (const std::bad_alloc&) {
        report_error(0, 1015);
        trace_label("main_event_loop: caught bad_alloc");
    } catch (...) {
        trace_label("main_event_loop: caught unknown exception");
        hi_note("An irrecoverable error has occured; Zentrel will now terminate.  This would be a good time to reboot.");
        std::_Exit(-1);
    }
    // What follows the call is booked to the "other" phase of the encoding statistics.
    time_phase_begin(10);
}

// The encoding driver's idle step (pause and resume), then the batch queue's.
void app_idle_process()
{
    process_idle();
    if (const auto& idle_status = app_shell_hooks().idle_status)
        idle_status();
    // Once the program is quitting no item starts: its job would outlive the batch it
    // belongs to.
    if (!g_app.quit)
        batch_idle();
}

// The periodic idle tasks. The front window's idle call, the input window's marquee and the
// batch list redraw join here as their modules are built; the cursor is kept up to date, the
// upload queue takes its step, the URL downloads move on and the news check looks at its own.
void app_idle_tasks()
{
    ++g_idle_tasks;
    hi_update_cursor(false);
    if (const auto& marquee_idle = app_shell_hooks().marquee_idle)
        marquee_idle();
    ftp_idle();
    url_downloads_idle();
    ovilo_idle();
}

// The cursor follows the driver state: compressing 1000 (no accelerated encoder here), a job
// open and paused 1001, otherwise what the input window's editing mode asks for (the arrow,
// id 0, without one).
void hi_update_cursor(bool force)
{
    int16_t id = 0;
    const int16_t state = process_get_state();
    if (state == process_compressing)
        id = 1000;
    else if (state == process_open)
        id = 1001;
    else if (hi_cursor_hooks().input_window_cursor)
        id = hi_cursor_hooks().input_window_cursor();
    if (!force && id == g_app.last_cursor)
        return;
    if (id == 0)
        hi_set_arrow_cursor();
    else
        hi_set_cursor(id);
    g_app.last_cursor = id;
}

void event_activate(window_record* window)
{
    hi_set_busy_cursor(1);
    app_window_activate(window);
}

void event_deactivate(window_record* window)
{
    app_window_deactivate(window);
}

void app_pump_one_message()
{
    w32_msg msg{};
    w32_get_message(&msg, nullptr);
    w32_translate_message(&msg);
    w32_dispatch_message(&msg);
}

int64_t app_idle_task_count()
{
    return g_idle_tasks;
}

void app_quit()
{
    hi_set_busy_cursor(0);
    g_app.quit = true;
    // Wakes a loop that waits for a message, so the quit is seen at once.
    w32_post_message(nullptr, WM_NULL, 0, 0);
}
