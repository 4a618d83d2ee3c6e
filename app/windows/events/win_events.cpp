#include "app/windows/events/win_events.h"

#include "app/shell/app_events.h"
#include "app/windows/events/win_events_detail.h"
#include "app/windows/events/win_events_hooks.h"
#include "annotations/hotspot_ano.h"
#include "annotations/maml.h"
#include "annotations/marker_ano.h"
#include "batch/batch_queue.h"
#include "engine/process_state.h"
#include "events/event_table.h"
#include "events/eventstream.h"

#include <new>

namespace {

win_events_state g_state;

constexpr int16_t edit_entries[] = {1, 2, 3, 4, 12};

hotspot_ano* hotspot_of(media_ano* a)
{
    // By kind (2 is a hotspot's alone): a failed cast costs far more on every row of a walk.
    return a && a->get_kind() == 2 ? static_cast<hotspot_ano*>(a) : nullptr;
}

// The list and every hotspot's actions in time order.
void sort_all()
{
    g_event_stream.sort();
    for (uint32_t i = 0; i < g_event_stream.size(); ++i)
        if (hotspot_ano* h = hotspot_of(g_event_stream[i]))
            h->get_children().sort();
}

// Orders the list before a row is chosen, unless nothing that moves a time has happened since
// it was last ordered: a row change alone must not walk ten thousand annotations.
void sort_if_changed()
{
    win_events_state& s = g_state;
    if (!s.edited_since_sort && s.sorted_generation == g_event_stream.generation() &&
        s.sorted_rows == g_event_stream.count_rows())
        return;
    sort_all();
    s.edited_since_sort = false;
    s.sorted_generation = g_event_stream.generation();
    s.sorted_rows = g_event_stream.count_rows();
}

// The display row of `a`, -1 when it is not in the list.
int32_t row_of(const media_ano* a)
{
    int32_t row = 0;
    for (uint32_t i = 0; a && i < g_event_stream.size(); ++i) {
        media_ano* e = g_event_stream[i];
        if (e == a)
            return row;
        ++row;
        if (hotspot_ano* h = hotspot_of(e)) {
            const maml& actions = h->get_children();
            for (uint32_t k = 0; k < actions.size(); ++k, ++row)
                if (actions[k] == a)
                    return row;
        }
    }
    return -1;
}

// The list held for the window was cleared or refilled by others when the row count or the
// annotation at the detail row no longer matches.
bool list_replaced_behind()
{
    const win_events_state& s = g_state;
    if (s.list.generation != g_event_stream.generation() || s.list.rows != g_event_stream.count_rows())
        return true;
    return s.selected && (s.detail_row < 0 || g_event_stream.get_row(s.detail_row) != s.selected);
}

void set_save(bool on)
{
    g_state.save_enabled = on;
    if (win_events_view().enable_save)
        win_events_view().enable_save(on);
}

// The list goes into the current batch item; 0 when it was stored. No current item: nothing
// is written (-1). A failed write has been reported by the batch.
int16_t store_in_item()
{
    const int16_t index = batch_find_item(g_batch.current_item_id);
    if (index < 0)
        return -1;
    return batch_set_item_events(index, &g_event_stream);
}

void redraw_input()
{
    if (win_events_hooks().input_redraw_now)
        win_events_hooks().input_redraw_now(win_events_input_parts);
}

// The time at the input window's preview in milliseconds; 0 without a preview.
int32_t preview_time_ms()
{
    int32_t t = 0, scale = 0;
    if (!batch_window().view_time || !batch_window().view_time(&t, &scale) || scale <= 0)
        return 0;
    return media_ano::rtn_time::rescale_value(t, scale, 1000);
}

void install_handlers(bool on)
{
    win_set_button_proc_events(1, on ? win_events_mouse_proc : nullptr);
    win_set_button_proc_events(2, on ? win_events_row_chosen : nullptr);
    win_set_button_proc_events(3, on ? win_events_size_proc : nullptr);
}

// The window's parts in a window `width` by `height` just made or taken back: the bar's
// buttons, the detail pane's controls and the list.
void make_parts(window_record* window, int32_t width, int32_t height)
{
    win_events_state& s = g_state;
    s.window = window;
    const int32_t w = width, h = height;
    s.bar = gdi_rect{h - 32, 0, h, w};
    win_events_layout_buttons(w, h);
    s.pane = gdi_rect{h - 123, 0, h - 33, w};
    if (win_events_hooks().detail_create)
        win_events_hooks().detail_create(int16_t(s.pane.top), int16_t(s.pane.left), int16_t(s.pane.bottom),
                                         int16_t(s.pane.right));
    s.list.rect = gdi_rect{16, 0, h - 124, w - 16};
    events_list_create(window, &s.list);
}

// While the window is made ahead nothing outside it changes: the input window and its marquee
// hear nothing (the window is not open) and the row the input window marks stays as it was.
class quiet_outside {
public:
    quiet_outside()
    {
        win_events_hook_table& h = win_events_hooks();
        h.input_end_crop = nullptr;
        h.input_set_marquee_mode = nullptr;
        h.input_redraw_now = nullptr;
        h.input_seek = nullptr;
        h.marquee_end = nullptr;
        h.marquee_release = nullptr;
        h.marquee_prepared = nullptr;
    }
    ~quiet_outside()
    {
        win_events_hooks() = hooks_;
        event_selected_index = selected_;
    }
    quiet_outside(const quiet_outside&) = delete;
    quiet_outside& operator=(const quiet_outside&) = delete;

private:
    const win_events_hook_table hooks_ = win_events_hooks();
    const int16_t selected_ = event_selected_index;
};

void reset_state()
{
    g_state = win_events_state{};
    g_state.detail_row = -1;
    g_state.selected = nullptr;
    event_selected_index = -1;
}

}  // namespace

