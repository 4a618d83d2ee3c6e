/*
 * Moves one annotation's values between the event list and a record of text fields and menu
 * values, so the detail pane can show and edit it. Selecting a row fills the record and notes in
 * filled_from which annotation it came from; an edit reads the record back and either changes that
 * annotation in place or builds one of another kind to put in its position. The record, the
 * marquee and the window's state are shared by these routines, and an edit is applied only while
 * the selected annotation is the one the fields were filled from. The screen and the input window
 * are reached through slots that may be empty. The hooks have to be installed before the window's
 * model can call in here.
 */
#include "app/windows/events/win_events_detail.h"

#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_oval.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/keyframe_ano.h"
#include "annotations/maml.h"
#include "annotations/marker_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/pause_ano.h"
#include "annotations/play_ano.h"
#include "annotations/poster_frame_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "app/services/app_alerts.h"
#include "app/services/app_web.h"
#include "app/windows/events/events_list.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_hooks.h"
#include "base/format.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "engine/source/qv_sam_adapter.h"
#include "events/event_table.h"
#include "events/eventstream.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Kind codes.
enum : int32_t {
    // These are compared with what get_kind returns and are not menu positions; entry_kinds maps
    // between the two.
    kind_chapter = 0,
    kind_go_to_time = 1,
    kind_hotspot = 2,
    kind_in_point = 3,
    kind_keyframe = 4,
    kind_open_url = 6,
    kind_out_point = 7,
    kind_pause = 8,
    kind_play = 9,
    kind_poster_frame = 10,
    kind_replace_movie = 11,
    kind_text = 12,
    kind_metadata = 13,
    kind_marker = 14,
};

// Position in this table plus one is the kind menu's entry, so the order must match the menu and
// the entry numbers tested in win_events_show_fields. In points, out points and metadata are
// absent, which makes win_events_kind_entry give 0 for them.
constexpr int32_t entry_kinds[detail_kind_entries] = {kind_chapter,      kind_text,    kind_go_to_time, kind_hotspot,
                                                      kind_keyframe,     kind_marker,  kind_open_url,   kind_pause,
                                                      kind_play,         kind_poster_frame, kind_replace_movie};
// Indexed by the target menu's value minus 2: value 2 gives _blank and value 5 gives _self.
constexpr const char* target_names[] = {"_blank", "_parent", "_top", "_self"};
constexpr const char* empty_text_default = "replace me";

// One pane's worth of state, shared by every routine here. The texts are the working copy of the
// annotation, and a value of -1 means no menu entry is chosen.
win_events_detail_rec g_detail;
win_events_marquee_rec g_marquee;

// The input window's preview: its time and scale, when it has a media view.
struct preview_state {
    // False means that time and scale are only the defaults and must not be taken for a real
    // position.
    bool view = false;
    int32_t time = 0;
    int32_t scale = 1000;
};

// The slot is tested before it is called because it is empty when no input window has filled it. A
// failed call or a scale of 0 or less gives the defaults with view false, so a caller that sees
// view true can divide by the scale.
preview_state read_preview()
{
    preview_state p;
    int32_t t = 0, scale = 0;
    if (batch_window().view_time.get() && batch_window().view_time(&t, &scale) && scale > 0) {
        p.view = true;
        p.time = t;
        p.scale = scale;
    }
    return p;
}

// The scale of the item's in and out points: the preview's, else the open source's, else
// milliseconds. Never 0 or below.
int32_t points_scale(const preview_state& p)
{
    if (p.view)
        return p.scale;
    if (media_cur_source && media_cur_source->get_timescale() > 0)
        return media_cur_source->get_timescale();
    return 1000;
}

// Converts a time between scales, for example 2000 at scale 1000 to 1200 at scale 600. A scale of
// 0 or less on either side gives 0, and a value beyond 32 bits is clamped before the conversion,
// as rescale_value takes a 32-bit value.
int32_t rescale(int64_t value, int32_t from, int32_t to)
{
    if (from <= 0 || to <= 0)
        return 0;
    const int64_t v = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return media_ano::rtn_time::rescale_value(int32_t(v), from, to);
}

// Sums and differences of times are worked out in 64 bits and pass through here, so an overflow
// ends at the limit and does not wrap to the other sign.
int32_t clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string time_text(int32_t value, int32_t scale)
{
    char out[format_text_max] = {};
    format_timecode_secs(value, scale, out, 0);
    return out;
}

