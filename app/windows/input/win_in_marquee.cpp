/*
 * Joins the marquee routines of win_in_crop.h to the live window, mouse, clock, engine source and
 * batch item. Clicks and idle turns share a path: current_frame gathers the geometry, marquee()
 * takes the phase and next tick from the window's state, the routine works through the callbacks
 * of window_env, and keep() writes the two values back. A click that edits the crop is then stored
 * through store_env. In marquee mode 2, clicks and the cursor go to the media_events functions
 * instead.
 */
#include "app/windows/input/win_in_marquee.h"

#include "app/commands/win_process.h"
#include "app/shell/app_cursor.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/input/media_events_marquee.h"
#include "app/windows/input/win_in.h"
#include "app/windows/input/win_in_crop.h"
#include "app/windows/input/win_in_view.h"
#include "base/error_hook.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "engine/engine_hooks.h"
#include "engine/process_state.h"
#include "engine/source/media_in.h"
#include "engine/source/qv_sam_adapter.h"
#include "framework/kx_source.h"
#include "framework/kx_track.h"
#include "platform/toolbox/tb_time.h"
#include "platform/win/win.h"
#include "settings/settings_option.h"
#include "video/gdi_pictures.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr int16_t text_crop_size = 23152;
constexpr int16_t text_crop_not_stored = 23173;
constexpr int16_t marquee_mode_crop = 1;

// The crop in source pixels, which callers compare with the source's size or convert to the
// picture. The engine's crop is preferred; the window's own copy stands in when there is no source
// or it offers no get_crop.
kx_rect adapter_crop()
{
    if (!engine_source_present() || !engine_source().get_crop)
        return win_in_crop();
    const engine_rect r = engine_source().get_crop();
    return kx_rect{r.top, r.left, r.bottom, r.right};
}

bool has_video()
{
    kx_source* s = media_cur_source ? media_cur_source->get_source() : nullptr;
    return s && s->get_track_of_type(kx_track::video, true, 0) != nullptr;
}

// The picture, the source's size and the aspect the marquee is held to, as they are now.
bool current_frame(win_in_marq_frame* f)
{
    win_in_state& s = win_in_now();
    if (!s.window || !s.view || !media_cur_source || !engine_source_present() || !engine_source().natural_size)
        return false;
    // Zero to begin with, so a size that natural_size leaves unset makes the final test fail.
    int16_t w = 0, h = 0;
    engine_source().natural_size(&w, &h);
    f->picture = s.view->get_picture_rect(nullptr);
    f->source_width = w;
    f->source_height = h;
    f->constrained = s.crop_aspect.kind != 0;
    const media_view::aspect_ratio& view = s.view->get_aspect_ratio();
    const aspect_constraint view_aspect{int16_t(view.type), view.x_fd, view.y_fd};
    // Worked out last, because win_in_marq_to_picture is given the frame and needs its picture and
    // source size filled in. The frame is to be used only when the function returns true.
    f->ratio = win_in_marq_constrain(s.crop_aspect, view_aspect, f->picture, win_in_marq_to_picture(adapter_crop(), *f));
    return w > 0 && h > 0;
}

void fill_green(qt_gworld port, const qt_rect& r)
{
    const qt_gworld saved = qt_get_gworld();
    const qt_rgb_color back = qt_get_back_color();
    qt_set_gworld(port);
    qt_rgb_back_color({0, 0xFFFF, 0});
    qt_erase_rect(r);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
}

// "%d" by "%d" from the resource text, without handing the text to printf.
std::string size_text(int32_t width, int32_t height)
{
    std::string pattern = text_res_get(text_crop_size);
    // Each pass replaces the first "%d" still left, so the width takes the first and the height
    // the second: "%d x %d" with 320 and 240 becomes "320 x 240". A text with a single "%d" shows
    // the width alone.
    for (int32_t value : {width, height}) {
        const size_t at = pattern.find("%d");
        if (at == std::string::npos)
            break;
        pattern.replace(at, 2, std::to_string(value));
    }
    return pattern;
}

