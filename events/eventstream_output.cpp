/*
 * Turns the global event list from source times into output times, in place. The preparation fixes
 * the in and out points in 1/600 s, adds the end-frame link, brings the list to 600, trims each
 * kind by its own rule, moves what is left back by the in point, and last rescales times and
 * hotspot shapes to the output. The trims need that order, since they compare plain time values
 * without looking at scales. They also expect the events of a kind in time order, because an
 * event's neighbour decides whether it stays or how long it lasts. Engine facts come through the
 * installed services.
 */
#include "events/eventstream_output.h"

#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/open_url_ano.h"
#include "annotations/text_ano.h"
#include "events/eventstream.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

const eventstream_output_services* installed = nullptr;

using rtn_time = media_ano::rtn_time;

// These must equal what get_kind() answers for each annotation class: the static_casts below rest
// on them alone.
enum : int32_t {
    kind_chapter = 0,
    kind_go_to_time = 1,
    kind_hotspot = 2,
    kind_open_url = 6,
    kind_pause = 8,
    kind_play = 9,
    kind_poster_frame = 10,
    kind_replace_movie = 11,
    kind_text = 12,
};
constexpr int32_t instant_span = 30;      // 1/20 s
constexpr int32_t end_link_lead = 200;    // the end-frame link shows for the last 1/3 s
constexpr int32_t caption_font_number = 3;

// An event's span between two times of the same scale.
void set_span(media_ano* a, int32_t span) { a->set_effective_duration(span, a->get_time().scale); }

// Answers list.size() when there is none, so the result must be checked before it is used as an
// index.
uint32_t first_of_kind(const maml& list, int32_t kind)
{
    for (uint32_t i = 0; i < list.size(); ++i) {
        if (list[i]->get_kind() == kind)
            return i;
    }
    return list.size();
}

int32_t start_of(const media_ano* a) { return a->get_time().value; }

void move_to(media_ano* a, int32_t value) { a->set_time(value, a->get_time().scale); }

// The annotations of one kind, in list order.
std::vector<media_ano*> of_kind(const maml& list, int32_t kind)
{
    std::vector<media_ano*> found;
    for (uint32_t i = 0; i < list.size(); ++i) {
        if (list[i]->get_kind() == kind)
            found.push_back(list[i]);
    }
    return found;
}

// Deletes the annotations of `doomed` from the list.
void erase_all(maml& list, std::vector<media_ano*> doomed)
{
    if (doomed.empty())
        return;
    // Sorted by address only for the binary search; the vector is a copy, so the caller's order is
    // untouched. The trims collect first and erase at the end, because they still read the
    // neighbours of doomed events.
    std::sort(doomed.begin(), doomed.end());
    list.erase_if([&](media_ano* a) { return std::binary_search(doomed.begin(), doomed.end(), a); });
}

// Keeps events with in <= start < out: with 600 and 1800, one at 600 stays and one at 1800 goes.
// Whatever span the event had is replaced by the fixed short one.
void trim_instants(maml& list, int32_t kind, int32_t in, int32_t out)
{
    std::vector<media_ano*> doomed;
    for (media_ano* a : of_kind(list, kind)) {
        if (start_of(a) < in || start_of(a) >= out) {
            doomed.push_back(a);
        } else {
            set_span(a, instant_span);
        }
    }
    erase_all(list, doomed);
}

// Chapters fill the range without gaps. The last one that starts before the in point is still
// running there, so it is moved to the in point rather than dropped. With in 600, out 1800 and
// chapters at 0, 300 and 900, the first goes, the second moves to 600 and lasts 300, and the third
// lasts 900.
void trim_chapters(maml& list, int32_t in, int32_t out)
{
    std::vector<media_ano*> chapters = of_kind(list, kind_chapter);
    std::vector<media_ano*> doomed, kept;
    for (size_t i = 0; i < chapters.size(); ++i) {
        media_ano* c = chapters[i];
        const bool later_before_in = i + 1 < chapters.size() && start_of(chapters[i + 1]) < in;
        if ((start_of(c) < in && later_before_in) || start_of(c) >= out) {
            doomed.push_back(c);
            continue;
        }
        if (start_of(c) < in)
            move_to(c, in);
        kept.push_back(c);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        // A chapter's own duration plays no part: it ends at the next kept chapter, and the last
        // one at the out point.
        const int32_t end = i + 1 < kept.size() ? start_of(kept[i + 1]) : out;
        kept[i]->set_effective_duration(end - start_of(kept[i]), kept.front()->get_time().scale);
    }
    erase_all(list, doomed);
}

