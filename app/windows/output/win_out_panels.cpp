/*
 * Composes the text of the output window's panels and paints them together with the frame being
 * encoded. The line builders work from figures and layout alone, and the drawing routines place
 * their results. win_out_panels_draw takes a mask of parts, paints the panels asked for into an
 * off-screen port of the window's size, copies the changed rectangles to the window and then puts
 * the video frame straight into the window. That order matters, because the frame and its divider
 * bar must land after the panel copy. The off-screen port is kept between calls and made again
 * when the size changes.
 */
#include "app/windows/output/win_out_panels.h"

#include "app/shell/app_window_layer.h"
#include "base/format.h"
#include "base/text_res.h"
#include "controls/gdi_colors.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr ui_rgb panel_colour{0xEEEE, 0xEEEE, 0xE4E4};
constexpr ui_rgb text_colour{0x1111, 0x1111, 0x1111};
constexpr ui_rgb triangle_colour{0x3333, 0x3333, 0x3333};
constexpr ui_rgb frame_colour{0x0000, 0x0000, 0x0000};
constexpr ui_rgb bar_colour{0x4444, 0x6666, 0xAAAA};
constexpr ui_rgb bar_frame_colour{0x2222, 0x2222, 0x5555};
constexpr ui_rgb bar_rest_colour{0xFFFF, 0xFFFF, 0xFFFF};
constexpr ui_rgb knob_colour{0xCCCC, 0xCCCC, 0xCCCC};
constexpr uint32_t bold = 0x200;
constexpr int16_t style_plain = 10;
constexpr int16_t style_large = 14;

std::string text(int16_t id) { return text_res_get(id); }

// Takes ticks, sixty to the second, so callers holding seconds multiply by 60: 90 seconds are
// passed as 5400.
std::string duration_ticks(double ticks)
{
    char out[64] = {};
    // The clamp keeps the conversion to 32 bits defined for wild estimates and turns negative ones
    // into zero.
    format_duration_ticks(int32_t(std::clamp(ticks, 0.0, 2.0e9)), out);
    return out;
}

std::string size_text(double value, uint8_t unit, int32_t base)
{
    char out[format_size_text_max] = {};
    // Only unit 2 is passed on as it is; other values, such as an unexpected preference byte,
    // become 1.
    format_size_units(float(value), out, unit == 2 ? 2 : 1, 0, base);
    return out;
}

gdi_rect gdi_of(const kx_rect& r) { return gdi_rect{r.top, r.left, r.bottom, r.right}; }

qt_rect qt_of(const kx_rect& r) { return qt_rect{r.top, r.left, r.bottom, r.right}; }

kx_rect inset(const kx_rect& r, int16_t by)
{
    return kx_rect{int16_t(r.top + by), int16_t(r.left + by), int16_t(r.bottom - by), int16_t(r.right - by)};
}

// Rectangles with crossed edges count as empty too, not only those without area.
bool empty(const kx_rect& r) { return r.bottom <= r.top || r.right <= r.left; }

void fill_port(qt_gworld port, const qt_rect& r, const qt_rgb_color& c)
{
    // Erasing paints in the background colour, so the wanted colour is set as that for one call;
    // afterwards the colour read here is set again and the caller's port made current.
    const qt_gworld saved = qt_get_gworld();
    const qt_rgb_color back = qt_get_back_color();
    qt_set_gworld(port);
    qt_rgb_back_color(c);
    qt_erase_rect(r);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
}

void use_style(int16_t size, bool strong)
{
    gdi_text_size(size);
    gdi_set_font_hdc(strong ? bold : 0);
}

void draw_line(const win_out_line& l)
{
    // For a right-aligned line h is the right edge: h 300 and a text 80 wide start at 220. The
    // width is measured in the font now selected, so use_style has to run first.
    const int32_t h = l.right ? l.h - gdi_text_width(l.text.c_str()) : l.h;
    gdi_move_to(h, l.v);
    gdi_draw_text(l.text.c_str());
}