std::string time_text(const media_ano::rtn_time& t)
{
    return time_text(t.value, t.scale);
}

// The result starts at 0, so text from which the parser stores nothing reads as time 0. The number
// returned is in units of the scale passed in.
int32_t read_time(const std::string& text, int32_t scale)
{
    int32_t v = 0;
    parse_timecode(text.c_str(), scale, &v);
    return v;
}

// The cast is unchecked and rests on the kind code alone: an annotation that returns kind_hotspot
// must be a hotspot_ano. Null and other kinds give null, so callers can use the result as the
// test.
hotspot_ano* pane_hotspot_of(media_ano* a)
{
    return a && a->get_kind() == kind_hotspot ? static_cast<hotspot_ano*>(a) : nullptr;
}

win_events_state& window_state()
{
    return win_events_now();
}

void show_pane_view(bool focus)
{
    (void)focus;
    if (win_events_detail_view().show)
        win_events_detail_view().show();
}

void invalidate_pane_view()
{
    if (win_events_detail_view().invalidate)
        win_events_detail_view().invalidate();
}

// The whole picture of the open source, in movie pixels (empty without a source).
gdi_rect whole_picture()
{
    if (!media_cur_source)
        return gdi_rect{};
    return gdi_rect{0, 0, media_cur_source->natural_height, media_cur_source->natural_width};
}

// Equal or reversed edges count as empty, since both comparisons are strict.
bool has_area(const hotspot_ano::hotspot_rect& r)
{
    return r.right > r.left && r.bottom > r.top;
}

// The marquee from a hotspot's start shape; the shape menu's entry. A hotspot with no shape,
// or with an empty rectangle (markup that named none), shows entry 1 with the marquee over
// the whole picture, which the next apply gives it.
int32_t prepare_marquee(hotspot_ano* h)
{
    // The points of the hotspot shown before are dropped first, as only the polygon case fills
    // them again.
    g_marquee.xs.clear();
    g_marquee.ys.clear();
    g_detail.shape_polygon_enabled = false;
    const hotspot_ano::hotspot_shape* shape = h->get_shape();
    const int32_t kind = shape ? shape->get_kind() : -1;
    // Shape kinds 0 and 1 share the rectangle's layout, so one cast serves both; they become menu
    // entries 1 and 2. An empty one falls through to the whole picture at the end.
    if (kind == 0 || kind == 1) {
        const auto* r = static_cast<const hotspot_ano::hotspot_rect*>(shape);
        if (has_area(*r)) {
            g_marquee.rect = gdi_rect{r->top, r->left, r->bottom, r->right};
            return kind + 1;
        }
    } else if (kind == 2) {
        const auto* p = static_cast<const hotspot_ano::hotspot_poly*>(shape);
        g_marquee.xs = p->xs;
        g_marquee.ys = p->ys;
        // The marquee becomes the box around the points: xs 10, 40, 25 give left 10 and right 40.
        // With no points, or with lists of unequal length, the rectangle stays what
        // win_events_show_detail had set, the whole picture.
        if (!p->xs.empty() && p->xs.size() == p->ys.size()) {
            const auto [left, right] = std::minmax_element(p->xs.begin(), p->xs.end());
            const auto [top, bottom] = std::minmax_element(p->ys.begin(), p->ys.end());
            g_marquee.rect = gdi_rect{*top, *left, *bottom, *right};
        }
        g_detail.shape_polygon_enabled = true;
        return 3;
    }
    g_marquee.rect = whole_picture();
    return 1;
}

void set_marquee_mode(int16_t mode)
{
    if (win_events_hooks().input_set_marquee_mode)
        win_events_hooks().input_set_marquee_mode(mode);
}

