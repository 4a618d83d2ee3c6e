/*
 * Turns the terms a caller passes in into rectangles, labels, scales and figures for the output
 * window, and draws nothing. The layout runs from top to bottom, with each panel starting one
 * pixel under the one above it, so a change in one height moves everything below. The functions
 * returning bool with an output pointer or array leave that output untouched when they return
 * false. Only win_out_now reaches the shared record, handing out a reference to it; the other
 * functions neither read nor change it, so callers store the results themselves.
 */
#include "app/windows/output/win_out.h"

#include "base/text_res.h"

#include <algorithm>
#include <cmath>

namespace {

// A window's side stays inside 16-bit coordinates with room for its edges.
constexpr double max_window_side = 32000.0;

win_out_state g_out;

// Saturates instead of wrapping, so an oversized coordinate stays at the edge rather than turning
// negative.
int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

kx_rect rect(int64_t top, int64_t left, int64_t bottom, int64_t right)
{
    return kx_rect{clamp16(top), clamp16(left), clamp16(bottom), clamp16(right)};
}

kx_rect panel_box(int16_t top) { return rect(top + 3, 12, top + 16, 23); }

// Bars start segment_width apart and are 8 narrower than that. At W = 340 with 2 passes the width
// is 306 / 2 = 153, giving bars 27..172 and 180..325.
void lay_out_segments(win_out_layout& l, const win_out_layout_terms& t)
{
    const int16_t count = std::clamp<int16_t>(t.pass_count, 0, win_out_max_passes);
    l.segment_count = count;
    l.segment_width = count > 0 ? (int32_t(l.width) - 34) / count : 0;
    for (int16_t i = 0; i < count; ++i) {
        win_out_segment& s = l.segments[i];
        s.bar = rect(int32_t(l.status.top) + 4, 27 + int32_t(i) * l.segment_width, int32_t(l.status.top) + 14,
                     int32_t(i + 1) * l.segment_width + 19);
        // Copied before the kind is looked up, so a pass of unknown kind keeps its old label. The
        // previous array must hold at least count entries.
        if (t.previous)
            s.label = t.previous[i].label;
        int16_t ids[3];
        if (!win_out_label_texts(t.pass_kinds[i], ids))
            continue;
        // When no text fits, the label stays at the last one tried, even though it is too wide.
        for (int16_t id : ids) {
            s.label = text_res_get(id);
            if (!t.text_width || t.text_width(s.label) <= l.segment_width - 8)
                break;
        }
    }
}

}  // namespace

win_out_state& win_out_now() { return g_out; }

win_out_layout win_out_lay_out(const win_out_layout_terms& t)
{
    win_out_layout l;
    const bool video = t.has_video && t.output_width > 0 && t.output_height > 0;
    const double scale = video ? t.scale : 1.0;
    const int32_t w = video ? int32_t(t.output_width * scale) : 0;
    const int32_t h = video ? int32_t(t.output_height * scale) : 0;
    l.scaled_width = w;
    l.scaled_height = h;
    l.width = clamp16(video ? std::max<int32_t>(w + 32, win_out_min_width) : win_out_min_width);
    // A closed movie panel is 16 high inside its borders, while the frame rectangle below still
    // takes the full scaled height.
    const int32_t m = !video || !t.open[win_out_movie] ? 16 : h;
    if (video) {
        // Centres the panel, which is 16 wider than the frame: a 160 wide frame in a 340 window
        // gives (340 - 176) / 2 = 82.
        const int32_t left = int32_t((l.width - (16 + w)) * 0.5);
        l.movie = rect(8, left, int64_t(m) + 56, int64_t(left) + w + 16);
    } else {
        l.movie = rect(8, 8, 40 + m, l.width - 8);
    }
    l.frame = rect(int32_t(l.movie.top) + 24, int32_t(l.movie.left) + 8, int32_t(l.movie.top) + 24 + h,
                   int32_t(l.movie.left) + 8 + w);
    l.boxes[win_out_movie] = rect(12, int32_t(l.movie.left) + 4, 24, int32_t(l.movie.left) + 15);
    // Starts with no height; its bottom is set once the performance panel has been placed.
    l.info = rect(l.movie.bottom, 8, l.movie.bottom, l.width - 8);
    const int32_t status_top = int32_t(l.movie.bottom) + 1;
    l.status = rect(status_top, 8, status_top + (t.open[win_out_status] ? 85 : 50), l.width - 8);
    l.boxes[win_out_status] = panel_box(l.status.top);
    lay_out_segments(l, t);
    l.rate_available = video && !t.still && t.job_format != 6;
    l.graph_shown = l.rate_available && (t.job_format == 1 || t.job_format == 8 || t.job_format == 9);
    const int32_t rate_top = int32_t(l.status.bottom) + 1;
    // An unavailable panel has no height but still takes its one-pixel step; a closed one keeps a
    // 20 pixel strip for its triangle.
    const int32_t rate_height = !l.rate_available ? 0 : !t.open[win_out_rate] ? 20 : l.graph_shown ? 170 : 55;
    l.rate = rect(rate_top, 8, rate_top + rate_height, l.width - 8);
    l.boxes[win_out_rate] = panel_box(l.rate.top);
    if (l.graph_shown && t.open[win_out_rate])
        l.graph = rect(int32_t(l.rate.top) + 58, 20, int32_t(l.rate.bottom) - 8, int32_t(l.width) - 20);
    l.performance_available = l.rate_available;
    const int32_t perf_top = int32_t(l.rate.bottom) + 1;
    const int32_t perf_height = !l.performance_available ? 0 : !t.open[win_out_performance] ? 20 : 154;
    l.performance = rect(perf_top, 8, perf_top + perf_height, l.width - 8);
    l.boxes[win_out_performance] = panel_box(l.performance.top);
    l.info.bottom = l.performance.bottom;
    l.height = clamp16(int32_t(l.performance.bottom) + 8);
    return l;
}