win_events_state& win_events_now()
{
    return g_state;
}

win_events_view_slots& win_events_view()
{
    static win_events_view_slots slots;
    return slots;
}

win_events_hook_table& win_events_hooks()
{
    static win_events_hook_table hooks;
    return hooks;
}

void win_events_button_rects(int32_t width, int32_t height, gdi_rect out[win_events_bar_buttons])
{
    const int32_t w = (width - 36) / 5;
    int32_t left = 6;
    for (int i = 0; i < win_events_bar_buttons; ++i) {
        out[i] = gdi_rect{height - 26, left, height - 6, left + w};
        left += w + 6;
    }
}

void win_events_init()
{
    reset_state();
}

int16_t win_events_open()
{
    win_events_state& s = g_state;
    if (s.window) {
        if (win_events_view().show_front)
            win_events_view().show_front();
        return 0;
    }
    if (win_events_hooks().input_end_crop)
        win_events_hooks().input_end_crop();
    if (win_events_hooks().input_set_marquee_mode)
        win_events_hooks().input_set_marquee_mode(0);
    int16_t width = 0, height = 0;
    window_record* window = win_events_view().create ? win_events_view().create(&width, &height) : nullptr;
    if (!window)
        return -1;
    reset_state();
    make_parts(window, width, height);
    win_events_select_row(window, &s.list, 0);
    if (win_events_view().show_front)
        win_events_view().show_front();
    install_handlers(true);
    return 0;
}

void win_events_prepare()
{
    win_events_view_slots& view = win_events_view();
    if (g_state.window || !view.prepare || !view.keep_prepared)
        return;
    int16_t width = 0, height = 0;
    window_record* window = view.prepare(&width, &height);
    if (!window)
        return;
    const quiet_outside quiet;
    reset_state();
    make_parts(window, width, height);
    // The first row in the pane, as an opening shows it: the pane's controls are then those the
    // opening shows, and its first paint is a reopening's.
    win_events_select_row(window, &g_state.list, 0);
    view.keep_prepared();
    reset_state();
}

int16_t win_events_close()
{
    win_events_state& s = g_state;
    if (!s.window)
        return 0;
    win_events_apply_edit(false);
    store_in_item();
    win_events_hook_table& hooks = win_events_hooks();
    if (hooks.marquee_end)
        hooks.marquee_end();
    if (hooks.input_set_marquee_mode)
        hooks.input_set_marquee_mode(hooks.input_open && hooks.input_open() ? 1 : 0);
    if (hooks.marquee_release)
        hooks.marquee_release();
    install_handlers(false);
    if (win_events_view().dispose)
        win_events_view().dispose();
    reset_state();
    return 0;
}

