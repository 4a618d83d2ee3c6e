/*
 * Runs a movie controller's bar on a time axis computed from the placeholder's shape, and copies a
 * picture buffer into the area above it. start_placeholder sets up the file, the controller and
 * the buffer; before that, calls that need the controller return without effect. Times and events
 * go to the controller, which answers through two static callbacks: one filters its actions, the
 * other passes its time back to set_current_time. view_rect includes the bar, and set_rect derives
 * the drawing areas from it, so no picture appears before set_rect has run. release_placeholder
 * undoes the start.
 */
#include "framework/placeholder_media_view.h"

#include "framework/kx_source.h"
#include "framework/kx_track.h"
#include "framework/media_view_env.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/toolbox/tb_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int16_t pmv_bar_height = qt_movie_controller::bar_height;

qt_rect pmv_to_qt(const kx_rect& r) { return {r.top, r.left, r.bottom, r.right}; }
kx_rect pmv_to_kx(const qt_rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// Moves the rectangle without changing its size, dh across and dv down. The sums are cut back to
// 16 bits, so the moved edges have to fit in int16_t.
void pmv_offset(kx_rect& r, int32_t dh, int32_t dv)
{
    r.top = int16_t(r.top + dv);
    r.bottom = int16_t(r.bottom + dv);
    r.left = int16_t(r.left + dh);
    r.right = int16_t(r.right + dh);
}

}  // namespace

placeholder_media_view::placeholder_media_view(kx_source* source, const placeholder_rules& rules)
    : media_view(source), rules(rules)
{
    kx_rect bounds;
    if (source)
        source->get_bounds(bounds);
    const int32_t height = int32_t(bounds.bottom) - bounds.top, width = int32_t(bounds.right) - bounds.left;
    // Height over width, so a 720 x 576 source gives 0.8. Bounds without a positive height and
    // width fall back to 1.0, which keeps the divisions by this ratio in set_aspect_ratio valid.
    natural_aspect = height > 0 && width > 0 ? double(height) / width : 1.0;
}

placeholder_media_view::~placeholder_media_view() { release_placeholder(); }

qt_mc_movie placeholder_media_view::axis() const
{
    qt_mc_movie m;
    m.time_scale = made.time_scale;
    m.sample_duration = made.sample_duration;
    // A negative length means samples times sample duration: 250 samples of 24 units give 6000.
    // The product is formed in 64 bits and capped at INT32_MAX, and negative factors count as 0.
    m.duration = made.duration >= 0
                     ? made.duration
                     : int32_t(std::min<int64_t>(int64_t(std::max(made.samples, 0)) * std::max(made.sample_duration, 0),
                                                 INT32_MAX));
    m.box = movie_box;
    return m;
}

void placeholder_media_view::start_placeholder(const placeholder_shape& wanted, const std::string& path, int32_t width)
{
    // An existing controller marks a started view, so a second call changes nothing, whatever
    // shape it asks for.
    if (controller)
        return;
    made = wanted;
    with_picture = made.width > 0 && made.height > 0;
    const qt_rect unit{0, 0, 1, 1};
    const qt_rect natural = with_picture ? qt_rect{0, 0, made.height, made.width}
                            : rules.unit_box_without_picture ? unit
                                                             : qt_rect{0, 0, 0, 0};
    // make_placeholder reads temp_path and with_picture, so both are set before it is called.
    temp_path = path;
    make_placeholder(made);
    // Without pictures movie_box stays empty even when the controller gets the unit box. The view
    // then takes the full width below, and set_aspect_ratio leaves its box alone.
    natural_box = movie_box = with_picture ? natural : qt_rect{0, 0, 0, 0};

    view_rect = pmv_to_kx(movie_box);
    pmv_offset(view_rect, -view_rect.left, -view_rect.top);
    // A 320 wide picture in a width of 400 is moved right by 40; one wider than the given width
    // stays at the left edge.
    if (view_rect.right == 0)
        view_rect.right = int16_t(width);
    else if (view_rect.right < width)
        pmv_offset(view_rect, (width - view_rect.right) / 2, 0);

    controller = std::make_unique<qt_movie_controller>(axis(), natural);
    controller->set_port(static_cast<qt_gworld>(window));
    if (with_picture) {
        // If the buffer cannot be made the view still runs: draw_picture checks for it and copies
        // nothing.
        if (qt_new_gworld(&picture_world, 32, &natural, nullptr, 0) != 0)
            picture_world = nullptr;
        // The view draws the picture itself; the controller keeps to its bar.
        controller->set_attached(false);
        controller->movie_changed(axis());
    }
    bool keys = true;
    controller->do_action(qt_mc_action_set_keys_enabled, &keys);
    controller->enable_editing(false);
    controller->set_drawing_complete(drawing_complete, this);
    controller->set_action_filter(action_filter, this);
    // Applies a ratio that was set before the controller existed, when only the record could be
    // stored.
    set_aspect_ratio(ratio);
    // This goes to the concrete view's own version, so the controller, its callbacks and the
    // buffer have to be in place first.
    set_current_time(0);
}

