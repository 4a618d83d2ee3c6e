// The base of annotation tracks: a source's track of timed events, asked one time group at a
// time by the event-stream model.
#pragma once

#include "annotations/media_ano.h"
#include "framework/kx_track.h"

#include <vector>

class ano_track : public kx_track {
public:
    uint8_t get_media_type() override { return annotation; }
    const char* get_compression_name() override { return ""; }
    kx_track_config* get_default_config() override { return nullptr; }

    // The time group at the earliest time not before `from`: its time in `at` and its
    // annotations, in track order and still owned by the track, in `out`. A group may hold no
    // annotations (a bare marker time); the walk goes on after it. False when no group is left.
    virtual bool get_next_annotations(const media_ano::rtn_time& from, media_ano::rtn_time& at,
                                      std::vector<media_ano*>& out) = 0;
};
