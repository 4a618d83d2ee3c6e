// The wired sprite tracks of eventstream_qt: the "URL Track" and the "Events Track".
#include "events/eventstream_qt.h"

#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/open_url_ano.h"
#include "annotations/replace_movie_ano.h"
#include "engine/qt_sprite/qt_drawn_picture.h"
#include "engine/qt_sprite/qt_image_compress.h"
#include "engine/qt_sprite/qt_wired.h"
#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : int32_t {
    kind_go_to_time = 1,
    kind_hotspot = 2,
    kind_open_url = 6,
    kind_pause = 8,
    kind_play = 9,
    kind_replace_movie = 11,
};
enum : int32_t { url_filter = kind_open_url, events_filter = -1 };

// Where the sprite tracks lie: in front of the picture (layer 0).
constexpr int16_t sprite_track_layer = -2;
// Normal speed as a 16.16 fixed-point rate; a rate of 0 is a pause.
constexpr int32_t rate_one = 0x10000;
// A play event belongs to a hotspot when its display flag is this.
constexpr int32_t hotspot_action_flag = 2;

enum : qt_atom_type {
    property_sample_format = 103,
    property_has_actions = 105,
    property_visible = 106,
};

const qt_rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
const qt_rgb_color yellow{0xFFFF, 0xFFFF, 0};

// A container that goes with the scope unless handed on.
struct container_owner {
    void operator()(char** c) const { qt_dispose_atom_container(c); }
};
using owned_container = std::unique_ptr<char*, container_owner>;

int16_t new_container(owned_container* out)
{
    qt_atom_container c = nullptr;
    if (int16_t rc = qt_new_atom_container(&c)) return rc;
    out->reset(c);
    return 0;
}

// A length-prefixed copy of a text of at most 255 bytes.
std::vector<uint8_t> length_prefixed(const std::string& text)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    std::vector<uint8_t> out(n + 1);
    out[0] = uint8_t(n);
    // With no text the vector has one element and out[1] does not exist, hence the guard.
    if (n > 0) std::memcpy(&out[1], text.data(), n);
    return out;
}

}  // namespace

// Both sprite tracks share actions, change_times and kind_filter, and each call rebuilds them, so
// action_table and change_time_list show the track attempted last.
int16_t eventstream_qt::add_url_track(qt_out_track* track, qt_out_media* media)
{
    kind_filter = url_filter;
    return add_action_track(track, media);
}

int16_t eventstream_qt::add_events_track(qt_out_track* track, qt_out_media* media)
{
    kind_filter = events_filter;
    return add_action_track(track, media);
}

int32_t eventstream_qt::start_of(const media_ano* a) const
{
    const int32_t scale = qt_out_movie_time_scale(movie);
    const media_ano::rtn_time& t = a->get_time();
    return t.scale == scale ? t.value : media_ano::rtn_time::rescale_value(t.value, t.scale, scale);
}

// The sum is made in 64 bits and clamped, so a start of 2147483000 with a span of 1000 ends at
// 2147483647 instead of wrapping to a negative time.
int32_t eventstream_qt::end_of(const media_ano* a) const
{
    const int32_t scale = qt_out_movie_time_scale(movie);
    const media_ano::rtn_time& d = a->get_effective_duration();
    const int32_t span = d.scale == scale ? d.value : media_ano::rtn_time::rescale_value(d.value, d.scale, scale);
    return int32_t(std::clamp<int64_t>(int64_t(start_of(a)) + span, INT32_MIN, INT32_MAX));
}

// The end is not part of the span: an event from 100 to 200 is active at 199 and no longer at 200.
bool eventstream_qt::active_at(const media_ano* a, int32_t t) const { return start_of(a) <= t && t < end_of(a); }