// The callbacks hold the window's pointer by value, so the result must not outlive the window. The
// window must exist: both callers make sure of it through current_frame first.
win_in_marq_env window_env()
{
    win_in_marq_env env;
    window_record* window = win_in_now().window;
    env.mouse = [window] { return win_in_read_mouse(window); };
    env.ticks = tb_tick_count;
    env.outline = [window](const kx_rect& r, int16_t phase) {
        gdi_xor_frame_shape(window->port, shape_rect, {{r.top, r.left}, {r.bottom, r.right}}, phase);
        win_flush(window);
    };
    env.handles = [window](const kx_rect& r) {
        // The corners run clockwise from the top left. Each handle is 6 pixels square and sits 1
        // pixel inside the outline's rectangle: with left 10 and right 110, the left handles cover
        // 11 to 16 and the right ones 103 to 108.
        const int16_t lefts[4] = {int16_t(r.left + 1), int16_t(r.right - 7), int16_t(r.right - 7), int16_t(r.left + 1)};
        const int16_t tops[4] = {int16_t(r.top + 1), int16_t(r.top + 1), int16_t(r.bottom - 7), int16_t(r.bottom - 7)};
        for (int i = 0; i < 4; ++i)
            fill_green(window->port, {tops[i], lefts[i], int16_t(tops[i] + 6), int16_t(lefts[i] + 6)});
        win_flush(window);
    };
    env.show_size = [](int32_t width, int32_t height) { win_process_set_status(size_text(width, height).c_str()); };
    env.clear_status = [] { win_process_set_status(""); };
    env.picture_changed = win_in_eoc;
    return env;
}

win_in_crop_store_env store_env()
{
    win_in_crop_store_env env;
    // Looked up once and captured by value, so the store, the read back and the source rectangle
    // all concern the same item. The index holds only while the batch keeps its order.
    const int16_t index = batch_find_item(g_batch.current_item_id);
    env.set_adapter_crop = [](const kx_rect& r) {
        if (engine_source_present() && engine_source().set_crop)
            engine_source().set_crop(engine_rect{r.top, r.left, r.bottom, r.right});
    };
    env.store_item_crop = [index](const kx_rect& r) { return batch_set_item_crop(index, r); };
    env.read_item_crop = [index](kx_rect* r) { return batch_get_item_crop(index, r); };
    env.store_crop_source = [index](const kx_rect& r) { return batch_set_item_crop_source(index, r); };
    env.report = [](int16_t error) { error_report_text(error, text_res_get(text_crop_not_stored)); };
    return env;
}

// The state is static, but its phase and next tick are taken from the window's state on each call,
// because win_in_crop_redraw resets them there. A caller that advances them must hand the state to
// keep(), or the next call undoes the change.
win_in_marq_state& marquee()
{
    static win_in_marq_state state;
    state.phase = win_in_now().marquee_phase;
    state.next_tick = win_in_now().next_tick;
    return state;
}

void keep(const win_in_marq_state& state)
{
    win_in_now().marquee_phase = state.phase;
    win_in_now().next_tick = state.next_tick;
}

}  // namespace

void win_in_crop_click(int16_t h, int16_t v)
{
    win_in_state& s = win_in_now();
    if (s.marquee_mode == 2) {
        media_events_click(h, v);
        return;
    }
    win_in_marq_frame f;
    if (!current_frame(&f))
        return;
    win_in_marq_gate gate;
    gate.mode = s.marquee_mode;
    gate.crop_on = settings_crop_is_on();
    gate.crop_type = settings_crop_type();
    gate.engine_state = process_get_state();
    gate.picture_empty = f.picture.right <= f.picture.left || f.picture.bottom <= f.picture.top;
    if (!win_in_marq_clicks_allowed(gate))
        return;
    // The click works on a local copy. Only a click that reports an edit is stored, and
    // win_in_crop() then takes the rectangle win_in_marq_store returns, which need not be the one
    // dragged.
    kx_rect crop = adapter_crop();
    win_in_marq_state& state = marquee();
    const bool edited = win_in_marq_click(window_env(), state, f, crop, win_in_mouse_sample{h, v, true});
    keep(state);
    if (edited)
        win_in_crop() = win_in_marq_store(store_env(), crop, f.picture);
    // The picture is drawn again without the drag's outline; the idle turns draw the new one.
    win_in_eoc();
}

