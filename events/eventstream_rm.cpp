/*
 * Writes the global annotation stream g_event_stream out for a RealMedia file: hotspots as an
 * image map and open-URL annotations as events through the engine, captions as a RealText file
 * with a SMIL file that places it under the video. eventstream_write_smil runs the steps in their
 * needed order: the stream is prepared first, the three writers read it, and only then is it
 * cleared. A writer with nothing to write, or without its engine part, returns quietly, and no
 * errors are reported. Times are used as milliseconds without conversion.
 */
#include "events/eventstream_rm.h"

#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_oval.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/open_url_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "events/eventstream.h"
#include "events/eventstream_output.h"
#include "platform/realmedia/rm_engine.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

enum : int32_t { kind_go_to_time = 1, kind_hotspot = 2, kind_open_url = 6, kind_replace_movie = 11, kind_text = 12 };
enum : int32_t { shape_rect = 0, shape_oval = 1, shape_poly = 2 };
enum : int32_t { action_url = 0, action_close = 3 };

// Empty until a run with captions and both paths sets it; later runs without captions leave the
// last path in place.
std::string g_smil_spec;

bool list_has(int32_t kind)
{
    maml::iterator it(&g_event_stream, kind);
    return !it.at_end();
}

int32_t start_of(const media_ano* a) { return a->get_time().value; }
int32_t span_of(const media_ano* a) { return a->get_effective_duration().value; }

std::string text_of(const kx_string& s) { return s.c_str() ? std::string(s.c_str()) : std::string(); }

// What the coordinates mean depends on the type set first: 1 takes left, top, right, bottom, 2
// takes centre and radius, 3 takes x and y pairs. Without a shape nothing is set.
void add_shape(rm_image_map_sample& map, uint32_t h, const hotspot_ano::hotspot_shape* shape)
{
    if (!shape)
        return;
    switch (shape->get_kind()) {
    case shape_rect: {
        const auto* r = static_cast<const hotspot_ano::hotspot_rect*>(shape);
        map.set_shape_type(h, 1);
        for (int32_t v : {r->left, r->top, r->right, r->bottom})
            map.add_coordinate(h, v);
        return;
    }
    case shape_oval: {
        const auto* o = static_cast<const hotspot_ano::hotspot_oval*>(shape);
        const int16_t w = int16_t(o->right - o->left);
        const int16_t ht = int16_t(o->bottom - o->top);
        // Equal sides make a circle: left 10, top 20, right 50, bottom 60 give centre 30, 40 and
        // radius 20.
        if (w == ht) {
            const int32_t r = w / 2;
            map.set_shape_type(h, 2);
            map.add_coordinate(h, o->left + r);
            map.add_coordinate(h, o->top + r);
            map.add_coordinate(h, r);
            return;
        }
        // Any other oval: twenty points on the ellipse, a tenth of pi apart.
        const int32_t rx = w / 2, ry = ht / 2;
        const int32_t cx = o->left + rx, cy = o->top + ry;
        map.set_shape_type(h, 3);
        double a = 0.0;
        for (int k = 0; k < 20; ++k) {
            // The walk starts at the bottom, at (cx, cy + ry), because sine drives x and cosine
            // drives y; five steps later it is at the right edge.
            map.add_coordinate(h, int32_t(std::sin(a) * rx + cx));
            map.add_coordinate(h, int32_t(std::cos(a) * ry + cy));
            a += 0.3141592653589793;
        }
        return;
    }
    case shape_poly: {
        const auto* p = static_cast<const hotspot_ano::hotspot_poly*>(shape);
        map.set_shape_type(h, 3);
        const size_t n = std::min(p->xs.size(), p->ys.size());
        for (size_t i = 0; i < n; ++i) {
            map.add_coordinate(h, p->xs[i]);
            map.add_coordinate(h, p->ys[i]);
        }
        return;
    }
    default:
        return;
    }
}

// The hotspot's actions; answers whether it has any.
bool add_actions(rm_image_map_sample& map, uint32_t h, hotspot_ano* hotspot)
{
    bool any = false;
    for (maml::iterator it(&hotspot->get_children(), -1); !it.at_end(); it++) {
        media_ano* child = *it;
        switch (child->get_kind()) {
        case kind_go_to_time: {
            const int32_t to = static_cast<go_to_time_ano*>(child)->get_destination().value;
            map.add_seek_action(h, uint32_t(to));
            char status[48];
            std::snprintf(status, sizeof status, "Goto Time: %ld", long(to));
            map.set_status_text(h, status);
            any = true;
            break;
        }
        case kind_open_url: {
            const std::string url = text_of(static_cast<open_url_ano*>(child)->get_href());
            map.add_url_action(h, url);
            map.set_status_text(h, url);
            any = true;
            break;
        }
        case kind_replace_movie: {
            const std::string url = text_of(static_cast<replace_movie_ano*>(child)->get_href());
            map.add_play_clip_action(h, url);
            map.set_status_text(h, url);
            any = true;
            break;
        }
        // Other kinds do not count as an action, so a hotspot that holds only a pause answers
        // false and is not committed.
        default:
            break;
        }
    }
    return any;
}

}  // namespace