// Fills the kind's own texts; the kind-menu entry, 0 for a kind the pane does not show.
int32_t fill_kind_texts(media_ano* a)
{
    // Only the fields the kind uses are written; the caller has cleared all texts beforehand, so
    // nothing of the last annotation remains. The casts are checked, so an object whose class does
    // not match its kind code leaves its fields empty.
    std::string* text = g_detail.text;
    switch (a->get_kind()) {
    case kind_chapter:
        if (auto* c = dynamic_cast<chapter_ano*>(a))
            text[detail_text] = c->get_text().c_str();
        break;
    case kind_text:
        if (auto* t = dynamic_cast<text_ano*>(a)) {
            text[detail_duration] = time_text(t->get_duration());
            text[detail_text] = t->get_text().c_str();
        }
        break;
    case kind_go_to_time:
        if (auto* g = dynamic_cast<go_to_time_ano*>(a))
            text[detail_destination] = time_text(g->get_destination());
        break;
    case kind_hotspot: {
        hotspot_ano* h = pane_hotspot_of(a);
        // A hotspot stores a stop time and not a duration, so the difference is shown;
        // build_hotspot adds the start back when the field is applied.
        text[detail_duration] = time_text(h->get_stop() - h->get_time());
        g_detail.value[detail_shape_menu] = prepare_marquee(h);
        // The marquee's rectangle and points are ready before the mode is turned on and
        // marquee_prepared is called, so a listener never sees those of the previous hotspot.
        set_marquee_mode(2);
        if (win_events_hooks().marquee_prepared)
            win_events_hooks().marquee_prepared();
        break;
    }
    case kind_open_url:
        if (auto* u = dynamic_cast<open_url_ano*>(a)) {
            text[detail_duration] = time_text(u->get_duration());
            text[detail_address] = u->get_href().c_str();
            text[detail_target] = u->get_target().c_str();
        }
        break;
    case kind_replace_movie:
        if (auto* m = dynamic_cast<replace_movie_ano*>(a))
            text[detail_address] = m->get_href().c_str();
        break;
    default: break;
    }
    return win_events_kind_entry(a->get_kind());
}

// The address of new open-URL and replace-movie events with an empty field.
std::string default_address()
{
    char text[text_res_buffer_size] = {};
    text_res_load(detail_text_default_address, text);
    return text;
}

// Returns a reference to one of its arguments. A temporary passed as the fallback lives only to
// the end of the calling statement, so the result has to be copied there.
const std::string& or_default(const std::string& text, const std::string& fallback)
{
    return text.empty() ? fallback : text;
}

// The item's in and out points and the preview, read once for a build or a menu choice.
struct time_terms {
    // The in and out points below are in units of this scale, whichever source points_scale took
    // it from.
    preview_state preview;
    int32_t scale = 1000;
    int32_t in = 0;
    int32_t out = 0;
};

time_terms read_terms()
{
    time_terms t;
    t.preview = read_preview();
    t.scale = points_scale(t.preview);
    t.in = g_batch.in_time;
    t.out = g_batch.out_time;
    return t;
}

// The start and end shapes of a hotspot from the shape menu's entry and the marquee.
struct shape_pair {
    // Both are set or both are null. A null pair tells build_hotspot to leave the hotspot's shapes
    // alone.
    std::unique_ptr<hotspot_ano::hotspot_shape> start;
    std::unique_ptr<hotspot_ano::hotspot_shape> end;
};

std::unique_ptr<hotspot_ano::hotspot_shape> marquee_shape(int32_t k)
{
    std::unique_ptr<hotspot_ano::hotspot_rect> r;
    // Only 1 makes an oval. It is held through the rectangle pointer, since both are described by
    // the same four edges.
    if (k == 1)
        r = std::make_unique<hotspot_ano::hotspot_oval>();
    else
        r = std::make_unique<hotspot_ano::hotspot_rect>();
    const gdi_rect& m = g_marquee.rect;
    r->left = int16_t(m.left);
    r->top = int16_t(m.top);
    r->right = int16_t(m.right);
    r->bottom = int16_t(m.bottom);
    return r;
}

