/*
 * Builds the text lines from the current source and view, draws them on an offscreen port the size
 * of the window, then copies just the strips that hold text into the window's port. The controls
 * and the picture between the strips are thus left alone. win_in_draw_texts drives it all: it
 * takes the strings from win_in_info_text and has win_in_lay_out_title fit the first line. Widths
 * are measured with the same text sizes and faces that draw_at uses, and the two must stay alike.
 */
#include "app/windows/input/win_in_text.h"

#include "base/format.h"
#include "base/text_res.h"
#include "controls/gdi_colors.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "engine/source/qv_sam_adapter.h"
#include "engine/still/still.h"
#include "framework/kx_source.h"
#include "platform/support/support.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The same colour draw_panel fills the panels with: the strips are copied with their background,
// and another shade would show as bands.
constexpr ui_rgb panel_colour{0xEEEE, 0xEEEE, 0xE4E4};
constexpr ui_rgb text_colour{0x1111, 0x1111, 0x1111};
constexpr uint32_t bold = 0x200;

std::string text(int16_t id) { return text_res_get(id); }

std::string time_text(int32_t value, int32_t scale, uint8_t mode)
{
    char out[64] = {};
    format_timecode_secs(value, scale, out, mode);
    return out;
}

// Callers copy the strip from v - 11 to v + 4 for a line drawn at v, so a larger text size needs
// taller strips too.
void draw_at(int32_t h, int32_t v, const std::string& line, bool strong)
{
    gdi_text_size(strong ? 11 : 10);
    gdi_set_font_hdc(strong ? bold : 0);
    gdi_move_to(h, v);
    gdi_draw_text(line.c_str());
}

// What was drawn offscreen into the window's port, where it was drawn.
void copy_rects(gdi_port* from, qt_gworld to, const std::vector<gdi_rect>& rects)
{
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(to);
    gdi_port_copy_rects(from, rects);
    qt_set_gworld(saved);
}

// Leaves the size and face it measured with selected in the current port.
int32_t width_in(const std::string& line, bool strong)
{
    gdi_text_size(strong ? 11 : 10);
    gdi_set_font_hdc(strong ? bold : 0);
    return gdi_text_width(line.c_str());
}

}  // namespace

win_in_title_line win_in_lay_out_title(const std::string& method, const std::string& duration, const std::string& time,
                                       int32_t window_width)
{
    constexpr int32_t left = 28, gap = 4;
    win_in_title_line line;
    // With a window 340 wide and a time 60 wide, the time starts at 340 - 16 - 60 = 264 and the
    // title has 264 - 4 - 28 = 232 pixels. Without a time the limit is 328 and the room 296.
    line.time_left = time.empty() ? window_width - 12 : window_width - 16 - width_in(time, false);
    const int32_t room = line.time_left - gap - left;
    // Each try is stored in `line` even when it is too wide, so whatever was tried last is what
    // gets returned.
    const auto fits = [&](const std::string& title) {
        line.title = title;
        line.title_right = left + width_in(title, true);
        return line.title_right - left <= room;
    };
    if (fits(method + ", " + text(4008) + duration))
        return line;
    const std::string short_tail = text(4009) + duration;
    if (fits(method + ", " + short_tail))
        return line;
    // Cuts one more char from the end each time, down to a single one: a name of 4 is tried with
    // 3, 2 and 1. An empty or one-char name skips the loop.
    for (size_t n = method.size(); n-- > 1;)
        if (fits(method.substr(0, n) + "..., " + short_tail))
            return line;
    // The result is not tested: this is the last resort and stands even if it is wider than the
    // room.
    fits(short_tail);
    return line;
}

win_in_info_lines win_in_info_text()
{
    win_in_info_lines l;
    qv_sam_adapter* a = media_cur_source;
    if (!a)
        return l;
    // The duration is in the source's scale, while the current time below is in the view's; each
    // must be formatted with its own.
    const int32_t scale = a->get_timescale(), duration = a->get_duration();
    l.method = a->get_reader_name();
    l.duration = time_text(duration, scale, 2);
    l.title = l.method + ", " + text(4008) + l.duration;
    if (media_view* v = win_in_get_media_view(); v && v->has_time_line())
        l.time = text(4010) + time_text(v->get_current_time(), v->get_time_scale(), 1);
    kx_rect b;
    a->get_bounds(&b);
    if (a->has_video) {
        char size[64];
        std::snprintf(size, sizeof size, "%d x %d", int32_t(b.right) - b.left, int32_t(b.bottom) - b.top);
        l.video = text(4005) + size;
        // Four significant digits: 25 gives "25 fps", 23.976 gives "23.98 fps". A rate of 0 or
        // less is left out.
        if (a->frame_rate > 0) {
            char rate[32];
            std::snprintf(rate, sizeof rate, ", %.4g fps", double(a->frame_rate));
            l.video += rate;
        }
        if (const char* codec = a->get_video_compression_name(); codec && *codec)
            l.video += std::string(", ") + codec;
    } else {
        // This exact string also tells win_in_draw_texts that there is no video, so nothing may be
        // added to it.
        l.video = text(23001);
    }
    if (a->has_audio) {
        char sound[96];
        // The rate is scaled from Hz to kHz: 44100 is shown as 44.100.
        std::snprintf(sound, sizeof sound, "Sound: %d-bit %s, %.3f kHz", int32_t(a->get_audio_sample_size()),
                      a->is_audio_stereo() ? "stereo" : "mono", a->get_audio_rate() * 0.001);
        l.sound = sound;
        if (const char* codec = a->get_audio_compression_name(); codec && *codec)
            l.sound += std::string(", ") + codec;
    } else {
        l.sound = text(23221);
    }
    return l;
}

