/*
 * Runs the child windows of the MDI frame. The window procedure turns Win32 messages into
 * activation steps, painting and numbered events for the window class concerned, chosen by the
 * slot a handle sits in. All functions share g_children, which records the active child, one
 * window per tracked class, the creation order and the size limits. While the settings window or
 * the wizard shows, it holds the program: the other children are disabled and clicks on them are
 * refused. The numbered window list in the Windows menu is rebuilt from the same record whenever a
 * child comes, goes or becomes active.
 */
#include "app/shell/app_mdi_child.h"

#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "app/shell/app_menu_resources.h"
#include "app/shell/app_windows.h"
#include "batch/ftp_queue.h"
#include "controls/batch_list.h"
#include "controls/check_tree.h"
#include "controls/ditem.h"
#include "platform/win/controls.h"
#include "platform/win/w32_menus.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A value of 0 means no limit on that side. `set` turns true with the first call that gives
// limits, and until then nothing is passed on to the window.
struct size_limits {
    int32_t min_height = 0, max_height = 0, min_width = 0, max_width = 0;
    bool set = false;
};

// `slots` and `order` are filled separately: a child of an untracked class stands in `order` but
// has no slot, and a child still being created is in `order` before its slot is written.
struct child_shell {
    w32_hwnd active = nullptr;
    w32_hwnd slots[10] = {};  // by class index 1-9
    size_limits batch, settings, events;
    std::vector<w32_hwnd> order;  // the children in creation order (the window list)
    bool list_separator = false;  // the Windows menu ends with the list and its separator
    bool selecting = false;       // the program itself activates a child
    bool making_ahead = false;    // a child being made ahead of its opening: not made active
};

child_shell g_children;

constexpr const char* class_names[10] = {
    "QVChildWindow",          "QVChildWindowNoCloseT", "QVChildWindowCanCloseT", "QVChildWindow",
    "QVChildWindowCanCloseT", "QVChildWindowBlue",     "QVChildWindow",          "QVChildWindow",
    "QVChildWindow",          "QVChildWindow",
};

// These numbers index both `slots` and class_names, and callers pass them as the class index, so
// the tables and the numbers have to change together.
enum : int32_t {
    class_batch = 1,
    class_settings = 2,
    class_wizard = 3,
    class_input = 4,
    class_output = 5,
    class_preview = 6,
    class_other = 7,
    class_events = 8,
    class_news = 9,
};

bool tracked_index(int32_t index)
{
    return index >= 1 && index <= 9 && index != class_other;
}

// Gives 0 for a null handle and for a child without a slot, so callers can switch on the result
// and let such windows fall through to the default.
int32_t child_slot(w32_hwnd hwnd)
{
    if (!hwnd)
        return 0;
    for (int32_t i = 1; i <= 9; ++i)
        if (g_children.slots[i] == hwnd)
            return i;
    return 0;
}

// The window word holds a function pointer stored as an integer. A word of 0 comes back as a null
// pointer, which callers test before calling.
template <typename F>
F word_routine(w32_hwnd hwnd, int32_t offset)
{
    return reinterpret_cast<F>(w32_get_window_long(hwnd, offset));
}

void apply_limits(w32_hwnd hwnd, const size_limits& l)
{
    if (hwnd && l.set)
        w32_set_size_limits(hwnd, l.min_width, l.min_height, l.max_width, l.max_height);
}

// Only positive values replace what is stored; zero or less keeps the earlier limit. A call with
// 200, 0, 300, 0 sets both minimums and leaves both maximums as they were.
void set_limits(size_limits* l, int32_t min_height, int32_t max_height, int32_t min_width, int32_t max_width)
{
    if (min_height > 0) l->min_height = min_height;
    if (max_height > 0) l->max_height = max_height;
    if (min_width > 0) l->min_width = min_width;
    if (max_width > 0) l->max_width = max_width;
    l->set = true;
}

const size_limits* limits_of(w32_hwnd hwnd)
{
    switch (child_slot(hwnd)) {
    case class_batch: return &g_children.batch;
    case class_settings: return &g_children.settings;
    case class_events: return &g_children.events;
    default: return nullptr;
    }
}