// Clips each caption to the range by its own duration, then removes overlaps. With in 600 and out
// 1800, a caption at 300 lasting 600 ends at 900, so it moves to 600 and lasts 300.
void trim_captions(maml& list, int32_t in, int32_t out)
{
    std::vector<media_ano*> captions = of_kind(list, kind_text);
    std::vector<media_ano*> doomed, kept;
    for (size_t i = 0; i < captions.size(); ++i) {
        auto* c = static_cast<text_ano*>(captions[i]);
        const int32_t s = start_of(c);
        // Summed in 64 bits, as a late start plus a long duration can exceed int32_t.
        const int64_t end = int64_t(s) + c->get_duration().value;
        if (s >= out) {
            // Relies on time order: once one caption starts at or after the out point, all that
            // follow go with it.
            doomed.insert(doomed.end(), captions.begin() + std::ptrdiff_t(i), captions.end());
            break;
        }
        if (end < in) {
            doomed.push_back(c);
            continue;
        }
        if (s < in) {
            move_to(c, in);
            set_span(c, end >= out ? out - in : int32_t(end - in));
        } else {
            set_span(c, end >= out ? out - s : c->get_duration().value);
        }
        kept.push_back(c);
    }
    // A caption ends where the next one starts; one left with no time at all goes.
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        // Measured after the moves above, so two captions that were both moved to the in point
        // have a gap of 0 and the earlier one goes.
        const rtn_time gap = kept[i + 1]->get_time() - kept[i]->get_time();
        if (kept[i]->get_effective_duration() > gap) {
            set_span(kept[i], gap.value);
            if (gap.value == 0)
                doomed.push_back(kept[i]);
        }
    }
    erase_all(list, doomed);
}

// The span rules shared by URL events (with a duration) and hotspots (with a stop): `has_end`
// and `end` give the event's own end, `next` the start of the following event of the kind
// (INT32_MAX when there is none). Answers false when the event goes, else its start and span.
bool clamp_span(int32_t s, bool has_end, int64_t end, int64_t next, int32_t in, int32_t out, int32_t* start,
                int32_t* span)
{
    // With in 600 and out 1800: an event from 300 to 900 becomes 600 with span 300; one at 1200
    // without an end, whose next starts at 2400, gets span 600. One that starts before the in
    // point and has no end goes when the next also starts before it, as that one has taken over by
    // then.
    if (s >= out)
        return false;
    if (s < in) {
        if (has_end) {
            if (end < in)
                return false;
            *span = int32_t(end >= out ? out - in : end - in);
        } else {
            if (next < in)
                return false;
            *span = int32_t(next < out ? next - in : out - in);
        }
        *start = in;
        return true;
    }
    *start = s;
    if (has_end) {
        *span = int32_t(end >= out ? out - s : end - s);
    } else {
        *span = int32_t(next < out ? next - s : out - s);
    }
    return true;
}

// The loops that call this run forward and have not yet reached the next event, so its start is
// still the untrimmed one. It may belong to an event that will be dropped.
int64_t next_start(const std::vector<media_ano*>& events, size_t i)
{
    return i + 1 < events.size() ? start_of(events[i + 1]) : int64_t(INT32_MAX);
}

void trim_urls(maml& list, int32_t in, int32_t out)
{
    std::vector<media_ano*> urls = of_kind(list, kind_open_url);
    std::vector<media_ano*> doomed;
    for (size_t i = 0; i < urls.size(); ++i) {
        auto* u = static_cast<open_url_ano*>(urls[i]);
        const int32_t d = u->get_duration().value;
        int32_t start = 0, span = 0;
        // A duration of 0 or less means the URL has no end of its own and lasts until the next URL
        // event or the out point.
        if (!clamp_span(start_of(u), d > 0, int64_t(start_of(u)) + d, next_start(urls, i), in, out, &start, &span)) {
            doomed.push_back(u);
            continue;
        }
        if (start != start_of(u))
            move_to(u, start);
        set_span(u, span);
    }
    erase_all(list, doomed);
}

// A hotspot's actions get exactly the hotspot's start and span, so this must run after the hotspot
// itself is clamped. Kinds not listed keep their times.
void time_hotspot_actions(maml& actions, const rtn_time& start, const rtn_time& end)
{
    const rtn_time span = end - start;
    for (uint32_t i = 0; i < actions.size(); ++i) {
        media_ano* a = actions[i];
        switch (a->get_kind()) {
        case kind_open_url:
        case kind_go_to_time:
        case kind_pause:
        case kind_play:
        case kind_replace_movie:
            a->set_time(start.value, start.scale);
            a->set_effective_duration(span.value, span.scale);
            break;
        default:
            break;
        }
    }
}

