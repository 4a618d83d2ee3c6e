#include "app/windows/input/media_events_marquee.h"

#include "app/windows/input/win_in.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A click closer than this to an edge pulls that edge; the opposite one stays.
constexpr int32_t hs_grab_distance = 7;
// The handles: 6 x 6 squares centred on the corners of the marquee inset by 4.
constexpr int32_t hs_handle_inset = 4;

int16_t hs_to16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

int32_t hs_width(const kx_rect& r) { return int32_t(r.right) - r.left; }
int32_t hs_height(const kx_rect& r) { return int32_t(r.bottom) - r.top; }
bool hs_empty(const kx_rect& r) { return r.right <= r.left || r.bottom <= r.top; }
bool hs_same(const kx_rect& a, const kx_rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
bool hs_inside(int32_t h, int32_t v, const kx_rect& r) { return h >= r.left && h < r.right && v >= r.top && v < r.bottom; }

kx_rect hs_offset(const kx_rect& r, int32_t dh, int32_t dv)
{
    return kx_rect{hs_to16(int32_t(r.top) + dv), hs_to16(int32_t(r.left) + dh), hs_to16(int32_t(r.bottom) + dv),
                   hs_to16(int32_t(r.right) + dh)};
}

kx_rect hs_movie_rect(const media_events_frame& f) { return kx_rect{0, 0, hs_to16(f.source_height), hs_to16(f.source_width)}; }
kx_rect hs_view_rect(const media_events_frame& f) { return kx_rect{0, 0, hs_to16(hs_height(f.display)), hs_to16(hs_width(f.display))}; }

kx_rect hs_to_view(const kx_rect& movie, const media_events_frame& f)
{
    kx_rect r = movie;
    win_in_map_point(r, hs_movie_rect(f), hs_view_rect(f));
    return r;
}

// The rectangle the idle task and the click see: the polygon's bounds or the marquee, held to
// the picture.
kx_rect hs_marquee(const hotspot_marquee_rec& m, const media_events_frame& f) { return media_events_held(m.rect, f); }

// The smallest size kept, in view pixels: D's width over the source's (0 below full size).
int32_t hs_smallest(const media_events_frame& f) { return hs_width(f.display) / f.source_width; }

win_in_marq_env hs_track_env(const media_events_env& env)
{
    win_in_marq_env t;
    t.mouse = env.mouse;
    t.ticks = env.ticks;
    t.outline = env.outline;
    return t;
}

// The start every edit shares: the marquee taken off the screen (an outline the idle task
// drew, and its handles, go with a redraw of the picture), the status line emptied.
void hs_common_start(const media_events_env& env, hotspot_marquee_rec& m)
{
    if (m.phase > 0 && env.redraw_picture)
        env.redraw_picture();
    m.phase = 0;
    if (env.clear_status)
        env.clear_status();
}

// An accepted change: the status line and the hotspot get the marquee in movie pixels.
void hs_accept(const media_events_env& env, const media_events_frame& f, const kx_rect& view_relative, kx_rect* applied)
{
    const kx_rect movie = media_events_to_movie(view_relative, f);
    if (env.show_status)
        env.show_status(movie.left, movie.top, movie.right, movie.bottom);
    if (env.apply)
        env.apply(movie);
    *applied = movie;
}

// The tracking loop with the marquee's phase and tick kept in `m`.
kx_rect hs_track(const media_events_env& env, hotspot_marquee_rec& m, const kx_rect& start, win_in_mouse_sample click,
                 const std::function<kx_rect(const kx_rect& now, win_in_mouse_sample at)>& step)
{
    win_in_marq_state state;
    state.phase = m.phase;
    state.next_tick = m.next_tick;
    const kx_rect end = win_in_marq_track(hs_track_env(env), state, start, click, step);
    m.phase = state.phase;
    m.next_tick = state.next_tick;
    return end;
}

// The release of a grow or a draw: a marquee smaller than n both ways is taken off the screen
// and dropped; an empty one becomes the whole picture. The hotspot gets what the marquee ends
// as when that differs from what it was last given (a dropped marquee became the whole
// picture), so that the hotspot and the marquee never part.
void hs_release_sized(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& f,
                      const kx_rect& end_window, bool accepted_any, const kx_rect& applied)
{
    const int32_t n = hs_smallest(f);
    kx_rect view = hs_offset(end_window, -f.display.left, -f.display.top);
    if (hs_width(view) < n && hs_height(view) < n) {
        if (env.outline && m.phase > 0 && !hs_empty(end_window))
            env.outline(end_window, m.phase);
        m.phase = 0;
        view = kx_rect{};
    }
    if (env.end_edit)
        env.end_edit();
    kx_rect movie = media_events_to_movie(view, f);
    if (hs_empty(movie))
        movie = hs_movie_rect(f);
    m.rect = movie;
    if ((!accepted_any || !hs_same(movie, applied)) && env.apply)
        env.apply(movie);
}

// Grow and draw alike: the marquee spans from a fixed corner to the mouse, held to D; a span
// that would leave D keeps the last accepted one.
kx_rect hs_track_sized(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& f,
                       const kx_rect& start, win_in_mouse_sample click, int32_t fixed_h, int32_t fixed_v,
                       bool* accepted_any, kx_rect* applied)
{
    win_in_marq_frame span;
    span.picture = f.display;
    kx_rect saved{};
    return hs_track(env, m, start, click, [&](const kx_rect& now, win_in_mouse_sample at) {
        kx_rect r;
        if (!win_in_marq_sized(span, fixed_h, fixed_v, int32_t(at.h) - f.display.left, int32_t(at.v) - f.display.top, &r))
            return hs_same(saved, kx_rect{}) ? now : hs_offset(saved, f.display.left, f.display.top);
        if (!hs_same(r, saved)) {
            saved = r;
            hs_accept(env, f, r, applied);
            *accepted_any = true;
        }
        return hs_offset(r, f.display.left, f.display.top);
    });
}

}  // namespace