shape_pair hotspot_shapes(hotspot_ano* in_place)
{
    shape_pair s;
    // Menu entries count from 1 and shape kinds from 0, so entry 3 becomes kind 2, the polygon.
    // With nothing chosen (-1) this is -2, which matches no shape.
    const int32_t k = g_detail.value[detail_shape_menu] - 1;
    g_detail.shape_polygon_enabled = false;
    if (k == 2) {
        g_detail.shape_polygon_enabled = true;
        const hotspot_ano::hotspot_shape* poly = in_place ? in_place->get_shape() : nullptr;
        if (poly && poly->get_kind() == 2) {
            // A polygon cannot be rebuilt from the marquee's rectangle, so the hotspot's own
            // points are copied. They are cloned because set_shape is later given the copy in
            // place of the shape read here.
            s.start.reset(poly->clone());
            s.end.reset(s.start->clone());
            return s;
        }
        // A new hotspot while the hidden menu still shows the polygon of an earlier one: it
        // takes the marquee's rectangle, as every user of a hotspot needs a start shape.
        if (in_place)
            return s;
    } else if (k != 0 && k != 1 && in_place) {
        // An existing hotspot with no valid menu choice keeps its shape. A new one goes on and
        // gets the rectangle below.
        return s;
    }
    s.start = marquee_shape(k == 1 ? 1 : 0);
    // The end shape is a separate copy, so the two can be owned and released independently.
    s.end.reset(s.start->clone());
    return s;
}

// With make_new it returns a new hotspot that the caller owns; otherwise it changes the selected
// hotspot and returns null. The stop is start plus duration: 2000 and 500 give 2500 milliseconds.
media_ano* build_hotspot(media_ano* a, bool make_new, int32_t t, int32_t d, const kx_string& label)
{
    const int32_t stop = clamp32(int64_t(t) + d);
    if (make_new) {
        shape_pair shapes = hotspot_shapes(nullptr);
        maml none;
        auto* h = new hotspot_ano(t, 1000, stop, 1000, 0, none, shapes.start.release(), shapes.end.release(), label);
        h->set_flag(1);
        return h;
    }
    hotspot_ano* h = pane_hotspot_of(a);
    if (!h)
        return nullptr;
    // A hotspot's actions carry the hotspot's start time, so they are moved along with it. The
    // pane hides the time field for actions, which leaves this as the place where an edit of the
    // hotspot reaches them.
    maml& actions = h->get_children();
    for (uint32_t i = 0; i < actions.size(); ++i)
        actions[i]->set_time(t, 1000);
    h->set_stop(stop, 1000);
    shape_pair shapes = hotspot_shapes(h);
    if (shapes.start) {
        h->set_shape(shapes.start.release());
        h->set_end_shape(shapes.end.release());
    }
    return nullptr;
}

// Finds `old` as the Delete step does: in a hotspot's actions of its kind, or in the list.
bool find_annotation(media_ano* old, maml::iterator* at)
{
    for (uint32_t i = 0; i < g_event_stream.size(); ++i) {
        if (hotspot_ano* h = pane_hotspot_of(g_event_stream[i])) {
            for (maml::iterator it(&h->get_children(), old->get_kind()); !it.at_end(); it++)
                if (*it == old) {
                    *at = it;
                    return true;
                }
        }
        if (g_event_stream[i] == old) {
            // The index in the main stream is already known, so the iterator is set straight to it
            // and not advanced there.
            maml::iterator it(&g_event_stream, -1);
            it.cur = i;
            *at = it;
            return true;
        }
    }
    return false;
}

void apply_and_refresh(window_record* window)
{
    events_list_changed(window, &window_state().list);
    show_pane_view(false);
}

}  // namespace

win_events_detail_rec& win_events_detail()
{
    return g_detail;
}

win_events_marquee_rec& win_events_marquee()
{
    return g_marquee;
}

win_events_detail_view_slots& win_events_detail_view()
{
    // Made on the first call, so the slots can be filled at any point of start-up, whatever the
    // order in which files are initialised.
    static win_events_detail_view_slots slots;
    return slots;
}

// Entry 4 gives 2, the hotspot, and entry 5 gives 4, the keyframe. Anything outside the menu gives
// -1, for which win_events_build_annotation makes nothing.
int32_t win_events_menu_kind(int32_t entry)
{
    return entry >= 1 && entry <= detail_kind_entries ? entry_kinds[entry - 1] : -1;
}

// The reverse lookup. As entries start at 1, 0 is free to mean that the pane does not show the
// kind.
int32_t win_events_kind_entry(int32_t kind)
{
    for (int32_t e = 0; e < detail_kind_entries; ++e)
        if (entry_kinds[e] == kind)
            return e + 1;
    return 0;
}

void win_events_create_detail(window_record* window, const gdi_rect& pane)
{
    // The whole record is replaced, so filled texts and the link to an annotation are gone even
    // when there is no window or no view to create.
    g_detail = win_events_detail_rec{};
    g_detail.pane = pane;
    for (int32_t& v : g_detail.value)
        v = -1;
    g_marquee = win_events_marquee_rec{};
    if (window && win_events_detail_view().create)
        win_events_detail_view().create(pane);
}