void trim_hotspots(maml& list, int32_t in, int32_t out)
{
    std::vector<media_ano*> hotspots = of_kind(list, kind_hotspot);
    std::vector<media_ano*> doomed;
    for (size_t i = 0; i < hotspots.size(); ++i) {
        auto* h = static_cast<hotspot_ano*>(hotspots[i]);
        const rtn_time& stop = h->get_stop();
        // A stop that is not after the start counts as no stop; the hotspot then lasts until the
        // next one starts or the out point comes.
        const bool has_stop = stop > h->get_time();
        // The stop carries its own scale, so it is brought to the scale of the start before the
        // two are compared as plain values.
        const int64_t end = rtn_time::rescale_value(stop.value, stop.scale, h->get_time().scale);
        int32_t start = 0, span = 0;
        if (!clamp_span(start_of(h), has_stop, end, next_start(hotspots, i), in, out, &start, &span)) {
            doomed.push_back(h);
            continue;
        }
        span = std::max(span, instant_span);
        if (start != start_of(h))
            move_to(h, start);  // the stop moves with it
        set_span(h, span);
        const rtn_time from = h->get_time();
        time_hotspot_actions(h->get_children(), from, rtn_time(from.value + span, from.scale));
    }
    erase_all(list, doomed);
}

// A go-to-time event also names a place on the timeline, so its destination moves back by the same
// amount as its start; otherwise it would jump too far by the in point.
void move_back(media_ano* a, int32_t in)
{
    a->set_time(int32_t(int64_t(start_of(a)) - in), a->get_time().scale);
    if (a->get_kind() == kind_go_to_time) {
        auto* g = static_cast<go_to_time_ano*>(a);
        const rtn_time& d = g->get_destination();
        g->set_destination(int32_t(int64_t(d.value) - in), d.scale);
    }
}

// Moves every event back by the in point so the output starts at time 0.
void shift_to_in_point(maml& list, int32_t in)
{
    for (uint32_t i = 0; i < list.size(); ++i) {
        media_ano* a = list[i];
        if (a->get_kind() != kind_hotspot) {
            move_back(a, in);
            continue;
        }
        auto* h = static_cast<hotspot_ano*>(a);
        // A copy, not a reference, since move_back changes the stop. With in 600, a hotspot from
        // 900 to 1500 becomes 300 to 900.
        const rtn_time stop = h->get_stop();
        move_back(h, in);
        // Moving the time carried the stop along; it moves back by the in point once.
        h->set_stop(int32_t(int64_t(stop.value) - in), stop.scale);
        maml& actions = h->get_children();
        for (uint32_t k = 0; k < actions.size(); ++k)
            move_back(actions[k], in);
    }
}

// The list and both points must be at 600 here. The move to time 0 comes last, because every trim
// compares with the unmoved points.
void trim(maml& list, int32_t in, int32_t out)
{
    trim_chapters(list, in, out);
    trim_captions(list, in, out);
    trim_urls(list, in, out);
    trim_instants(list, kind_pause, in, out);
    trim_hotspots(list, in, out);
    trim_instants(list, kind_replace_movie, in, out);
    trim_instants(list, kind_go_to_time, in, out);
    trim_instants(list, kind_poster_frame, in, out);
    if (in > 0)
        shift_to_in_point(list, in);
}

// Needs g_event_out_point and runs before the trimming, which then treats the link like any other
// hotspot. With out 1800 it spans 1600 to 1800; if the in point is 1700, trimming cuts it to 1700
// to 1800.
void add_end_link()
{
    if (g_settings_current.begin_end_end_frame_link_url[0] == 0 || !settings_option_is_on(0, 9, 5))
        return;
    if (!installed || !installed->output_rect)
        return;
    const qt_rect r = installed->output_rect();
    const int32_t out = g_event_out_point;
    maml actions;
    actions.add(new open_url_ano(out - end_link_lead, 600, g_settings_process.begin_end_end_frame_link_url, "", ""));
    auto* shape = new hotspot_ano::hotspot_rect;
    shape->left = r.left;
    shape->top = r.top;
    shape->right = r.right;
    shape->bottom = r.bottom;
    g_event_stream.insert(new hotspot_ano(out - end_link_lead, 600, out, 600, 0, actions, shape, nullptr, ""), nullptr);
}

// Drops the fraction toward zero and holds the result in the int16_t range: 100.9 gives 100, 40000
// gives 32767.
int16_t truncate16(double v) { return int16_t(std::clamp(std::trunc(v), double(INT16_MIN), double(INT16_MAX))); }

// Clamped to [0, limit].
int16_t within(int16_t v, int16_t limit) { return v < 0 ? int16_t(0) : std::min(v, limit); }

