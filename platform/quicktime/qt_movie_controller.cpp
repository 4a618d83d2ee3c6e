/*
 * Keeps a movie's current time, play rate and selection, turns clicks, keys and idle calls into
 * changes of them, and paints the bar that shows them. Clicks, and the play changes that buttons
 * and keys cause, pass through the owner's filter first, which may take them. Slider clicks, arrow
 * keys and playing all end in one routine that clamps the time, redraws and then tells the owner.
 * A time set by the program is clamped and redrawn as well, but without that call. Playing needs
 * repeated idle calls, since nothing here runs by itself.
 */
#include "platform/quicktime/qt_movie_controller.h"

#include <algorithm>

namespace {

constexpr int16_t button_width = 22;
constexpr qt_fixed rate_one = 0x10000;

struct rgb {
    uint8_t r, g, b;
};
constexpr rgb bar_face{0xD8, 0xD8, 0xD8};
constexpr rgb bar_edge{0x60, 0x60, 0x60};
constexpr rgb groove{0xA0, 0xA0, 0xA0};
constexpr rgb mark{0x20, 0x20, 0x20};

// Fills a rectangle of a 32-bit world (pad, red, green, blue), clipped to its bounds; other
// depths are left alone.
void fill(qt_gworld world, qt_rect r, rgb c)
{
    if (!world || qt_gworld_depth(world) != 32)
        return;
    const qt_rect b = qt_gworld_bounds(world);
    r.top = std::max(r.top, b.top);
    r.left = std::max(r.left, b.left);
    r.bottom = std::min(r.bottom, b.bottom);
    r.right = std::min(r.right, b.right);
    if (qt_empty_rect(r))
        return;
    uint8_t* base = qt_gworld_base(world);
    const int32_t row_bytes = qt_gworld_row_bytes(world);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // The world's first byte belongs to the top left corner of its bounds, which need not be
        // 0,0, so both offsets are taken from there.
        uint8_t* p = base + int64_t(y - b.top) * row_bytes + int64_t(r.left - b.left) * 4;
        for (int32_t x = r.left; x < r.right; ++x, p += 4) {
            p[0] = 0xFF;
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
        }
    }
}

}  // namespace

qt_movie_controller::qt_movie_controller(const qt_mc_movie& m, const qt_rect& movie_rect) : movie(m)
{
    bounds = movie_rect;
    bounds.bottom = int16_t(movie_rect.bottom + bar_height);
}

// The result is at least 1, because time_at and the arrow keys divide by it. Without a sample
// length, a scale of 600 steps by 60; a scale of 5 would give 0 and is raised to 1.
int32_t qt_movie_controller::step() const
{
    if (movie.sample_duration > 0)
        return movie.sample_duration;
    return std::max(1, movie.time_scale / 10);
}

qt_rect qt_movie_controller::bar_rect() const
{
    return {int16_t(bounds.bottom - bar_height), bounds.left, bounds.bottom, bounds.right};
}

qt_rect qt_movie_controller::play_button_rect() const
{
    const qt_rect bar = bar_rect();
    return {bar.top, bar.left, bar.bottom, int16_t(std::min<int32_t>(bar.left + button_width, bar.right))};
}

// For a bar from 0 to 320 the slider runs from 26 to 314. A bar too narrow for it gives an empty
// rectangle at the slider's left edge, never one with its sides crossed.
qt_rect qt_movie_controller::slider_rect() const
{
    const qt_rect bar = bar_rect();
    qt_rect s{bar.top, int16_t(bar.left + button_width + 4), bar.bottom, int16_t(bar.right - 6)};
    if (s.right < s.left)
        s.right = s.left;
    return s;
}

int32_t qt_movie_controller::time_at(int16_t h) const
{
    const qt_rect s = slider_rect();
    // One less than the width, so that the last pixel column stands for the full duration.
    const int32_t width = qt_rect_width(s) - 1;
    if (width <= 0 || movie.duration <= 0)
        return 0;
    const int32_t x = std::clamp<int32_t>(h - s.left, 0, width);
    // With a slider from 26 to 314, a duration of 600 and steps of 60, h = 126 gives 600 * 100 /
    // 287 = 209, which then falls back to the sample start 180. The product is 64-bit because a
    // long duration times a pixel offset can pass 32 bits.
    const int64_t t = int64_t(movie.duration) * x / width;
    // The slider stands on samples: a point shows the sample it falls in.
    const int64_t start = t - t % step();
    return int32_t(std::min<int64_t>(start, movie.duration));
}