// The image map lies over the picture, so without video there is nothing for hotspots to cover.
bool eventstream_has_hotspot_events(bool video_on) { return video_on && list_has(kind_hotspot); }
bool eventstream_has_url_events() { return list_has(kind_open_url); }
bool eventstream_has_text_events() { return list_has(kind_text); }
const std::string& eventstream_smil_spec() { return g_smil_spec; }

void eventstream_write_rm_image_map(const eventstream_rm_target& t)
{
    if (!t.engine || !t.image_map_enabled || !eventstream_has_hotspot_events(t.video_on))
        return;
    rm_image_map_sample* map = t.engine->image_map_sample();
    if (!map)
        return;
    const uint32_t h = map->create_map();
    if (h == 0)
        return;
    map->set_time_range(h, 0, 0);
    map->set_map_rect(h, 0, 0, t.width, t.height);
    // Without a source the map is left empty and is not encoded.
    if (!t.source_present)
        return;
    bool committed = false;
    for (maml::iterator it(&g_event_stream, kind_hotspot); !it.at_end(); it++) {
        auto* hotspot = static_cast<hotspot_ano*>(*it);
        map->begin_area(h);
        add_shape(*map, h, hotspot->get_shape());
        const int32_t start = start_of(hotspot);
        map->set_area_time_range(h, uint32_t(start), uint32_t(start + span_of(hotspot)));
        // A hotspot without an action stays out of the map.
        if (add_actions(*map, h, hotspot)) {
            map->commit_area(h);
            committed = true;
        }
    }
    // Encoded once for all areas, and not at all for an empty map.
    if (committed)
        t.engine->encode_image_map();
}

void eventstream_write_rm_url_events(const eventstream_rm_target& t)
{
    if (!t.engine || !t.events_enabled)
        return;
    rm_event_sample* event = t.engine->event_sample();
    if (!event)
        return;
    bool any = false;
    for (maml::iterator it(&g_event_stream, kind_open_url); !it.at_end(); it++) {
        const auto* url = static_cast<const open_url_ano*>(*it);
        // One event object is filled and encoded again for each URL, so action and time range are
        // set anew every time.
        event->set_action(action_url, text_of(url->get_href()));
        const int32_t start = start_of(url);
        // An event lasts at least 200 ms.
        event->set_time_range(uint32_t(start), uint32_t(start + std::max(span_of(url), 200)));
        t.engine->encode_event();
        any = true;
    }
    if (any) {
        event->set_action(action_close, " ");
        // The closing event starts 200 ms before the last time sent, 4800 for 5000; below 200 it
        // starts at 0 instead of going under zero.
        event->set_time_range(t.last_sent_ms >= 200 ? t.last_sent_ms - 200 : 0, 0);
        t.engine->encode_event();
    }
}

int16_t eventstream_realtext_font_size(int16_t points)
{
    // The first threshold reached wins, from the top down: 18 points give size 3, and anything
    // under 14 gives 1.
    return points >= 48 ? 7 : points >= 36 ? 6 : points >= 24 ? 5 : points >= 20 ? 4 : points >= 16 ? 3 : points >= 14 ? 2 : 1;
}

const char* eventstream_realtext_face(int16_t) { return "Helvetica"; }

int16_t eventstream_text_area_height(int16_t font, int16_t size, int16_t width)
{
    w32_font_info info{};
    w32_get_font_info(font, size, &info);
    const int32_t line = info.ascent + info.descent + info.leading;
    // An output of no width measures every caption as one line.
    const int32_t w = width > 0 ? width : 1;
    int16_t largest = 0;
    std::string current;
    for (maml::iterator it(&g_event_stream, -1); !it.at_end(); it++) {
        // Annotations of other kinds measure the last caption again, which leaves the maximum as
        // it was; ahead of the first caption they measure an empty text, which is one line.
        if ((*it)->get_kind() == kind_text)
            current = text_of(static_cast<text_ano*>(*it)->get_text());
        const int32_t text_width = w32_text_width(font, size, current.data(), int32_t(current.size()));
        // The division drops the fraction before the line height is applied: at width 320, texts
        // of 300, 320 and 700 give 1, 2 and 3 lines.
        const int16_t height = int16_t((text_width + w) / w * line);
        if (height > largest)
            largest = height;
    }
    return largest;
}