// The mouse record handed to mouse-down events.
struct mouse_record {
    // Client coordinates, taken with their sign. The record lives on the stack of
    // child_lbuttondown and travels as an integer address, so an event routine may read it only
    // during the call.
    int32_t x, y;
    int32_t raw;
    int32_t time;
    w32_hwnd window;
};

void deactivate_recorded()
{
    // The record is cleared before the event goes out, so a call made from within the deactivation
    // finds no active child and does not deactivate the same window twice.
    if (w32_hwnd was = std::exchange(g_children.active, nullptr))
        event_deactivate(win_record_of(was));
}

// The activation steps; `select` also tells the client and moves the focus.
void activate(w32_hwnd hwnd, bool select)
{
    // The old child is deactivated before the new one is recorded. Choosing the child that is
    // already active skips this and just runs the activation again.
    if (g_children.active && g_children.active != hwnd)
        deactivate_recorded();
    // A handle that is no longer a window leaves the program without an active child.
    if (!w32_is_window(hwnd)) {
        g_children.active = nullptr;
        return;
    }
    g_children.active = hwnd;
    event_activate(win_record_of(hwnd));
    win_mdi_update_menus();
    win_list_update();
    if (select) {
        // Telling the client can bring WM_MDIACTIVATE back into the window procedure before this
        // call returns. The flag lets that inner activation pass the hold, and restoring the
        // previous value keeps an outer selection's flag standing.
        const bool was = std::exchange(g_children.selecting, true);
        w32_mdi_activate(app_frame_client(), hwnd);
        g_children.selecting = was;
        win_mdi_focus_window(hwnd);
    }
}

// The settings window or the wizard, while one of them shows; the other windows then only
// beep at a click.
w32_hwnd holding_window()
{
    // The settings window is looked at first, so it is the holder when both show.
    for (int32_t index : {class_settings, class_wizard})
        if (w32_hwnd h = g_children.slots[index]; h && w32_is_window_visible(h))
            return h;
    return nullptr;
}

// A click made a child the hold turned off active: it beeps and the holding window stays in
// front. The program's own activations pass, and so does a window opened during the hold.
bool activation_refused(w32_hwnd hwnd)
{
    // The enabled test is what lets a window opened during the hold through: win_mdi_hold_update
    // disables the children present when it runs, while a later one starts enabled.
    if (g_children.selecting || !win_mdi_click_refused(hwnd) || w32_is_window_enabled(hwnd))
        return false;
    w32_beep();
    // Selecting the holder sets `selecting`, so the activation this causes is not refused in its
    // turn.
    if (w32_hwnd holder = holding_window())
        activate(holder, true);
    return true;
}

w32_lresult child_create(w32_hwnd hwnd, w32_lparam lparam)
{
    const auto* cs = reinterpret_cast<const w32_createstruct*>(lparam);
    win_layer_attach(hwnd, cs ? cs->cx : 0, cs ? cs->cy : 0);
    // The child joins the order before it is selected, because the selection rebuilds the window
    // list from that order. Its slot is still empty here: win_mdi_create_child fills it once the
    // create call has returned.
    g_children.order.push_back(hwnd);
    // A child made ahead of its opening leaves the active one and the keyboard where they are;
    // it is made active when it is shown.
    if (!g_children.making_ahead)
        win_mdi_select_child(hwnd);
    return 0;
}

w32_lresult child_destroy(w32_hwnd hwnd)
{
    win_layer_detach(hwnd);
    auto& order = g_children.order;
    // The handle still counts as a window during WM_DESTROY, so it has to leave the order here or
    // the list rebuilt below would show it again.
    order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
    if (int32_t index = child_slot(hwnd)) {
        // The slot is emptied before the hold is worked out again, otherwise a closing settings
        // window could still count as the holder. The other children are thus enabled before one
        // of them is selected below, as a disabled window cannot take the focus.
        g_children.slots[index] = nullptr;
        if (index == class_settings || index == class_wizard)
            win_mdi_hold_update();
    }
    if (g_children.active == hwnd) {
        // Cleared directly, without a deactivation event, as the window's layer is already
        // detached.
        g_children.active = nullptr;
        if (w32_hwnd fallback = win_mdi_fallback_window(); fallback && fallback != hwnd)
            win_mdi_select_child(fallback);
    }
    win_list_update();
    return 0;
}

