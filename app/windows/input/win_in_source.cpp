/*
 * Answers the window's questions by looking at media_cur_source, the batch and the engine's
 * process state afresh on each call; the only thing kept here is the set of answers. Item values
 * go by batch index, which win_in_item_index finds from the id the window holds. Control also runs
 * the other way: win_in_source_connect puts the view's functions into the Qt input, MPEG, batch,
 * still and engine hooks, so it has to run before those layers can reach the window.
 */
#include "app/windows/input/win_in_source.h"

#include "app/commands/win_process_batch.h"
#include "app/shell/app_windows.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "engine/engine_hooks.h"
#include "engine/process_state.h"
#include "engine/source/media_in.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "engine/still/still.h"
#include "framework/kx_track.h"
#include "mpeg/mpeg_env.h"

#include <algorithm>
#include <optional>

namespace {

win_in_source_answers g_answers;

// The view's time and its scale, for the batch and the still input.
bool view_time(int32_t* time, int32_t* scale)
{
    // Without a view both outputs stay as they were, so the caller must test the result before
    // using them.
    media_view* v = win_in_get_media_view();
    if (!v)
        return false;
    *time = v->get_current_time();
    *scale = v->get_time_scale();
    return true;
}

}  // namespace

bool win_in_source_adapter_open() { return media_cur_source != nullptr; }

kx_source* win_in_source() { return media_cur_source ? media_cur_source->get_source() : nullptr; }

// An adapter can exist with no kx_source behind it, so both are tested.
bool win_in_source_open() { return media_cur_source && win_in_source(); }

bool win_in_source_is_still() { return media_cur_source && media_cur_source->get_source_kind() == 2; }

bool win_in_source_has_video()
{
    kx_source* s = win_in_source();
    return s && s->get_track_of_type(kx_track::video, true, 0) != nullptr;
}

std::string win_in_source_name()
{
    // Starts zeroed, so that without an adapter the name comes out empty.
    char name[256] = {};
    if (media_cur_source)
        media_cur_source->get_source_name(name);
    return name;
}

void win_in_source_close() { media_in_dispose(); }

int16_t win_in_source_color_table(qt_color_table* out)
{
    // `out` is written only when the result is 0. A still never reaches the media layer: its table
    // comes straight from g_still_in.
    if (win_in_source_is_still()) {
        if (!g_still_in.has_color_table)
            return -1;
        *out = g_still_in.color_table;
        return 0;
    }
    std::optional<qt_color_table> table;
    // Two ways to fail: the media layer's own error is handed on, while success with an empty
    // optional becomes -1.
    if (int16_t error = media_in_set_ctable(&table))
        return error;
    if (!table)
        return -1;
    *out = *table;
    return 0;
}

bool win_in_source_clear_range(int32_t* duration)
{
    if (!media_cur_source || !win_in_source())
        return false;
    *duration = std::max<int32_t>(media_cur_source->get_duration(), 0);
    // The range is kept in three places that must agree: the source's own, the batch's working in
    // and out times, and the entry's stored pair. The entry is the batch's current one, not the
    // one win_in_item_index gives.
    media_cur_source->set_range(0, *duration);
    g_batch.in_time = 0;
    g_batch.out_time = *duration;
    batch_set_item_inout(batch_find_item(batch_current_item_id()), 0, *duration);
    return true;
}

int16_t win_in_current_item_id() { return batch_current_item_id(); }

// The window keeps an id, not an index, so the place in the list is looked up at each call.
int16_t win_in_item_index() { return batch_find_item(win_in_now().item_id); }

media_view::aspect_ratio win_in_stored_view_aspect()
{
    int32_t values[3] = {0, 0, 0};
    const int16_t index = win_in_item_index();
    // An item outside the batch, a failed read and a stored type of 0 all end as square pixels.
    if (index < 0 || batch_get_item_aspect(index, values) != 0 || values[0] == 0)
        return {media_view::ASPECT_SQUARE_PIXELS, 0, 0};
    return {int32_t(values[0]), values[1], values[2]};
}

// The batch's getters return 0 for success; here and in the next two readers that becomes true.
bool win_in_item_inout(int16_t index, int32_t* in, int32_t* out) { return batch_get_item_inout(index, in, out) == 0; }

bool win_in_stored_crop_aspect(int16_t index, int32_t values[3]) { return batch_get_item_crop_aspect(index, values) == 0; }

bool win_in_item_time(int16_t index, int32_t* time) { return batch_get_item_time(index, time) == 0; }

void win_in_set_item_time(int16_t index, int32_t time) { batch_set_item_time(index, time); }

void win_in_set_item_view_aspect(int16_t index, const int32_t values[3]) { batch_set_item_aspect(index, values); }

void win_in_set_item_crop(int16_t index, const int32_t aspect[3], const kx_rect& crop)
{
    batch_set_item_crop_aspect(index, aspect);
    batch_set_item_crop(index, crop);
}

int16_t win_in_first_selected_item()
{
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (win_process_is_selected(i))
            return i;
    return -1;
}

bool win_in_open_item(int16_t index)
{
    // Made current before the open, and not put back here if the open fails.
    g_batch.current_index = index;
    return batch_omws(index, false, true) == 0;
}

bool win_in_job_busy() { return process_is_busy(); }

win_in_close_terms win_in_job_close_terms()
{
    win_in_close_terms t;
    // Only a job under way is stopped by closing: the batch run between its jobs, closing the
    // window to open the next entry's source itself, has nothing to ask about.
    t.engine_idle = process_get_state() == process_idle_state;
    t.batch_window_open = app_window_of_kind(window_kind_batch) != nullptr;
    t.unattended = process_is_unattended();
    // With no dialogs_allowed hook installed, dialogs count as allowed.
    t.display = !engine_ui().dialogs_allowed || engine_ui().dialogs_allowed();
    return t;
}

// win_in_confirm_close asks win_in_job_busy right after this, and keeps the window open if the job
// is still under way.
void win_in_job_stop() { process_stop(false); }

void win_in_source_connect(const win_in_source_answers& answers)
{
    g_answers = answers;
    qt_input_env& qt = qt_input_environment();
    qt.win_in_create = answers.create;
    qt.win_in_show = answers.show;
    // A copy with one field changed is installed again, so the other entries keep their values.
    mpeg_engine_env mpeg = mpeg_env();
    mpeg.front_window = answers.front_port;
    mpeg_install_engine_env(mpeg);
    batch_window().view_time = view_time;
    batch_window().redraw_time_controls = answers.redraw_time_controls;
    batch_window().close_input_window = answers.close;
    // view_time writes through both pointers untested, so null ones are turned away here.
    still_environment().input_time = [](int32_t* time, int32_t* scale) {
        if (!time || !scale)
            return false;
        return view_time(time, scale);
    };
    engine_ui().close_input_window = answers.close;
}
