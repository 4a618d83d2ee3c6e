// The annotation track of a handed-over movie: the component's event-stream text, fetched
// through the reader when the track is initialised and kept as an annotation list, handed out
// one time group at a time. Times are the annotations' own, as the component wrote them.
#pragma once

#include "annotations/ano_track.h"
#include "annotations/maml.h"

#include <cstdint>

class kx_source;
class qt_src_rdr;

class qt_ipc_ano_track : public ano_track {
public:
    // The track of description `track` of `source`, whose reader must be a qt_src_rdr (a
    // kx_exception otherwise).
    qt_ipc_ano_track(kx_source* source, int32_t track);
    ~qt_ipc_ano_track() override;

    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return duration; }
    // The group of annotations at the earliest time not before `from` (rational comparison); the
    // cursor stays after the group, so rising queries walk the list once.
    bool get_next_annotations(const media_ano::rtn_time& from, media_ano::rtn_time& at,
                              std::vector<media_ano*>& out) override;

    // Records the source's time scale and duration as they are now.
    void analyze();
    // Reads the annotations through the reader (the track analyses first when it is not).
    void init();
    void uninit();
    void unanalyze();

    int32_t get_track_index() const { return track_index; }
    const maml& get_annotations() const { return annotations; }

private:
    int32_t track_index;
    qt_src_rdr* reader = nullptr;
    int32_t time_scale = 0;
    int32_t duration = 0;
    bool analyzed = false;
    maml annotations;
    maml::iterator cursor;
};