void win_in_crop_idle()
{
    win_in_state& s = win_in_now();
    win_in_marq_frame f;
    // The settings are tested before current_frame, so a turn with cropping off doesn't query the
    // view and the engine.
    if (s.marquee_mode != marquee_mode_crop || !settings_crop_is_on() || settings_crop_type() != 1 ||
        !current_frame(&f))
        return;
    win_in_marq_state& state = marquee();
    win_in_marq_animate(window_env(), state, f, adapter_crop(), tb_tick_count());
    keep(state);
}

void win_in_crop_redraw()
{
    // The picture was drawn over the outline: nothing of it is on screen any more; the next
    // idle turn draws it afresh.
    win_in_now().marquee_phase = 0;
    win_in_now().next_tick = 0;
    media_events_picture_redrawn();
}

void win_in_crop_movie_moved()
{
    media_events_picture_redrawn();
    win_in_marq_frame f;
    if (!settings_crop_is_on() || !current_frame(&f))
        return;
    // A crop covering the whole source needs no outline reset: with a 720 by 480 source, a crop
    // 720 by 480 is left alone and one 700 wide is not. An empty crop, 0 wide, counts as smaller
    // too. The subtraction is done in 32 bits so that it can't overflow 16.
    const kx_rect c = adapter_crop();
    // The new frame was drawn over the outline: it comes back at once, at the first phase.
    if (int32_t(c.right) - c.left < f.source_width || int32_t(c.bottom) - c.top < f.source_height)
        win_in_crop_redraw();
}

bool win_in_cr()
{
    win_in_state& s = win_in_now();
    win_in_marq_frame f;
    if (!s.window || !win_is_front(s.window) || !has_video() || !settings_crop_is_on() || settings_crop_type() != 1 ||
        !current_frame(&f))
        return false;
    const qt_gworld saved = qt_get_gworld();
    // The mouse is read with the window's port current, so that it is in the same coordinates as
    // the picture's rectangle; the caller's port is put back straight after.
    qt_set_gworld(s.window->port);
    hi_point at{};
    const bool read = hi_get_mouse(&at) != 0;
    qt_set_gworld(saved);
    const kx_rect& p = f.picture;
    // The right and bottom edges are outside: a picture from 10 to 330 takes columns 10 to 329. A
    // mouse that can't be read counts as not over the picture.
    return read && at.h >= p.left && at.h < p.right && at.v >= p.top && at.v < p.bottom;
}

int16_t win_in_crop_cursor()
{
    if (win_in_now().marquee_mode == 2)
        return w32_key_down(VK_CONTROL) ? 0 : media_events_cursor();
    // Holding Control gives cursor 0 in this mode as in mode 2. win_in_cr has already checked the
    // window, the video track and the crop settings, so past this point only the frame and the
    // mouse have to be read again.
    if (w32_key_down(VK_CONTROL) || !win_in_cr())
        return 0;
    win_in_state& s = win_in_now();
    win_in_marq_frame f;
    if (!current_frame(&f))
        return 0;
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(s.window->port);
    hi_point at{};
    hi_get_mouse(&at);
    qt_set_gworld(saved);
    return win_in_find_win_cursor(at.h, at.v, f, adapter_crop());
}

// Empties the engine's crop and the item's source rectangle, then restarts the outline. The
// window's own copy, win_in_crop(), is not written here.
void win_in_crop_cleared(int16_t item_index)
{
    if (engine_source_present() && engine_source().set_crop)
        engine_source().set_crop(engine_rect{0, 0, 0, 0});
    batch_set_item_crop_source(item_index, kx_rect{});
    win_in_crop_redraw();
}

void win_in_crop_install()
{
    hi_cursor_hooks().input_window_cursor = win_in_crop_cursor;
}

win_in_mouse_sample win_in_read_mouse(window_record* window)
{
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(window->port);
    hi_point at{};
    const bool down = hi_button_down(&at);
    qt_set_gworld(saved);
    // Shared by all calls, so a pause comes only when two reads in a row give the same point with
    // the button down. Without it, a drag loop over a resting mouse would keep the processor busy;
    // a move or a release is returned with no delay.
    static hi_point last{};
    if (down && at.h == last.h && at.v == last.v)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    last = at;
    return win_in_mouse_sample{at.h, at.v, down};
}
