// Where an annotation list goes when it is loaded into the procedural event table: each
// annotation's load hook names its event type and hands itself to the sink, which packs the
// record. Kinds the table has no type for add nothing.
#pragma once

#include <cstdint>

class media_ano;

// The table's event types, as its records store them.
enum : int16_t {
    event_type_marker = 0,
    event_type_open_url = 3,
    event_type_replace_movie = 4,
    event_type_hotspot = 5,
    event_type_pause = 6,
    event_type_play = 7,
    event_type_go_to_time = 8,
    event_type_caption = 9,
    event_type_timing = 10,
    event_type_chapter = 11,
    event_type_poster_frame = 12,
    event_type_metadata = 13,
    event_type_key_frame = 14,
};

class ano_table_sink {
public:
    virtual ~ano_table_sink() = default;
    // Adds the record of `a` as an event of `type`; a nonzero result ends the load.
    virtual int32_t add(int16_t type, const media_ano& a) = 0;

    // While one lives, the records added are the actions of the hotspot added before it.
    class action_scope {
    public:
        explicit action_scope(ano_table_sink& sink) : sink(sink) { ++sink.action_depth; }
        ~action_scope() { --sink.action_depth; }
        action_scope(const action_scope&) = delete;
        action_scope& operator=(const action_scope&) = delete;

    private:
        ano_table_sink& sink;
    };

protected:
    bool in_actions() const { return action_depth > 0; }

private:
    int32_t action_depth = 0;
};