void child_paint(w32_hwnd hwnd)
{
    window_record* record = win_record_of(hwnd);
    auto update = word_routine<win_routine>(hwnd, child_word_update);
    if (!record || !update)
        return;
    // The window's port is current only while its update routine draws; the caller's port is put
    // back before the result is flushed to the screen.
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(record->port);
    update();
    qt_set_gworld(saved);
    win_flush(record);
    ditem_apply_visibility();
}

void child_size(w32_hwnd hwnd, w32_lparam lparam)
{
    const int32_t width = app_signed_low(lparam);
    const int32_t height = app_signed_high(lparam);
    // The port follows the size for every child, but only three classes hear of it as an event,
    // the batch window under number 13 and the other two under 3. A WM_SIZE that comes during
    // creation finds no slot yet and changes the port alone.
    win_layer_resize_port(hwnd, width, height);
    if (hwnd == g_children.slots[class_batch])
        win_event_process(13, width, height, 0);
    else if (hwnd == g_children.slots[class_events])
        win_event_events(3, width, height, 0);
    else if (hwnd == g_children.slots[class_settings])
        win_event_settings(3, width, height, 0);
}

void child_lbuttondown(w32_hwnd hwnd, w32_lparam lparam)
{
    // The hold is tested before anything else, so a refused click neither activates the window nor
    // reaches its event routine.
    if (win_mdi_click_refused(hwnd)) {
        w32_beep();
        return;
    }
    // Selection comes before the event, so the event routine already finds its window active.
    if (g_children.active != hwnd)
        win_mdi_select_child(hwnd);
    mouse_record mouse{app_signed_low(lparam), app_signed_high(lparam), static_cast<int32_t>(lparam & 0xFFFFFFFF),
                       static_cast<int32_t>(w32_tick_ms()), hwnd};
    const auto at = reinterpret_cast<intptr_t>(&mouse);
    switch (child_slot(hwnd)) {
    case class_batch:
        ftp_request_next();
        win_event_process(9, at, 0, 0);
        break;
    case class_input: win_event_input(1, at, 0, 0); break;
    case class_output: win_event_output(1, at, 0, 0); break;
    case class_wizard: win_event_wizard(1, at, 0, 0); break;
    case class_settings: win_event_settings(1, at, 0, 0); break;
    case class_events: win_event_events(1, at, 0, 0); break;
    default: break;
    }
}

void child_keydown(w32_hwnd hwnd, w32_wparam key, w32_lparam lparam)
{
    // Ctrl+F4 ends here even when the window has no close routine; the key is not passed on as an
    // event.
    if (key == VK_F4 && key_control_down()) {
        if (auto close = word_routine<win_routine>(hwnd, child_word_close))
            close();
        return;
    }
    const int32_t index = child_slot(hwnd);
    if (index == class_settings)
        win_event_settings(2, static_cast<intptr_t>(w32_tick_ms()), static_cast<intptr_t>(key), lparam);
    else if (index == class_wizard)
        win_event_wizard(2, static_cast<intptr_t>(w32_tick_ms()), static_cast<intptr_t>(key), lparam);
    // The input and output windows do not hear of Shift or Control pressed alone, while the
    // settings window and the wizard above get those keys too. For Ctrl+K the input window
    // receives one event, for K.
    if ((index == class_input || index == class_output) && key != VK_SHIFT && key != VK_CONTROL) {
        const auto time = static_cast<intptr_t>(w32_tick_ms());
        if (index == class_input)
            win_event_input(2, time, static_cast<intptr_t>(key), lparam);
        else
            win_event_output(2, time, static_cast<intptr_t>(key), lparam);
    }
}

w32_lresult child_syscommand(w32_hwnd hwnd, w32_wparam wparam, w32_lparam lparam)
{
    // Windows uses the low four bits of the command itself, so they are masked off before
    // comparing: sizing by the right edge arrives as 0xF002 and becomes 0xF000, SC_SIZE.
    switch (wparam & 0xFFF0) {
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
        return 0;
    case SC_SIZE:
        return win_mdi_can_size(hwnd) ? w32_def_mdi_child_proc(hwnd, WM_SYSCOMMAND, wparam, lparam) : 0;
    // Closing is left to the window's own routine and does not reach the default procedure, which
    // would go on to close the window by itself.
    case SC_CLOSE:
        if (auto close = word_routine<win_routine>(hwnd, child_word_close))
            close();
        return 0;
    default:
        return w32_def_mdi_child_proc(hwnd, WM_SYSCOMMAND, wparam, lparam);
    }
}