void win_in_draw_texts(qt_gworld port, const win_in_layout& l, bool still, bool info_open)
{
    if (!port || !media_cur_source)
        return;
    const qt_rect b = qt_gworld_bounds(port);
    const int32_t w = b.right - b.left, h = b.bottom - b.top;
    // Kept from one call to the next and made again only when the window's size has changed. If
    // making it fails, nothing is drawn and the next call tries again.
    static gdi_port* drawing = nullptr;
    if (drawing) {
        const gdi_rect r = gdi_port_rect(drawing);
        if (r.right - r.left != w || r.bottom - r.top != h) {
            gdi_port_dispose(drawing);
            drawing = nullptr;
        }
    }
    if (!drawing)
        drawing = gdi_port_new(w, h);
    if (!drawing)
        return;
    // Set before anything is measured or drawn, since the gdi calls work on the current port; each
    // way out from here has to put the saved one back.
    gdi_port* saved = gdi_set_port(drawing);
    // Clears the whole port, as it still holds the last call's text. The rectangle's order is top,
    // left, bottom, right.
    gdi_paint_rect_color(gdi_rect{0, 0, h, w}, panel_colour);
    gdi_set_transparent(gdi_port_dc(drawing));
    gdi_text_color(text_colour);
    const win_in_info_lines lines = win_in_info_text();
    std::vector<gdi_rect> drawn;
    const int32_t top = l.info.top;
    if (still) {
        // A still picture shows its description.
        std::vector<std::string> description;
        still_info_lines(&description);
        // At most three lines, 15 pixels apart, the first one bold; the third is drawn at top +
        // 42. The return below means a still gets no title, time or panel titles.
        for (size_t i = 0; i < description.size() && i < 3; ++i) {
            draw_at(28, top + 12 + int32_t(i) * 15, description[i], i == 0);
            drawn.push_back({top + 1 + int32_t(i) * 15, 28, top + 16 + int32_t(i) * 15, w - 12});
        }
        gdi_set_port(saved);
        copy_rects(drawing, port, drawn);
        return;
    }
    // The title keeps clear of the time: a bridge's long reading method in the narrowest window
    // would otherwise run under it.
    const win_in_title_line first = win_in_lay_out_title(lines.method, lines.duration, lines.time, w);
    draw_at(28, top + 12, first.title, true);
    // One strip serves both title and time: it runs to w - 12, past the time's right end at w -
    // 16.
    drawn.push_back({top + 1, 28, top + 16, w - 12});
    if (!lines.time.empty())
        draw_at(first.time_left, top + 12, lines.time, false);
    if (info_open && !still) {
        // Without video the three label rows at 45, 66 and 87 are not drawn, so the sound line
        // moves up from 103 to 45.
        const int32_t sound_v = lines.video == text(23001) ? top + 45 : top + 103;
        draw_at(38, top + 28, lines.video, false);
        draw_at(38, sound_v, lines.sound, false);
        drawn.push_back({top + 17, 28, top + 32, w - 12});
        drawn.push_back({sound_v - 11, 28, sound_v + 4, w - 12});
        if (lines.video != text(23001)) {
            // The labels of the aspect pop-ups and the interlaced box, right-aligned before them.
            const std::pair<int32_t, int16_t> labels[] = {{top + 45, 23002}, {top + 66, 23003}, {top + 87, 4015}};
            gdi_text_size(10);
            gdi_set_font_hdc(0);
            for (const auto& [v, id] : labels) {
                const std::string label = text(id);
                // A label 60 pixels wide starts at 110 and ends at 170. Its strip stops at 172, so
                // that what stands to the right is not painted over.
                draw_at(170 - gdi_text_width(label.c_str()), v, label, false);
                drawn.push_back({v - 11, 28, v + 4, 172});
            }
        }
    }
    if (!still) {
        const std::pair<int32_t, int16_t> titles[] = {{l.setting.top, 4000}, {l.changes.top, 4001},
                                                      {l.destination.top, 4003}};
        // Drawn whether or not the section is open; these strips leave the last 50 pixels of the
        // row untouched.
        for (const auto& [t, id] : titles) {
            draw_at(28, t + 12, text(id), true);
            drawn.push_back({t + 1, 28, t + 16, w - 50});
        }
    }
    // The port goes back before the copy, because copy_rects saves and switches the current port
    // itself.
    gdi_set_port(saved);
    copy_rects(drawing, port, drawn);
}