bool win_out_label_texts(int16_t kind, int16_t ids[3])
{
    static const int16_t table[8][3] = {
        {0, 0, 0},          {4512, 4513, 4514}, {4518, 4519, 4520}, {4521, 4522, 4523},
        {4524, 4525, 4525}, {4515, 4516, 4517}, {4526, 4527, 4527}, {4528, 4529, 4529},
    };
    // Row 0 of the table only pads it so that a kind indexes its row directly.
    if (kind < 1 || kind > 7)
        return false;
    std::copy(table[kind], table[kind] + 3, ids);
    return true;
}

bool win_out_request_draws(bool now, bool throttle, bool reduced_refresh, uint32_t* counter)
{
    if (!now)
        return false;
    if (!throttle || !reduced_refresh)
        return true;
    // Only throttled requests advance the counter. It wraps at a multiple of 4, so the one-in-four
    // rhythm survives overflow.
    const uint32_t n = (*counter)++;
    return n % 4 == 0;
}

int16_t win_out_divider_place(int32_t percent, const kx_rect& f)
{
    const int32_t width = int32_t(f.right) - f.left;
    const int32_t x = int32_t(f.left) + std::clamp(percent, 0, 100) * width / 100;
    // The minimum of 16 is applied last, so it wins even where the frame ends left of 16.
    return clamp16(std::max(int32_t(win_out_divider_clamp(x, f)), 16));
}

int16_t win_out_divider_clamp(int32_t x, const kx_rect& f)
{
    // The upper bound is raised to at least the left edge, because std::clamp needs ordered bounds
    // and the rectangle may be inverted.
    return clamp16(std::clamp<int32_t>(x, f.left, std::max(f.left, f.right)));
}

int16_t win_out_divider_percent(int16_t divider, const kx_rect& f, int16_t stored)
{
    const int32_t width = int32_t(f.right) - f.left;
    if (width <= 0)
        return int16_t(std::clamp<int16_t>(stored, 0, 100));
    // Rounding here makes up for the truncation in win_out_divider_place: in a 320 wide frame 33%
    // is placed 105 pixels in, and 105 * 100 / 320 + 0.5 = 33.3 returns 33.
    const double percent = double(int32_t(divider) - f.left) * 100.0 / width + 0.5;
    return int16_t(std::clamp(int32_t(percent), 0, 100));
}

