/*
 * Builds the MDI frame with its menu, status bar and client, and routes the frame's messages to
 * registered callbacks, event tables and shell hooks. Everything shares g_shell: win_mdi_init
 * clears it and registers the classes, win_mdi_create_frame fills in the handles, and
 * win_mdi_shutdown releases them. Callbacks therefore have to be set after win_mdi_init, which
 * would wipe earlier ones. Texts exchanged with a second copy of the program travel as global
 * atoms, which the receiving side reads and deletes.
 */
#include "app/shell/app_frame.h"

#include "app/services/app_cmdline_state.h"
#include "app/services/app_errors.h"
#include "app/services/app_state.h"
#include "app/shell/app_events.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_menu_resources.h"
#include "app/shell/app_shell_hooks.h"
#include "app/shell/app_windows.h"
#include "controls/shell_icons.h"
#include "engine/process_state.h"
#include "platform/support/support.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The shell record, cleared by win_mdi_init.
struct shell_record {
    w32_hinstance instance = nullptr;
    w32_haccel accelerators = nullptr;
    w32_hmenu menu_bar = nullptr;
    w32_hwnd frame = nullptr;
    w32_hwnd client = nullptr;
    w32_hwnd status_bar = nullptr;
    // The client's own procedure, to which win_mdi_client_proc hands each message after replacing
    // it.
    w32_wndproc client_previous = nullptr;
    bool app_active = false;
    // Set by a size or move that had a callback to report to; frame_close reads it, and only
    // win_mdi_init clears it.
    bool geometry_changed = false;
    frame_command_fn on_command = nullptr;
    frame_void_fn on_menu_update = nullptr;
    frame_geometry_fn on_size = nullptr;
    frame_geometry_fn on_move = nullptr;
    frame_void_fn on_colour_change = nullptr;
    frame_void_fn on_close = nullptr;
    uint16_t quit_command = 0;  // a command id: 40029 does not fit a signed 16-bit value
};

shell_record g_shell;

constexpr uint32_t light_grey = 0xD9D9D9;       // RGB(217, 217, 217)
constexpr uint32_t dark_blue_green = 0x0B3543;  // RGB(11, 53, 67)

struct class_row {
    const char* name;
    uint32_t style;
    // Chooses the frame's procedure, icon and menu; the other rows get the child procedure and 40
    // extra window bytes.
    bool frame;
    bool has_background;
    uint32_t background;
};

// Registered in this order.
const class_row class_rows[] = {
    {"MainClassW", CS_HREDRAW | CS_VREDRAW, true, false, 0},
    {"QVChildWindow", CS_HREDRAW | CS_VREDRAW | CS_OWNDC, false, true, light_grey},
    {"QVChildWindowNoClose", CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_NOCLOSE, false, true, light_grey},
    {"QVChildWindowBlue", CS_HREDRAW | CS_VREDRAW | CS_OWNDC, false, true, dark_blue_green},
    {"QVChildWindowNoCloseBlue", CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_NOCLOSE, false, true, dark_blue_green},
    {"QVChildWindowNoCloseT", CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_NOCLOSE, false, false, 0},
    {"QVChildWindowCanCloseT", CS_HREDRAW | CS_VREDRAW | CS_OWNDC, false, false, 0},
};

// Unsigned halves, for sizes: 0xFFFF reads as 65535 here but as -1 through app_signed_low, which
// is for positions.
int32_t low_word(w32_lparam v) { return static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFF); }
int32_t high_word(w32_lparam v) { return static_cast<int32_t>((static_cast<uint32_t>(v) >> 16) & 0xFFFF); }

// Reads an atom's whole text (a command line or a path of any length) and deletes the atom.
std::string take_atom(w32_atom atom)
{
    // Zero is no atom, so there is nothing to read or delete. Otherwise the text is copied first,
    // because the atom may be gone after the delete.
    if (!atom)
        return std::string();
    std::string text = w32_global_atom_text(atom);
    w32_global_delete_atom(atom);
    return text;
}