void win_events_clear_detail(const gdi_rect* pane)
{
    for (bool& shown : g_detail.shown)
        shown = false;
    g_detail.focus = -1;
    // Dropping this link together with the selection below makes a late edit end at the first test
    // in win_events_apply_detail, so stale fields cannot reach an annotation.
    g_detail.filled_from = nullptr;
    win_events_state& s = window_state();
    s.detail_row = -1;
    event_selected_index = -1;
    s.selected = nullptr;
    g_detail.hint = g_event_stream.count_rows() == 0;
    (void)pane;
    invalidate_pane_view();
}

// Shows the annotation in a fixed order: the texts are cleared, marquee and crop ended, the
// preview moved, then the fields filled and made visible. A null annotation empties the pane. The
// row comes from event_selected_index, which must already be set by the caller.
void win_events_show_detail(window_record* window, const gdi_rect* pane, media_ano* a)
{
    if (!window || !pane)
        return;
    if (!a) {
        win_events_clear_detail(pane);
        show_pane_view(false);
        return;
    }
    g_detail.hint = false;
    for (std::string& text : g_detail.text)
        text.clear();
    win_events_state& s = window_state();
    s.detail_row = event_selected_index;
    // Any earlier marquee is turned off for every kind first; fill_kind_texts turns it on again
    // with mode 2 when this is a hotspot.
    set_marquee_mode(0);
    if (win_events_hooks().input_end_crop)
        win_events_hooks().input_end_crop();
    g_marquee.rect = whole_picture();
    const preview_state p = read_preview();
    const media_ano::rtn_time& t = a->get_time();
    // The annotation has its own time scale, so its time is converted to the preview's before
    // seeking. This comes before the kind test below, so choosing an in or out point still moves
    // the preview although the pane stays empty.
    if (p.view && t.scale > 0 && win_events_hooks().input_seek)
        win_events_hooks().input_seek(rescale(t.value, t.scale, p.scale));
    const int32_t kind = a->get_kind();
    // In and out points and metadata are the item's settings, not rows to edit: no selection.
    if (kind == kind_in_point || kind == kind_out_point || kind == kind_metadata || win_events_kind_entry(kind) == 0) {
        win_events_clear_detail(pane);
        show_pane_view(false);
        return;
    }
    g_detail.value[detail_kind_menu] = fill_kind_texts(a);
    g_detail.text[detail_label] = a->get_label().c_str();
    g_detail.text[detail_time] = time_text(t);
    // Set only once the fields hold this annotation's values. Until then an edit triggered by the
    // steps above would see a different annotation here and write nothing.
    g_detail.filled_from = a;
    s.detail_row = event_selected_index;
    win_events_show_fields(pane, a);
    invalidate_pane_view();
    show_pane_view(true);
}

void win_events_show_fields(const gdi_rect* pane, media_ano* a)
{
    if (!pane || !a)
        return;
    bool* shown = g_detail.shown;
    // Kind menu, label, time and time menu are the common base; this assignment also hides
    // everything the previous kind had shown. The switch then adds the fields of the kind and may
    // move the focus from the label.
    for (int16_t c = 0; c < detail_controls; ++c)
        shown[c] = c == detail_kind_menu || c == detail_label || c == detail_time || c == detail_time_menu;
    g_detail.focus = detail_label;
    switch (a->get_kind()) {
    case kind_chapter:
        shown[detail_text] = true;
        g_detail.focus = detail_text;
        break;
    case kind_go_to_time:
        shown[detail_destination] = true;
        g_detail.focus = detail_destination;
        break;
    case kind_hotspot:
        shown[detail_duration] = shown[detail_shape_menu] = shown[detail_action_button] = true;
        break;
    case kind_open_url:
        shown[detail_address] = shown[detail_open_button] = shown[detail_target] = shown[detail_target_menu] = true;
        shown[detail_duration] = true;
        g_detail.focus = detail_address;
        break;
    case kind_replace_movie:
        shown[detail_address] = shown[detail_open_button] = true;
        g_detail.focus = detail_address;
        break;
    case kind_text:
        shown[detail_text] = shown[detail_duration] = true;
        g_detail.focus = detail_text;
        break;
    default: break;
    }
    // Flag 2 marks an action of a hotspot. It follows the hotspot's time, so the time and duration
    // fields are hidden: an open-URL action shows its address and target but no duration.
    const bool action = a->get_flag() == 2;
    if (action)
        shown[detail_duration] = shown[detail_time] = shown[detail_time_menu] = false;
    // Worked out after the action rule, because hiding the duration can also remove the need for
    // this menu. A go-to-time action keeps it, since its destination stays visible.
    shown[detail_end_time_menu] = shown[detail_duration] || shown[detail_destination];
    g_detail.end_time_in_enabled = shown[detail_destination];
    for (int32_t e = 1; e <= detail_kind_entries; ++e) {
        bool on = true;
        // Chapter, text, hotspot, keyframe and poster frame cannot be chosen for an action, and
        // play (entry 9) can be chosen for nothing else. These numbers are positions in
        // entry_kinds and have to change with it.
        if (e == 1 || e == 2 || e == 4 || e == 5 || e == 10)
            on = !action;
        else if (e == 9)
            on = action;
        g_detail.kind_enabled[e - 1] = on;
    }
    g_detail.kind_last_text = action ? detail_text_replace_action : detail_text_replace_movie;
}