bool win_out_scale_for(const win_out_scale_terms& t, double* scale)
{
    if (t.code < 7 || t.code > 10)
        return false;
    double s = t.code == 7 ? 0.5 : t.code == 9 ? 2.0 : 1.0;
    const bool video = t.has_video && t.output_width > 0 && t.output_height > 0;
    // The smaller ratio keeps the whole frame in the room: 1280 x 720 in 640 x 400 gives min(0.5,
    // 0.556) = 0.5.
    if (t.code == 10 && video)
        s = std::max(std::min(double(t.room_width) / t.output_width, double(t.room_height) / t.output_height), 0.1);
    if (!video) {
        *scale = 1.0;
        return true;
    }
    // The window holds the frame plus 32 across and its panels (at most 500) down.
    s = std::min(s, (max_window_side - 32) / t.output_width);
    // These caps follow the 0.1 floor and override it. A frame 20000 wide at double size drops to
    // 31968 / 20000, about 1.6.
    s = std::min(s, (max_window_side - 500) / t.output_height);
    *scale = s;
    return true;
}

void win_out_toggle_panel(bool open[4], win_out_panel panel, bool control)
{
    // Control on a panel that is already open falls through to the plain flip and closes just that
    // panel.
    if (control && !open[panel]) {
        for (int16_t p = win_out_movie; p <= win_out_performance; ++p)
            open[p] = p == panel;
        return;
    }
    open[panel] = !open[panel];
}

win_out_close_step win_out_close_next(const win_out_close_terms& t)
{
    // Tested before the pending flag; otherwise a pending close would keep waiting after the
    // driver went idle.
    if (t.driver_idle)
        return win_out_close_step::dispose;
    if (t.close_pending)
        return win_out_close_step::wait;
    return t.may_ask ? win_out_close_step::ask_then_stop : win_out_close_step::stop;
}

void win_out_movie_time(const win_out_movie_time_terms& t, double* done, double* remaining)
{
    *done = *remaining = -1;
    // An idle driver leaves both figures at -1, which sets it apart from the 0 given when a time
    // scale is missing.
    if (t.driver_idle)
        return;
    *done = *remaining = 0;
    if (t.mpeg) {
        if (t.source_scale <= 0)
            return;
        *done = double(t.source_time) / t.source_scale;
        *remaining = double(t.source_end + t.source_scale) / t.source_scale - *done;
        return;
    }
    if (t.output_scale <= 0)
        return;
    const double length = double(t.output_duration) / t.output_scale;
    // Without a frame total, done stays 0 and the whole length remains. With 30 of 120 frames and
    // a length of 10 seconds, done is 2.5 and remaining 7.5.
    if (t.frames_total > 0)
        *done = double(t.frames_done) / double(t.frames_total) * length;
    *remaining = length - *done;
}

bool win_out_remaining_bytes(int64_t written, int64_t frames_done, int64_t frames_total, int64_t* remaining)
{
    if (frames_done <= 0 || frames_total <= 0)
        return false;
    // 1000 bytes after 10 of 40 frames project to 4000, leaving 3000.
    const double fraction = double(frames_done) / double(frames_total);
    *remaining = int64_t(double(written) / fraction) - written;
    return true;
}

bool win_out_phase_bar(int32_t ticks, int32_t largest, int32_t* length)
{
    // The largest phase fills all 165 pixels; 30 ticks against 60 give 82.
    if (largest <= 0)
        return false;
    *length = int32_t(double(std::max(ticks, 0)) / largest * 165);
    return true;
}

bool win_out_seconds_per_frame(int64_t ticks, int64_t frames, double* seconds)
{
    if (frames <= 0 || ticks <= 0)
        return false;
    *seconds = double(ticks) / 60.0 / double(frames);
    return true;
}

float win_out_pass_fraction(int32_t done, int32_t total, bool all_done)
{
    // Comes first so that a finished job shows full bars even where a pass has no total or stopped
    // short of it.
    if (all_done)
        return 1.0f;
    if (total <= 0)
        return 0.0f;
    return std::clamp(float(done) / float(total), 0.0f, 1.0f);
}

bool win_out_output_showable(uint8_t format, uint32_t exporter_subtype, bool avi_decodes)
{
    // The subtype matters only for format 6 and the decoding flag only for format 9.
    switch (format) {
    case 2:
    case 8: return false;
    case 6: return exporter_subtype != 0x67726578u;  // 'grex'
    case 9: return avi_decodes;
    default: return true;
    }
}

std::string win_out_file_name(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    // A path ending in a separator gives an empty name.
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