void scale_shape(hotspot_ano::hotspot_shape* shape, double xs, double ys, const qt_rect& output)
{
    if (!shape)
        return;
    // Kind 2 is a polygon, whose points are scaled but not held inside the frame. Any other kind
    // is cast to hotspot_rect, so a new shape with a different layout needs its own branch.
    if (shape->get_kind() == 2) {
        auto* poly = static_cast<hotspot_ano::hotspot_poly*>(shape);
        const float fx = float(xs), fy = float(ys);
        for (int16_t& x : poly->xs)
            x = truncate16(double(x) * double(fx));
        for (int16_t& y : poly->ys)
            y = truncate16(double(y) * double(fy));
        return;
    }
    // Rectangles and ovals: scaled about the origin, then kept inside the output frame.
    auto* r = static_cast<hotspot_ano::hotspot_rect*>(shape);
    // Right and bottom come first, as they are the limits for left and top. Going from 640 to 320
    // wide, a rectangle from 100 to 700 gets right 350, held to 320, and left 50.
    r->right = within(truncate16(r->right * xs), output.right);
    r->left = within(truncate16(r->left * xs), r->right);
    r->bottom = within(truncate16(r->bottom * ys), output.bottom);
    r->top = within(truncate16(r->top * ys), r->bottom);
}

void scale_hotspots(const qt_rect& source, const qt_rect& output)
{
    const int32_t source_width = qt_rect_width(source), source_height = qt_rect_height(source);
    // A source frame without a size gives no factor: the shapes stay as they are.
    if (source_width <= 0 || source_height <= 0)
        return;
    const double xs = double(qt_rect_width(output)) / source_width;
    const double ys = double(qt_rect_height(output)) / source_height;
    for (uint32_t i = 0; i < g_event_stream.size(); ++i) {
        if (g_event_stream[i]->get_kind() == kind_hotspot)
            scale_shape(static_cast<hotspot_ano*>(g_event_stream[i])->get_shape(), xs, ys, output);
    }
}

}  // namespace

// Keeps the pointer and not a copy, so the object must outlive its use here; null uninstalls it.
void eventstream_output_services_install(const eventstream_output_services* services)
{
    installed = services;
}

const eventstream_output_services* eventstream_output_services_installed()
{
    return installed;
}

std::string eventstream_file_name(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whole seconds and the remainder are converted separately, and half the scale is added to round:
// 2500 at 1000 gives 1200 + 300 = 1500, and 1 at 1000 gives 1.
int32_t eventstream_to_600(int32_t value, int32_t scale)
{
    if (scale < 1)
        return 0;
    const int64_t v = value, ts = scale;
    return int32_t(((v % ts) * 600 + ts / 2) / ts + (v / ts) * 600);
}

// When a required service or a usable time scale is missing, it returns before touching the list
// or the two global points.
void eventstream_prepare_output(qt_rect source, qt_rect output)
{
    int32_t ts = 0, in = 0, out = 0;
    if (!installed || !installed->source_time_scale || !installed->source_time_scale(&ts))
        return;
    // A source without a time scale cannot place the in and out points.
    if (ts < 1 || !installed->item_in_out || !installed->item_in_out(&in, &out))
        return;
    g_event_in_point = eventstream_to_600(in, ts);
    g_event_out_point = eventstream_to_600(out, ts);
    add_end_link();
    eventstream_rescale(600, &g_event_stream);
    trim(g_event_stream, g_event_in_point, g_event_out_point);
    const int32_t output_scale = installed->output_time_scale ? installed->output_time_scale() : 0;
    if (output_scale > 0)
        eventstream_rescale(output_scale, &g_event_stream);
    scale_hotspots(source, output);
}

// The first poster frame in list order counts. Its time comes in the scale the list has at the
// call, so after a preparation it is normally the output's.
bool eventstream_get_poster_time(media_ano::rtn_time* time)
{
    if (!installed || !installed->source_has_video || !installed->source_has_video())
        return false;
    const uint32_t i = first_of_kind(g_event_stream, kind_poster_frame);
    if (i == g_event_stream.size()) {
        if (time)
            *time = rtn_time(0, 600);
        return false;
    }
    if (time)
        *time = g_event_stream[i]->get_time();
    return true;
}

// The height is not used. A width equal to a limit takes the smaller size: 320 gives 14, 321 gives
// 16.
void eventstream_caption_font(int16_t, int16_t width, int16_t* font, int16_t* size)
{
    *font = caption_font_number;
    *size = width > 480 ? 24 : width > 320 ? 16 : width > 240 ? 14 : width > 192 ? 12 : 10;
}