void win_events_draw_detail(window_record* window, const gdi_rect* pane)
{
    if (!window || !pane)
        return;
    // The hint shows whenever the list has no rows, also after the list emptied itself.
    g_detail.hint = g_event_stream.count_rows() == 0;
    if (win_events_detail_view().draw)
        win_events_detail_view().draw();
}

void win_events_kind_chosen(window_record* window, int32_t value)
{
    win_events_state& s = window_state();
    if (!window || window != s.window)
        return;
    // Stored before applying, as the build reads the new kind from here. Applying may put another
    // object in the list, so the annotation to show is asked for again afterwards and not kept
    // from before.
    g_detail.value[detail_kind_menu] = value;
    win_events_apply_edit(true);
    win_events_show_detail(window, &s.pane, win_events_selected());
    events_list_invalidate(window, &s.list, s.detail_row);
}

void win_events_type_chosen(window_record*, int32_t) {}

void win_events_shape_chosen(window_record* window, int32_t value)
{
    if (!window || window != window_state().window)
        return;
    // The kind stays the same, so this changes the selected hotspot in place: hotspot_shapes reads
    // the entry stored here and makes the shape from the marquee.
    g_detail.value[detail_shape_menu] = value;
    win_events_apply_edit(false);
    show_pane_view(false);
}

void win_events_time_chosen(window_record* window, int32_t menu_value)
{
    if (!window || window != window_state().window)
        return;
    // Both time menus come through here; the value passed says which one was used, and the entry
    // chosen is read from the record.
    const int16_t menu = menu_value == detail_end_time_menu_value ? detail_end_time_menu : detail_time_menu;
    const int32_t c = g_detail.value[menu];
    const time_terms terms = read_terms();
    const int32_t now = terms.preview.view ? terms.preview.time : 0;
    const int32_t s = terms.scale;
    bool chosen = true;
    int64_t v = 0;
    switch (c) {
    // All three times are in terms.scale: the preview's time has that scale whenever there is a
    // preview, and is 0 otherwise.
    case 2: v = terms.in; break;
    case 3: v = terms.out; break;
    case 4: v = now; break;
    default: chosen = false; break;
    }
    if (chosen && menu == detail_time_menu) {
        g_detail.text[detail_time] = time_text(clamp32(v), s);
    } else if (chosen) {
        const std::string& time = g_detail.text[detail_time];
        // An empty start field counts as the in point. With start 2000 and out point 5000 at scale
        // 1000, entry 3 gives duration 3000 and destination 5000; a chosen time before the start
        // gives duration 0.
        const int64_t t = time.empty() ? terms.in : read_time(time, s);
        int64_t d = v - t;
        v = std::max<int64_t>(v, 0);
        d = std::max<int64_t>(d, 0);
        g_detail.text[detail_duration] = time_text(clamp32(d), s);
        // Duration and destination are both written, without looking at the kind; the annotation's
        // kind decides which of them the build uses.
        g_detail.text[detail_destination] = time_text(clamp32(v), s);
    }
    // The menus act as commands and keep no choice, so both return to -1 even when the entry was
    // not one of the three times.
    g_detail.value[detail_time_menu] = -1;
    g_detail.value[detail_end_time_menu] = -1;
    apply_and_refresh(window);
}