w32_lresult child_notify(w32_hwnd hwnd, w32_wparam wparam, w32_lparam lparam)
{
    const auto* n = reinterpret_cast<const w32_nmhdr*>(lparam);
    if (!n)
        return 0;
    // The two lists are asked in turn, and a non-zero answer means the notification is dealt with.
    // Only what both pass over is compared with the tree.
    if (batch_list_notify(hwnd, n) != 0)
        return 0;
    if (event_list_notify(hwnd, n) != 0)
        return 0;
    // The window's check-mark tree (the settings list) hears of its clicks and keys.
    auto tree = reinterpret_cast<w32_hwnd>(w32_get_window_long(hwnd, child_word_state));
    // The tree's handle may be kept in the state word; when that is 0 it is looked up by its
    // window.
    if (!tree)
        tree = tree_of_window(hwnd);
    if (tree && n->from == tree)
        tree_notify(tree, wparam, n);
    return 0;
}

}  // namespace

const char* win_mdi_class_name(int32_t class_index)
{
    // An index outside 1 to 9 gets entry 0, the plain child class.
    return class_names[class_index >= 1 && class_index <= 9 ? class_index : 0];
}

// Gives null while the frame or its client does not exist, or when creation fails. The child is
// made without WS_VISIBLE, so showing it is a separate step. The unnamed bool has no effect.
w32_hwnd win_mdi_create_child(win_routine update_routine, win_routine close_routine, int32_t width, int32_t height,
                              int32_t x, int32_t y, bool, const char* title, int32_t class_index, bool can_close,
                              int32_t resource_id)
{
    w32_hwnd client = app_frame_client();
    if (!app_frame_window() || !client)
        return nullptr;
    // Both coordinates must be -1 for the system's default place; -1 and 10 are taken as a real
    // position.
    const bool default_place = x == -1 && y == -1;
    // The update routine must be there before the first paint, which WM_CREATE may cause.
    w32_hwnd hwnd = w32_create_window(0, win_mdi_class_name(class_index), title ? title : "",
                                      WS_CHILD | WS_CLIPSIBLINGS, default_place ? CW_USEDEFAULT : x,
                                      default_place ? CW_USEDEFAULT : y, width, height, client, 0, app_instance(),
                                      nullptr);
    if (!hwnd)
        return nullptr;
    w32_set_window_long(hwnd, child_word_update, reinterpret_cast<intptr_t>(update_routine));
    w32_set_window_long(hwnd, child_word_close, reinterpret_cast<intptr_t>(close_routine));
    w32_set_window_long(hwnd, child_word_can_close, can_close ? 1 : 0);
    w32_set_window_long(hwnd, child_word_resource, resource_id);
    // A new window of a tracked class takes the slot over from an earlier one. Classes 0 and 7 get
    // none and are known through the creation order alone.
    if (tracked_index(class_index))
        g_children.slots[class_index] = hwnd;
    // No minimise or maximise box; the close box only where the window can be closed.
    w32_set_child_buttons(hwnd, can_close);
    // Limits may have been given before the window existed; they were stored then and take effect
    // now.
    if (class_index == class_batch)
        apply_limits(hwnd, g_children.batch);
    else if (class_index == class_settings)
        apply_limits(hwnd, g_children.settings);
    else if (class_index == class_events)
        apply_limits(hwnd, g_children.events);
    // A child made ahead skipped the selection that rebuilds the list, so it is rebuilt here in
    // any case.
    win_list_update();
    return hwnd;
}

// The switch stays as set until the next call, so it has to be turned off after the children made
// ahead; otherwise later ones would open without becoming active.
void win_mdi_make_ahead(bool on)
{
    g_children.making_ahead = on;
}

