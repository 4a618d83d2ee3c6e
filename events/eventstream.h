// The event stream of the source open in the input window: one process-wide annotation list,
// the current item's in and out points, and the moves of setting-like events (in point, out
// point, metadata) into the batch item's setting.
#pragma once

#include "annotations/maml.h"

#include <cstdint>

class kx_source;

extern maml g_event_stream;
// The current batch item's in and out points in 1/600 s, set by each output preparation.
extern int32_t g_event_in_point;
extern int32_t g_event_out_point;

// What the event stream needs of the batch queue, installed by it: the index of the current
// batch item, or a negative number when there is none.
struct eventstream_services {
    int32_t (*current_item)();
};
void eventstream_services_install(const eventstream_services* services);

void eventstream_clear_times();

// Appends clones of the annotations of the source's annotation track to `list`, in time
// order. Throws kx_exception (-2009) when the source names an annotation track it does not
// have; the list keeps what was appended before.
void eventstream_get_events(kx_source* source, maml* list);

// Moves in-point, out-point and metadata annotations of `list` into the current batch item's
// modified setting and deletes them; every other annotation is rescaled to milliseconds.
void eventstream_extract_item_settings(maml* list);

// Rescales every annotation of `list` to `new_scale`; a missing list does nothing.
void eventstream_rescale(int32_t new_scale, maml* list);