void win_events_target_chosen(window_record* window, int32_t value)
{
    if (!window || window != window_state().window)
        return;
    // Other values leave the typed target as it is; the menu is still reset and the list still
    // told of a change.
    if (value >= 2 && value <= 5)
        g_detail.text[detail_target] = target_names[value - 2];
    g_detail.value[detail_target_menu] = -1;
    apply_and_refresh(window);
}

void win_events_field_changed(window_record* window)
{
    if (!window || window != window_state().window)
        return;
    events_list_changed(window, &window_state().list);
}

bool win_events_open_link()
{
    const std::string& address = g_detail.text[detail_address];
    if (address.empty())
        return false;
    // An address that begins with a dash is answered with a note and never handed to run_program.
    if (address[0] == '-') {
        char note[text_res_buffer_size] = {};
        text_res_load(detail_text_refused_address, note);
        hi_note(note);
        return false;
    }
    // True means that the address was handed over; whether the program started is not looked at.
    run_program(address.c_str());
    return true;
}

void win_events_apply_detail(bool kind_change)
{
    win_events_state& s = window_state();
    // The fields hold another annotation's values while the window changes its selection (a
    // new marker selected before it is shown): they are not written into this one.
    if (s.detail_row == -1 || !s.selected || s.selected != g_detail.filled_from)
        return;
    media_ano* made = nullptr;
    // A null result is the usual case: the fields were written into the selected annotation itself
    // and the list needs no replacement.
    win_events_build_annotation(&made, kind_change);
    if (!made)
        return;
    // Owns the new annotation until the list takes it, so the early return below frees it.
    std::unique_ptr<media_ano> fresh(made);
    media_ano* old = g_event_stream.get_row(s.detail_row);
    maml::iterator at;
    // Not found: the list stays as it is, the new annotation is dropped and the selection
    // stays on the old one.
    if (!old || !find_annotation(old, &at))
        return;
    if (old->get_flag() == 1 && fresh->get_flag() != 1) {
        const int16_t next = int16_t(s.detail_row + 1);
        if (hotspot_ano* h = pane_hotspot_of(old))
            for (uint32_t k = 0; k < h->get_children().size(); ++k)
                events_list_delete_row(s.window, &s.list, &next);
    }
    // The replacement starts without the action mark, so it is carried over before the list gets
    // it; otherwise the pane would offer the new one the fields and kinds of a top-level event.
    if (old->get_flag() == 2)
        fresh->set_flag(2);
    at.ptr->replace(&at, fresh.release());
    // Both pointers still name the annotation just taken out of the list, so they move to the new
    // one together, before the rows are synchronised. If only one moved, the next edit would be
    // refused as belonging to another annotation.
    s.selected = made;
    g_detail.filled_from = made;
    events_list_sync_rows(s.window, &s.list);
}