// One video track of the picture's size at volume 0, holding `samples` 'raw ' samples of one
// 1 x 1 picture. Without a file the view still works from the same axis.
void placeholder_media_view::make_placeholder(const placeholder_shape& wanted)
{
    // Either early return leaves a working view, because the controller runs on axis() and not on
    // this movie. A movie that was opened but got no track stays in `movie` for
    // release_placeholder to close.
    if (temp_path.empty() || wanted.time_scale <= 0 ||
        qt_create_out_movie(temp_path.c_str(), wanted.time_scale, &movie) != 0) {
        movie = nullptr;
        return;
    }
    const int32_t w = with_picture ? wanted.width : 1, h = with_picture ? wanted.height : 1;
    // The track's size is 16.16 fixed point, so a width of 320 is passed as 320 << 16.
    movie_track = qt_new_out_track(movie, qt_fixed(w) << 16, qt_fixed(h) << 16, 0);
    if (!movie_track || qt_new_out_track_media(movie_track, qt_video_type, wanted.time_scale) != 0)
        return;
    movie_media = qt_out_track_media(movie_track);
    qt_begin_out_media_edits(movie_media);
    const std::vector<uint8_t> description = qt_make_image_description(tb_fourcc("raw "), 1, 1, 32, "None", nullptr);
    const uint8_t pixel[4] = {0, 0, 0, 0};
    // The first refused sample ends the loop. Those already added still go into the track, and the
    // controller's length does not change, since axis() counts from the wanted shape.
    if (wanted.sample_duration > 0)
        for (int32_t i = 0; i < wanted.samples; ++i)
            if (qt_add_out_media_sample(movie_media, pixel, 4, wanted.sample_duration, description, 1, 0, nullptr) != 0)
                break;
    if (qt_out_media_duration(movie_media) > 0)
        qt_insert_out_media(movie_track, 0, 0, qt_out_media_duration(movie_media));
    qt_end_out_media_edits(movie_media);
}

int32_t placeholder_media_view::get_current_time()
{
    return controller ? controller->get_current_time(nullptr) : 0;
}

void placeholder_media_view::show_time(int32_t time)
{
    if (!controller)
        return;
    // The time counts in the placeholder's own scale: 1200 at a scale of 600 is two seconds.
    qt_time_record at{time, made.time_scale, nullptr};
    controller->do_action(qt_mc_action_go_to_time, &at);
    draw();
}

void placeholder_media_view::select(int32_t start, int32_t duration)
{
    if (!controller)
        return;
    qt_time_record begin{start, made.time_scale, nullptr};
    qt_time_record length{duration, made.time_scale, nullptr};
    controller->do_action(qt_mc_action_set_selection_begin, &begin);
    controller->do_action(qt_mc_action_set_selection_duration, &length);
}

void placeholder_media_view::set_window(port w)
{
    media_view::set_window(w);
    if (controller)
        controller->set_port(static_cast<qt_gworld>(w));
}

void placeholder_media_view::draw()
{
    if (!controller)
        return;
    controller->draw(static_cast<qt_gworld>(window));
    // This only copies picture_world, so the buffer must already hold the picture for the current
    // time.
    draw_picture();
}

