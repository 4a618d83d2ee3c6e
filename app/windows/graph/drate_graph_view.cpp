/*
 * Draws the data-rate graph from values handed in, reading frames through one helper whether they
 * come from a series or from the queue. drate_graph_paint scales the parameters first, then draws
 * the labels, then the bars with their average line, and the grid last. The parameters belong to
 * the caller and carry the peak, its unit flag and the step from one draw to the next. Two entry
 * points wrap this: one raises the peak from the newest data and draws clipped into a panel, the
 * other draws offscreen and copies the result to a window.
 */
#include "app/windows/graph/drate_graph_view.h"

#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"

#include <algorithm>
#include <cmath>

namespace {

// Widens 8 bits to 16 so that both ends match: 0 stays 0 and 255 becomes 65535.
constexpr ui_rgb rgb8(uint16_t r, uint16_t g, uint16_t b)
{
    return ui_rgb{uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257)};
}

constexpr ui_rgb bar_colour = rgb8(46, 46, 46);
constexpr ui_rgb key_bar_colour = rgb8(0, 0, 125);
constexpr ui_rgb above_bar_colour = rgb8(255, 255, 255);
constexpr ui_rgb current_colour = rgb8(255, 48, 48);
constexpr ui_rgb average_colour = rgb8(39, 253, 39);
constexpr ui_rgb gap_colour = rgb8(255, 255, 255);
constexpr ui_rgb grid_colour = rgb8(207, 207, 214);

// Counts the frames before the current one, so a full window holds 11 values.
constexpr int32_t average_span = 10;

// A frame's rate and whether it is a key frame.
struct frame_rate {
    int64_t value = 0;
    bool key = false;
};

// Bytes over seconds, truncated; a duration that is not a positive number gives no rate.
int64_t queue_rate(int32_t size, float duration)
{
    // Written as a negated test so that a NaN duration is turned away too.
    if (!(duration > 0.0f) || !std::isfinite(duration) || size <= 0)
        return 0;
    const double rate = double(size) / double(duration);
    // The ceiling is tested while the rate is still a double, since a tiny duration could give a
    // number too large to convert to 64 bits. 5000 bytes over 0.25 seconds give 20000.
    return rate >= double(drate_rate_ceiling) ? drate_rate_ceiling : int64_t(rate);
}

// Frame `index` counted from 0, as the graph shows it: the key bit taken off, times 8 for bits.
frame_rate read_frame(const drate_graph_inputs& in, int32_t index)
{
    frame_rate f;
    if (in.series) {
        // An index outside the data answers a rate of 0 and no key.
        if (index < 0 || index >= in.series->count || !in.series->values)
            return f;
        const uint32_t v = in.series->values[index];
        f.key = (v & drate_key_bit) != 0;
        // 0x80001388 is a key frame of 5000 bytes per second, shown as 40000 with the bits unit.
        f.value = int64_t(v & ~drate_key_bit);
    } else {
        const drate_queue_reader& q = in.queue;
        if (!q.in_use || index < 0 || index >= q.count || !q.size || !q.duration)
            return f;
        f.value = queue_rate(q.size(index), q.duration(index));
        f.key = q.key && q.key(index) != 0;
    }
    if (in.bits)
        f.value *= 8;
    return f;
}

int32_t frame_count(const drate_graph_inputs& in)
{
    if (in.series)
        return std::max(in.series->count, 0);
    return in.queue.in_use ? std::max(in.queue.count, 0) : 0;
}

// The moving average at series index `index`: indexes max(0, index - 10) .. index.
int64_t average_at(const drate_graph_inputs& in, int32_t index)
{
    // The window is shorter at the start: index 3 averages indexes 0 to 3 and divides by 4, index
    // 20 averages 10 to 20 and divides by 11.
    const int32_t from = std::max(0, index - average_span);
    int64_t sum = 0;
    for (int32_t j = from; j <= index; ++j)
        sum += read_frame(in, j).value;
    return sum / (index - from + 1);
}

// A line as a Windows pen draws it: from the first point up to, not including, the last.
void pen_line(int32_t h1, int32_t v1, int32_t h2, int32_t v2, const ui_rgb& colour)
{
    if (h1 == h2 && v1 == v2)
        return;
    // The end is pulled back one pixel on each axis that moves: a line from (10, 5) to (20, 5)
    // stops at 19.
    const int32_t end_h = h2 == h1 ? h2 : h2 - (h2 > h1 ? 1 : -1);
    const int32_t end_v = v2 == v1 ? v2 : v2 - (v2 > v1 ? 1 : -1);
    gdi_fore_color(colour);
    gdi_move_to(h1, v1);
    gdi_line_to(end_h, end_v);
}