w32_lresult win_mdi_ChildWindowProc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_lresult result = 0;
    switch (message) {
    case WM_CREATE:
        return child_create(hwnd, lparam);
    case WM_DESTROY:
        return child_destroy(hwnd);
    case WM_MDIACTIVATE:
        // Both sides hear of a change: the one gaining runs the activation, the one losing is
        // deactivated unless that already happened.
        if (reinterpret_cast<w32_hwnd>(lparam) == hwnd) {
            // In WM_MDIACTIVATE lparam names the window gaining the activation. The client has
            // already switched, so `select` is false here and the client is not told again.
            if (!activation_refused(hwnd))
                activate(hwnd, false);
        }
        else if (g_children.active == hwnd)
            deactivate_recorded();
        return 0;
    case WM_SETFOCUS:
        // The default procedure gets this directly, without the dialog items being asked, since it
        // makes a child that gains the focus the active one.
        return w32_def_mdi_child_proc(hwnd, message, wparam, lparam);
    case WM_PAINT:
        child_paint(hwnd);
        return 0;
    case WM_SIZE:
        child_size(hwnd, lparam);
        return 0;
    case WM_LBUTTONDOWN:
        child_lbuttondown(hwnd, lparam);
        return 0;
    case WM_RBUTTONDOWN:
        // Only the input window has a context menu, at the click's point on the screen.
        if (child_slot(hwnd) == class_input && !win_mdi_click_refused(hwnd)) {
            // As with the left button, the window is selected before its menu opens.
            if (g_children.active != hwnd)
                win_mdi_select_child(hwnd);
            // The message gives client coordinates while the menu wants a screen position, hence
            // the conversion.
            w32_point at{app_signed_low(lparam), app_signed_high(lparam)};
            w32_client_to_screen(hwnd, &at);
            win_mdi_input_context_menu(at.x, at.y);
        }
        return 0;
    case WM_KEYDOWN:
        child_keydown(hwnd, wparam, lparam);
        return 0;
    case WM_SYSCOMMAND:
        return child_syscommand(hwnd, wparam, lparam);
    case WM_NOTIFY:
        return child_notify(hwnd, wparam, lparam);
    case WM_VSCROLL:
        // The settings window's pane bar scrolls its option groups; the window answers its
        // other bars through the dialog items as every window does.
        if (child_slot(hwnd) == class_settings) {
            // Event 4 carries the raw scroll message: wparam with the scroll code, lparam with the
            // bar.
            win_event_settings(4, static_cast<intptr_t>(wparam), static_cast<intptr_t>(lparam), 0);
            return 0;
        }
        if (ditem_window_message(hwnd, message, wparam, lparam, &result))
            return result;
        return w32_def_mdi_child_proc(hwnd, message, wparam, lparam);
    case ditem_msg_focus_next:
    case ditem_msg_focus_previous:
        // The settings window's Tab order takes its list in too.
        if (child_slot(hwnd) == class_settings) {
            // Event 5 carries the direction, 1 for forward and 0 for back.
            win_event_settings(5, message == ditem_msg_focus_next ? 1 : 0, static_cast<intptr_t>(lparam), 0);
            return 0;
        }
        // These are the program's own messages, so the default procedure is not asked; `result`
        // stays 0 when no item answers.
        ditem_window_message(hwnd, message, wparam, lparam, &result);
        return result;
    default:
        // The dialog items are offered each remaining message before the default procedure. A
        // WM_COMMAND they take is answered with 1, whatever result they gave.
        if (ditem_window_message(hwnd, message, wparam, lparam, &result))
            return message == WM_COMMAND ? 1 : result;
        return w32_def_mdi_child_proc(hwnd, message, wparam, lparam);
    }
}

w32_hwnd app_batch_hwnd() { return g_children.slots[class_batch]; }
w32_hwnd app_settings_hwnd() { return g_children.slots[class_settings]; }
w32_hwnd app_wizard_hwnd() { return g_children.slots[class_wizard]; }
w32_hwnd app_input_hwnd() { return g_children.slots[class_input]; }
w32_hwnd app_output_hwnd() { return g_children.slots[class_output]; }
w32_hwnd app_events_hwnd() { return g_children.slots[class_events]; }
w32_hwnd app_active_child_hwnd() { return g_children.active; }

bool win_is_active_child(w32_hwnd hwnd)
{
    return hwnd && hwnd == g_children.active;
}

