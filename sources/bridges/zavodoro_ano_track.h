// The annotation track of the editing-application source: the timeline's markers, read once
// through the bridge's reader when the source is analysed, as chapters, texts and web links
// at their times (1/600 second). A marker with none of the three is a time with no
// annotation; of two markers at one time the first is kept.
#pragma once

#include "annotations/ano_track.h"
#include "annotations/media_ano.h"

#include <cstdint>
#include <map>
#include <vector>

class kx_source;
class zavodoro_rdr;

class zavodoro_ano_track : public ano_track {
public:
    // The most markers the track reads from one timeline.
    static constexpr int32_t max_events = 100000;

    // The track of `source`, whose reader must be a zavodoro_rdr (a kx_exception otherwise).
    explicit zavodoro_ano_track(kx_source* source);
    ~zavodoro_ano_track() override;

    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return duration; }
    bool get_next_annotations(const media_ano::rtn_time& from, media_ano::rtn_time& at,
                              std::vector<media_ano*>& out) override;

    // Reads every marker through the reader. Throws the bridge's exception (-36) when the
    // reader fails, or when the markers' indexes do not rise or pass max_events.
    void read_events();
    void init() { initted = true; }
    void release_events();
    bool is_analyzed() const { return analyzed; }

private:
    struct ano_entry {
        media_ano::rtn_time time;
        std::vector<media_ano*> annotations;
    };
    struct time_less {
        bool operator()(const media_ano::rtn_time& a, const media_ano::rtn_time& b) const { return a < b; }
    };

    void add_event(const uint8_t* item);

    zavodoro_rdr* reader = nullptr;
    int32_t time_scale = 0;
    int32_t duration = 0;
    bool initted = false;
    bool analyzed = false;
    std::map<media_ano::rtn_time, ano_entry, time_less> time_map;
    media_ano::rtn_time last_entry_time{0, 600};
};
