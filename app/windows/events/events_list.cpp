/*
 * Connects the annotation list to a list control through optional slots, each tested before use.
 * The control is given a row count, a row to show and repaint requests, while row texts are
 * computed from the annotations on demand. After annotations are added or removed,
 * events_list_sync_rows has to run so that the recorded count and generation match the list again:
 * the window code compares both to notice a list replaced by others.
 */
#include "app/windows/events/events_list.h"

#include "app/windows/events/win_events.h"
#include "annotations/maml.h"
#include "annotations/media_ano.h"
#include "batch/batch_queue.h"
#include "engine/source/qv_sam_adapter.h"
#include "events/event_list_row.h"
#include "events/event_table.h"
#include "events/eventstream.h"

events_list_control& events_list_control_slots()
{
    static events_list_control slots;
    return slots;
}

events_list_range events_list_current_range()
{
    events_list_range r;
    // An empty range, such as in and out both 0, counts as no range; compared as a real one it
    // would put every row outside.
    if (batch_find_item(g_batch.current_item_id) < 0 || g_batch.out_time <= g_batch.in_time)
        return r;
    r.known = true;
    r.in = g_batch.in_time;
    r.out = g_batch.out_time;
    // The points are kept in the source's time scale, which is the input view's.
    int32_t t = 0, scale = 0;
    if (batch_window().view_time && batch_window().view_time(&t, &scale) && scale > 0)
        r.scale = scale;
    else if (media_cur_source && media_cur_source->get_timescale() > 0)
        r.scale = media_cur_source->get_timescale();
    return r;
}

bool events_list_row(const maml& list, int32_t row, const events_list_range& range, std::string texts[3],
                     bool* outside)
{
    const media_ano* a = row >= 0 ? list.get_row(row) : nullptr;
    if (!a)
        return false;
    char time_text[256], kind_text[256], description[256];
    if (event_list_row_texts(a, time_text, kind_text, description) != 0)
        return false;
    texts[0] = time_text;
    texts[1] = kind_text;
    texts[2] = description;
    // The range is half-open: with in 1000 and out 5000 at scale 1000, a row at 1000 ms is inside
    // and one at 5000 ms is outside.
    const media_ano::rtn_time& t = a->get_time();
    *outside = range.known && (t < media_ano::rtn_time(range.in, range.scale) ||
                               !(t < media_ano::rtn_time(range.out, range.scale)));
    return true;
}

void events_list_create(window_record* window, events_list_rec* list)
{
    if (!window || !list)
        return;
    list->table = &g_event_table;
    list->annotations = &g_event_stream;
    list->rows = 0;
    // The control is made before the sync below, which hands it the row count.
    if (events_list_control_slots().create)
        events_list_control_slots().create(list->rect);
    events_list_sync_rows(window, list);
}

void events_list_draw(window_record*, events_list_rec*)
{
    // The control draws itself.
}

void events_list_sync_rows(window_record*, events_list_rec* list)
{
    if (!list || !list->annotations)
        return;
    list->rows = list->annotations->count_rows();
    list->generation = list->annotations->generation();
    if (events_list_control_slots().set_rows)
        events_list_control_slots().set_rows(list->rows);
    if (events_list_control_slots().repaint)
        events_list_control_slots().repaint();
}

// Both row arguments are ignored. The row shown is event_selected_index, so callers set that
// first, as win_events_select_row does, with -1 for no row.
void events_list_update(window_record* window, events_list_rec* list, int16_t, int16_t)
{
    events_list_invalidate(window, list, 0);
}

void events_list_invalidate(window_record* window, events_list_rec* list, int16_t)
{
    if (!window || !list)
        return;
    if (events_list_control_slots().show_row)
        events_list_control_slots().show_row(event_selected_index);
    if (events_list_control_slots().repaint)
        events_list_control_slots().repaint();
}

void events_list_invalidate_all(window_record* window, events_list_rec* list)
{
    // One repaint covers every row: the control paints what is visible when it next draws.
    events_list_invalidate(window, list, 0);
}

// The row change itself arrives separately, through win_events_row_chosen; the position and
// modifiers are not used here.
void events_list_click(window_record* window, events_list_rec*, int16_t, int16_t, int16_t)
{
    if (window)
        win_events_apply_edit(false);
}

void events_list_changed(window_record* window, events_list_rec* list)
{
    if (!window || !list)
        return;
    win_events_apply_edit(false);
    events_list_invalidate(window, list, win_events_now().detail_row);
}

void events_list_delete_row(window_record* window, events_list_rec* list, const int16_t* row)
{
    // The rows leave the control at the next sync_rows; nothing else changes here.
    (void)window;
    (void)list;
    (void)row;
}