w32_hwnd app_input_hwnd_if_active()
{
    return win_is_active_child(app_input_hwnd()) ? app_input_hwnd() : nullptr;
}

w32_hwnd win_mdi_slot(int32_t class_index)
{
    // Null for an index out of range, for a class with no window, and for 7, whose slot is never
    // filled.
    return class_index >= 1 && class_index <= 9 ? g_children.slots[class_index] : nullptr;
}

void win_mdi_forget_native(window_record* window)
{
    if (w32_hwnd native = win_native_of(window))
        w32_send_message(native, WM_MOUSEACTIVATE, 0, 0);
}

void win_mdi_close_child(w32_hwnd hwnd)
{
    if (!w32_is_window(hwnd))
        return;
    // Nothing is destroyed here: whether the window goes away is up to its close routine, and a
    // window without one stays.
    if (auto close = word_routine<win_routine>(hwnd, child_word_close))
        close();
}

void win32_mdi_activate(w32_hwnd hwnd)
{
    // Tells the client and nothing more. The record of the active child follows when
    // WM_MDIACTIVATE arrives, and as `selecting` is not set by this call, the hold can refuse the
    // change, unlike with win_mdi_select_child.
    w32_mdi_activate(app_frame_client(), hwnd);
}

void win_mdi_select_child(w32_hwnd hwnd)
{
    activate(hwnd, true);
}

void win_mdi_focus_window(w32_hwnd hwnd)
{
    // The batch list and the event list take the focus of their windows once those windows
    // hold them; every other window takes it itself.
    if (w32_is_window(hwnd))
        w32_set_focus(hwnd);
}

w32_hwnd win_mdi_fallback_window()
{
    // An existing preview window decides alone: visible it is the answer, hidden the answer is
    // null and no other window is tried.
    if (w32_hwnd preview = g_children.slots[class_preview])
        return w32_is_window_visible(preview) ? preview : nullptr;
    w32_hwnd candidate = nullptr;
    if (w32_hwnd settings = g_children.slots[class_settings]; settings && w32_is_window_visible(settings))
        candidate = settings;
    // The wizard is looked at last and so wins over the settings window. With neither visible the
    // batch window is given, unchecked, which may be hidden or null.
    if (w32_hwnd wizard = g_children.slots[class_wizard]; wizard && w32_is_window_visible(wizard))
        candidate = wizard;
    return candidate ? candidate : g_children.slots[class_batch];
}

bool win_mdi_click_refused(w32_hwnd hwnd)
{
    // Refusal needs a visible holder and a child listed in the order. The settings window and the
    // wizard are exempt, and so is a window taken off the order by win_mdi_keep_hidden.
    const w32_hwnd holder = holding_window();
    return holder && hwnd && hwnd != g_children.slots[class_settings] && hwnd != g_children.slots[class_wizard] &&
           std::find(g_children.order.begin(), g_children.order.end(), hwnd) != g_children.order.end();
}

void win_mdi_hold_update()
{
    // Goes by what is visible at this moment, so it has to run after the settings window or the
    // wizard has been shown or hidden, not before.
    const bool held = holding_window() != nullptr;
    for (w32_hwnd h : g_children.order)
        if (h != g_children.slots[class_settings] && h != g_children.slots[class_wizard] && w32_is_window(h))
            w32_enable_window(h, !held);
}

bool win_mdi_can_size(w32_hwnd hwnd)
{
    return hwnd && (hwnd == g_children.slots[class_batch] || hwnd == g_children.slots[class_settings]);
}

void win_process_set_size_limits(int32_t min_height, int32_t max_height, int32_t min_width, int32_t max_width)
{
    // The limits are kept even when the window does not exist yet; win_mdi_create_child applies
    // them later.
    set_limits(&g_children.batch, min_height, max_height, min_width, max_width);
    apply_limits(g_children.slots[class_batch], g_children.batch);
}