void win_events_update()
{
    win_events_state& s = g_state;
    if (!s.window)
        return;
    events_list_draw(s.window, &s.list);
    if (win_events_hooks().detail_draw)
        win_events_hooks().detail_draw();
}

void win_events_click(window_record* window, int16_t v, int16_t h, int16_t modifiers)
{
    win_events_state& s = g_state;
    if (!window || window != s.window)
        return;
    const gdi_rect& r = s.list.rect;
    if (v >= r.top && v < r.bottom && h >= r.left && h < r.right + 16)
        events_list_click(window, &s.list, v, h, modifiers);
}

void win_events_key() {}
void win_events_activate() {}
void win_events_deactivate() {}

void win_events_edit(int16_t entry)
{
    if (!g_state.window || process_is_busy())
        return;
    for (int16_t e : edit_entries)
        if (e == entry && win_events_view().edit_field)
            win_events_view().edit_field(entry);
}

void win_events_apply_edit(bool kind_change)
{
    if (!g_state.window)
        return;
    if (win_events_hooks().detail_apply && win_events_selected()) {
        win_events_hooks().detail_apply(kind_change);
        g_state.edited_since_sort = true;
    }
    set_save(true);
}

int16_t win_events_command(bool as_action)
{
    win_events_state& s = g_state;
    if (!s.window)
        return -1;
    // The input window, where this build has one, must be open: the marker goes at its time.
    if (win_events_hooks().input_open.get() && !win_events_hooks().input_open())
        return -1;
    if (list_replaced_behind())
        win_events_list_replaced();
    if (g_event_stream.count_rows() >= win_events_max_rows)
        return -1;
    win_events_apply_edit(false);
    int32_t t = preview_time_ms();
    hotspot_ano* hotspot = as_action ? hotspot_of(g_event_stream.get_row(event_selected_index)) : nullptr;
    if (hotspot)
        t = media_ano::rtn_time::rescale_value(hotspot->get_time().value, hotspot->get_time().scale, 1000);
    auto* marker = new (std::nothrow) marker_ano(t, 1000, "");
    if (!marker)
        return -1;
    int32_t row = 0;
    if (hotspot) {
        marker->set_flag(2);
        int32_t position = 0;
        hotspot->get_children().insert(marker, &position);
        row = position + event_selected_index + 1;
    } else {
        g_event_stream.insert(marker, &row);
        marker->set_flag(0);
    }
    event_selected_index = int16_t(row);
    events_list_sync_rows(s.window, &s.list);
    s.selected = marker;
    events_list_update(s.window, &s.list, -1, int16_t(row));
    s.detail_row = int16_t(row);
    if (win_events_hooks().detail_show)
        win_events_hooks().detail_show(s.detail_row);
    return 0;
}

void win_events_select_row(window_record* window, events_list_rec* list, int16_t row)
{
    win_events_state& s = g_state;
    if (!window || !list)
        return;
    sort_if_changed();
    media_ano* a = row >= 0 ? g_event_stream.get_row(row) : nullptr;
    // No annotation at the row (an empty list): no current row.
    event_selected_index = a ? row : int16_t(-1);
    s.selected = a;
    events_list_update(window, list, -1, row);
    s.detail_row = a ? row : int16_t(-1);
    if (win_events_hooks().detail_show)
        win_events_hooks().detail_show(s.detail_row);
}

void win_events_button(window_record* window, int16_t value)
{
    win_events_state& s = g_state;
    if (!window || window != s.window)
        return;
    switch (value) {
    case win_events_new:
        win_events_command(false);
        redraw_input();
        break;
    case win_events_delete_button:
        win_events_delete();
        set_save(true);
        redraw_input();
        break;
    case win_events_import:
        win_events_apply_edit(false);
        if (win_events_view().import_file)
            win_events_view().import_file();
        s.edited_since_sort = true;
        events_list_sync_rows(window, &s.list);
        win_events_select_row(window, &s.list, 0);
        if (win_events_view().invalidate)
            win_events_view().invalidate();
        redraw_input();
        break;
    case win_events_export: {
        const bool was = s.save_enabled;
        win_events_apply_edit(false);
        if (win_events_hooks().input_end_crop)
            win_events_hooks().input_end_crop();
        if (win_events_view().export_file)
            win_events_view().export_file();
        set_save(was);
        break;
    }
    case win_events_action:
        win_events_command(true);
        redraw_input();
        break;
    case win_events_save_button: win_events_save(); break;
    case win_events_open_address: win_events_open_link(); break;
    default: break;
    }
}