void draw_triangle(const kx_rect& box, bool open)
{
    const int32_t x = box.left + 1, y = box.top + 3;
    // Open, the five rows are 9, 7, 5, 3 and 1 pixels wide and point down; closed, five columns of
    // the same lengths point right.
    for (int32_t i = 0; i < 5; ++i) {
        if (open)
            gdi_paint_rect_color({y + i, x + i, y + i + 1, x + 9 - i}, triangle_colour);
        else
            gdi_paint_rect_color({y - 1 + i, x + 2, y + 8 - i, x + 3 + i}, triangle_colour);
    }
}

// The panel's inside in the panel colour, its triangle and its lines.
void draw_panel(const kx_rect& panel, const kx_rect& box, bool open, const std::vector<win_out_line>& lines)
{
    if (empty(panel))
        return;
    gdi_paint_rect_color(gdi_of(inset(panel, 1)), panel_colour);
    draw_triangle(box, open);
    // Clipping two pixels inside the edge cuts off lines that are too long before they reach the
    // border; the clip is put back afterwards, since other panels share the port.
    gdi_clip_saved saved;
    gdi_clip_begin(gdi_of(inset(panel, 2)), &saved);
    gdi_text_color(text_colour);
    use_style(style_plain, false);
    for (const win_out_line& l : lines)
        draw_line(l);
    gdi_clip_end(saved);
}

// The source frame alone, or its left part beside the decoded frame's right part.
void draw_frame(qt_gworld port, const win_out_state& s, const win_out_picture& p)
{
    const kx_rect& f = s.layout.frame;
    const qt_rect dest = qt_of(f);
    const qt_rect src = qt_gworld_bounds(p.source);
    // Without a decoded picture the source fills the whole frame and no divider is drawn.
    if (!p.after) {
        qt_copy_bits(p.source, port, src, dest, qt_src_copy);
        return;
    }
    const int32_t width = int32_t(f.right) - f.left;
    const int16_t divider = win_out_divider_clamp(s.divider, f);
    // Turns the divider's place in the window into a column of the source: 160 pixels into a frame
    // 320 wide, with a source 640 wide, cuts at column 320. The product is made in 64 bits, and a
    // frame without width skips the division.
    const int32_t cut = width > 0 ? int32_t(int64_t(divider - f.left) * qt_rect_width(src) / width) : 0;
    // A divider at the left edge leaves the source no width, so that copy is skipped; the right
    // edge does the same for the decoded picture.
    if (divider > f.left)
        qt_copy_bits(p.source, port, {src.top, src.left, src.bottom, int16_t(src.left + cut)},
                     {dest.top, dest.left, dest.bottom, divider}, qt_src_copy);
    const qt_rect after = qt_gworld_bounds(p.after);
    // Worked out again from the decoded picture's own width, which may differ from the source's;
    // reusing the first cut would then make the halves show different parts of the image.
    const int32_t after_cut = width > 0 ? int32_t(int64_t(divider - f.left) * qt_rect_width(after) / width) : 0;
    if (divider < f.right)
        qt_copy_bits(p.after, port, {after.top, int16_t(after.left + after_cut), after.bottom, after.right},
                     {dest.top, divider, dest.bottom, dest.right}, qt_src_copy);
    // The white line goes on last, over the first column of the right half.
    fill_port(port, {dest.top, divider, dest.bottom, int16_t(divider + 1)}, {0xFFFF, 0xFFFF, 0xFFFF});
}

// The bar under the frame with the divider's knob.
void draw_divider_bar(const win_out_state& s)
{
    const kx_rect& f = s.layout.frame;
    const gdi_rect bar{f.bottom, f.left, f.bottom + 15, f.right};
    gdi_paint_rect_color(bar, panel_colour);
    const int32_t x = win_out_divider_clamp(s.divider, f);
    // The knob is 11 pixels wide with the divider's column in its middle, five on each side; the
    // small mark above it joins it to the line in the frame.
    const gdi_rect knob{bar.top + 2, x - 5, bar.bottom - 2, x + 6};
    gdi_paint_rect_color(knob, knob_colour);
    gdi_draw_frame_light_top(knob);
    gdi_paint_rect_color({bar.top, x, bar.top + 2, x + 1}, frame_colour);
}