// The grid lines under the labels, across the current-frame column in its own colour (one
// line across the whole width when there is no current frame).
void draw_grid(const gdi_rect& r, const drate_graph_params& params, const gdi_rect& column, bool no_current)
{
    if (params.step <= 0)
        return;
    int32_t drawn = 0;
    for (int64_t v = params.step; v <= params.peak && drawn < drate_graph_max_labels; v += params.step, ++drawn) {
        const int32_t y = win_out_graph_y(r, params.peak, v);
        if (no_current) {
            pen_line(r.left + 1, y, r.right - 2, y, grid_colour);
            continue;
        }
        // Inside the column the line has the column's own colour, so it shows only where it
        // crosses the dark bar.
        pen_line(column.left, y, column.right - 1, y, current_colour);
        pen_line(r.left + 1, y, column.left - 1, y, grid_colour);
        pen_line(column.right, y, r.right - 2, y, grid_colour);
    }
}

void paint_bars(const gdi_rect& r, const drate_graph_inputs& in, const drate_graph_params& params, int64_t current,
                int32_t bars)
{
    const int64_t count = frame_count(in);
    // Puts the current frame in the middle: with 50 bars and frame 100 current, frames 75 to 124
    // are shown. 64 bits keep the subtraction and the loop from overflowing.
    const int64_t first = current - bars / 2;
    gdi_rect bar{r.top, r.left, r.bottom, r.left + params.bar_width};
    int32_t previous_h = 0, previous_v = 0;
    bool column_painted = false;
    gdi_rect column{};
    for (int64_t i = first; i < first + bars; ++i) {
        // Here i counts frames from 1 while read_frame counts from 0. Positions before the first
        // frame or after the last get a rate of 0, so their bar has no height.
        const frame_rate f = i < 1 || i > count ? frame_rate{} : read_frame(in, int32_t(i - 1));
        const int32_t y = win_out_graph_y(r, params.peak, f.value);
        if (i == current) {
            // One pixel wider than the bar on both sides, which also covers the gap line the
            // previous bar left at this edge.
            column = gdi_rect{r.top + 1, bar.left - 1, r.bottom, bar.right + 1};
            gdi_paint_rect_color(column, current_colour);
            column_painted = true;
        } else {
            // The part above the bar is painted as well, so old contents do not show through
            // between the bars' tops and the frame.
            gdi_paint_rect_color({r.top + 1, bar.left, y, bar.right}, above_bar_colour);
        }
        gdi_paint_rect_color({y, bar.left, r.bottom, bar.right}, f.key ? key_bar_colour : bar_colour);
        if (i >= 0 && i < count) {
            // average_at counts from 0, so i means frame i + 1, whose bar comes next. The point
            // falls on that bar: with width 3 and pitch 4, a bar from 0 to 3 gives h 4, where the
            // next one starts.
            const int32_t h = bar.right + params.bar_width / 2;
            const int32_t v = win_out_graph_y(r, params.peak, average_at(in, int32_t(i)));
            // 0 stands for no earlier point; the first average only sets the start of the line.
            if (previous_h != 0)
                pen_line(previous_h, previous_v, h, v, average_colour);
            previous_h = h;
            previous_v = v;
        }
        bar.left += params.bar_pitch;
        bar.right += params.bar_pitch;
        // The bar count comes from the outer rect, which is 2 pixels wider than this one. At 40
        // pixels and pitch 4 it is 10, but the tenth bar would end at 39 in a width of 38, so it
        // is left out.
        if (bar.right > r.right)
            break;
        // No gap line follows the current bar, because it would cut into the right edge of the
        // highlighted column.
        if (i != current)
            pen_line(bar.left - 1, r.top, bar.left - 1, r.bottom, gap_colour);
    }
    // Comes after the bars so that the lines lie over them, and needs the column's place to split
    // each line around it.
    if (column_painted)
        draw_grid(r, params, column, current == -1);
}

}  // namespace

void win_out_graph_draw_labels(const drate_graph_params& params, const gdi_rect& rect, const drate_graph_inputs& in)
{
    gdi_port* port = gdi_get_port();
    if (!port)
        return;
    gdi_text_size(9);
    gdi_set_font_hdc(0);
    gdi_set_transparent(gdi_port_dc(port));
    gdi_text_color(ui_color(41, in.theme));
    for (const drate_graph_label& l : win_out_graph_labels(params, rect, in.bits)) {
        gdi_move_to(l.h, l.v);
        gdi_draw_text(l.text.c_str());
    }
}