// The MDI client keeps the status bar strip out of the area it arranges its children in.
w32_lresult win_mdi_client_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == WM_SIZE) {
        // A client 1000 wide and 600 high is passed on as 1000 by 570: the width stays in the low
        // word and the reduced height goes back into the high word.
        const int32_t height = high_word(lparam) - status_bar_height;
        const w32_lparam reduced = (static_cast<w32_lparam>(height & 0xFFFF) << 16) | low_word(lparam);
        w32_call_window_proc(g_shell.client_previous, hwnd, message, wparam, reduced);
        return 0;
    }
    return w32_call_window_proc(g_shell.client_previous, hwnd, message, wparam, lparam);
}

void frame_size(w32_lparam lparam)
{
    const int32_t width = low_word(lparam);
    const int32_t height = high_word(lparam);
    const int32_t state = win_mdi_frame_show_state();
    if (g_shell.on_size) {
        // Only a normal frame reports its real size. Minimised or maximised, it sends -1, -1 with
        // the state, so the callback cannot take that size for the normal one.
        if (state == 1)
            g_shell.on_size(width, height, state);
        else
            g_shell.on_size(-1, -1, state);
        g_shell.geometry_changed = true;
    }
    w32_rect status{};
    w32_get_client_rect(g_shell.status_bar, &status);
    if (g_shell.client)
        WINAPI_MoveWindow(g_shell.client, 0, 0, width, height - status.bottom, true);
    if (g_shell.status_bar)
        WINAPI_MoveWindow(g_shell.status_bar, 0, height - status_bar_height, width, status_bar_height, true);
}

void frame_move(w32_lparam lparam)
{
    if (!g_shell.on_move)
        return;
    const int32_t state = win_mdi_frame_show_state();
    // As with sizes, only a normal frame reports its position. The halves are read as signed
    // because a frame left of or above the main screen has negative coordinates: a low word of
    // 0xFFF6 is -10.
    if (state == 1)
        g_shell.on_move(app_signed_low(lparam), app_signed_high(lparam), state);
    else
        g_shell.on_move(-1, -1, state);
    g_shell.geometry_changed = true;
}

// The close callback writes the preferences when the frame was moved or sized; the frame
// itself goes when the loop has ended.
w32_lresult frame_close()
{
    if (g_shell.on_close && g_shell.geometry_changed)
        g_shell.on_close();
    // The message is answered here and does not reach the default procedure, which would destroy
    // the frame while the loop still runs; win_mdi_shutdown destroys it.
    w32_post_quit_message(0);
    return 0;
}

// The program comes to the front: the child that was active before, or the one that takes
// over when it is gone, or the batch window.
void frame_activate_child()
{
    w32_hwnd child = app_active_child_hwnd();
    // A remembered handle can outlive its window, so it is tested before use.
    if (child && !w32_is_window(child))
        child = win_mdi_fallback_window();
    else if (!child)
        child = app_batch_hwnd();
    if (child)
        win_mdi_select_child(child);
}

// A second copy posts one file path for the batch window to add.
w32_lresult frame_add_one_file(w32_lparam lparam)
{
    // The atom is taken even when there is no batch window, so it does not stay in the global
    // table. The path is a local string: the routine of event 12 gets an address that ends with
    // this call and has to copy the text to keep it.
    std::string path = take_atom(static_cast<w32_atom>(lparam));
    if (app_window_of_kind(window_kind_batch))
        win_event_process(12, reinterpret_cast<intptr_t>(path.c_str()), 0, 0);
    return 0;
}

// The whole path, however long: a copy compares it with its own.
w32_lresult frame_program_path()
{
    // The new atom passes to the asker, which has to delete it; nothing here does.
    return w32_global_add_atom(support_program_path().c_str());
}

// The batch window's title (at most 260 characters), 0 without a batch window or title.
w32_lresult frame_batch_title()
{
    // One byte more than the title for the terminator. The zero fill makes the result 0 when there
    // is no batch window to ask.
    char title[261] = {};
    if (w32_hwnd batch = app_batch_hwnd())
        w32_get_window_text(batch, title, sizeof title);
    return title[0] ? w32_global_add_atom(title) : 0;
}

}  // namespace