hotspot_marquee_rec& hotspot_marquee()
{
    static hotspot_marquee_rec m;
    return m;
}

bool media_events_usable(const media_events_frame& f)
{
    return f.source_width > 0 && f.source_height > 0 && f.source_width <= INT16_MAX && f.source_height <= INT16_MAX &&
           !hs_empty(f.display);
}

kx_rect media_events_held(const kx_rect& movie, const media_events_frame& f)
{
    const kx_rect whole = hs_movie_rect(f);
    const kx_rect r{std::max(movie.top, whole.top), std::max(movie.left, whole.left), std::min(movie.bottom, whole.bottom),
                    std::min(movie.right, whole.right)};
    return hs_empty(r) ? whole : r;
}

kx_rect media_events_to_window(const kx_rect& movie, const media_events_frame& f)
{
    return hs_offset(hs_to_view(movie, f), f.display.left, f.display.top);
}

kx_rect media_events_to_movie(const kx_rect& view_relative, const media_events_frame& f)
{
    kx_rect r = view_relative;
    win_in_map_point(r, hs_view_rect(f), hs_movie_rect(f));
    return r;
}

std::vector<gdi_point> media_events_outline_points(const std::vector<gdi_point>& movie, const media_events_frame& f)
{
    std::vector<gdi_point> out;
    out.reserve(movie.size());
    for (const gdi_point& p : movie) {
        const kx_rect w = media_events_to_window(kx_rect{p.v, p.h, p.v, p.h}, f);
        out.push_back(gdi_point{w.top, w.left});
    }
    return out;
}

void media_events_prepare_outline(hotspot_marquee_rec& m, const std::vector<int16_t>& xs, const std::vector<int16_t>& ys)
{
    media_events_release_outline(m);
    if (xs.size() < 2 || xs.size() != ys.size())
        return;
    for (size_t i = 0; i < xs.size(); ++i)
        m.outline.push_back(gdi_point{ys[i], xs[i]});
    const auto [left, right] = std::minmax_element(xs.begin(), xs.end());
    const auto [top, bottom] = std::minmax_element(ys.begin(), ys.end());
    m.rect = kx_rect{*top, *left, *bottom, *right};
    m.has_outline = true;
}

void media_events_release_outline(hotspot_marquee_rec& m)
{
    m.outline.clear();
    m.has_outline = false;
}

media_events_edit media_events_choice(const hotspot_marquee_rec& m, const media_events_frame& f, int16_t h, int16_t v)
{
    if (m.has_outline || !media_events_usable(f) || !hs_inside(h, v, f.display))
        return media_events_none;
    const kx_rect w = media_events_to_window(hs_marquee(m, f), f);
    if (hs_width(w) >= hs_width(f.display) && hs_height(w) >= hs_height(f.display))
        return media_events_draw;
    if (win_in_hit_zone(h, v, w))
        return media_events_grow;
    return hs_inside(h, v, w) ? media_events_move : media_events_draw;
}

bool media_events_marqmove(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& f,
                           win_in_mouse_sample click)
{
    if (m.has_outline || !media_events_usable(f))
        return false;
    hs_common_start(env, m);
    const kx_rect before = hs_marquee(m, f);
    const kx_rect start = media_events_to_window(before, f);
    const int32_t dw = hs_width(f.display), dh = hs_height(f.display);
    win_in_mouse_sample last = click;
    bool moved = false;
    kx_rect applied = before;
    const kx_rect end = hs_track(env, m, start, click, [&](const kx_rect& now, win_in_mouse_sample at) {
        const kx_rect view = hs_offset(now, -f.display.left, -f.display.top);
        const kx_rect r = win_in_marq_moved(view, int32_t(at.h) - last.h, int32_t(at.v) - last.v, dw, dh);
        last = at;
        if (!hs_same(r, view)) {
            hs_accept(env, f, r, &applied);
            moved = true;
        }
        return hs_offset(r, f.display.left, f.display.top);
    });
    if (env.end_edit)
        env.end_edit();
    // Unmoved, the marquee keeps its own movie pixels: mapping there and back would round them.
    m.rect = moved ? media_events_to_movie(hs_offset(end, -f.display.left, -f.display.top), f) : before;
    if (!hs_same(m.rect, applied) && env.apply)
        env.apply(m.rect);
    return true;
}

