/*
 * Lets the user draw, move and resize a crop rectangle over the picture with the mouse, and stores
 * the outcome. Three coordinate systems are in play: window coordinates for the mouse and outline,
 * picture coordinates with the origin at the picture's top-left, and source pixels for the crop
 * itself. A click picks one of three drags; each converts the crop, runs the shared tracking loop
 * with its own step, and lets finish convert the result back. Drags and idle animation share the
 * outline phase and next tick, since an XOR outline must be erased with the phase it was drawn in.
 */
#include "app/windows/input/win_in_crop.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int16_t handle_size = 6;
// A click closer than this to an edge pulls that edge; the opposite one stays.
constexpr int32_t grab_distance = 7;

// Saturates instead of wrapping: 40000 becomes 32767, not a negative edge.
int16_t to16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

bool same_rect(const kx_rect& a, const kx_rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Inverted rectangles count as empty too, so callers need no separate test for them.
bool empty_rect(const kx_rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Narrower than empty_rect: {5, 5, 5, 5} is empty but not all zero.
bool all_zero(const kx_rect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

// Left and top belong to the rectangle, right and bottom do not, so a rectangle ending at 100
// holds 99 but not 100.
bool inside(int32_t h, int32_t v, const kx_rect& r) { return h >= r.left && h < r.right && v >= r.top && v < r.bottom; }

int32_t width_of(const kx_rect& r) { return int32_t(r.right) - r.left; }
int32_t height_of(const kx_rect& r) { return int32_t(r.bottom) - r.top; }

// Each edge is saturated on its own, so the size is kept only while the moved edges fit in 16
// bits.
kx_rect offset(const kx_rect& r, int32_t dh, int32_t dv)
{
    return kx_rect{to16(int32_t(r.top) + dv), to16(int32_t(r.left) + dh), to16(int32_t(r.bottom) + dv),
                   to16(int32_t(r.right) + dh)};
}

kx_rect picture_local(const win_in_marq_frame& f) { return kx_rect{0, 0, to16(height_of(f.picture)), to16(width_of(f.picture))}; }

kx_rect source_rect(const win_in_marq_frame& f) { return kx_rect{0, 0, to16(f.source_height), to16(f.source_width)}; }

double ratio_of(int32_t height, int32_t width) { return height > 0 && width > 0 ? double(height) / width : 1.0; }

// The value of one aspect record as a height-to-width ratio.
double record_ratio(const aspect_constraint& a, const kx_rect& picture, const kx_rect& crop)
{
    // Ratios are height over width, so a custom 16 wide by 9 high gives 0.5625. Kind 0 and
    // unlisted kinds give 1.0.
    switch (a.kind) {
    case 1: return ratio_of(height_of(picture), width_of(picture));
    case 2: return ratio_of(height_of(crop), width_of(crop));
    case 3: return ratio_of(a.height, a.width);
    case 4: return 0.75;
    case 5: return 0.5625;
    case 6: return 1.0 / 2.21;
    default: return 1.0;
    }
}

// Runs 1 to 8 and round again: 3 gives 4, 8 gives 1. Phase 0, no outline, also starts at 1.
int16_t next_phase(int16_t phase) { return int16_t(phase >= win_in_marq_phases || phase < 1 ? 1 : phase + 1); }

// The crop's size in source pixels for the status line.
void show_size(const win_in_marq_env& env, const win_in_marq_frame& f, const kx_rect& window_rect)
{
    if (!env.show_size)
        return;
    // The outline is in window coordinates, so it is taken to picture coordinates first and then
    // to source pixels. When that conversion is refused, the status line is left alone.
    kx_rect r = offset(window_rect, -f.picture.left, -f.picture.top);
    if (!win_in_marq_to_source(r, f))
        return;
    env.show_size(width_of(r), height_of(r));
}

void draw(const win_in_marq_env& env, const kx_rect& r, int16_t phase)
{
    // Each call toggles pixels, so the same rectangle and phase must be passed to erase what was
    // drawn.
    if (env.outline && phase > 0 && !empty_rect(r))
        env.outline(r, phase);
}

// The release of a drag: a rectangle below the minimum is taken off the screen and becomes no
// crop; the picture is redrawn and the rectangle goes back to source pixels.
bool finish(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& f, kx_rect window_rect,
            bool too_small, kx_rect& crop)
{
    kx_rect r = offset(window_rect, -f.picture.left, -f.picture.top);
    // The outline has to be erased before the phase becomes 0, because draw ignores phase 0.
    if (too_small) {
        draw(env, window_rect, state.phase);
        state.phase = 0;
        r = kx_rect{};
    }
    if (env.picture_changed)
        env.picture_changed();
    // The crop is written only after a successful conversion; on a refusal the caller's rectangle
    // stays as it was, though the picture has been redrawn.
    if (!win_in_marq_to_source(r, f))
        return false;
    crop = r;
    return true;
}

}  // namespace

double win_in_marq_constrain(const aspect_constraint& crop_aspect, const aspect_constraint& view_aspect,
                             const kx_rect& picture, const kx_rect& crop)
{
    // Crop kinds 1 and 2 defer to the view: crop kind 1 with view kind 4 gives 0.75. Other crop
    // kinds ignore the view.
    if (crop_aspect.kind == 1 || crop_aspect.kind == 2) {
        if (view_aspect.kind == 7)
            return ratio_of(height_of(picture), width_of(picture));
        return record_ratio(view_aspect, picture, crop);
    }
    return record_ratio(crop_aspect, picture, crop);
}

bool win_in_hit_zone(int16_t h, int16_t v, const kx_rect& r)
{
    // The corners run clockwise from the top left. For edges 0 and 100 the left zones cover 1 to 6
    // and the right zones 94 to 99. In a small rectangle the zones overlap, which does no harm
    // since only a hit is reported, not which corner.
    const int32_t lefts[4] = {r.left + 1, r.right - handle_size, r.right - handle_size, r.left + 1};
    const int32_t tops[4] = {r.top + 1, r.top + 1, r.bottom - handle_size, r.bottom - handle_size};
    for (int i = 0; i < 4; ++i)
        if (h >= lefts[i] && h < lefts[i] + handle_size && v >= tops[i] && v < tops[i] + handle_size)
            return true;
    return false;
}

int16_t win_in_cursor_in_picture(int16_t h, int16_t v, const kx_rect& picture, const kx_rect& rect)
{
    if (!inside(h, v, picture))
        return 0;
    const kx_rect whole{0, 0, to16(height_of(picture)), to16(width_of(picture))};
    // Compared before the offset, while both rectangles still have their origin at the picture's
    // corner.
    if (empty_rect(rect) || same_rect(rect, whole))
        return 2;
    const kx_rect m = offset(rect, picture.left, picture.top);
    // The handles lie within the rectangle, so they must be tested first or 1006 would hide 1005.
    if (win_in_hit_zone(h, v, m))
        return 1005;
    return inside(h, v, m) ? 1006 : 2;
}

int16_t win_in_find_win_cursor(int16_t h, int16_t v, const win_in_marq_frame& f, const kx_rect& crop)
{
    if (f.source_width <= 0)
        return inside(h, v, f.picture) ? 2 : 0;
    // The full frame is passed on as an empty rectangle, which gives cursor 2 without depending on
    // how scaling rounds.
    if (same_rect(crop, source_rect(f)))
        return win_in_cursor_in_picture(h, v, f.picture, kx_rect{});
    // One factor, taken from the widths, serves both directions. A picture 320 wide for a source
    // of 640 gives 0.5, and an edge at 101 becomes 50.5, rounded to 51.
    const double k = double(width_of(f.picture)) / f.source_width;
    auto scale = [k](int16_t value) { return to16(int64_t(std::trunc(value * k + 0.5))); };
    const kx_rect m{scale(crop.top), scale(crop.left), scale(crop.bottom), scale(crop.right)};
    return win_in_cursor_in_picture(h, v, f.picture, m);
}

kx_rect win_in_marq_to_picture(const kx_rect& crop, const win_in_marq_frame& f)
{
    kx_rect r = crop;
    win_in_map_point(r, source_rect(f), picture_local(f));
    return r;
}

bool win_in_marq_to_source(kx_rect& rect, const win_in_marq_frame& f)
{
    // Checked first so that the mapping never starts from or ends in an empty rectangle; rect is
    // otherwise changed in place.
    if (empty_rect(f.picture) || f.source_width <= 0 || f.source_height <= 0)
        return false;
    win_in_map_point(rect, picture_local(f), source_rect(f));
    return true;
}

kx_rect win_in_marq_moved(const kx_rect& r, int32_t dh, int32_t dv, int32_t width, int32_t height)
{
    // For edges 10 and 60 in a width of 100, dh is held to -10 through 40. The max keeps the upper
    // limit from falling below the lower one, which std::clamp requires; a rectangle too wide for
    // the picture is then put at left 0. The next line does the same vertically.
    dh = std::clamp<int32_t>(dh, -int32_t(r.left), std::max<int32_t>(width - r.right, -int32_t(r.left)));
    dv = std::clamp<int32_t>(dv, -int32_t(r.top), std::max<int32_t>(height - r.bottom, -int32_t(r.top)));
    return offset(r, dh, dv);
}

bool win_in_marq_sized(const win_in_marq_frame& f, int32_t fixed_h, int32_t fixed_v, int32_t mouse_h,
                       int32_t mouse_v, kx_rect* out)
{
    const int64_t width = width_of(f.picture), height = height_of(f.picture);
    const int64_t mh = std::clamp<int64_t>(mouse_h, 0, width), mv = std::clamp<int64_t>(mouse_v, 0, height);
    const int64_t left = std::min<int64_t>(fixed_h, mh), right = std::max<int64_t>(fixed_h, mh);
    int64_t top = std::min<int64_t>(fixed_v, mv), bottom = std::max<int64_t>(fixed_v, mv);
    // With the fixed corner at (10, 20), the mouse at (110, 25) and ratio 0.5, the width is 100
    // and the height 50, so top is 20 and bottom 70. The mouse's vertical position only chooses
    // the direction; level with the fixed corner counts as upward.
    if (f.constrained) {
        // In 64 bits: a tall custom aspect makes heights far past 16 bits, refused below.
        const double tall = std::trunc(double(right - left) * f.ratio);
        // The cap keeps the conversion from double within range, and a capped height still fails
        // the bounds test below.
        const int64_t h = tall > 1e9 ? int64_t(1e9) : tall < 0 ? 0 : int64_t(tall);
        top = mv > fixed_v ? fixed_v : fixed_v - h;
        bottom = mv > fixed_v ? fixed_v + h : fixed_v;
    }
    if (top < 0 || bottom > height || left < 0 || right > width)
        return false;
    *out = kx_rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    return true;
}

kx_rect win_in_marq_track(const win_in_marq_env& env, win_in_marq_state& state, kx_rect rect,
                          win_in_mouse_sample start,
                          const std::function<kx_rect(const kx_rect& now, win_in_mouse_sample at)>& step)
{
    if (env.clear_status)
        env.clear_status();
    state.phase = 1;
    draw(env, rect, state.phase);
    win_in_mouse_sample last = start;
    for (;;) {
        // Without a mouse function the button reads as up at the start position, so the loop ends
        // on its first pass.
        const win_in_mouse_sample at = env.mouse ? env.mouse() : win_in_mouse_sample{start.h, start.v, false};
        if (at.h != last.h || at.v != last.v) {
            // Erase, step, draw: the old outline must go while rect and phase still match what is
            // on screen.
            draw(env, rect, state.phase);
            rect = step(rect, at);
            draw(env, rect, state.phase);
            last = at;
        } else if (at.down && env.ticks) {
            const uint32_t now = env.ticks();
            // The signed difference keeps working when the tick counter wraps: now 5 against
            // next_tick 0xFFFFFFFE gives 7, so the step is due.
            if (int32_t(now - state.next_tick) >= 0) {
                state.next_tick = now + win_in_marq_step_ticks;
                draw(env, rect, state.phase);
                state.phase = next_phase(state.phase);
                draw(env, rect, state.phase);
            }
        }
        // Tested last so that movement read together with the release is applied first. The final
        // outline is still drawn on return; the caller deals with it.
        if (!at.down)
            return rect;
    }
}

bool win_in_marqmove(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& f,
                     kx_rect& crop, win_in_mouse_sample click)
{
    const kx_rect start = offset(win_in_marq_to_picture(crop, f), f.picture.left, f.picture.top);
    // Holds the previous sample, since each step moves by the difference from it. Movement lost
    // against the picture's edge is not saved up: push 20 pixels past the edge, come back 5, and
    // the rectangle moves back 5.
    win_in_mouse_sample last = click;
    const kx_rect end = win_in_marq_track(env, state, start, click, [&](const kx_rect& now, win_in_mouse_sample at) {
        kx_rect r = offset(now, -f.picture.left, -f.picture.top);
        r = win_in_marq_moved(r, int32_t(at.h) - last.h, int32_t(at.v) - last.v, width_of(f.picture),
                              height_of(f.picture));
        last = at;
        const kx_rect moved = offset(r, f.picture.left, f.picture.top);
        show_size(env, f, moved);
        return moved;
    });
    // A move never counts as too small, because it is not meant to change the size.
    return finish(env, state, f, end, false, crop);
}

bool win_in_marqgrow(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& f,
                     kx_rect& crop, win_in_mouse_sample click)
{
    const kx_rect local = win_in_marq_to_picture(crop, f);
    const kx_rect start = offset(local, f.picture.left, f.picture.top);
    const int32_t ch = int32_t(click.h) - f.picture.left, cv = int32_t(click.v) - f.picture.top;
    // The edge that stays is chosen per direction. With edges 40 and 140, a click at 44 is 4 away
    // from the left, so 140 stays; a click at 136 is 96 away, so 40 stays.
    const int32_t fixed_h = std::abs(ch - local.left) > grab_distance ? local.left : local.right;
    const int32_t fixed_v = std::abs(cv - local.top) > grab_distance ? local.top : local.bottom;
    // The last size allowed. A refused step returns it unchanged, so the outline waits there until
    // the mouse reaches a valid place.
    kx_rect accepted = start;
    const kx_rect end = win_in_marq_track(env, state, start, click, [&](const kx_rect&, win_in_mouse_sample at) {
        kx_rect r;
        if (win_in_marq_sized(f, fixed_h, fixed_v, int32_t(at.h) - f.picture.left, int32_t(at.v) - f.picture.top, &r)) {
            const kx_rect placed = offset(r, f.picture.left, f.picture.top);
            if (!same_rect(placed, accepted)) {
                accepted = placed;
                show_size(env, f, accepted);
            }
        }
        return accepted;
    });
    // Whole picture pixels per source pixel: 640 over 320 gives 2. A picture narrower than its
    // source gives 0, and then no size is too small.
    const int32_t m = f.source_width > 0 ? width_of(f.picture) / f.source_width : 0;
    const bool too_small = width_of(end) < m && height_of(end) < m;
    if (!finish(env, state, f, end, too_small, crop))
        return false;
    // A crop pulled down to nothing turns into the whole frame here, not into no crop.
    if (empty_rect(crop))
        crop = source_rect(f);
    return true;
}

bool win_in_marqdrag(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& f,
                     kx_rect& crop, win_in_mouse_sample click)
{
    if (!inside(click.h, click.v, f.picture) || f.source_width <= 0 || f.source_height <= 0)
        return false;
    // The size of one source pixel on screen, rounded and at least 1: 1000 over 400 is 2.5 and
    // becomes 3. Unlike in the corner pull, width and height have their own limits.
    const int32_t mw = std::max<int32_t>(1, int32_t(std::trunc(double(width_of(f.picture)) / f.source_width + 0.5)));
    const int32_t mh = std::max<int32_t>(1, int32_t(std::trunc(double(height_of(f.picture)) / f.source_height + 0.5)));
    const int32_t fixed_h = int32_t(click.h) - f.picture.left, fixed_v = int32_t(click.v) - f.picture.top;
    // Starts empty, so until a size is allowed no outline is drawn, and a release at that point
    // ends as too small.
    kx_rect accepted{};
    const kx_rect start{click.v, click.h, click.v, click.h};
    const kx_rect end = win_in_marq_track(env, state, start, click, [&](const kx_rect&, win_in_mouse_sample at) {
        kx_rect r;
        if (win_in_marq_sized(f, fixed_h, fixed_v, int32_t(at.h) - f.picture.left, int32_t(at.v) - f.picture.top, &r)) {
            const kx_rect placed = offset(r, f.picture.left, f.picture.top);
            if (!same_rect(placed, accepted)) {
                accepted = placed;
                show_size(env, f, accepted);
            }
        }
        return accepted;
    });
    // One short side is enough here, while win_in_marqgrow needs both. A click without movement
    // has zero size and so goes to finish as too small.
    const bool too_small = width_of(end) < mw || height_of(end) < mh;
    return finish(env, state, f, end, too_small, crop);
}

bool win_in_marq_clicks_allowed(const win_in_marq_gate& g)
{
    return g.mode == 1 && g.crop_on && g.crop_type == 1 && g.engine_state == 1 && !g.picture_empty;
}

bool win_in_marq_click(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& f,
                       kx_rect& crop, win_in_mouse_sample click)
{
    if (empty_rect(f.picture) || !inside(click.h, click.v, f.picture))
        return false;
    // No crop, or the whole frame: a new rectangle, never a move of the whole picture.
    if (empty_rect(crop) || same_rect(crop, source_rect(f))) {
        // Drawn into a separate rectangle so that the present crop survives if the drag is
        // refused.
        kx_rect fresh{};
        if (!win_in_marqdrag(env, state, f, fresh, click))
            return false;
        crop = fresh;
        return true;
    }
    const kx_rect m = offset(win_in_marq_to_picture(crop, f), f.picture.left, f.picture.top);
    // Handles come before the inside test, as in the cursor choice, so the click does what the
    // cursor shows.
    if (win_in_hit_zone(click.h, click.v, m))
        return win_in_marqgrow(env, state, f, crop, click);
    if (inside(click.h, click.v, m))
        return win_in_marqmove(env, state, f, crop, click);
    return win_in_marqdrag(env, state, f, crop, click);
}

bool win_in_marq_animate(const win_in_marq_env& env, win_in_marq_state& state, const win_in_marq_frame& f,
                         const kx_rect& crop, uint32_t now)
{
    if (all_zero(crop) || int32_t(now - state.next_tick) < 0)
        return false;
    // The next tick is set before the checks below, so a crop that cannot be outlined is looked at
    // again only after the full interval.
    state.next_tick = now + win_in_marq_step_ticks;
    const kx_rect m = win_in_marq_to_picture(crop, f);
    const int32_t pw = width_of(f.picture), ph = height_of(f.picture);
    // Only a crop matching the picture in both width and height is skipped as the whole; one of
    // full width but less height still gets an outline.
    if (empty_rect(m) || (width_of(m) == pw && height_of(m) == ph) || width_of(m) > pw || height_of(m) > ph ||
        m.bottom > ph || m.right > pw || m.top < 0 || m.left < 0)
        return false;
    const kx_rect w = offset(m, f.picture.left, f.picture.top);
    // Phase 0 means no outline on screen: nothing to take away first.
    draw(env, w, state.phase);
    state.phase = next_phase(state.phase);
    draw(env, w, state.phase);
    if (env.handles)
        env.handles(w);
    return true;
}

kx_rect win_in_marq_store(const win_in_crop_store_env& env, const kx_rect& crop, const kx_rect& picture)
{
    // Tracks what is really in force: the new crop, or after a failed store the item's old one.
    kx_rect in_force = crop;
    if (env.set_adapter_crop)
        env.set_adapter_crop(crop);
    // A missing store function counts as success, so the new crop stays in force.
    const int16_t error = env.store_item_crop ? env.store_item_crop(crop) : 0;
    if (error != 0) {
        if (env.report)
            env.report(error);
        kx_rect stored{};
        // If the stored crop cannot be read either, the adapter falls back to the zero rectangle.
        if (!env.read_item_crop || env.read_item_crop(&stored) != 0)
            stored = kx_rect{};
        in_force = stored;
        if (env.set_adapter_crop)
            env.set_adapter_crop(stored);
    }
    // Based on the crop in force, not the requested one. A picture 320 wide and 240 high gives {0,
    // 0, 240, 320}.
    const kx_rect made_on = empty_rect(in_force) ? kx_rect{}
                                                 : kx_rect{0, 0, to16(height_of(picture)), to16(width_of(picture))};
    if (env.store_crop_source)
        env.store_crop_source(made_on);
    // Callers should go on with this value, as it differs from the crop they passed when storing
    // failed.
    return in_force;
}