int16_t eventstream_qt::add_action_track(qt_out_track* track, qt_out_media* media)
{
    // The change times are taken from the table, and the key sample leaves the record states as
    // advance_states expects them, so table, times, key sample and override samples must come in
    // this order.
    build_action_table();
    build_change_times();
    // Record 0 is the blank sprite and is in every table, so a size of 1 means there is no event,
    // and no track is made.
    if (actions.size() <= 1) return 0;
    qt_out_track made = nullptr;
    qt_out_media made_media = nullptr;
    if (int16_t rc = create_sprite_track(&made, &made_media)) return rc;
    owned_container atoms, key;
    if (int16_t rc = new_container(&atoms)) return rc;
    if (int16_t rc = new_container(&key)) return rc;
    sprite_atoms = atoms.get();
    // Clears the borrowed pointer on every way out. It is declared after atoms and therefore runs
    // before that container is disposed.
    struct forget {
        qt_atom_container* slot;
        ~forget() { *slot = nullptr; }
    } forget_atoms{&sprite_atoms};
    if (int16_t rc = build_key_sample(key.get())) return rc;
    if (int16_t rc = qt_begin_out_media_edits(made_media)) return rc;
    if (int16_t rc = qt_add_atom_sample(made_media, key.get(), key_sample_duration(), true, nullptr)) return rc;
    if (int16_t rc = add_override_samples(made_media)) return rc;
    // The track ends at the last change time, or with the movie when there is none.
    if (int16_t rc = qt_insert_out_media(made, 0, 0, qt_out_media_duration(made_media))) return rc;
    if (int16_t rc = qt_end_out_media_edits(made_media)) return rc;
    if (int16_t rc = set_sprite_media_atoms(made, made_media)) return rc;
    if (track) *track = made;
    if (media) *media = made_media;
    return 0;
}

// Hotspots are numbered from 2 in list order, after the blank's 1. A list of pause, hotspot,
// go-to-time, hotspot gives the ids 1, 2, 2, 3. In the URL track each record keeps id 1.
void eventstream_qt::build_action_table()
{
    actions.clear();
    actions.push_back({0, 0, 1, nullptr});
    int16_t id = 1;
    for (uint32_t i = 0; i < annotations->size(); ++i) {
        media_ano* a = (*annotations)[i];
        const int32_t kind = a->get_kind();
        bool taken = false;
        if (kind_filter == url_filter) {
            taken = kind == kind_open_url;
        } else if (kind == kind_hotspot) {
            ++id;
            taken = true;
        } else {
            // Open-URL events are left to the URL track, and a play event counts only as a
            // hotspot's child.
            taken = kind == kind_go_to_time || kind == kind_pause || kind == kind_replace_movie;
        }
        // An event starting at exactly 0 begins switched on, since the key sample has to carry it.
        if (taken) actions.push_back({0, uint8_t(start_of(a) == 0 ? 1 : 0), id, a});
    }
}

// Events 0 to 100 and 50 to 100 give the change times 50 and 100; boundary_actions then holds
// record 2 for the first and records 1 and 2 for the second.
void eventstream_qt::build_change_times()
{
    change_times.clear();
    for (size_t i = 1; i < actions.size(); ++i) change_times.push_back(start_of(actions[i].annotation));
    for (size_t i = actions.size(); i-- > 1;) change_times.push_back(end_of(actions[i].annotation));
    std::sort(change_times.begin(), change_times.end());
    change_times.erase(std::unique(change_times.begin(), change_times.end()), change_times.end());
    // Time 0 belongs to the key sample and gets no override sample.
    std::erase(change_times, 0);
    boundary_actions.assign(change_times.size(), {});
    for (size_t i = 1; i < actions.size(); ++i) {
        const int32_t start = start_of(actions[i].annotation), end = end_of(actions[i].annotation);
        for (int32_t t : {start, end}) {
            const auto at = std::lower_bound(change_times.begin(), change_times.end(), t);
            if (at == change_times.end() || *at != t) continue;
            std::vector<uint32_t>& list = boundary_actions[size_t(at - change_times.begin())];
            // An event of no length has equal start and end; the test keeps it from being entered,
            // and later handled, twice at that time.
            if (list.empty() || list.back() != i) list.push_back(uint32_t(i));
        }
    }
}

int16_t eventstream_qt::create_sprite_track(qt_out_track* track, qt_out_media* media)
{
    *track = qt_new_out_track(movie, qt_fixed(uint16_t(box.right)) << 16, qt_fixed(uint16_t(box.bottom)) << 16, 0);
    if (!*track) return -1;
    qt_set_out_track_layer(*track, sprite_track_layer);
    if (qt_new_out_track_media(*track, tb_fourcc("sprt"), qt_out_movie_time_scale(movie)) != 0) return -1;
    *media = qt_out_track_media(*track);
    return *media ? 0 : -1;
}