std::string eventstream_rm_seconds(int32_t ms)
{
    const float seconds = float(ms) * 0.001f;
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 1500 gives 1.5 and 2000 gives 2.
    std::snprintf(text, sizeof text, "%g", double(seconds));
    return text;
}

std::string eventstream_smil_text(int16_t width, int16_t height, int16_t text_height, const std::string& rt_name,
                                  const std::string& video_name)
{
    const std::string w = std::to_string(width), h = std::to_string(height), t = std::to_string(text_height);
    std::string s;
    s += "<smil>\r\t<head>\r\t\t<layout>\r";
    // The whole is as high as both regions together: video 240 and text 40 give 280, with the text
    // region starting at 240.
    s += "\t\t\t<root-layout width=\"" + w + "\" height=\"" + std::to_string(int32_t(height) + text_height) +
         "\" background-color=\"blue\"/>\r";
    s += "\t\t\t<region id=\"video_area\" width=\"" + w + "\" height=\"" + h + "\" left=\"0\" top=\"0\"/>\r";
    s += "\t\t\t<region id=\"text_area\" width=\"" + w + "\" height=\"" + t + "\" left=\"0\" top=\"" + h + "\"/>\r";
    s += "\t\t</layout>\r\t</head>\r\t<body>\r\t\t<par>\r";
    s += "\t\t\t<textstream src=\"" + rt_name + "\" region=\"text_area\" fill=\"freeze\"/>\r";
    s += "\t\t\t<video src=\"" + video_name + "\" region=\"video_area\" fill=\"freeze\"/>\r";
    s += "\t\t</par>\r\t</body>\r</smil>\r";
    return s;
}

std::string eventstream_realtext_text(int32_t duration_ms, int16_t text_height, int16_t width, int16_t font_size)
{
    std::string s = "<window type=\"generic\" duration=\"" + eventstream_rm_seconds(duration_ms) + "\" height=\"" +
                    std::to_string(text_height) + "\" width=\"" + std::to_string(width) + "\">\r";
    const std::string size = std::to_string(eventstream_realtext_font_size(font_size));
    for (maml::iterator it(&g_event_stream, kind_text); !it.at_end(); it++) {
        const auto* caption = static_cast<const text_ano*>(*it);
        const int32_t start = start_of(caption);
        // The clear tag removes the caption shown before, so texts do not pile up in the window.
        s += "\t<time begin=\"" + eventstream_rm_seconds(start) + "\" end=\"" +
             eventstream_rm_seconds(start + span_of(caption)) + "\"/><clear><center><font size=\"" + size +
             "\" face=\"" + eventstream_realtext_face(0) + "\">" + text_of(caption->get_text()) + "</center><br/>\r";
    }
    s += "</window>\r";
    return s;
}

void eventstream_write_smil_realtext(const eventstream_rm_target& t)
{
    if (!eventstream_has_text_events())
        return;
    if (t.rt_path.empty() || t.smil_path.empty())
        return;
    int16_t font = 0, points = 0;
    eventstream_caption_font(t.height, t.width, &font, &points);
    // Measured once and given to both files, so the RealText window and the SMIL region have the
    // same height.
    const int16_t text_height = eventstream_text_area_height(font, points, t.width);
    // Set before the files are opened, so it names the path whether or not the file could be
    // written.
    g_smil_spec = t.smil_path;
    // A file that cannot be opened takes the writes without effect; the other is still written.
    std::ofstream rt(t.rt_path, std::ios::binary | std::ios::trunc);
    std::ofstream smil(t.smil_path, std::ios::binary | std::ios::trunc);
    smil << eventstream_smil_text(t.width, t.height, text_height, eventstream_file_name(t.rt_path), t.video_name);
    rt << eventstream_realtext_text(t.duration, text_height, t.width, points);
}

void eventstream_write_smil(const eventstream_rm_target& t)
{
    // Must come first, as the writers take times and shapes from the stream as they find them.
    eventstream_prepare_output(t.crop, qt_rect{0, 0, t.height, t.width});
    eventstream_write_rm_image_map(t);
    eventstream_write_rm_url_events(t);
    eventstream_write_smil_realtext(t);
    g_event_stream.clear();
    // The callback is optional and runs after the clearing, so what it may put into the stream
    // survives.
    if (t.reload)
        t.reload();
}