int16_t win_events_delete()
{
    win_events_state& s = g_state;
    if (!s.window)
        return 0;
    // A list refilled behind the window: the row the user saw is gone, so nothing is deleted.
    if (list_replaced_behind()) {
        win_events_list_replaced();
        return 0;
    }
    int16_t r = s.detail_row;
    if (r < 0 || r >= g_event_stream.count_rows())
        return 0;
    media_ano* a = g_event_stream.get_row(r);
    if (hotspot_ano* h = hotspot_of(a)) {
        const int16_t next = int16_t(r + 1);
        for (uint32_t k = 0; k < h->get_children().size(); ++k)
            events_list_delete_row(s.window, &s.list, &next);
        h->get_children().clear();
    }
    maml* holder = nullptr;
    for (uint32_t i = 0; i < g_event_stream.size() && !holder; ++i) {
        if (hotspot_ano* h = hotspot_of(g_event_stream[i])) {
            maml& actions = h->get_children();
            for (uint32_t k = 0; k < actions.size() && !holder; ++k)
                if (actions[k] == a && actions[k]->get_kind() == a->get_kind())
                    holder = &actions;
        }
        if (g_event_stream[i] == a)
            holder = &g_event_stream;
    }
    s.selected = nullptr;
    if (holder)
        holder->erase_if([a](const media_ano* e) { return e == a; });
    events_list_delete_row(s.window, &s.list, &r);
    const int32_t rows = g_event_stream.count_rows();
    if (r >= rows)
        r = int16_t(rows - 1);
    win_events_select_row(s.window, &s.list, r);
    events_list_sync_rows(s.window, &s.list);
    return 0;
}

void win_events_save()
{
    win_events_state& s = g_state;
    if (!s.window)
        return;
    if (list_replaced_behind())
        win_events_list_replaced();
    if (g_event_stream.size() > 0) {
        media_ano* a = s.selected;
        sort_all();
        const int32_t row = row_of(a);
        if (row >= 0 && row != event_selected_index)
            win_events_select_row(s.window, &s.list, int16_t(row));
    }
    // Save stays on while the list is in no item: no current item, or a write that failed.
    if (store_in_item() == 0)
        set_save(false);
}

void win_events_layout_buttons(int32_t width, int32_t height)
{
    win_events_button_rects(width, height, g_state.button);
    if (win_events_view().place_buttons)
        win_events_view().place_buttons();
}

void win_events_mouse_proc(intptr_t mouse, intptr_t, intptr_t)
{
    // The shell's mouse record starts with the point in the window.
    struct mouse_at {
        int32_t x, y;
    };
    const auto* m = reinterpret_cast<const mouse_at*>(mouse);
    if (m)
        win_events_click(g_state.window, int16_t(m->y), int16_t(m->x), 0);
}

void win_events_row_chosen(intptr_t row, intptr_t, intptr_t)
{
    win_events_state& s = g_state;
    if (!s.window || row < 0 || row >= g_event_stream.count_rows())
        return;
    win_events_apply_edit(false);
    win_events_select_row(s.window, &s.list, int16_t(row));
}

void win_events_size_proc(intptr_t width, intptr_t height, intptr_t)
{
    if (g_state.window)
        win_events_layout_buttons(int32_t(width), int32_t(height));
}

media_ano* win_events_selected()
{
    const win_events_state& s = g_state;
    if (!s.window || !s.selected || s.detail_row < 0 || s.list.generation != g_event_stream.generation())
        return nullptr;
    return g_event_stream.get_row(s.detail_row) == s.selected ? s.selected : nullptr;
}

void win_events_list_replaced()
{
    win_events_state& s = g_state;
    if (!s.window)
        return;
    s.selected = nullptr;
    s.detail_row = -1;
    s.edited_since_sort = true;
    events_list_sync_rows(s.window, &s.list);
    win_events_select_row(s.window, &s.list, 0);
}

bool win_events_job_busy() { return process_is_busy(); }