void placeholder_media_view::draw_picture()
{
    if (!controller || !attached || !with_picture || !picture_world)
        return;
    // The window's port as it is now: the window layer makes a new one when the window
    // changes size and frees the old one.
    qt_gworld to = static_cast<qt_gworld>(window);
    // picture_area is filled by set_rect on a started view; until then it is empty and nothing is
    // copied.
    if (!to || qt_empty_rect(pmv_to_qt(picture_area)))
        return;
    // Both buffers are 32-bit: a plain copy.
    qt_copy_bits(picture_world, to, qt_gworld_bounds(picture_world), pmv_to_qt(picture_area), qt_src_copy);
}

// Takes movie_box from its present ratio to the wanted one by way of the natural ratio, so
// repeated changes do not shrink the picture step by step. The view keeps its top left corner.
void placeholder_media_view::set_aspect_ratio(const aspect_ratio& r)
{
    media_view::set_aspect_ratio(r);
    if (!controller)
        return;
    const kx_rect at = get_rect();
    qt_rect b = movie_box;
    int32_t w = qt_rect_width(b), h = qt_rect_height(b);
    if (w <= 0 || h <= 0)
        return;
    const double current = double(h) / w;
    double target = natural_aspect;
    // The target is y over x, that is height over width, from parts in ten-thousandths: x_fd 40000
    // and y_fd 30000 give 0.75. A zero or negative part leaves the box as it is, although the
    // record is already stored.
    if (r.type != ASPECT_SQUARE_PIXELS) {
        const float x = float(r.x_fd / 10000.0), y = float(r.y_fd / 10000.0);
        if (x <= 0 || y <= 0)
            return;
        target = double(y / x);
    }
    // A box that already has the wanted ratio is neither moved nor redrawn.
    if (std::fabs(current - target) < 1e-10)
        return;
    const double n = natural_aspect;
    // Back to square pixels first, never shrinking; then to the target, never enlarging.
    if (current > n) {
        w = int32_t(h / n + 0.5);
        b.right = int16_t(b.left + w);
    } else if (current < n) {
        h = int32_t(w * n + 0.5);
        b.bottom = int16_t(b.top + h);
    }
    // With a natural box of 720 x 576, n is 0.8: a target of 0.75 lowers the height to 540, a
    // target of 1.0 narrows the width to 576. From 576 x 576 back to square pixels, the step above
    // has already restored the width to 720.
    if (target > n) {
        w = int32_t(h / target + 0.5);
        b.right = int16_t(b.left + w);
    } else if (target < n) {
        h = int32_t(w * target + 0.5);
        b.bottom = int16_t(b.top + h);
    }
    // The movie is drawn from its natural box into this one.
    movie_box = {natural_box.top, natural_box.left, int16_t(natural_box.top + qt_rect_height(b)),
                 int16_t(natural_box.left + qt_rect_width(b))};
    // axis() returns a copy, so the new box reaches the controller only when it is handed over
    // again.
    controller->movie_changed(axis());
    kx_rect next = pmv_to_kx(movie_box);
    pmv_offset(next, at.left - next.left, at.top - next.top);
    next.bottom = int16_t(next.bottom + pmv_bar_height);
    set_rect(next);
    draw();
}

void placeholder_media_view::set_play_selection(bool flag)
{
    if (controller)
        controller->do_action(qt_mc_action_set_play_selection, &flag);
}

void placeholder_media_view::activate()
{
    // Only activation asks for `attached`; deactivate also works on a detached view.
    if (attached && controller)
        controller->activate(static_cast<qt_gworld>(window), true);
}

void placeholder_media_view::deactivate()
{
    if (controller)
        controller->activate(static_cast<qt_gworld>(window), false);
}

bool placeholder_media_view::handle_event(event what)
{
    if (!controller || !what)
        return false;
    return controller->is_player_event(*static_cast<const qt_event*>(what)) == 1;
}

void placeholder_media_view::idle()
{
    if (controller)
        controller->idle();
}

