#include "app/shell/app_windows.h"

#include "app/services/app_prefs.h"
#include "app/shell/app_float_windows.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_placement.h"
#include "app/shell/app_window_layer.h"
#include "base/trace.h"

#include <algorithm>

namespace {

window_slot g_table[window_table_size] = {};
int16_t g_frame_show_state = 1;

window_slot* slot_of(window_record* window, int16_t caller_code)
{
    int16_t index = get_window_index(window, caller_code);
    return index < 0 ? nullptr : &g_table[index];
}

}  // namespace

int16_t get_window_index(window_record* window, int16_t caller_code)
{
    for (int i = 0; i < window_table_size; ++i)
        if (window && g_table[i].window == window)
            return static_cast<int16_t>(i);
    trace_printf("get_window_index: window not found (code=%d, win=%p)", caller_code, static_cast<void*>(window));
    return -1;
}

int32_t get_window_kind(window_record* window)
{
    window_slot* s = slot_of(window, 1);
    return s ? s->kind : 0;
}

void set_window_kind(window_record* window, int32_t kind)
{
    if (window_slot* s = slot_of(window, 2))
        s->kind = kind;
}

void set_window_number(window_record* window, int32_t number)
{
    if (window_slot* s = slot_of(window, 3))
        s->number = number;
}

int32_t generic_window_activator(window_record* window)
{
    if (!window)
        return 0;
    for (int i = 0; i < window_table_size; ++i)
        if (g_table[i].window == window)
            return g_table[i].number;
    for (int i = 0; i < window_table_size; ++i) {
        if (!g_table[i].window) {
            g_table[i].window = window;
            set_window_number(window, i + 1);
            return i + 1;
        }
    }
    return 0;  // a full table leaves the window unregistered
}

void generic_window_deactivator(window_record* window)
{
    if (window_slot* s = slot_of(window, 2))
        *s = window_slot{nullptr, 0, 0};
}

const window_slot* window_table()
{
    return g_table;
}

window_record* app_window_of_kind(int32_t kind)
{
    for (const window_slot& s : g_table)
        if (s.window && s.kind == kind)
            return s.window;
    return nullptr;
}

// The per-kind routines belong to the window modules (input, output, settings, batch, wizard,
// preview, event stream, debug, news). Activation reaches the kinds that act on it (the input,
// output and batch windows) through the routine each set on its record when it was made; the
// floating windows hear of it from their own suspend and resume.
namespace {

bool kind_hears_activation(window_record* window)
{
    const int32_t kind = get_window_kind(window);
    return kind == window_kind_input || kind == window_kind_output || kind == window_kind_batch;
}

}  // namespace

void app_window_activate(window_record* window)
{
    if (kind_hears_activation(window))
        win_call_activate_proc(window, true);
}

void app_window_deactivate(window_record* window)
{
    if (kind_hears_activation(window))
        win_call_activate_proc(window, false);
}

void app_window_key(window_record*, const event_record*)
{
}

void app_window_click(window_record*, const event_record*)
{
}

void app_window_idle(window_record*)
{
}

void app_window_update(window_record*)
{
}

void app_window_close(window_record* window)
{
    if (!window || !win_native_of(window))
        return;
    // The window's own close routine (its close box's) may dispose of it: only the pointer's
    // value is used after it.
    win_mdi_close_child(win_native_of(window));
    app_window_forget(window);
}

namespace {

// Where each kind keeps its remembered position in the preferences.
size_t position_field(int32_t kind)
{
    switch (kind) {
    case window_kind_input: return prefs_at_input_pos;
    case window_kind_output: return prefs_at_output_pos;
    case window_kind_settings: return prefs_at_settings_pos;
    case window_kind_batch: return prefs_at_batch_pos;
    case window_kind_wizard: return prefs_at_wizard_pos;
    case window_kind_preview: return prefs_at_preview_pos;
    case window_kind_events: return prefs_at_event_pos;
    default: return 0;
    }
}

}  // namespace

// The window's corner in the MDI client is kept only when it lies strictly inside the
// desktop: a corner on its edge or past it keeps the position remembered before.
void app_window_moved(window_record* window)
{
    w32_hwnd native = win_native_of(window);
    int32_t client_x = 0, client_y = 0, x = 0, y = 0;
    if (!native || !win_mdi_client_origin(&client_x, &client_y) || !w32_get_window_pos(native, &x, &y))
        return;
    const int32_t v = y - client_y;
    const int32_t h = x - client_x;
    int32_t right = 0, bottom = 0;
    for (const w32_rect& s : placement_screens()) {
        right = std::max(right, s.right);
        bottom = std::max(bottom, s.bottom);
    }
    if (!(v > 0 && v < bottom && h > 0 && h < right))
        return;
    if (size_t field = position_field(get_window_kind(window)))
        g_prefs.set_pos(field, static_cast<int16_t>(v), static_cast<int16_t>(h));
}

// Another open program window takes over from one that goes away, in the order output,
// batch, settings, wizard, input, preview.
window_record* app_window_forget(window_record* window)
{
    static const int32_t order[] = {window_kind_output, window_kind_batch, window_kind_settings,
                                    window_kind_wizard, window_kind_input, window_kind_preview};
    for (int32_t kind : order) {
        window_record* other = app_window_of_kind(kind);
        if (other && other != window)
            return other;  // activating its native window is the MDI child layer's
    }
    return nullptr;
}

namespace {

bool prefs_loaded()
{
    return g_prefs.u32(prefs_at_magic) == prefs_magic;
}

// The show state is kept with the preferences once they are loaded.
void keep_show_state(int32_t show_state)
{
    g_frame_show_state = static_cast<int16_t>(show_state);
    if (prefs_loaded())
        g_prefs.set_i16(prefs_at_frame_show, show_state);
}

}  // namespace

void app_frame_resized(int32_t, int32_t, int32_t show_state)
{
    keep_show_state(show_state);
}

void app_frame_moved(int32_t, int32_t, int32_t show_state)
{
    keep_show_state(show_state);
}

void app_prefs_save()
{
    if (prefs_loaded())
        prefs_update();
}

int16_t app_frame_show_state()
{
    return prefs_loaded() ? g_prefs.i16(prefs_at_frame_show) : g_frame_show_state;
}
