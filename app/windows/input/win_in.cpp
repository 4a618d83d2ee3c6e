/*
 * Holds the input window's shared record, crop rectangle and show flag, and does the arithmetic
 * behind the window. Sizing, layout, aspect and close-question functions are pure: they take terms
 * and return a result, leaving the shared record alone. The other functions change what they are
 * handed, such as the open flags, a rectangle or a view's current frame, or write the shared
 * record. Redraw requests gather as bits in that record until an update runs.
 */
#include "app/windows/input/win_in.h"

#include "app/windows/input/win_in_view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int16_t min_width = 340;
// A scaled picture stays inside 16-bit window coordinates with room for the window round it.
constexpr double max_picture_side = 32000.0;

win_in_state g_in;
kx_rect g_crop;
uint8_t g_show = 0;

// Sums are made in wider integers and narrowed here, so an oversized coordinate sticks at the
// 16-bit limit instead of wrapping to the other sign.
int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

kx_rect disclosure_box(int16_t top) { return kx_rect{top, 8, int16_t(top + 18), 26}; }

}  // namespace

win_in_state& win_in_now() { return g_in; }
kx_rect& win_in_crop() { return g_crop; }
uint8_t& win_in_show_flag() { return g_show; }

// Stacks the panels downward, each top being the previous top plus height, so the order of the
// steps matters. With a picture bottom of 264, all sections open and rates present, the tops are
// 269, 469, 649 and 779, and the content height is 907.
win_in_layout win_in_lay_out(const win_in_layout_terms& t)
{
    win_in_layout l;
    const int32_t width = int32_t(t.picture.right) - t.picture.left + 16;
    l.width = clamp16(std::max<int32_t>(width, min_width));
    l.info.top = clamp16(int32_t(t.picture.bottom) + 5);
    if (t.still) {
        l.info.height = 65;
    } else if (!t.open[win_in_info]) {
        l.info.height = 20;
    } else if (t.has_video && t.has_rates) {
        l.info.height = 200;
        l.graph_shown = true;
        l.graph = kx_rect{clamp16(l.info.top + 112), 20, clamp16(l.info.top + 194), clamp16(l.width - 40)};
    } else {
        l.info.height = t.has_video ? 110 : 50;
    }
    l.setting.top = clamp16(int32_t(l.info.top) + l.info.height);
    // A still has only the info area: the three panels below get height 0 and share one top.
    l.setting.height = t.still ? 0 : t.open[win_in_setting] ? 180 : 20;
    l.changes.top = clamp16(int32_t(l.setting.top) + l.setting.height);
    l.changes.height = t.still ? 0 : t.open[win_in_changes] ? 130 : 20;
    l.destination.top = clamp16(int32_t(l.changes.top) + l.changes.height);
    l.destination.height = t.still ? 0 : t.destination_open ? 120 : 20;
    l.info.box = disclosure_box(l.info.top);
    l.setting.box = disclosure_box(l.setting.top);
    l.changes.box = disclosure_box(l.changes.top);
    l.height = clamp16(int32_t(l.destination.top) + l.destination.height + 8);
    return l;
}

// Picks a scale, caps it, then centres the view across the window. A 640 x 480 video at half size
// is 320 x 240; the window is held to 340 wide, so dx is 10 and, with a 16-pixel bar, the view is
// top 8, left 10, bottom 264, right 330.
win_in_sized win_in_size_view(const win_in_size_terms& t)
{
    win_in_sized r;
    if (t.code < 7 || t.code > 10)
        return r;
    r.done = true;
    const double w0 = std::max(t.source_width, 0), h0 = std::max(t.source_height, 0);
    double scale = t.code == 7 ? 0.5 : t.code == 9 ? 2.0 : 1.0;
    // Fit needs both source sides above zero, since they are divisors; otherwise the scale stays
    // 1.
    if (t.code == 10 && w0 > 0 && h0 > 0) {
        const double across = (t.max_width - 16) / w0;
        const double down = (t.max_height - 8 - t.bar_height) / h0;
        // The tighter direction decides, but never below a tenth, so a very large source can still
        // exceed the given area.
        scale = std::max(std::min(across, down), 0.1);
    }
    if (!t.has_video)
        scale = 1.0;
    // Past 16-bit coordinates the scale drops to the largest that fits.
    if (w0 > 0)
        scale = std::min(scale, max_picture_side / w0);
    if (h0 > 0)
        scale = std::min(scale, max_picture_side / h0);
    r.scale = scale;
    int32_t w = int32_t(w0 * scale), h = int32_t(h0 * scale);
    if (!t.has_video)
        w = std::max(w, int32_t(min_width));
    else
        h = std::max(h, 16);
    int32_t window_width = w + 16;
    if (t.has_video)
        window_width = std::max(window_width, int32_t(min_width));
    const int32_t dx = int32_t((window_width - w) * 0.5);
    r.view = kx_rect{8, clamp16(dx), clamp16(int64_t(8) + h + t.bar_height), clamp16(int64_t(dx) + w)};
    // Without video only the bar's height remains, whatever height the source reports.
    if (!t.has_video)
        r.view.bottom = clamp16(int64_t(8) + t.bar_height);
    return r;
}

