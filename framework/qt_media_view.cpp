/*
 * Shows a movie in a window: a controller bar at the bottom and, above it, the current picture,
 * drawn by the view itself. Opening the movie builds the controller, lays out the rectangles and
 * registers two callbacks. The controller then holds the current time, which the time and frame
 * methods read and set. Drawing decodes the picture for that time into an offscreen world and
 * copies it to the window, fitted to the picture area. Time changes come back through the
 * callbacks and reach the window through change_proc. Closing unhooks the callbacks before the
 * controller and the movie go.
 */
#include "framework/qt_media_view.h"

#include "framework/kx_source.h"
#include "framework/kx_track.h"
#include "base/fsspec.h"
#include "framework/media_view_env.h"
#include "framework/qt_engine_input.h"
#include "platform/quicktime/qt_picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace {

constexpr int16_t qmv_bar_height = qt_movie_controller::bar_height;

qt_rect qmv_to_qt(const kx_rect& r) { return {r.top, r.left, r.bottom, r.right}; }
kx_rect qmv_to_kx(const qt_rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// QuickDraw rectangles hold 16-bit coordinates, so sums are made in a wider type and pinned here;
// 40000 becomes 32767 instead of wrapping to a negative edge.
int16_t qmv_clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// A time from one scale into another, to the nearest unit, in 64 bits (90 kHz media overflow
// 32), then cut to the 32-bit range.
int32_t qmv_rescale(int32_t time, int32_t from, int32_t to)
{
    // A scale of zero or less cannot be converted from or to, so the time comes back unchanged.
    if (from <= 0 || to <= 0 || from == to)
        return time;
    const int64_t t = time, a = from, b = to;
    // Whole units and remainder are converted apart, and a negative remainder is moved up so that
    // adding half rounds properly below zero too. 3003 from 90000 to 600 gives (1801800 + 45000) /
    // 90000 = 20; -1 from 3 to 2 gives 1 - 2 = -1.
    int64_t q = t / a, r = t % a;
    if (r < 0) {
        r += a;
        --q;
    }
    const int64_t v = (r * b + a / 2) / a + q * b;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Adding a half and truncating rounds to nearest only for values that are not negative; the
// callers here pass positive sizes.
int32_t qmv_round(double v) { return int32_t(v + 0.5); }

qt_track qmv_first_video(qt_movie movie)
{
    // Track indexes count from 1. The result is null both without a movie and without a video
    // track, so callers need a single test.
    return movie ? qt_movie_ind_track_type(movie, 1, qt_video_type) : nullptr;
}

}  // namespace

qt_media_view::qt_media_view(kx_source* source, const tb_fsspec& file) : media_view(source), file_spec(file)
{
    kx_rect bounds;
    if (source)
        source->get_bounds(bounds);
    const int32_t h = int32_t(bounds.bottom) - bounds.top, w = int32_t(bounds.right) - bounds.left;
    // Height over width, so 640 by 480 gives 0.75. An empty picture falls back to 1.0, which keeps
    // later divisions by this value valid.
    natural_aspect = h > 0 && w > 0 ? double(h) / w : 1.0;
}

qt_media_view::~qt_media_view()
{
    close();
    controller_rect = picture_rect = bar_rect = slider_rect = kx_rect{};
    click_proc = nullptr;
    change_proc = nullptr;
}

void qt_media_view::init(port w, int32_t size)
{
    // A view can be initialised again: the earlier movie, controller and picture world are
    // released before the base class takes the new window.
    close();
    media_view::init(w, size);
    had_port = w != nullptr;
    char path[256];
    fsspec_name_to_cstr(&file_spec, path);
    qt_engine_input& engine = qt_engine_input_services();
    // The engine's opener is preferred when one is installed, and close makes the matching choice
    // for disposal. On failure movie stays null and no controller is built, a state the other
    // methods test for.
    const int16_t error = engine.open_movie ? engine.open_movie(&file_spec, &movie, false) : qt_open_movie(path, &movie);
    if (error != 0 || !movie) {
        movie = nullptr;
        return;
    }
    if (add_qt_controller() != 0)
        return;
    // set_rect reads the slider only while the view is attached, so it is fetched here once more
    // without that condition.
    qt_rect slider{0, 0, 0, 0};
    controller->do_action(qt_mc_action_get_time_slider_rect, &slider);
    slider_rect = qmv_to_kx(slider);
}

// The controller's view of the movie: its axis, one video sample as the keys' step, its box.
qt_mc_movie qt_media_view::controller_movie() const
{
    qt_mc_movie m;
    m.time_scale = qt_movie_time_scale(movie);
    m.duration = qt_movie_duration(movie);
    if (qt_track video = qmv_first_video(movie)) {
        qt_media media = qt_track_media(video);
        int32_t start = 0, length = 0;
        // Without a usable first sample the step keeps its default. A sample of 3000 units at
        // 90000 becomes 20 in a movie scale of 600; a very short one that would round to 0 is
        // raised to 1, so a key press still moves the time.
        if (qt_media_sample_num_to_time(media, 1, &start, &length) == 0 && length > 0)
            m.sample_duration = std::max(1, qmv_rescale(length, qt_media_time_scale(media), m.time_scale));
    }
    m.box = movie_box;
    return m;
}

int16_t qt_media_view::add_qt_controller()
{
    if (!movie)
        return -1;
    // natural_box keeps the movie's own size for decoding and scaling, while movie_box changes
    // with the scale and aspect ratio. An error counts only if the box is empty as well.
    natural_box = movie_box = qt_movie_box(movie);
    if (int16_t error = qt_get_movies_error(); error != 0 && qt_empty_rect(natural_box))
        return error;
    kx_rect box = qmv_to_kx(movie_box);
    box.right = qmv_clamp16(int32_t(box.right) - box.left);
    box.bottom = qmv_clamp16(int32_t(box.bottom) - box.top);
    box.left = box.top = 0;
    // A movie without width takes the whole view width, and a narrower one is centred: 320 in a
    // view of 640 shifts by 160 and spans 160 to 480. A wider one keeps its size and starts at 0.
    if (box.right == 0) {
        box.right = qmv_clamp16(view_size);
    } else if (box.right < view_size) {
        const int16_t shift = int16_t((view_size - box.right) / 2);
        box.left = int16_t(box.left + shift);
        box.right = int16_t(box.right + shift);
    }
    controller = std::make_unique<qt_movie_controller>(controller_movie(), qmv_to_qt(box));
    controller->set_port(static_cast<qt_gworld>(window));
    // The view draws the picture; the controller keeps to its bar under it.
    controller->set_attached(false);
    bool keys = true;
    if (controller->do_action(qt_mc_action_set_keys_enabled, &keys) != 0)
        return -1;
    controller->enable_editing(false);
    const int32_t scale = source ? source->get_timescale() : qt_movie_time_scale(movie);
    qt_time_record zero{0, scale > 0 ? scale : qt_movie_time_scale(movie), nullptr};
    // Going to time 0 comes before the callbacks are registered, so this first move does not reach
    // the view's own handlers.
    controller->do_action(qt_mc_action_go_to_time, &zero);
    controller->set_drawing_complete(drawing_complete, this);
    controller->set_action_filter(action_filter, this);
    // The controller was built with the picture's box alone. From here on the view's rectangle
    // includes the bar, and it must be set before the aspect ratio, which keeps its top left
    // corner.
    box.bottom = qmv_clamp16(int32_t(box.bottom) + qmv_bar_height);
    set_rect(box);
    set_aspect_ratio(ratio);
    return 0;
}

int32_t qt_media_view::get_current_time() { return controller ? controller->get_current_time(nullptr) : 0; }

void qt_media_view::set_current_time(int32_t time)
{
    if (!controller)
        return;
    // The time is taken in the controller's scale, the same one get_current_time reports in.
    qt_time_record at{time, get_time_scale(), nullptr};
    controller->do_action(qt_mc_action_go_to_time, &at);
    draw();
}

int32_t qt_media_view::get_time_scale()
{
    // 600 stands in while there is no controller; otherwise the controller overwrites it.
    int32_t scale = 600;
    if (controller)
        controller->get_current_time(&scale);
    return scale;
}

int32_t qt_media_view::get_current_frame()
{
    qt_track video = qmv_first_video(movie);
    if (!video)
        return qt_get_movies_error() != 0 ? qt_get_movies_error() : -2054;
    qt_media media = qt_track_media(video);
    const int32_t count = qt_media_sample_count(media);
    // Movie and media may count time in different scales, so the time is converted before the
    // sample lookup. Samples count from 1; no sample at a positive time is reported as the last
    // one.
    const int32_t media_time = qmv_rescale(get_current_time(), qt_movie_time_scale(movie), qt_media_time_scale(media));
    int32_t start = 0, length = 0;
    int32_t sample = qt_media_time_to_sample_num(media, media_time, &start, &length);
    if (sample == 0 && media_time > 0)
        sample = count;
    return std::min(sample, count);
}

void qt_media_view::set_current_frame(int32_t frame)
{
    qt_track video = qmv_first_video(movie);
    if (!video)
        return;
    qt_media media = qt_track_media(video);
    const int32_t count = qt_media_sample_count(media);
    if (count <= 0)
        return;
    // Out-of-range frames go to the nearest end. With samples of 3000 units at 90000, frame 3
    // starts at 6000, which becomes time 40 in a movie scale of 600.
    frame = std::clamp(frame, 1, count);
    int32_t start = 0, length = 0;
    if (qt_media_sample_num_to_time(media, frame, &start, &length) != 0)
        return;
    set_current_time(qmv_rescale(start, qt_media_time_scale(media), qt_movie_time_scale(movie)));
}

int32_t qt_media_view::get_frame_count()
{
    qt_track video = qmv_first_video(movie);
    return video ? qt_media_sample_count(qt_track_media(video)) : -1;
}

void qt_media_view::set_horizontal_scale(double factor)
{
    if (!attached || !controller || !std::isfinite(factor) || factor <= 0)
        return;
    // The factor applies to the natural width, so repeated calls do not add up: 320 at 1.5 is 480
    // whatever the width was before. Widths that truncate to 0 or exceed 16 bits are ignored.
    const int64_t width = int64_t(qt_rect_width(natural_box) * factor);
    if (width <= 0 || width > INT16_MAX)
        return;
    movie_box = {0, 0, int16_t(qt_rect_height(natural_box)), int16_t(width)};
    controller->movie_changed(controller_movie());
    kx_rect r = controller_rect;
    r.right = qmv_clamp16(int32_t(r.left) + width);
    set_rect(r);
    draw();
}

void qt_media_view::set_aspect_ratio(const aspect_ratio& r)
{
    // The base class gets the ratio even when no movie is open; add_qt_controller applies the
    // view's ratio once there is a controller.
    media_view::set_aspect_ratio(r);
    if (!movie || !controller)
        return;
    const kx_rect at = get_rect();
    qt_rect b = movie_box;
    int32_t w = qt_rect_width(b), h = qt_rect_height(b);
    if (w <= 0 || h <= 0)
        return;
    const double current = double(h) / w;
    double target = natural_aspect;
    if (r.type != ASPECT_SQUARE_PIXELS) {
        if (r.x_fd <= 0 || r.y_fd <= 0)
            return;
        target = double(r.y_fd) / r.x_fd;
    }
    if (std::fabs(current - target) < 1e-10)
        return;
    const double n = natural_aspect;
    // First the earlier change is undone by growing the side that had been reduced, then the
    // target reduces one side from the natural shape. 640 by 480 at 16:9 becomes 640 by 360; going
    // back, 0.5625 is below 0.75, so the height returns to 640 * 0.75 = 480.
    if (current > n) {
        w = qmv_round(h / n);
        b.right = qmv_clamp16(int32_t(b.left) + w);
    } else if (current < n) {
        h = qmv_round(w * n);
        b.bottom = qmv_clamp16(int32_t(b.top) + h);
    }
    if (target > n)
        b.right = qmv_clamp16(int32_t(b.left) + qmv_round(h / target));
    else if (target < n)
        b.bottom = qmv_clamp16(int32_t(b.top) + qmv_round(w * target));
    movie_box = {0, 0, int16_t(qt_rect_height(b)), int16_t(qt_rect_width(b))};
    controller->movie_changed(controller_movie());
    kx_rect next{at.top, at.left, qmv_clamp16(int32_t(at.top) + qt_rect_height(movie_box) + qmv_bar_height),
                 qmv_clamp16(int32_t(at.left) + qt_rect_width(movie_box))};
    set_rect(next);
    draw();
}

void qt_media_view::set_range(int32_t start, int32_t duration)
{
    if (!controller)
        return;
    // The selection stays inside the source, whatever the numbers.
    const int64_t end = std::max<int64_t>(source ? source->get_duration() : qt_movie_duration(movie), 0);
    // With an end of 1000, a start of 900 and a duration of 300 select 900 to 1000. The length is
    // limited after the start, because the room left depends on it.
    const int64_t from = std::clamp<int64_t>(start, 0, end);
    const int64_t length = std::clamp<int64_t>(duration, 0, end - from);
    const int32_t scale = controller->get_movie().time_scale;
    qt_time_record begin{from, scale, nullptr};
    qt_time_record span{length, scale, nullptr};
    controller->do_action(qt_mc_action_set_selection_begin, &begin);
    controller->do_action(qt_mc_action_set_selection_duration, &span);
}

void qt_media_view::set_play_selection(bool flag)
{
    if (controller)
        controller->do_action(qt_mc_action_set_play_selection, &flag);
}

void qt_media_view::activate()
{
    if (attached && controller)
        controller->activate(static_cast<qt_gworld>(window), true);
}

void qt_media_view::deactivate()
{
    // Unlike activation this does not ask for an attached view, so a controller can be switched
    // off after the view is detached.
    if (controller)
        controller->activate(static_cast<qt_gworld>(window), false);
}

// Decodes the picture at the controller's time into the view's own world (natural size).
void qt_media_view::render_picture()
{
    const int32_t now = get_current_time();
    // The decoded picture is reused while the time stands still, so redrawing the window costs
    // only a copy.
    if (picture_world && now == shown_time)
        return;
    if (!picture_world && (qt_empty_rect(natural_box) || qt_new_gworld(&picture_world, 32, &natural_box, nullptr, 0) != 0)) {
        picture_world = nullptr;
        return;
    }
    // The movie's end lies past its last picture, so the time is held one unit before it: 1000 in
    // a movie of 1000 units asks for 999. A movie of no length asks for 0.
    qt_picture picture = qt_get_movie_pict(movie, std::min(now, std::max(qt_movie_duration(movie) - 1, 0)));
    if (!picture)
        return;
    // Drawing goes to the current port, so the caller's port is saved and put back. shown_time is
    // set only after a successful draw, so a failed decode is tried again next time.
    qt_gworld saved = qt_get_gworld();
    qt_set_gworld(picture_world);
    qt_draw_picture(picture, natural_box);
    qt_set_gworld(saved);
    qt_kill_picture(picture);
    shown_time = now;
}

void qt_media_view::draw()
{
    if (!controller || !window)
        return;
    qt_gworld to = static_cast<qt_gworld>(window);
    controller->draw(to);
    if (qt_empty_rect(natural_box))
        return;
    render_picture();
    // The world keeps the natural size, and the copy stretches it to the picture area; an area
    // with no height or width is skipped.
    const kx_rect picture = get_picture_rect(nullptr);
    if (picture_world && !qt_empty_rect(qmv_to_qt(picture)))
        qt_copy_bits(picture_world, to, natural_box, qmv_to_qt(picture), qt_dither_copy);
}

bool qt_media_view::handle_event(event what)
{
    if (!controller || !what)
        return false;
    // The event is handled with the view's window as the current port, and the caller's port is
    // restored whether or not the controller took the event.
    qt_gworld saved = qt_get_gworld();
    qt_set_gworld(static_cast<qt_gworld>(window));
    const bool taken = controller->is_player_event(*static_cast<const qt_event*>(what)) == 1;
    qt_set_gworld(saved);
    return taken;
}

void qt_media_view::idle()
{
    if (!controller)
        return;
    controller->idle();
    // Several time moves between two idle calls give one notice. The flag is cleared after
    // change_proc returns, so moves made inside it do not cause another, and without a change_proc
    // it stays set.
    if (changed_flag && change_proc) {
        change_proc();
        changed_flag = false;
    }
}

void qt_media_view::set_rect(const kx_rect& r)
{
    // The rectangle is kept even when detached. The controller itself gets only the strip at the
    // bottom, and since the slider moves with that strip it is read again.
    controller_rect = r;
    if (!attached || !controller)
        return;
    controller->set_bounds_rect({qmv_clamp16(int32_t(r.bottom) - qmv_bar_height), r.left, r.bottom, r.right});
    qt_rect slider{0, 0, 0, 0};
    controller->do_action(qt_mc_action_get_time_slider_rect, &slider);
    slider_rect = qmv_to_kx(slider);
}

void qt_media_view::set_window(port w)
{
    media_view::set_window(w);
    if (controller)
        controller->set_port(static_cast<qt_gworld>(w));
}

kx_rect qt_media_view::get_rect() { return controller_rect; }

kx_rect qt_media_view::get_bar_rect()
{
    // Bar and picture area are cut from controller_rect at the same height, so they meet without a
    // gap or overlap.
    bar_rect = controller_rect;
    bar_rect.top = qmv_clamp16(int32_t(bar_rect.bottom) - qmv_bar_height);
    return bar_rect;
}

kx_rect qt_media_view::get_picture_rect(port* w)
{
    picture_rect = controller_rect;
    picture_rect.bottom = qmv_clamp16(int32_t(picture_rect.bottom) - qmv_bar_height);
    if (w)
        *w = window;
    return picture_rect;
}

// Clicks in the picture go to the window's click handler unless the option key is held, the
// window is behind another or the source has no picture; moves of the time mark the view
// changed so that idle time tells the window.
bool qt_media_view::action_filter(qt_movie_controller*, int16_t action, void* parameter, void* ref)
{
    auto* view = static_cast<qt_media_view*>(ref);
    qt_engine_input& engine = qt_engine_input_services();
    // Without a project view and an open input movie the filter does nothing: clicks are not
    // passed on and time moves are not marked.
    if (!engine.project_view || !engine.project_view() || !engine.input_movie || !engine.input_movie() ||
        !*engine.input_movie())
        return false;
    if (action == qt_mc_action_mouse_down && parameter) {
        auto* e = static_cast<qt_event*>(parameter);
        const bool in_front = media_view_services().front_window && media_view_services().front_window() == view->window;
        const bool has_picture = view->source && view->source->get_track_of_type(kx_track::video, true, 0) != nullptr;
        if ((e->modifiers & qt_modifier_option) || !in_front || !has_picture)
            return false;
        // The clickable area is the view's rectangle less the slider's height at the bottom. True
        // is returned only once click_proc has been given the event.
        qt_rect picture = qmv_to_qt(view->controller_rect);
        picture.bottom = qmv_clamp16(int32_t(picture.bottom) - (int32_t(view->slider_rect.bottom) - view->slider_rect.top));
        if (!qt_point_in_rect(e->where, picture) || !view->click_proc)
            return false;
        view->click_proc(view->window, e);
        return true;
    }
    if (action == qt_mc_action_go_to_time || action == qt_mc_action_play)
        view->changed_flag = true;
    return false;
}

// The user moved the time: the new picture is drawn and the window hears of it.
void qt_media_view::drawing_complete(void* ref)
{
    auto* view = static_cast<qt_media_view*>(ref);
    // The picture is redrawn in any case; the engine's state decides only whether change_proc is
    // called, which happens at once and not through changed_flag.
    view->draw();
    qt_engine_input& engine = qt_engine_input_services();
    if (!engine.project_view || !engine.project_view() || !engine.input_movie || !engine.input_movie() ||
        !*engine.input_movie())
        return;
    if (view->change_proc)
        view->change_proc();
}

// Every step runs whatever the one before did, and the movie is always disposed.
void qt_media_view::close()
{
    if (!had_port && !movie && !controller)
        return;
    if (controller) {
        // The callbacks carry a pointer to this view and are removed before the stop, since the
        // play action would otherwise pass through the filter and mark the view changed. A rate of
        // 0 stops playback.
        controller->set_drawing_complete(nullptr, nullptr);
        controller->set_action_filter(nullptr, nullptr);
        qt_fixed stop = 0;
        controller->do_action(qt_mc_action_play, &stop);
        controller.reset();
    }
    if (movie) {
        qt_engine_input& engine = qt_engine_input_services();
        if (engine.dispose_movie)
            engine.dispose_movie(&movie);
        else
            qt_dispose_movie(movie);
        movie = nullptr;
    }
    if (picture_world)
        qt_dispose_gworld(picture_world);
    // Clearing the world and the shown time together keeps the next movie from starting with this
    // one's picture.
    picture_world = nullptr;
    shown_time = -1;
    had_port = false;
}