// Reads the fields in milliseconds and has two outcomes: with kind_change it leaves the selected
// annotation alone and hands the caller a new one to own; without it the annotation is changed in
// place and out stays null.
void win_events_build_annotation(media_ano** out, bool kind_change)
{
    *out = nullptr;
    media_ano* a = window_state().selected;
    if (!a)
        return;
    const std::string* text = g_detail.text;
    const time_terms terms = read_terms();
    // In and out points are in the preview's or source's scale, while everything built here uses
    // 1000 per second.
    const int64_t in_ms = rescale(terms.in, terms.scale, 1000);
    const int64_t out_ms = rescale(terms.out, terms.scale, 1000);
    int32_t t = 0;
    // The start comes from the field, else from the preview's position, else it is 0. A preview at
    // 1200 with scale 600 gives 2000.
    if (!text[detail_time].empty())
        t = read_time(text[detail_time], 1000);
    else if (terms.preview.view)
        t = rescale(terms.preview.time, terms.preview.scale, 1000);
    int64_t d = text[detail_duration].empty() ? (out_ms - in_ms) - t : read_time(text[detail_duration], 1000);
    // A negative duration becomes 0, so a stop time never lies before its start.
    const int32_t duration = clamp32(std::max<int64_t>(d, 0));
    const int32_t destination = read_time(text[detail_destination], 1000);
    // A menu with no valid entry gives -1 here, which ends in the switch's default and builds
    // nothing.
    const int32_t kind = kind_change ? win_events_menu_kind(g_detail.value[detail_kind_menu]) : a->get_kind();
    const kx_string label(text[detail_label].c_str());
    // Applies to edits in place as well: clearing the text of a chapter or text event stores the
    // default text, not an empty one.
    const std::string body = or_default(text[detail_text], empty_text_default);
    // The resource is read only when the address field is empty; otherwise the fallback is an
    // unused empty string.
    const std::string fallback = text[detail_address].empty() ? default_address() : std::string();
    const kx_string address(or_default(text[detail_address], fallback).c_str());
    const kx_string target(text[detail_target].c_str());
    // A hotspot is never an action of another.
    if (kind_change && kind == kind_hotspot && a->get_flag() == 2)
        return;
    if (kind == kind_hotspot) {
        if (!kind_change) {
            // Start and label are set here because build_hotspot, for an existing hotspot, handles
            // only its actions, stop and shapes. A new hotspot gets both through its constructor.
            a->set_time(t, 1000);
            a->set_label(label);
        }
        *out = build_hotspot(a, kind_change, t, duration, label);
        return;
    }
    if (kind_change) {
        switch (kind) {
        case kind_chapter: *out = new chapter_ano(t, 1000, body.c_str(), label); break;
        case kind_text: {
            auto* made = new text_ano(t, 1000, body.c_str(), label);
            made->set_duration(duration, 1000);
            *out = made;
            break;
        }
        case kind_go_to_time: *out = new go_to_time_ano(t, 1000, destination, 1000, label); break;
        case kind_keyframe: *out = new keyframe_ano(t, 1000, label); break;
        case kind_marker: *out = new marker_ano(t, 1000, label); break;
        case kind_open_url: {
            auto* made = new open_url_ano(t, 1000, address, target, label);
            made->set_duration(duration, 1000);
            *out = made;
            break;
        }
        case kind_pause: *out = new pause_ano(t, 1000, label); break;
        case kind_play: *out = new play_ano(t, 1000, label); break;
        case kind_poster_frame: *out = new poster_frame_ano(t, 1000, label); break;
        case kind_replace_movie: *out = new replace_movie_ano(t, 1000, address, label); break;
        default: break;
        }
        return;
    }
    // For an action the time field is hidden but was still filled when the annotation was shown,
    // so what is written back comes from that text.
    a->set_time(t, 1000);
    a->set_label(label);
    // Kinds that match none of these casts, such as keyframe, marker and pause, have only the time
    // and label set above.
    if (auto* c = dynamic_cast<chapter_ano*>(a)) {
        c->set_text(body.c_str());
    } else if (auto* x = dynamic_cast<text_ano*>(a)) {
        x->set_text(body.c_str());
        x->set_duration(duration, 1000);
    } else if (auto* g = dynamic_cast<go_to_time_ano*>(a)) {
        g->set_destination(destination, 1000);
    } else if (auto* u = dynamic_cast<open_url_ano*>(a)) {
        u->set_href(address);
        u->set_target(target);
        u->set_duration(duration, 1000);
    } else if (auto* m = dynamic_cast<replace_movie_ano*>(a)) {
        m->set_href(address);
    }
}

void win_events_detail_install()
{
    win_events_hook_table& hooks = win_events_hooks();
    // The hooks capture nothing and ask for the window's state at each call, so they stay valid
    // when the window is closed and made again.
    hooks.detail_create = [](int16_t top, int16_t left, int16_t bottom, int16_t right) {
        win_events_create_detail(win_events_now().window, gdi_rect{top, left, bottom, right});
    };
    hooks.detail_show = [](int16_t row) {
        win_events_state& s = win_events_now();
        // The row only decides between showing and clearing: a negative one passes null, which
        // empties the pane. The annotation itself comes from the state, so the selection must be
        // set before this hook is called.
        win_events_show_detail(s.window, &s.pane, row >= 0 ? s.selected : nullptr);
    };
    hooks.detail_apply = win_events_apply_detail;
    hooks.detail_draw = [] { win_events_draw_detail(win_events_now().window, &win_events_now().pane); };
}