int16_t win_mdi_init(w32_hinstance instance)
{
    // Has to come before the record is cleared, or the handle of an earlier table would be lost.
    w32_destroy_accelerator_table(g_shell.accelerators);
    g_shell = shell_record();
    g_shell.instance = instance;
    g_shell.app_active = true;
    for (const class_row& row : class_rows) {
        w32_wndclass wc{};
        wc.style = row.style;
        wc.proc = row.frame ? win_mdi_frame_proc : win_mdi_ChildWindowProc;
        wc.window_extra = row.frame ? 0 : 40;
        wc.instance = instance;
        wc.icon_name = row.frame ? "AAAMAINICO" : nullptr;
        wc.has_background = row.has_background;
        wc.background_rgb = row.background;
        wc.menu_name = row.frame ? win_mdi_menu_name() : nullptr;
        wc.class_name = row.name;
        // The first refused class ends the setup with -1; classes registered before it stay
        // registered.
        if (!w32_register_class(&wc))
            return -1;
    }
    return 0;
}

const char* win_mdi_menu_name()
{
    return "MAIN_VO_MENU";
}

int16_t win_mdi_create_frame()
{
    // Messages can reach win_mdi_frame_proc before this call returns, while the frame and client
    // handles in g_shell are still null, so the handlers have to cope with both.
    g_shell.frame = w32_create_window(0, "MainClassW", app_get_title(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, 0, g_shell.instance,
                                      nullptr);
    app_set_frame_window(g_shell.frame);
    if (!g_shell.frame)
        return -1;
    // The menus come from the resource file, read only once it was found readable.
    g_shell.menu_bar = menu_resource_load(win_mdi_menu_name(), true);
    w32_destroy_accelerator_table(g_shell.accelerators);
    g_shell.accelerators = accel_resource_load("ACCELS");
    // On this failure the frame and whatever was loaded stay in g_shell, where win_mdi_shutdown
    // finds and releases them.
    if (!g_shell.menu_bar || !g_shell.accelerators) {
        std::fprintf(stderr, "zentrel: the application's resource file zentrel.#res beside the program has no "
                             "menu bar or accelerator table; install the program again\n");
        return -1;
    }
    w32_set_menu(g_shell.frame, g_shell.menu_bar);
    shell_toggle_icons_load();
    g_shell.status_bar = w32_create_status_window(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, "Ready", g_shell.frame,
                                                  status_bar_id);
    // No window menu for the client to list its children in, and child ids counted from 0.
    w32_clientcreatestruct ccs{0, 0};
    // Created without a size; frame_size gives it one when the frame's WM_SIZE arrives.
    g_shell.client = w32_create_window(0, "MDICLIENT", nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL |
                                           WS_HSCROLL | MDIS_ALLCHILDSTYLES,
                                       0, 0, 0, 0, g_shell.frame, 0, g_shell.instance, &ccs);
    // The old procedure has to be kept, since the replacement passes its messages on to it.
    if (g_shell.client)
        g_shell.client_previous = w32_set_window_proc(g_shell.client, win_mdi_client_proc);
    return 0;
}

void win_mdi_show_frame(int32_t show_command)
{
    if (!g_shell.frame)
        return;
    WINAPI_ShowWindow(g_shell.frame, show_command);
    w32_update_window(g_shell.frame);
}

void win_mdi_shutdown()
{
    w32_destroy_accelerator_table(g_shell.accelerators);
    g_shell.accelerators = nullptr;
    if (g_shell.frame) {
        // A menu still attached is destroyed together with its window. Detaching it first leaves
        // it to the destroy call below, so it is released exactly once.
        w32_set_menu(g_shell.frame, nullptr);
        w32_destroy_window(g_shell.frame);
    }
    w32_destroy_menu(g_shell.menu_bar);
    g_shell.menu_bar = nullptr;
    win_mdi_popup_release();
    shell_toggle_icons_free();
    g_shell.frame = nullptr;
    app_set_frame_window(nullptr);
    // The client and status bar are children of the frame and went with it; only their handles are
    // left to clear.
    g_shell.client = nullptr;
    g_shell.status_bar = nullptr;
}


void win_mdi_update_menus()
{
    if (g_shell.on_menu_update)
        g_shell.on_menu_update();
}

// Takes slots 2, 5 and 6; any other index stores nothing and answers false. A plain nullptr fits
// both overloads and does not compile, so clearing a slot needs a typed null.
bool win_mdi_set_callback(int32_t index, frame_void_fn routine)
{
    switch (index) {
    case 2: g_shell.on_menu_update = routine; return true;
    case 5: g_shell.on_colour_change = routine; return true;
    case 6: g_shell.on_close = routine; return true;
    default: return false;
    }
}

// Takes slots 1, 3 and 4. A routine put in the wrong one of these still compiles, because all
// three share one shape.
bool win_mdi_set_callback(int32_t index, frame_geometry_fn routine)
{
    switch (index) {
    case 1: g_shell.on_command = routine; return true;
    case 3: g_shell.on_size = routine; return true;
    case 4: g_shell.on_move = routine; return true;
    default: return false;
    }
}

bool win_mdi_set_quit_command(uint16_t id)
{
    g_shell.quit_command = id;
    return true;
}

int32_t win_mdi_frame_show_state()
{
    if (!g_shell.frame)
        return 1;
    if (w32_is_iconic(g_shell.frame))
        return 2;
    if (w32_is_zoomed(g_shell.frame))
        return 3;
    return 1;
}

bool win_mdi_client_origin(int32_t* x, int32_t* y)
{
    // Without a client the outputs are left untouched, so the caller has to check the result
    // before using them.
    if (!g_shell.client)
        return false;
    w32_point p{0, 0};
    w32_client_to_screen(g_shell.client, &p);
    *x = p.x;
    *y = p.y;
    return true;
}

void win_mdi_client_rect(w32_rect* rect)
{
    w32_rect r{};
    w32_get_client_rect(g_shell.client, &r);
    *rect = w32_rect{0, 0, r.right, r.bottom};
}

w32_lresult win_mdi_frame_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    // Tested before the switch so that the whole range 1367 to 1399 goes to one hook. The other
    // private messages lie outside it, at 1363 to 1366 and from 1408 on. Without a hook the answer
    // is 0.
    if (message >= msg_remote_first && message <= msg_remote_last) {
        const auto& remote_control = app_shell_hooks().remote_control;
        return remote_control ? remote_control(message, wparam, lparam) : 0;
    }
    switch (message) {
    case WM_CREATE:
        // The timer is never killed: its messages keep the main loop turning while idle.
        w32_set_timer(hwnd, frame_timer_id, frame_timer_ms);
        // The client is created after the frame, so null is passed in its place here.
        return w32_def_frame_proc(hwnd, nullptr, message, wparam, lparam);
    case WM_TIMER:
        // Gives the keyboard back to the active child when no window holds the focus. The
        // app_active test keeps this from happening while another program is in front.
        if (g_shell.app_active && !w32_get_focus() && app_active_child_hwnd())
            win_mdi_focus_window(app_active_child_hwnd());
        return w32_def_frame_proc(hwnd, g_shell.client, message, wparam, lparam);
    case WM_PAINT:
        return 0;
    case WM_INITMENU:
        win_mdi_update_menus();
        return w32_def_frame_proc(hwnd, g_shell.client, message, wparam, lparam);
    case WM_SIZE:
        frame_size(lparam);
        return 0;
    case WM_MOVE:
        frame_move(lparam);
        return 0;
    case WM_CLOSE:
        return frame_close();
    case WM_SYSCOLORCHANGE:
        if (g_shell.on_colour_change)
            g_shell.on_colour_change();
        return w32_def_frame_proc(hwnd, g_shell.client, message, wparam, lparam);
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off: 0xF061
        // still counts as SC_CLOSE. The quit command runs first, then the default procedure goes
        // on to send WM_CLOSE.
        if ((wparam & 0xFFF0) == SC_CLOSE && g_shell.on_command)
            g_shell.on_command(g_shell.quit_command, 0, 0);
        return w32_def_frame_proc(hwnd, g_shell.client, message, wparam, lparam);
    case WM_COMMAND:
        win_mdi_frame_command(wparam, lparam);
        return 0;
    case WM_ACTIVATEAPP:
        // Updated before the child is activated and on leaving as well, because the timer branch
        // relies on it.
        g_shell.app_active = wparam != 0;
        if (g_shell.app_active)
            frame_activate_child();
        return 0;
    case WM_POWERBROADCAST:
        return 1;
    case WM_SETFOCUS:
        // The frame passes the focus on to its active child; otherwise keystrokes would stay with
        // the frame.
        if (w32_hwnd active = app_active_child_hwnd())
            win_mdi_focus_window(active);
        return 0;
    case msg_add_one_file:
        return frame_add_one_file(lparam);
    case msg_list_context_menu:
        // Only while idle: during a job the list's rows are not to be changed.
        if (g_process.state == process_idle_state)
            win_mdi_list_context_menu(app_signed_low(static_cast<w32_lparam>(wparam)),
                                      app_signed_high(static_cast<w32_lparam>(wparam)));
        return 0;
    case msg_program_path:
        return frame_program_path();
    case msg_batch_title:
        return frame_batch_title();
    case msg_second_instance:
        return win_mdi_second_instance(static_cast<w32_atom>(wparam), static_cast<int32_t>(lparam));
    case msg_job_state: {
        const auto& job_state = app_shell_hooks().job_state;
        const std::string state = job_state ? job_state(static_cast<int32_t>(wparam)) : std::string();
        // An empty state, or no hook, answers 0; otherwise the asker receives a new atom that it
        // has to delete.
        return state.empty() ? 0 : w32_global_add_atom(state.c_str());
    }
    case msg_job_cancel:
        if (const auto& cancel_job = app_shell_hooks().cancel_job)
            cancel_job(static_cast<int32_t>(wparam));
        return 0;
    default:
        // Unhandled messages need the MDI frame's default procedure, with the client handle, for
        // the keyboard and menu handling of the children to work.
        return w32_def_frame_proc(hwnd, g_shell.client, message, wparam, lparam);
    }
}