// The same bar drawn straight into the window's port, for a frame that redraws nothing else.
void fill_divider_bar(qt_gworld port, const win_out_state& s)
{
    const kx_rect& f = s.layout.frame;
    const int16_t x = win_out_divider_clamp(s.divider, f);
    // The sizes repeat those of draw_divider_bar and must change with them, since both draw in the
    // same place and the knob would otherwise jump between a full and a frame-only redraw. The
    // knob's light edge is not drawn here.
    const int16_t top = f.bottom, bottom = int16_t(f.bottom + 15);
    fill_port(port, {top, f.left, bottom, f.right}, {panel_colour.red, panel_colour.green, panel_colour.blue});
    fill_port(port, {int16_t(top + 2), int16_t(x - 5), int16_t(bottom - 2), int16_t(x + 6)},
              {knob_colour.red, knob_colour.green, knob_colour.blue});
    fill_port(port, {top, x, int16_t(top + 2), int16_t(x + 1)}, {0, 0, 0});
}

// The message in the movie panel: what the pass is doing, or the status text.
std::string pass_message(const win_out_figures& f, const std::string& status)
{
    // Kind 0 gives an empty text, which draw_centred skips. A job that only copies also gets none
    // in the default case.
    switch (f.pass_kind) {
    case 0: return {};
    case 4: return status;
    case 2: return text(23065);
    case 3: return text(23066);
    case 1: return text(23067);
    default: return f.copy_only ? std::string() : text(23004);
    }
}

void draw_centred(const std::string& line, const kx_rect& within, int32_t v)
{
    if (line.empty())
        return;
    use_style(style_large, true);
    const int32_t width = int32_t(within.right) - within.left;
    // The large bold style is kept only when it leaves four pixels free on each side.
    if (gdi_text_width(line.c_str()) > width - 8)
        use_style(style_plain, false);
    // Measured again because the style may have changed. If even the plain text is too wide, the
    // offset is negative: 240 in a width of 200 gives -20, and the line then starts four pixels
    // in, so its beginning stays readable.
    const int32_t h = within.left + (width - gdi_text_width(line.c_str())) / 2;
    gdi_move_to(std::max<int32_t>(h, within.left + 4), v);
    gdi_draw_text(line.c_str());
}

void draw_movie_panel(const win_out_state& s, const win_out_panels_terms& t, bool frame_drawn)
{
    const win_out_layout& l = s.layout;
    draw_panel(l.movie, l.boxes[win_out_movie], t.open[win_out_movie],
               {win_out_line{int32_t(l.movie.left) + 20, int32_t(l.movie.top) + 12, s.file_name, false}});
    // A closed panel is only its title strip with the file name.
    if (!t.open[win_out_movie])
        return;
    gdi_clip_saved saved;
    gdi_clip_begin(gdi_of(inset(l.movie, 2)), &saved);
    gdi_text_color(text_colour);
    if (!t.has_video) {
        // Without video there is no frame to centre in, so the message is centred across the whole
        // window width.
        draw_centred(t.has_movie ? s.status_text : pass_message(t.figures, s.status_text),
                     kx_rect{l.movie.top, 0, l.movie.bottom, l.width}, int32_t(l.movie.top) + 36);
    } else if (!frame_drawn && !t.has_movie) {
        // Stands in for the picture while no frame is there; the clip still holds it inside the
        // panel.
        gdi_paint_rect_color(gdi_of(l.frame), {0x2222, 0x2222, 0x2222});
        gdi_text_color({0xFFFF, 0xFFFF, 0xFFFF});
        const std::string line = t.figures.driver_idle || t.figures.pass_kind == 4 ? s.status_text
                                                                                   : pass_message(t.figures, s.status_text);
        // A frame this small has no room for text and stays plain dark.
        if (l.scaled_width > 72 && l.scaled_height > 30)
            draw_centred(line, l.frame, (int32_t(l.frame.top) + l.frame.bottom) / 2 + 5);
    } else if (frame_drawn && t.picture.after) {
        // Only the bar is drawn here; win_out_panels_draw puts the picture itself into the window
        // later.
        draw_divider_bar(s);
    }
    gdi_clip_end(saved);
}

