/*
 * Hides the floating windows when the program goes to the background and brings back those that
 * were visible, with saved_visible in each window record carrying the state between the two calls.
 * Both walks start at the head of the window list and stop at the first window that is not
 * floating, so they rely on the floating windows standing before the document windows. The region
 * functions work from the native window and answer an empty rectangle when it is absent or cannot
 * be measured.
 */
#include "app/shell/app_float_windows.h"

#include "app/shell/app_mdi_child.h"
#include "app/shell/app_platform_stubs.h"
#include "platform/win/controls.h"

#include <algorithm>

namespace {

// The sums are made in 64 bits and then clamped to the 16-bit fields: left 32000 with width 1000
// gives a right edge of 32767, where a plain cast of 33000 would turn negative.
qt_rect screen_rect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    const auto edge = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); };
    return qt_rect{edge(top), edge(left), edge(int64_t{top} + height), edge(int64_t{left} + width)};
}

// Null counts as not floating, which also ends the list walks when the list runs out.
bool is_floating(const window_record* window)
{
    return window && window->window_kind == win_kind_floating;
}

}  // namespace

window_record* win_front_window()
{
    return win_record_of(app_active_child_hwnd());
}

void win_call_activate_proc(window_record* window, bool active)
{
    wm_hilite_window(window, active);
    if (window && window->activate_proc)
        window->activate_proc(window, active);
}

void float_windows_suspend()
{
    for (window_record* w = win_first_window(); is_floating(w); w = win_next_window(w)) {
        const bool visible = win_is_visible(w);
        // Stored for hidden windows too; otherwise a true value from an earlier suspend would make
        // resume show a window that has been hidden since.
        w->saved_visible = visible;
        if (visible)
            win_hide(w);
    }
    if (window_record* front = win_front_window())
        win_call_activate_proc(front, false);
}

void float_windows_resume()
{
    // Showing an MDI child makes it the active one here; a floating window never takes the
    // front from the document window that had it.
    window_record* front = win_front_window();
    // A floating window in front is not remembered, so the select below restores only a document
    // window.
    if (is_floating(front))
        front = nullptr;
    for (window_record* w = win_first_window(); is_floating(w); w = win_next_window(w)) {
        if (!w->saved_visible)
            continue;
        win_show(w);
        win_call_activate_proc(w, true);
    }
    // Selects only when showing the floating windows really moved the front away.
    if (front && win_front_window() != front)
        win_select(front);
    // The front is asked for again, since the calls above may have changed it.
    if (window_record* now = win_front_window())
        win_call_activate_proc(now, true);
}

qt_rect win_get_content_region(window_record* window)
{
    w32_hwnd native = win_native_of(window);
    w32_rect client{};
    w32_point corner{0, 0};
    if (!native || !w32_get_client_rect(native, &client) || !w32_client_to_screen(native, &corner))
        return qt_rect{};
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    return screen_rect(corner.x, corner.y, client.right, client.bottom);
}

qt_rect win_get_structure_region(window_record* window)
{
    w32_hwnd native = win_native_of(window);
    w32_rect client{};
    int32_t x = 0;
    int32_t y = 0;
    int32_t extra_width = 0;
    int32_t extra_height = 0;
    if (!native || !w32_get_client_rect(native, &client) || !w32_get_window_pos(native, &x, &y))
        return qt_rect{};
    w32_window_frame_extra(native, &extra_width, &extra_height);
    return screen_rect(x, y, client.right + extra_width, client.bottom + extra_height);
}

win_activate_proc win_get_activate_proc(window_record* window)
{
    return window ? window->activate_proc : nullptr;
}

bool win_get_saved_visible(window_record* window)
{
    return window && window->saved_visible;
}

void win_set_saved_visible(window_record* window, bool visible)
{
    if (window)
        window->saved_visible = visible;
}