void drate_graph_paint(gdi_port* port, const gdi_rect& rect, const drate_graph_inputs& in, drate_graph_params& params)
{
    if (!port || params.peak <= 0 || params.bar_pitch <= 0 || params.bar_width < 0)
        return;
    const int32_t bars = (rect.right - rect.left) / params.bar_pitch;
    if (bars < 1)
        return;
    gdi_port* saved = gdi_set_port(port);
    int64_t current = params.current_frame;
    // A series without a valid current frame is shown with its last frame in the middle. The
    // caller's current_frame is left as it is.
    if (in.series && (current < 1 || current > in.series->count))
        current = in.series->count;
    // Must precede the labels and bars, which both read the peak and step it sets.
    win_out_graph_scale(params, in.bits);
    win_out_graph_draw_labels(params, rect, in);
    const gdi_rect inner{rect.top + 1, rect.left + 1, rect.bottom - 1, rect.right - 1};
    paint_bars(inner, in, params, current, bars);
    gdi_set_port(saved);
}

void drate_graph_draw(gdi_port* port, const gdi_rect& rect, const drate_graph_inputs& in, drate_graph_params& params)
{
    drate_graph_drawing_begins();
    drate_graph_paint(port, rect, in, params);
}

bool win_out_draw_drate_graph(gdi_port* port, const gdi_rect& rate_panel, const drate_graph_inputs& in,
                              const win_out_graph_job& job, drate_graph_params& params)
{
    if (!port)
        return false;
    const gdi_rect clip{rate_panel.top + 40, rate_panel.left, rate_panel.bottom - 2, rate_panel.right - 2};
    const gdi_rect graph{clip.top + 25, rate_panel.left + 20, clip.bottom - 5, rate_panel.right - 48};
    params.reserved = 0;
    // Frames count from 1 here, so the queue's count is also the number of its last frame.
    if (job.compressing)
        params.current_frame = frame_count(in);
    params.bar_width = 3;
    // One pixel more than the width, which leaves room for the gap line.
    params.bar_pitch = 4;
    bool raised = false;
    const auto raise = [&](int64_t candidate) {
        candidate = std::min(candidate, drate_rate_ceiling);
        // The candidate arrives in bytes and must match the peak's unit. Before the first scaling
        // the flag is still 0, so bytes are compared with bytes and win_out_graph_scale multiplies
        // the peak afterwards.
        if (in.bits && params.peak_in_bits)
            candidate *= 8;
        if (candidate > params.peak) {
            params.peak = candidate;
            raised = true;
        }
    };
    if (!in.series) {
        const drate_queue_reader& q = in.queue;
        if (q.in_use && q.count > 0 && q.size && q.duration)
            raise(queue_rate(q.size(q.count - 1), q.duration(q.count - 1)));
        if ((job.output_format == 8 || job.output_format == 9) && job.stream_frame_size && job.frame_rate > 0) {
            int64_t largest = 0;
            for (int32_t s = 0; s < 5; ++s)
                if (job.stream_enabled[s])
                    largest = std::max<int64_t>(largest, job.stream_frame_size(s));
            // A frame of 5000 bytes at a rate of 250000 (25 frames per second) gives 125000 bytes
            // per second. Multiplying first keeps fractional frame rates exact.
            raise(largest * job.frame_rate / 10000);
        }
    }
    gdi_port* saved = gdi_set_port(port);
    gdi_clip_saved clipped;
    gdi_clip_begin(clip, &clipped);
    // This leaves the statistics in the drawing phase; the caller has to end it with
    // drate_graph_drawing_ends.
    drate_graph_draw(port, graph, in, params);
    gdi_clip_end(clipped);
    gdi_set_port(saved);
    return raised;
}

void drate_graph_show(qt_gworld window_port, const gdi_rect& graph, const gdi_rect& area, const ui_rgb& background,
                      const drate_graph_inputs& in, drate_graph_params& params, gdi_port*& drawing)
{
    if (!window_port || area.bottom <= area.top || area.right <= area.left)
        return;
    const qt_rect b = qt_gworld_bounds(window_port);
    const int32_t w = b.right - b.left, h = b.bottom - b.top;
    if (drawing) {
        const gdi_rect now = gdi_port_rect(drawing);
        if (now.right - now.left != w || now.bottom - now.top != h) {
            gdi_port_dispose(drawing);
            // The pointer is the caller's own, so it is cleared at once: if no new port can be
            // made, the caller is not left holding the disposed one.
            drawing = nullptr;
        }
    }
    if (!drawing)
        drawing = gdi_port_new(w, h);
    if (!drawing)
        return;
    gdi_port* saved = gdi_set_port(drawing);
    // The port keeps the previous drawing, and the labels' transparent text would otherwise pile
    // up on the old labels.
    gdi_paint_rect_color(area, background);
    gdi_set_port(saved);
    drate_graph_draw(drawing, graph, in, params);
    drate_graph_drawing_ends();
    const qt_gworld was = qt_get_gworld();
    // The copy names no destination, so the window's image is made current for it and the previous
    // one put back afterwards.
    qt_set_gworld(window_port);
    gdi_port_copy_rects(drawing, {area});
    qt_set_gworld(was);
}