void draw_status_panel(const win_out_state& s, const win_out_panels_terms& t)
{
    const win_out_layout& l = s.layout;
    const win_out_figures& f = t.figures;
    draw_panel(l.status, l.boxes[win_out_status], t.open[win_out_status],
               win_out_status_lines(f, l, t.open[win_out_status]));
    gdi_clip_saved saved;
    gdi_clip_begin(gdi_of(inset(l.status, 2)), &saved);
    use_style(style_plain, false);
    gdi_text_color(text_colour);
    // Segment i of the layout and pass i of the figures are the same pass, so the two must be
    // numbered alike. The bars are drawn whether the panel is open or closed.
    for (int16_t i = 0; i < l.segment_count; ++i) {
        const win_out_segment& seg = l.segments[i];
        const gdi_rect bar = gdi_of(seg.bar);
        const float fraction = win_out_pass_fraction(f.pass_done[i], f.pass_total[i], f.all_done);
        gdi_paint_rect_color(bar, bar_frame_colour);
        const gdi_rect inside{bar.top + 1, bar.left + 1, bar.bottom - 1, bar.right - 1};
        gdi_paint_rect_color(inside, bar_rest_colour);
        // Rounded down: half of an inside width of 99 fills 49 pixels. The light rest is painted
        // first, so an unstarted pass shows an empty bar.
        const int32_t filled = int32_t((inside.right - inside.left) * fraction);
        if (filled > 0)
            gdi_paint_rect_color({inside.top, inside.left, inside.bottom, inside.left + filled}, bar_colour);
        // Painting set the foreground, which text is drawn in.
        gdi_text_color(text_colour);
        gdi_move_to(seg.bar.left, int32_t(seg.bar.bottom) + 12);
        gdi_draw_text(seg.label.c_str());
    }
    gdi_clip_end(saved);
}

void draw_performance_panel(const win_out_state& s, const win_out_panels_terms& t)
{
    const win_out_layout& l = s.layout;
    if (!l.performance_available)
        return;
    // Indexed by phase number 1 to 10, so element 0 goes unused.
    int32_t bars[11];
    const std::vector<win_out_line> lines = win_out_performance_lines(t.figures, l, t.open[win_out_performance], bars);
    draw_panel(l.performance, l.boxes[win_out_performance], t.open[win_out_performance], lines);
    // A first bar still at -1 means win_out_performance_lines returned before it reached the
    // phases, so there is no chart to draw.
    if (!t.open[win_out_performance] || bars[1] < 0)
        return;
    const int32_t top = l.performance.top;
    gdi_paint_rect_color({top + 34, 133, top + 146, 302}, ui_color(5, 1));
    for (int32_t i = 1; i <= 10; ++i) {
        if (bars[i] <= 0)
            continue;
        // The text of phase i has its baseline at (i + 3) * 11 below the panel's top, and the bar
        // starts 8 above it: for phase 1 the baseline is at 44 and the bar runs from 36 to 43,
        // beside its label.
        const int32_t y = (i + 3) * 11 + top - 8;
        gdi_paint_rect_color({y, 135, y + 7, 135 + bars[i]}, ui_color(81, 1));
    }
}

// What was drawn in the drawing port, copied where it goes in the window.
void copy_out(gdi_port* from, qt_gworld to, const std::vector<gdi_rect>& rects)
{
    // The copy takes no destination of its own, so the window is made current around it.
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(to);
    gdi_port_copy_rects(from, rects);
    qt_set_gworld(saved);
}

gdi_port* drawing_port(int32_t w, int32_t h)
{
    static gdi_port* port = nullptr;
    if (port) {
        const gdi_rect r = gdi_port_rect(port);
        // A port of another size would not match the window's coordinates, so it is thrown away
        // and made anew.
        if (r.right - r.left != w || r.bottom - r.top != h) {
            gdi_port_dispose(port);
            port = nullptr;
        }
    }
    // If this fails the port stays null: the caller draws nothing, and the next call tries again.
    if (!port)
        port = gdi_port_new(w, h);
    return port;
}

}  // namespace