void win_mdi_frame_command(w32_wparam wparam, w32_lparam)
{
    const int32_t id = static_cast<int32_t>(wparam & 0xFFFF);
    const int32_t notification = static_cast<int32_t>((wparam >> 16) & 0xFFFF);
    // The list gets the first look at each command, and what it takes goes no further.
    if (win_list_command(id))
        return;
    if (id >= 40070 && id <= 40079) {
        // The ids count down: 40070 raises event 8 with 10, and 40079 raises it with 1.
        win_event_process(8, 10 - (id - 40070), 0, 0);
        return;
    }
    // Zero is a menu choice and 1 an accelerator; higher codes are notifications from controls and
    // are dropped.
    if ((notification == 0 || notification == 1) && g_shell.on_command)
        g_shell.on_command(id, 0, 0);
}

// A second copy hands over its working folder and command line: the job is queued behind the
// ones before it, and the answer is its ticket (or 0 and the codes of app_jobs_hand_over).
w32_lresult win_mdi_second_instance(w32_atom atom, int32_t bring_to_front)
{
    const std::string text = take_atom(atom);
    if (text.empty()) {
        // An empty text carries no job: it can only ask for the frame to come to the front, and
        // the answer is 0.
        if (bring_to_front)
            w32_set_foreground_window(g_shell.frame);
        return 0;
    }
    const auto& hand_over_job = app_shell_hooks().hand_over_job;
    // The wish to come to the front is handed to the hook along with the text, and is not acted on
    // here.
    return hand_over_job ? hand_over_job(text, bring_to_front != 0) : 0;
}


w32_hwnd app_frame_client()
{
    return g_shell.client;
}

w32_hwnd app_frame_status_bar()
{
    return g_shell.status_bar;
}

w32_hinstance app_instance()
{
    return g_shell.instance;
}

bool key_control_down()
{
    return w32_key_down(VK_CONTROL);
}

bool key_shift_down()
{
    return w32_key_down(VK_SHIFT);
}

// Null until win_mdi_create_frame has loaded the table, and again after win_mdi_shutdown.
w32_haccel app_frame_accelerators()
{
    return g_shell.accelerators;
}
