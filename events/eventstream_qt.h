// The event stream written into a QuickTime output movie as text tracks: the display texts
// as a caption track shown under the picture, the chapters as a disabled chapter track that
// the movie's first video (else sound) track names as its chapter list. The list must have
// been prepared for the output first: times and spans in the movie's time scale, relative
// to the output's start.
//
// After them come up to two invisible sprite tracks whose wired actions act while the movie
// plays: the "URL Track" (open-URL events) and the "Events Track" (go to time, pause, replace
// movie, and each hotspot as a clickable sprite over the picture whose child events run on a
// click). Each is a key sample at 0 and one override sample at each later time where an event
// starts or ends.
#pragma once

#include "annotations/maml.h"
#include "engine/qt_sprite/qt_sprite.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <memory>
#include <vector>

class qt_drawn_picture;
class hotspot_ano;

class eventstream_qt {
public:
    // Throws kx_exception (-50) without a movie or a list. `box` is moved to the origin.
    eventstream_qt(qt_out_movie movie, qt_rect box, maml* annotations);
    virtual ~eventstream_qt();
    eventstream_qt(const eventstream_qt&) = delete;
    eventstream_qt& operator=(const eventstream_qt&) = delete;

    // Each builds its track when the list has annotations of its kind and leaves the three
    // out-parameters untouched otherwise. 0, -1 when a track, its media or its handler cannot
    // be made, or the movie layer's error of a failed step; what was built stays in the movie.
    int16_t add_caption_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler);
    int16_t add_chapter_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler);
    // The sprite tracks; each is made only when the list has events of its kind, and gives its
    // track and media through the out-pointers that are not null. 0, -1 when the track, its
    // media or a picture cannot be made, or the error of a failed step.
    int16_t add_url_track(qt_out_track* track, qt_out_media* media);
    int16_t add_events_track(qt_out_track* track, qt_out_media* media);

    // One event of a sprite track: whether it counted as active before the change time being
    // processed and from it on; its sprite and image id (hotspots; others repeat the last
    // hotspot's, 1 before any); its event (none in the blank record 0).
    struct action_record {
        uint8_t state_before;
        uint8_t state_after;
        int16_t id;
        media_ano* annotation;
    };
    const std::vector<action_record>& action_table() const { return actions; }
    const std::vector<int32_t>& change_time_list() const { return change_times; }
    // "<url>", then "T<target>" when a target is given; "A" in front for autoload.
    static void make_href(bool autoload, const kx_string& url, const kx_string& target, kx_string* out);

private:
    int16_t add_action_track(qt_out_track* track, qt_out_media* media);
    void build_action_table();
    void build_change_times();
    int16_t create_sprite_track(qt_out_track* track, qt_out_media* media);
    int16_t build_key_sample(qt_atom_container sample);
    int16_t add_hotspot_sprite(qt_atom_container sample, action_record& record, int16_t visible, int16_t id);
    int16_t add_record_actions(qt_atom_container c, const action_record& record, int32_t t, qt_atom_type event);
    int32_t key_sample_duration();
    bool advance_states(int32_t t, int32_t* next);
    int16_t add_override_samples(qt_out_media media);
    int16_t set_sprite_media_atoms(qt_out_track track, qt_out_media media);
    std::unique_ptr<qt_drawn_picture> make_blank_picture();
    std::unique_ptr<qt_drawn_picture> make_hotspot_picture(const hotspot_ano* hotspot);
    int32_t start_of(const media_ano* a) const;
    int32_t end_of(const media_ano* a) const;
    bool active_at(const media_ano* a, int32_t t) const;

    int16_t add_text_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler);
    int16_t create_text_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler);
    int16_t text_track_height(int16_t font_number, int16_t point_size);
    void trim_caption_durations();
    int16_t add_text_sample(qt_out_track track, qt_out_media handler, const kx_string& text, int32_t duration);
    bool has_kind(int32_t kind);
    const kx_string& text_of(const media_ano* a) const;

    qt_out_movie movie;
    qt_rect box;
    maml* annotations;
    int32_t kind_filter = -1;
    int16_t font = 0;
    int16_t font_size = 0;
    int16_t justification = 1;
    int32_t display_flags = 4;
    // The sprite tracks.
    std::vector<action_record> actions;
    std::vector<int32_t> change_times;
    // The actions that start or end at each change time (by its place in change_times), and
    // those whose state changed at the last time advanced to, each in table order.
    std::vector<std::vector<uint32_t>> boundary_actions;
    std::vector<uint32_t> changed_actions;
    qt_atom_container sprite_atoms = nullptr;
    qt_atom_container override_atoms = nullptr;
    int32_t sample_format = 4;
};