// The limits are the content's: the decoration round it is added, as measured on the window
// when it exists (else a frame of 4 and a caption of 19 pixels).
void win_settings_set_size_limits(int32_t min_height, int32_t max_height, int32_t min_width, int32_t max_width)
{
    // Without a window to measure, a content of 300 by 200 becomes 308 by 227 outside.
    int32_t extra_w = 2 * 4;
    int32_t extra_h = 2 * 4 + 19;
    w32_placement p{};
    w32_rect client{};
    // A client area of no width cannot be measured against, so the fixed values above stay in use
    // then.
    if (w32_hwnd hwnd = g_children.slots[class_settings];
        hwnd && w32_get_window_placement(hwnd, &p) && w32_get_client_rect(hwnd, &client) && client.right > 0) {
        extra_w = std::max(0, (p.normal.right - p.normal.left) - client.right);
        extra_h = std::max(0, (p.normal.bottom - p.normal.top) - client.bottom);
    }
    // A value of 0 or less means "not given" and must pass unchanged. With the decoration added, a
    // maximum of 0 would turn into a real limit of a few pixels.
    const auto outer = [](int32_t v, int32_t extra) { return v > 0 ? v + extra : v; };
    set_limits(&g_children.settings, outer(min_height, extra_h), outer(max_height, extra_h), outer(min_width, extra_w),
               outer(max_width, extra_w));
    apply_limits(g_children.slots[class_settings], g_children.settings);
}

void win_events_set_size_limits(int32_t min_height, int32_t max_height, int32_t min_width, int32_t max_width)
{
    set_limits(&g_children.events, min_height, max_height, min_width, max_width);
    apply_limits(g_children.slots[class_events], g_children.events);
}

bool win_mdi_child_sizing(w32_hwnd hwnd, w32_rect* rect)
{
    // Null for windows other than the batch, settings and event windows, whose rectangle is then
    // left alone and the result is false.
    const size_limits* l = limits_of(hwnd);
    if (!l || !rect)
        return false;
    int32_t height = rect->bottom - rect->top;
    int32_t width = rect->right - rect->left;
    // The maximum is applied after the minimum and wins if the two conflict.
    if (l->min_height > 0) height = std::max(height, l->min_height);
    if (l->max_height > 0) height = std::min(height, l->max_height);
    if (l->min_width > 0) width = std::max(width, l->min_width);
    if (l->max_width > 0) width = std::min(width, l->max_width);
    // The top left corner stays and the far edges move. With a minimum width of 300, a rectangle
    // from 50 to 250 is widened from 200 and ends at 350.
    rect->bottom = rect->top + height;
    rect->right = rect->left + width;
    return true;
}

void win_mdi_children_reset()
{
    // Forgets the record alone; no window is destroyed and no event is raised.
    g_children = child_shell();
}

namespace {

// The class index of a child, from the window resource it was made from.
int32_t class_of_resource(w32_hwnd hwnd)
{
    const win_res_row* row = win_res_find(int32_t(w32_get_window_long(hwnd, child_word_resource)));
    return row ? row->class_index : 0;
}

}  // namespace

void win_mdi_keep_hidden(w32_hwnd hwnd)
{
    if (!w32_is_window(hwnd))
        return;
    // Noted before hiding, because hiding can pass the activation to another child and change the
    // record.
    const bool was_active = g_children.active == hwnd;
    w32_show_window(hwnd, SW_HIDE);
    auto& order = g_children.order;
    // Off the order and out of its slot, the window is no longer listed, held or found by class,
    // though its handle lives on for win_mdi_show_kept.
    order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
    if (int32_t index = child_slot(hwnd))
        g_children.slots[index] = nullptr;
    if (g_children.active == hwnd)
        deactivate_recorded();
    // Hiding may have handed the activation on already; otherwise the fallback takes it.
    if (was_active && !g_children.active)
        if (w32_hwnd fallback = win_mdi_fallback_window(); fallback && fallback != hwnd)
            win_mdi_select_child(fallback);
    win_list_update();
}

void win_mdi_show_kept(w32_hwnd hwnd)
{
    if (!w32_is_window(hwnd))
        return;
    // The slot was emptied when the window was put away, so its class has to come from the
    // resource number kept in its window word.
    const int32_t index = class_of_resource(hwnd);
    if (tracked_index(index))
        g_children.slots[index] = hwnd;
    // Returns at the end of the order, so its number in the window list may differ from before.
    if (std::find(g_children.order.begin(), g_children.order.end(), hwnd) == g_children.order.end())
        g_children.order.push_back(hwnd);
    // A window put away during a hold may still be disabled, and win_mdi_hold_update passes over
    // windows outside the order. Making it visible is left to the caller.
    w32_enable_window(hwnd, true);
    if (index == class_events)
        apply_limits(hwnd, g_children.events);
    win_list_update();
}