// Images come first, then their groups, then the sprites that use them. A sprite names its image
// by number, and image ids run from 1 without a gap in the order of adding, so id and image number
// agree.
int16_t eventstream_qt::build_key_sample(qt_atom_container sample)
{
    std::unique_ptr<qt_drawn_picture> blank = make_blank_picture();
    if (!blank) return -1;
    const std::vector<uint8_t> blank_name = length_prefixed("Blank");
    if (int16_t rc = qt_sprite_add_image(sample, blank.get(), &white, actions[0].id, nullptr, blank_name.data()))
        return rc;
    for (size_t i = 1; i < actions.size(); ++i) {
        const action_record& r = actions[i];
        if (r.annotation->get_kind() != kind_hotspot) continue;
        // Names count hotspots from 1, so id 2 becomes Hotspot 1; from the 9999th on they share a
        // name.
        const std::string number = std::to_string(std::min<int32_t>(r.id - 1, 9999));
        const std::vector<uint8_t> name = length_prefixed("Hotspot " + number);
        std::unique_ptr<qt_drawn_picture> picture = make_hotspot_picture(static_cast<const hotspot_ano*>(r.annotation));
        if (!picture) return -1;
        if (int16_t rc = qt_sprite_add_image(sample, picture.get(), &white, r.id, nullptr, name.data())) return rc;
    }
    if (int16_t rc = qt_sprite_assign_image_groups(sample)) return rc;
    const int16_t hidden = 0, blank_image = 1;
    if (int16_t rc = qt_sprite_set_properties(sprite_atoms, nullptr, &hidden, nullptr, &blank_image, nullptr, nullptr,
                                              nullptr))
        return rc;
    if (int16_t rc = qt_sprite_add(sample, sprite_atoms, actions[0].id)) return rc;
    for (size_t i = 1; i < actions.size(); ++i) {
        action_record& r = actions[i];
        if (r.annotation->get_kind() != kind_hotspot) continue;
        const int16_t visible = r.state_after;
        r.state_before = uint8_t(visible);
        if (int16_t rc = add_hotspot_sprite(sample, r, visible, r.id)) return rc;
    }
    for (size_t i = 1; i < actions.size(); ++i) {
        action_record& r = actions[i];
        // Of the other events, just those starting at 0 are attached to the key sample, to act
        // when it loads.
        if (r.annotation->get_kind() == kind_hotspot || r.state_after != 1) continue;
        if (int16_t rc = add_record_actions(sample, r, 0, qt_event_frame_loaded)) return rc;
        // The flags are turned round because advance_states(0) copies state_after back and flips
        // it for a start at 0: the pair 1, 0 becomes 0, 1, which is on again.
        r.state_before = 1;
        r.state_after = 0;
    }
    return 0;
}

int16_t eventstream_qt::add_hotspot_sprite(qt_atom_container sample, action_record& record, int16_t visible,
                                           int16_t id)
{
    auto* hotspot = static_cast<hotspot_ano*>(record.annotation);
    const int16_t layer = int16_t(-hotspot->get_layer());
    const int16_t image = visible ? record.id : int16_t(1);
    if (int16_t rc = qt_sprite_set_properties(sprite_atoms, nullptr, &visible, &layer, &image, nullptr, nullptr,
                                              nullptr))
        return rc;
    // The click actions go into a copy, so they do not carry over to the next hotspot, which
    // reuses sprite_atoms.
    qt_atom_container copy = nullptr;
    if (int16_t rc = qt_copy_atom(sprite_atoms, qt_atom_root, &copy)) return rc;
    owned_container owner(copy);
    maml& children = hotspot->get_children();
    // Children are tested against the hotspot's start, so one whose own span does not cover that
    // time gets no click action.
    const int32_t at = start_of(hotspot);
    // A click action that cannot be added leaves the others.
    for (uint32_t i = 0; i < children.size(); ++i)
        add_record_actions(copy, {0, 0, 0, children[i]}, at, qt_event_mouse_click);
    return qt_sprite_add(sample, copy, id);
}