bool qt_movie_controller::filtered(int16_t action, void* parameter)
{
    return filter && filter(this, action, parameter, filter_ref);
}

// Multiplies before dividing to keep the precision: 500 at scale 1000 becomes 300 at scale 600. A
// scale of zero or less cannot be converted, so the value is taken as already in the movie's
// units.
int64_t qt_movie_controller::to_movie_time(const qt_time_record& t) const
{
    if (t.scale <= 0 || t.scale == movie.time_scale)
        return t.value;
    return t.value * movie.time_scale / t.scale;
}

// Does not go through do_action, so the filter gets no go-to-time action for these moves. The new
// time is stored and drawn before the owner is called, so the owner can read it back; a move that
// ends on the same time draws and reports nothing.
void qt_movie_controller::user_moved_to(int64_t time)
{
    const int32_t to = int32_t(std::clamp<int64_t>(time, 0, std::max(movie.duration, 0)));
    if (to == now)
        return;
    now = to;
    draw(nullptr);
    if (drawing_complete)
        drawing_complete(drawing_ref);
}

int32_t qt_movie_controller::is_player_event(const qt_event& event)
{
    if (event.what == qt_event_mouse_down) {
        // The filter may move the point, so it gets a copy and all the tests below use that copy.
        // It is asked before the bounds are checked and so also sees clicks outside the
        // controller.
        qt_event copy = event;
        if (filtered(qt_mc_action_mouse_down, &copy))
            return 1;
        if (!qt_point_in_rect(copy.where, bounds))
            return 0;
        // The button lies inside the bar, so it has to be tested first. A click on the movie above
        // the bar counts as handled but changes nothing.
        if (qt_point_in_rect(copy.where, play_button_rect())) {
            qt_fixed r = rate ? 0 : rate_one;
            do_action(qt_mc_action_play, &r);
        } else if (qt_point_in_rect(copy.where, bar_rect())) {
            user_moved_to(time_at(copy.where.h));
        }
        return 1;
    }
    if ((event.what == qt_event_key_down || event.what == qt_event_auto_key) && keys) {
        const uint8_t c = uint8_t(event.message & 0xFF);
        if (c == qt_char_left_arrow || c == qt_char_right_arrow) {
            // A step lands on the start of the neighbouring sample.
            const int32_t s = step();
            // With steps of 60 and the time at 130, right goes to 180 and left to 120; from 120,
            // left goes to 60. At 0, left asks for -60, which is clamped back to 0, and the key
            // still counts as handled.
            const int32_t here = now - now % s;
            user_moved_to(c == qt_char_right_arrow ? int64_t(here) + s : here == now ? int64_t(here) - s : here);
            return 1;
        }
        if (c == qt_char_space || c == qt_char_return) {
            qt_fixed r = rate ? 0 : rate_one;
            do_action(qt_mc_action_play, &r);
            return 1;
        }
    }
    return 0;
}

// The filter gets the caller's own pointer, so what it changes there is what the action then uses.
// It also sees actions unknown here; taking one returns 0 instead of -50.
int16_t qt_movie_controller::do_action(int16_t action, void* parameter)
{
    if (filtered(action, parameter))
        return 0;
    switch (action) {
    case qt_mc_action_mouse_down:
        return 0;
    case qt_mc_action_play:
        rate = parameter ? *static_cast<qt_fixed*>(parameter) : 0;
        return 0;
    case qt_mc_action_go_to_time:
        // The program chose the time and shows its picture itself: no drawing-complete call.
        if (parameter)
            now = int32_t(std::clamp<int64_t>(to_movie_time(*static_cast<const qt_time_record*>(parameter)), 0,
                                              std::max(movie.duration, 0)));
        draw(nullptr);
        return 0;
    case qt_mc_action_set_selection_begin:
        if (parameter)
            sel_begin = int32_t(to_movie_time(*static_cast<const qt_time_record*>(parameter)));
        return 0;
    case qt_mc_action_set_selection_duration:
        if (parameter)
            sel_duration = int32_t(to_movie_time(*static_cast<const qt_time_record*>(parameter)));
        return 0;
    case qt_mc_action_set_keys_enabled:
        keys = parameter && *static_cast<bool*>(parameter);
        return 0;
    case qt_mc_action_set_play_selection:
        selection_only = parameter && *static_cast<bool*>(parameter);
        return 0;
    case qt_mc_action_get_time_slider_rect:
        if (parameter)
            *static_cast<qt_rect*>(parameter) = slider_rect();
        return 0;
    default:
        return -50;
    }
}