// ---- the window list

std::string win_list_item_text(int32_t number, const char* title)
{
    // The "&" makes the number the item's access key and one in the title is doubled so that it
    // shows as a character: number 2 with the title "R&D" gives "&2 R&&D". A null title leaves the
    // number alone.
    std::string text = "&" + std::to_string(number) + " ";
    for (const char* c = title ? title : ""; *c; ++c) {
        if (*c == '&')
            text += '&';
        // A tab would start the shortcut column.
        text += *c == '\t' ? ' ' : *c;
    }
    return text;
}

namespace {

// The Windows menu: the popup of the menu bar that holds the batch window's command.
w32_hmenu windows_menu()
{
    w32_hmenu bar = w32_get_menu(app_frame_window());
    // The menu is found by its content, not its position, so other menus may be added or moved in
    // the bar. The result is null when no popup holds the command.
    for (int32_t i = 0, n = w32_get_menu_item_count(bar); i < n; ++i) {
        w32_hmenu sub = w32_get_sub_menu(bar, i);
        for (int32_t j = 0, m = w32_get_menu_item_count(sub); j < m; ++j)
            if (w32_get_menu_item_id(sub, j) == 40102)
                return sub;
    }
    return nullptr;
}

bool list_item(w32_hmenu menu, int32_t position)
{
    const int32_t id = w32_get_menu_item_id(menu, position);
    return id >= win_list_first_command && id < win_list_first_command + win_list_max;
}

}  // namespace

void win_list_update()
{
    w32_hmenu menu = windows_menu();
    if (!menu)
        return;
    // Takes the old list off, with the separator in front of it.
    int32_t n = w32_get_menu_item_count(menu);
    // Removal runs from the end, so the positions still to be looked at do not shift.
    while (n > 0 && list_item(menu, n - 1))
        w32_remove_menu(menu, static_cast<uint32_t>(--n), MF_BYPOSITION);
    // A separator has no command to know it by, so the flag tells whether the last item left is
    // the list's own. Clearing it at the same time keeps a later call from removing a separator of
    // the menu itself.
    if (std::exchange(g_children.list_separator, false) && n > 0)
        w32_remove_menu(menu, static_cast<uint32_t>(n - 1), MF_BYPOSITION);
    std::vector<w32_hwnd> shown;
    // Hidden children are listed too; being a living window is enough. Children beyond
    // win_list_max get no item.
    for (w32_hwnd h : g_children.order)
        if (w32_is_window(h) && static_cast<int32_t>(shown.size()) < win_list_max)
            shown.push_back(h);
    if (shown.empty())
        return;
    w32_append_menu(menu, MF_SEPARATOR, 0, nullptr);
    g_children.list_separator = true;
    for (size_t i = 0; i < shown.size(); ++i) {
        char title[256] = "";
        w32_get_window_text(shown[i], title, sizeof title);
        const auto id = static_cast<uintptr_t>(win_list_first_command + static_cast<int32_t>(i));
        w32_append_menu(menu, MF_STRING, id, win_list_item_text(static_cast<int32_t>(i) + 1, title).c_str());
        // The mark comes from the record, so `active` must be up to date before the list is
        // rebuilt.
        if (shown[i] == g_children.active)
            w32_check_menu_item(menu, static_cast<uint32_t>(id), MF_BYCOMMAND | MF_CHECKED);
    }
}

bool win_list_command(int32_t command)
{
    if (command < win_list_first_command || command >= win_list_first_command + win_list_max)
        return false;
    // The position is counted over living windows in creation order, just as win_list_update hands
    // the numbers out. The first command plus 2 skips two living children and picks the third.
    int32_t number = command - win_list_first_command;
    for (w32_hwnd h : g_children.order) {
        if (!w32_is_window(h))
            continue;
        if (number-- == 0) {
            // Shown first, as a hidden window cannot usefully take the activation and the focus.
            w32_show_window(h, SW_SHOW);
            win_mdi_select_child(h);
            break;
        }
    }
    // A command in the list's range counts as handled even when no child has that number any more.
    return true;
}