// Events that end are passed here as well as those that start, and active_at at time t tells them
// apart. The record's state flags are not consulted here; they decide which records are visited.
int16_t eventstream_qt::add_record_actions(qt_atom_container c, const action_record& record, int32_t t,
                                           qt_atom_type event)
{
    media_ano* a = record.annotation;
    const int32_t kind = a->get_kind();
    if (kind == kind_hotspot) {
        // A hotspot record shows or hides its image in an override sample; one among a
        // hotspot's children (id 0) adds nothing.
        if (record.id == 0 || !override_atoms) return 0;
        const int16_t image = active_at(a, t) ? record.id : int16_t(1);
        if (int16_t rc = qt_sprite_set_properties(override_atoms, nullptr, nullptr, nullptr, &image, nullptr, nullptr,
                                                  nullptr))
            return rc;
        return qt_sprite_add(c, override_atoms, record.id);
    }
    // This is how an ending event writes nothing: at 200, an event from 100 to 200 is no longer
    // active.
    if (!active_at(a, t)) return 0;
    kx_string href;
    switch (kind) {
    case kind_go_to_time: {
        const media_ano::rtn_time& d = static_cast<const go_to_time_ano*>(a)->get_destination();
        const int32_t scale = qt_out_movie_time_scale(movie);
        // The destination is converted to the movie's scale: 1500 in a scale of 1000 becomes 900
        // in one of 600.
        const int32_t to = d.scale == scale ? d.value : media_ano::rtn_time::rescale_value(d.value, d.scale, scale);
        return qt_wired_add_goto_time(c, qt_atom_root, event, to);
    }
    case kind_replace_movie:
        make_href(false, static_cast<const replace_movie_ano*>(a)->get_href(), "myself", &href);
        return qt_wired_add_goto_url(c, qt_atom_root, event, href.c_str());
    case kind_open_url: {
        const auto* url = static_cast<const open_url_ano*>(a);
        make_href(false, url->get_href(), url->get_target(), &href);
        return qt_wired_add_goto_url(c, qt_atom_root, event, href.c_str());
    }
    case kind_pause: return qt_wired_add_set_rate(c, qt_atom_root, event, 0);
    case kind_play:
        if (a->get_flag() != hotspot_action_flag) return 0;
        return qt_wired_add_set_rate(c, qt_atom_root, event, rate_one);
    default: return 0;
    }
}

void eventstream_qt::make_href(bool autoload, const kx_string& url, const kx_string& target, kx_string* out)
{
    kx_string text(autoload ? "A" : "");
    text += "<";
    text += url;
    text += ">";
    if (target.length() > 0) {
        text += "T<";
        text += target;
        text += ">";
    }
    *out = text;
}

int32_t eventstream_qt::key_sample_duration()
{
    return change_times.empty() ? qt_out_movie_duration(movie) : change_times.front();
}

// Moves the table to time t and puts the following change time in next. True means no sample is to
// begin at t: it is the last change time, is not in the list, or is 0 with nothing changing later.
bool eventstream_qt::advance_states(int32_t t, int32_t* next)
{
    *next = -1;
    if (t == 0) {
        // Every action's state is set afresh; after this, only the actions that start or end at
        // a time change their state there, so each later time touches only those.
        changed_actions.clear();
        for (size_t i = 1; i < actions.size(); ++i) {
            action_record& r = actions[i];
            r.state_before = r.state_after;
            const bool boundary = t == start_of(r.annotation) || t == end_of(r.annotation);
            r.state_after = boundary ? uint8_t(1 - r.state_before) : r.state_before;
            if (r.state_before != r.state_after) changed_actions.push_back(uint32_t(i));
        }
        if (change_times.empty()) return true;
        *next = change_times.front();
        return false;
    }
    // The records changed by the previous call settle first, so that state_before holds the value
    // they had going into t. The list is cleared only after it has been walked.
    for (uint32_t i : changed_actions) actions[i].state_before = actions[i].state_after;
    changed_actions.clear();
    const auto at = std::lower_bound(change_times.begin(), change_times.end(), t);
    if (at == change_times.end() || *at != t) return true;
    for (uint32_t i : boundary_actions[size_t(at - change_times.begin())]) {
        action_record& r = actions[i];
        r.state_after = uint8_t(1 - r.state_before);
        changed_actions.push_back(i);
    }
    // The last change time still updates the states, but there is no later one to give a sample
    // its length.
    if (at + 1 == change_times.end()) return true;
    *next = *(at + 1);
    return false;
}