bool media_events_marqgrow(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& f,
                           win_in_mouse_sample click)
{
    if (m.has_outline || !media_events_usable(f))
        return false;
    hs_common_start(env, m);
    const kx_rect before = hs_marquee(m, f);
    const kx_rect view = hs_to_view(before, f);
    const int32_t qh = int32_t(click.h) - f.display.left, qv = int32_t(click.v) - f.display.top;
    const int32_t fixed_h = std::abs(qh - view.left) > hs_grab_distance ? view.left : view.right;
    const int32_t fixed_v = std::abs(qv - view.top) > hs_grab_distance ? view.top : view.bottom;
    bool accepted_any = false;
    kx_rect applied = before;
    const kx_rect end = hs_track_sized(env, m, f, hs_offset(view, f.display.left, f.display.top), click, fixed_h,
                                       fixed_v, &accepted_any, &applied);
    if (!accepted_any) {
        // Nothing was pulled: the marquee stays as it was, in its own movie pixels.
        if (env.end_edit)
            env.end_edit();
        m.rect = before;
        return true;
    }
    hs_release_sized(env, m, f, end, accepted_any, applied);
    return true;
}

bool media_events_marqdrag(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& f,
                           win_in_mouse_sample click)
{
    if (m.has_outline || !media_events_usable(f) || !hs_inside(click.h, click.v, f.display))
        return false;
    hs_common_start(env, m);
    const int32_t fixed_h = int32_t(click.h) - f.display.left, fixed_v = int32_t(click.v) - f.display.top;
    bool accepted_any = false;
    kx_rect applied{};
    const kx_rect start{click.v, click.h, click.v, click.h};
    const kx_rect end = hs_track_sized(env, m, f, start, click, fixed_h, fixed_v, &accepted_any, &applied);
    hs_release_sized(env, m, f, end, accepted_any, applied);
    return true;
}

bool media_events_click(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& f,
                        win_in_mouse_sample click)
{
    switch (media_events_choice(m, f, click.h, click.v)) {
    case media_events_move: return media_events_marqmove(env, m, f, click);
    case media_events_grow: return media_events_marqgrow(env, m, f, click);
    case media_events_draw: return media_events_marqdrag(env, m, f, click);
    default: return false;
    }
}

bool media_events_idle(const media_events_env& env, hotspot_marquee_rec& m, const media_events_frame& f, uint32_t now)
{
    if (!media_events_usable(f) || hs_empty(m.rect) || int32_t(now - m.next_tick) < 0)
        return false;
    m.next_tick = now + win_in_marq_step_ticks;
    const kx_rect view = hs_to_view(hs_marquee(m, f), f);
    const int32_t dw = hs_width(f.display), dh = hs_height(f.display);
    // No outline for a marquee over the whole picture, nor for one rounded past D's edges.
    if (hs_empty(view) || (hs_width(view) >= dw && hs_height(view) >= dh) || view.right > dw || view.bottom > dh)
        return false;
    const kx_rect r = hs_offset(view, f.display.left, f.display.top);
    if (env.outline && m.phase > 0)
        env.outline(r, m.phase);
    m.phase = int16_t(m.phase >= win_in_marq_phases || m.phase < 1 ? 1 : m.phase + 1);
    if (env.outline)
        env.outline(r, m.phase);
    if (env.handles)
        env.handles(r);
    return true;
}

int16_t media_events_cursor(const hotspot_marquee_rec& m, const media_events_frame& f, int16_t h, int16_t v)
{
    if (!media_events_usable(f))
        return 0;
    if (m.has_outline)
        return hs_inside(h, v, f.display) ? 2 : 0;
    return win_in_cursor_in_picture(h, v, f.display, hs_to_view(hs_marquee(m, f), f));
}

// The corner handles of a rectangle in window coordinates, in the order they are painted:
// bottom-right, top-right, bottom-left, top-left.
void media_events_handle_rects(const kx_rect& r, kx_rect out[4])
{
    const int32_t top = r.top + hs_handle_inset, left = r.left + hs_handle_inset;
    const int32_t bottom = r.bottom - hs_handle_inset, right = r.right - hs_handle_inset;
    const int32_t hs[4] = {right, right, left, left};
    const int32_t vs[4] = {bottom, top, bottom, top};
    for (int i = 0; i < 4; ++i)
        out[i] = kx_rect{hs_to16(vs[i] - 3), hs_to16(hs[i] - 3), hs_to16(vs[i] + 3), hs_to16(hs[i] + 3)};
}