media_view::aspect_ratio win_in_view_aspect_of_item(int16_t item, int32_t width, int32_t height)
{
    switch (item) {
    case 2: return {4, 40000, 30000};
    case 3: return {5, 160000, 90000};
    case 4: return {6, 22100, 10000};
    // Both sides are multiplied alike, so 640 x 480 keeps its ratio as 6400000 x 4800000.
    default: return {media_view::ASPECT_SQUARE_PIXELS, width * 10000, height * 10000};
    }
}

int16_t win_in_item_of_view_aspect(int16_t kind)
{
    switch (kind) {
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 3: return 5;
    default: return 1;
    }
}

aspect_constraint win_in_crop_aspect_of_item(int16_t item, int32_t width, int32_t height)
{
    switch (item) {
    case 2: return {4, 40000, 30000};
    case 3: return {5, 160000, 90000};
    case 4: return {6, 22100, 10000};
    case 6: return {0, 0, 0};
    default: return {1, width * 10000, height * 10000};
    }
}

int16_t win_in_item_of_crop_aspect(int16_t kind)
{
    switch (kind) {
    case 0: return 6;
    case 3: return 5;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return 1;  // 1, 2 and anything unknown: the picture's own proportions
    }
}

void win_in_toggle_section(bool open[3], win_in_section section, bool control)
{
    if (control && !open[section]) {
        for (int16_t s = win_in_info; s <= win_in_changes; ++s)
            open[s] = s == section;
        return;
    }
    open[section] = !open[section];
}

int32_t win_in_graph_offset(int16_t x, const kx_rect& graph)
{
    const int32_t width = int32_t(graph.right) - graph.left;
    // Bars are 4 pixels wide. For a graph from 20 to 420, x = 262 is bar 60 and the middle is bar
    // 50, giving offset 10.
    return (int32_t(x) - 2 - graph.left) / 4 - (width / 4) / 2;
}

int32_t win_in_graph_walk(media_view& view, int32_t offset)
{
    const int32_t count = view.get_frame_count();
    int32_t moved = 0;
    while (offset != 0) {
        const int32_t step = offset > 0 ? 1 : -1;
        const int32_t next = view.get_current_frame() + step;
        if (next < 1 || next > count)
            break;
        view.set_current_frame(next);
        moved += step;
        offset -= step;
        // Tested after the step is counted, so the frame that ended the walk is included in the
        // result.
        if (view.get_current_time() == -1)
            break;
    }
    view.set_current_time(view.get_current_time());
    return moved;
}

// Coordinates are scaled as they stand, so the rectangle must already be relative to the origin of
// `from`. At factor 0.5 a coordinate of 3 becomes 2.
void win_in_map_point(kx_rect& r, const kx_rect& from, const kx_rect& to)
{
    const int32_t fw = int32_t(from.right) - from.left, fh = int32_t(from.bottom) - from.top;
    const double h = fw != 0 ? double(int32_t(to.right) - to.left) / fw : 1.0;
    const double v = fh != 0 ? double(int32_t(to.bottom) - to.top) / fh : 1.0;
    auto map = [](int16_t value, double factor) { return clamp16(int64_t(std::trunc(value * factor + 0.5))); };
    r = kx_rect{map(r.top, v), map(r.left, h), map(r.bottom, v), map(r.right, h)};
}

int16_t win_in_close_question(const win_in_close_terms& t)
{
    // An idle engine or a closed batch window outranks the unattended and display terms.
    if (t.engine_idle || !t.batch_window_open)
        return 1;
    return t.unattended || !t.display ? 3 : 2;
}

void win_in_init()
{
    g_in = win_in_state{};
    // Every bit is set, so the first update treats all parts as needing a redraw.
    g_in.dirty = 0xFFFFFFFFu;
    g_crop.bottom = 0;
    g_crop.right = 0;
}

media_view* win_in_get_media_view() { return g_in.view; }

void win_in_set_media_view(media_view* view) { g_in.view = view; }

void win_in_invalidate(uint32_t bits, bool now)
{
    g_in.dirty |= bits;
    if (now)
        win_in_update();
}

void win_in_choose_crop_aspect(const aspect_constraint& aspect)
{
    g_in.crop_aspect = aspect;
    g_in.marquee_phase = 0;
    g_crop = kx_rect{};
    // Comes last, once the record holds the new aspect and the crop is empty.
    win_in_store_crop_choice();
}