// With change times 50, 100 and 180 the key sample lasts 50, override samples of 50 and 80 follow,
// and the loop stops at 180, where the media ends.
int16_t eventstream_qt::add_override_samples(qt_out_media media)
{
    int32_t prev = 0;
    if (advance_states(0, &prev)) return 0;
    // Properties left from the key sample must not get into the overrides, which carry only what
    // changes.
    qt_remove_children(sprite_atoms, qt_atom_root);
    for (;;) {
        int32_t next = -1;
        if (advance_states(prev, &next)) return 0;
        owned_container overrides;
        if (int16_t rc = new_container(&overrides)) return rc;
        // Set only while one override sample is built; add_record_actions takes a null here as the
        // sign to leave hotspots out.
        override_atoms = overrides.get();
        struct forget {
            qt_atom_container* slot;
            ~forget() { *slot = nullptr; }
        } forget_overrides{&override_atoms};
        for (uint32_t i : changed_actions) {
            const action_record& r = actions[i];
            if (int16_t rc = add_record_actions(sprite_atoms, r, prev, qt_event_frame_loaded)) return rc;
        }
        int64_t reported = -1;
        if (int16_t rc = qt_add_atom_sample(media, sprite_atoms, next - prev, false, &reported)) return rc;
        qt_remove_children(sprite_atoms, qt_atom_root);
        // Samples lie end to end, so the reported start is normally prev. If it differs, the loop
        // goes on from where the sample really ended, and stops when that is not a change time.
        if (reported == prev) {
            prev = next;
        } else {
            prev = int32_t(reported + (next - prev));
            if (!std::binary_search(change_times.begin(), change_times.end(), prev)) return 0;
        }
    }
}

int16_t eventstream_qt::set_sprite_media_atoms(qt_out_track track, qt_out_media media)
{
    owned_container properties;
    if (int16_t rc = new_container(&properties)) return rc;
    const uint8_t invisible = 0, has_actions = 1;
    uint8_t format[4];
    // Atom data is big-endian whatever the byte order of the machine.
    put_be32(format, uint32_t(sample_format));
    if (int16_t rc = qt_insert_child(properties.get(), qt_atom_root, property_visible, 1, 1, 1, &invisible, nullptr))
        return rc;
    if (int16_t rc = qt_insert_child(properties.get(), qt_atom_root, property_has_actions, 1, 1, 1, &has_actions, nullptr))
        return rc;
    if (int16_t rc = qt_insert_child(properties.get(), qt_atom_root, property_sample_format, 1, 1, 4, format, nullptr))
        return rc;
    // The container is a handle, so its bytes are looked up after the last insertion, which may
    // have moved them.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*properties.get());
    if (int16_t rc = qt_set_out_media_property_atom(
            media, std::vector<uint8_t>(bytes, bytes + tb_get_handle_size(properties.get()))))
        return rc;
    const char* name = kind_filter == url_filter ? "URL Track" : "Events Track";
    return qt_add_out_track_user_data(track, tb_fourcc("name"),
                                      std::vector<uint8_t>(name, name + std::strlen(name)));
}

std::unique_ptr<qt_drawn_picture> eventstream_qt::make_blank_picture()
{
    auto picture = std::make_unique<qt_drawn_picture>(box);
    picture->erase_rect(box, white);
    return picture;
}

std::unique_ptr<qt_drawn_picture> eventstream_qt::make_hotspot_picture(const hotspot_ano* hotspot)
{
    // Drawn at the full frame size, so a shape keeps its own coordinates and the sprite needs no
    // offset.
    auto picture = std::make_unique<qt_drawn_picture>(box);
    picture->erase_rect(box, white);
    const hotspot_ano::hotspot_shape* shape = hotspot->get_shape();
    // A hotspot without a shape keeps the plain white image, which is still added so that later
    // images keep their numbers.
    if (!shape) return picture;
    switch (shape->get_kind()) {
    case 0:
    case 1: {
        // A rectangle keeps x before y: left, top, right, bottom.
        const auto* r = static_cast<const hotspot_ano::hotspot_rect*>(shape);
        const qt_rect area{r->top, r->left, r->bottom, r->right};
        if (shape->get_kind() == 0) picture->paint_rect(area, yellow);
        else picture->paint_oval(area, yellow);
        break;
    }
    case 2: {
        const auto* p = static_cast<const hotspot_ano::hotspot_poly*>(shape);
        if (p->xs.empty() || p->xs.size() != p->ys.size()) break;
        std::vector<qt_point> points;
        for (size_t i = 0; i < p->xs.size(); ++i) points.push_back({p->ys[i], p->xs[i]});
        picture->paint_poly(points, yellow);
        break;
    }
    default: break;
    }
    return picture;
}