// The bottom edge stays put and only the top moves: with the bottom at 256 and a box 240 high, the
// top is 0 attached and 240 detached. Asking for the present state leaves bounds set by the owner
// alone.
void qt_movie_controller::set_attached(bool a)
{
    if (a == attached)
        return;
    attached = a;
    // Detached, the bounds shrink to the bar; attached, they grow to hold the movie's box.
    if (!attached)
        bounds.top = int16_t(bounds.bottom - bar_height);
    else
        bounds.top = int16_t(bounds.bottom - bar_height - qt_rect_height(movie.box));
}

void qt_movie_controller::set_bounds_rect(const qt_rect& b)
{
    bounds = b;
}

void qt_movie_controller::movie_changed(const qt_mc_movie& m)
{
    movie = m;
    now = std::clamp(now, 0, std::max(movie.duration, 0));
}

int32_t qt_movie_controller::get_current_time(int32_t* scale) const
{
    if (scale)
        *scale = movie.time_scale;
    return now;
}

void qt_movie_controller::draw(qt_gworld window)
{
    qt_gworld to = window ? window : port;
    if (!to)
        return;
    const qt_rect bar = bar_rect();
    fill(to, bar, bar_face);
    fill(to, {bar.top, bar.left, int16_t(bar.top + 1), bar.right}, bar_edge);
    // The play button: a triangle, or two bars while playing.
    const qt_rect button = play_button_rect();
    const int16_t mid = int16_t((bar.top + bar.bottom) / 2);
    // Five columns. Stopped, they are 9, 7, 5, 3 and 1 pixels high and form the triangle; playing,
    // all are 9 high and the middle one takes the bar's colour, leaving two bars.
    for (int16_t i = 0; i < 5; ++i) {
        const int16_t x = int16_t(button.left + 8 + i);
        if (rate)
            fill(to, {int16_t(mid - 4), x, int16_t(mid + 5), int16_t(x + 1)}, i == 2 ? bar_face : mark);
        else
            fill(to, {int16_t(mid - 4 + i), x, int16_t(mid + 5 - i), int16_t(x + 1)}, mark);
    }
    const qt_rect s = slider_rect();
    fill(to, {int16_t(mid - 1), s.left, int16_t(mid + 1), s.right}, groove);
    const int32_t width = qt_rect_width(s) - 1;
    // The reverse of time_at's mapping, with the same width, so the marker stands where a click
    // would pick about the same time. Without a duration it rests at the left end.
    const int32_t x = movie.duration > 0 && width > 0 ? s.left + int32_t(int64_t(now) * width / movie.duration) : s.left;
    fill(to, {int16_t(s.top + 3), int16_t(x - 1), int16_t(s.bottom - 3), int16_t(x + 2)}, mark);
}

void qt_movie_controller::activate(qt_gworld window, bool a)
{
    active = a;
    draw(window);
}

// Each call moves one step whatever time has passed, so the caller's pace sets the speed. With a
// duration of 600 and steps of 60, ten calls go from 0 to 600 and the eleventh stops and redraws
// the button.
void qt_movie_controller::idle()
{
    if (rate == 0)
        return;
    // A selection without length does not limit playing; the movie's end does.
    const int32_t end = selection_only && sel_duration > 0 ? sel_begin + sel_duration : movie.duration;
    if (now >= end) {
        rate = 0;
        draw(nullptr);
        return;
    }
    user_moved_to(int64_t(now) + step());
}

void qt_movie_controller::set_action_filter(qt_mc_action_filter f, void* ref)
{
    filter = f;
    filter_ref = ref;
}

void qt_movie_controller::set_drawing_complete(qt_mc_drawing_complete proc, void* ref)
{
    drawing_complete = proc;
    drawing_ref = ref;
}