// `r` covers the picture and the bar, which takes the bottom pmv_bar_height rows. Before the start
// only view_rect is stored, so the bar, slider and picture areas need another call once the
// controller exists.
void placeholder_media_view::set_rect(const kx_rect& r)
{
    view_rect = r;
    qt_rect bar{int16_t(r.bottom - pmv_bar_height), r.left, r.bottom, r.right};
    if (!attached || !controller)
        return;
    // A source without pictures shows the bar alone.
    if (!with_picture && int32_t(r.bottom) - r.top > pmv_bar_height + 1) {
        // The bar moves to the top of the given rectangle and view_rect shrinks to it. get_rect
        // then returns less than was passed in, and get_picture_rect a rectangle of no height.
        view_rect.bottom = int16_t(view_rect.top + pmv_bar_height);
        bar = {view_rect.top, view_rect.left, int16_t(view_rect.top + pmv_bar_height), view_rect.right};
    }
    controller->set_bounds_rect(bar);
    qt_rect slider{0, 0, 0, 0};
    // The slider lies within the bounds just set, so it is asked for afterwards; action_filter
    // relies on its height.
    controller->do_action(qt_mc_action_get_time_slider_rect, &slider);
    slider_rect = pmv_to_kx(slider);
    picture_area = with_picture ? kx_rect{r.top, r.left, int16_t(r.bottom - pmv_bar_height), r.right} : kx_rect{};
}

kx_rect placeholder_media_view::get_bar_rect()
{
    bar_rect = view_rect;
    bar_rect.top = int16_t(bar_rect.bottom - pmv_bar_height);
    return bar_rect;
}

kx_rect placeholder_media_view::get_picture_rect(port* w)
{
    // Worked out from view_rect on every call, so it answers before the start too, unlike
    // picture_area.
    picture_rect = view_rect;
    picture_rect.bottom = int16_t(picture_rect.bottom - pmv_bar_height);
    if (w)
        *w = window;
    return picture_rect;
}

bool placeholder_media_view::in_front() const
{
    const media_view_env& env = media_view_services();
    return env.front_window ? env.front_window() == window : true;
}

// A mouse-down in the picture goes to the window's click handler, unless the option key (Alt)
// is held, the window is behind another, the source has no pictures or the click lies in the
// strip at the bottom as high as the slider; everything else is the controller's.
bool placeholder_media_view::action_filter(qt_movie_controller*, int16_t action, void* parameter, void* ref)
{
    auto* view = static_cast<placeholder_media_view*>(ref);
    if (!view)
        return false;
    // Returning true swallows the action; false lets the controller carry it out.
    if (action == qt_mc_action_play && !view->rules.plays)
        return true;
    if (action != qt_mc_action_mouse_down || !parameter)
        return false;
    auto* e = static_cast<qt_event*>(parameter);
    const bool has_picture = view->source && view->source->get_track_of_type(kx_track::video, true, 0) != nullptr;
    if ((e->modifiers & qt_modifier_option) || !view->in_front() || !has_picture)
        return false;
    qt_rect picture = pmv_to_qt(view->view_rect);
    // With a view ending at 300 and a slider 16 high, the clickable picture ends at 284.
    picture.bottom = int16_t(picture.bottom - (view->slider_rect.bottom - view->slider_rect.top));
    if (!qt_point_in_rect(e->where, picture))
        return false;
    if (!view->click_proc)
        return view->rules.takes_clicks_without_handler;
    view->click_proc(view->window, e);
    return true;
}

void placeholder_media_view::drawing_complete(void* ref)
{
    auto* view = static_cast<placeholder_media_view*>(ref);
    if (!view || !view->attached || !view->controller)
        return;
    // The controller moves on by itself while playing, so its time goes to the concrete view first
    // and the change handler is told afterwards.
    view->set_current_time(view->controller->get_current_time(nullptr));
    if (view->time_proc)
        view->time_proc();
}

// The placeholder lives only as long as the view. A view that was never started has nothing to
// release.
void placeholder_media_view::release_placeholder()
{
    // The controller goes first because its callbacks hold a pointer to this view, whose other
    // parts are about to be freed.
    if (controller) {
        qt_fixed stop = 0;
        controller->do_action(qt_mc_action_play, &stop);
        controller.reset();
    }
    if (movie) {
        // The movie is finished and closed before its file is removed below.
        qt_add_out_movie_resource(movie);
        qt_dispose_out_movie(movie);
    }
    if (!temp_path.empty())
        std::remove(temp_path.c_str());
    temp_path.clear();
    if (picture_world)
        qt_dispose_gworld(picture_world);
    // With the path and handles cleared, a second call, such as the destructor's after an earlier
    // release, finds nothing left to free.
    picture_world = nullptr;
    movie = nullptr;
    movie_track = nullptr;
    movie_media = nullptr;
}