std::string win_out_fill(const std::string& text, std::initializer_list<std::string> values)
{
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // Only "%s" is a placeholder; any other percent sign is copied as it stands. With too few
        // values the remaining placeholders vanish, so "%s of %s" with one value "3" gives "3 of
        // ", and surplus values are ignored. Inserted text is not searched for placeholders again.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            if (next != values.end())
                out += *next++;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<win_out_line> win_out_status_lines(const win_out_figures& f, const win_out_layout& l, bool open)
{
    std::vector<win_out_line> lines;
    const int32_t top = l.status.top, left = 27, right = int32_t(l.status.right) - 8;
    // Needs a running job with a known number of frames; without a total there is nothing to base
    // an estimate on.
    if (!f.driver_idle && f.frames_total > 0)
        lines.push_back({left, top + 40, win_out_fill(text(23158), {duration_ticks(f.remaining_seconds * 60.0)})});
    lines.push_back({right, top + 40, win_out_fill(text(f.driver_idle ? 23159 : 23160), {duration_ticks(f.total_ticks)}), true});
    if (!open)
        return lines;
    const int64_t written = f.video_bytes + f.audio_bytes;
    // After the job only the size written is of interest, and none is shown when nothing was
    // written.
    if (f.driver_idle) {
        if (written > 0)
            lines.push_back({right, top + 58, win_out_fill(text(23154), {size_text(double(written), 1, 1024)}), true});
        return lines;
    }
    int64_t remaining = 0;
    // The two sizes appear together or not at all: when no remaining size can be worked out, the
    // written one is left out too.
    if (f.job_format == 1 && f.pass_kind == 4 && win_out_remaining_bytes(written, f.frames_done, f.frames_total, &remaining)) {
        lines.push_back({left, top + 58, win_out_fill(text(23155), {size_text(double(written), 1, 1024)})});
        lines.push_back({right, top + 58, win_out_fill(text(23157), {size_text(double(remaining), 1, 1024)}), true});
    }
    // Only the output side is filled in; the source position and the MPEG mark, which
    // win_out_job_tell_progress does set, keep their defaults here.
    win_out_movie_time_terms m;
    m.driver_idle = false;
    m.frames_done = f.frames_done;
    m.frames_total = f.frames_total;
    m.output_duration = f.output_duration;
    m.output_scale = f.output_scale;
    double done = 0, to_come = 0;
    win_out_movie_time(m, &done, &to_come);
    // Both times share a row and wait for the first finished output; they are seconds, hence the
    // factor 60 to ticks.
    if (done > 0) {
        lines.push_back({left, top + 72, win_out_fill(text(23156), {duration_ticks(done * 60)})});
        lines.push_back({right, top + 72, win_out_fill(text(23157), {duration_ticks(to_come * 60)}), true});
    }
    return lines;
}

namespace {

// The first line of the rate panel: the rate per second and per hour, or, when that is wider
// than `room` in the panels' text, only the rate per second (the text up to the comma before
// the second figure), so that no figure is cut off at the panel's edge.
std::string rate_line(const win_out_figures& f, int32_t room)
{
    const std::string format = text(23162);
    const std::string per_second = size_text(f.avg_rate, f.rate_unit, 1024);
    // An hour is 3600 seconds, multiplied in double so that a high rate does not overflow.
    const std::string whole = win_out_fill(format, {per_second, size_text(double(f.avg_rate) * 3600.0, f.rate_unit, 1024)});
    if (win_out_panels_text_width(whole) <= room)
        return whole;
    // With a format like "%s a second, %s an hour" the part kept is "%s a second". A format
    // without a placeholder, or without a comma after it, cannot be shortened, and the whole line
    // is used although it is too wide.
    const size_t first = format.find("%s");
    const size_t comma = first == std::string::npos ? first : format.find(',', first);
    return comma == std::string::npos ? whole : win_out_fill(format.substr(0, comma), {per_second});
}

}  // namespace

std::vector<win_out_line> win_out_rate_lines(const win_out_figures& f, const win_out_layout& l, bool open)
{
    std::vector<win_out_line> lines;
    if (!l.rate_available)
        return lines;
    const int32_t top = l.rate.top, left = l.rate.left;
    // Passes of a lower kind have no rate to show, so an open panel has just this one line as
    // well.
    if (f.pass_kind < 4) {
        lines.push_back({left + 20, top + 12, text(23004)});
        return lines;
    }
    // A zero average gets a text of its own. The room runs from the text's start to two pixels
    // inside the right edge, where draw_panel clips: edges 10 and 310 leave 308 - 30 = 278.
    if (f.avg_rate == 0)
        lines.push_back({left + 20, top + 12, text(23185)});
    else
        lines.push_back({left + 20, top + 12, rate_line(f, int32_t(l.rate.right) - 2 - (left + 20))});
    if (!open)
        return lines;
    if (f.has_video_track) {
        // The audio share is taken off the average to leave the video: 500000 less 16000 is
        // 484000. An audio rate above the average gives 0, not a negative figure.
        const int32_t video = std::max(f.avg_rate - f.audio_rate, 0);
        if (f.avg_rate == 0)
            lines.push_back({left + 4, top + 33, text(23186)});
        else if (f.peak_rate == 0)
            lines.push_back({left + 4, top + 33, win_out_fill(text(23163), {size_text(video, f.rate_unit, 1024)})});
        else
            lines.push_back({left + 4, top + 33,
                             win_out_fill(text(23164), {size_text(video, f.rate_unit, 1024),
                                                        size_text(f.peak_rate, f.rate_unit, 1024)})});
    }
    // Audio is given in base 1000, while the average, video and peak rates use 1024.
    if (f.has_audio_track)
        lines.push_back({left + 4, top + 47, win_out_fill(text(23165), {size_text(f.audio_rate, f.rate_unit, 1000)})});
    return lines;
}

std::vector<win_out_line> win_out_performance_lines(const win_out_figures& f, const win_out_layout& l, bool open,
                                                    int32_t bars[11])
{
    // Set before the first return, so that a caller finds -1, meaning no bar, wherever the
    // function stops.
    std::fill(bars, bars + 11, -1);
    std::vector<win_out_line> lines;
    if (!l.performance_available)
        return lines;
    const int32_t top = l.performance.top, left = l.performance.left;
    if (f.pass_kind < 4) {
        lines.push_back({left + 20, top + 12, text(23004)});
        return lines;
    }
    // Until some output exists the ratio has nothing behind it. It is applied to one minute, 3600
    // ticks: a ratio of 0.5 gives 1800 ticks, or 30 seconds. A result that reads "0s" is replaced
    // by a separate text.
    if (f.out_pos > 0) {
        const std::string minute = duration_ticks(double(f.encode_ratio) * 3600.0);
        lines.push_back({left + 20, top + 12, minute == "0s" ? text(23030) : win_out_fill(text(23166), {minute})});
    }
    if (!open)
        return lines;
    int32_t largest = 0;
    int64_t sum = 0;
    for (int i = 1; i <= 10; ++i) {
        // Starting from zero, the maximum ignores negative tick counts, and the sum counts them as
        // zero too.
        largest = std::max(largest, f.phase_ticks[i]);
        sum += std::max(f.phase_ticks[i], 0);
    }
    double seconds = 0;
    // A false answer ends the list before the divisions by the seconds and the steps below.
    if (!win_out_seconds_per_frame(sum, f.steps, &seconds))
        return lines;
    char figures[2][32];
    // The same speed both ways round: 0.050 seconds a frame is 20.00 frames a second.
    std::snprintf(figures[0], sizeof figures[0], "%.3f", seconds);
    std::snprintf(figures[1], sizeof figures[1], "%.2f", 1.0 / seconds);
    lines.push_back({20, top + 30, win_out_fill(text(23167), {figures[0], figures[1]})});
    // With no time in any phase there is nothing to scale the bars by.
    if (largest <= 0)
        return lines;
    for (int i = 1; i <= 10; ++i) {
        const int32_t y = (i + 3) * 11 + top;
        char each[32];
        // Ticks to seconds, then shared over the steps: 120 ticks in 40 steps show as 0.050s.
        std::snprintf(each, sizeof each, "%.3fs ", double(std::max(f.phase_ticks[i], 0)) / 60.0 / double(f.steps));
        lines.push_back({90, y, f.phase_names[i], true});
        lines.push_back({130, y, each, true});
        // Each bar is measured against the longest phase, not against the total.
        win_out_phase_bar(f.phase_ticks[i], largest, &bars[i]);
    }
    return lines;
}

int32_t win_out_panels_text_width(const std::string& line)
{
    // A port of its own: the drawing port keeps the window's size.
    static gdi_port* port = gdi_port_new(64, 16);
    // The port is made once, so after a failure the answer stays 0 and callers take any line as
    // fitting.
    if (!port)
        return 0;
    // This runs while win_out_panels_draw has its own port selected, so that port must be put back
    // or the drawing would go astray. The style has to be the one draw_panel uses, or the measured
    // width would not be the drawn one.
    gdi_port* saved = gdi_set_port(port);
    use_style(style_plain, false);
    const int32_t width = gdi_text_width(line.c_str());
    gdi_set_port(saved);
    return width;
}

void win_out_panels_draw(const win_out_state& s, const win_out_panels_terms& t, uint32_t parts)
{
    if (!t.port || !s.window)
        return;
    const win_out_layout& l = s.layout;
    const qt_rect bounds = qt_gworld_bounds(t.port);
    if (parts & win_out_dirty_background) {
        // The pattern is painted straight into the window around the panels, which are then all
        // marked for redrawing.
        win_pattern_clear();
        for (const kx_rect* r : {&l.movie, &l.status, &l.rate, &l.performance})
            if (!empty(*r))
                win_pattern_add_rect(qt_of(*r), true);
        win_pattern_paint(s.window, nullptr);
        parts |= win_out_dirty_movie | win_out_dirty_status | win_out_dirty_rate | win_out_dirty_performance;
    }
    // Having the window's size, the port shares its coordinates, and rectangles can be copied
    // without an offset.
    gdi_port* port = drawing_port(qt_rect_width(bounds), qt_rect_height(bounds));
    if (!port)
        return;
    gdi_port* saved = gdi_set_port(port);
    gdi_set_transparent(gdi_port_dc(port));
    std::vector<gdi_rect> drawn;
    // A live frame is shown only in an open panel, while compressing, with video, and not once a
    // finished movie has taken its place.
    const bool frame_drawn = (parts & win_out_dirty_movie) && t.open[win_out_movie] && t.picture.compressing &&
                             t.picture.source && t.has_video && !t.has_movie;
    // When the panel's surroundings are already in the window, only the picture and perhaps the
    // divider bar are renewed, which spares repainting the panel for each frame.
    const bool frame_only = frame_drawn && t.movie_chrome_ready && !(parts & win_out_dirty_background);
    if ((parts & win_out_dirty_movie) && !frame_only) {
        draw_movie_panel(s, t, frame_drawn);
        drawn.push_back(gdi_of(l.movie));
    }
    if (parts & win_out_dirty_status) {
        draw_status_panel(s, t);
        drawn.push_back(gdi_of(l.status));
    }
    if ((parts & win_out_dirty_rate) && l.rate_available) {
        draw_panel(l.rate, l.boxes[win_out_rate], t.open[win_out_rate], win_out_rate_lines(t.figures, l, t.open[win_out_rate]));
        drawn.push_back(gdi_of(l.rate));
    }
    if ((parts & win_out_dirty_performance) && l.performance_available) {
        draw_performance_panel(s, t);
        drawn.push_back(gdi_of(l.performance));
    }
    gdi_set_port(saved);
    // The frame's own pixels are not drawn over by the panel's copy.
    if (frame_drawn && !frame_only) {
        // The movie panel's rectangle is replaced by four strips around the frame, because the
        // off-screen port holds no picture there and a full copy would make the video flash. For a
        // panel 400 by 300 with the frame from 40 to 360 across and 40 to 240 down, they are 40
        // rows above, 40 columns on each side and 60 rows below.
        const kx_rect& f = l.frame;
        const gdi_rect m = gdi_of(l.movie);
        drawn.erase(std::remove_if(drawn.begin(), drawn.end(),
                                   [&](const gdi_rect& r) { return r.top == m.top && r.left == m.left; }),
                    drawn.end());
        drawn.push_back({m.top, m.left, f.top, m.right});
        drawn.push_back({f.top, m.left, m.bottom, f.left});
        drawn.push_back({f.top, f.right, m.bottom, m.right});
        drawn.push_back({f.bottom, f.left, m.bottom, f.right});
    }
    if (!drawn.empty())
        copy_out(port, t.port, drawn);
    // After the copy, so nothing from the off-screen port covers the picture.
    if (frame_drawn)
        draw_frame(t.port, s, t.picture);
    // In this case draw_movie_panel was skipped, so the bar has to be drawn here to follow the
    // divider.
    if (frame_only && t.picture.after)
        fill_divider_bar(t.port, s);
}
