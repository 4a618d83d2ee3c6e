// The event stream of the source open in the input window: one process-wide annotation list,
// the current item's in and out points, and the moves of setting-like events (in point, out
// point, metadata) into the batch item's setting.
#pragma once

#include "annotations/maml.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

class kx_source;

extern maml g_event_stream;
// The current batch item's in and out points in 1/600 s, set by each output preparation.
extern int32_t g_event_in_point;
extern int32_t g_event_out_point;

// What the event stream needs of the batch queue and the current source, installed by the
// batch queue. Each may be null: the step that needs it is then left out.
struct eventstream_services {
    // The index of the current batch item, or a negative number when there is none.
    int32_t (*current_item)() = nullptr;
    // The current item's companion event-stream file; false when it has none.
    bool (*item_events_file)(tb_fsspec* out) = nullptr;
    // Forgets the item's companion file, so that it is imported only once.
    int16_t (*forget_item_events_file)() = nullptr;
    // Puts the item's stored events into the list: 0, -1 when it has none, or an error.
    int16_t (*load_item_events)(maml* list) = nullptr;
    // Stores the list as the item's events: 0 or an error.
    int16_t (*store_item_events)(maml* list) = nullptr;
    // The source of the current source adapter; null when none is open.
    kx_source* (*current_source)() = nullptr;
};
void eventstream_services_install(const eventstream_services* services);
const eventstream_services* eventstream_installed_services();

void eventstream_clear_times();

// Told after g_event_stream is refilled for a newly opened source, so that an editor of the
// list lets go of what it held and shows the new list. Null: nobody is told.
void eventstream_set_refilled_notice(void (*notice)());
bool eventstream_refilled_notice_installed();

// Fills g_event_stream with the events of the current item's newly opened source: its
// companion event-stream file (imported once, then forgotten), else its stored events, else
// its source's annotation track; the file's and the track's events are stored with the item.
// In and out points and metadata go into the item's setting, and the event table is loaded
// from the list. Returns 0 or the first error of the import or the item's storage.
int16_t eventstream_read_source_events();

// Appends clones of the annotations of the source's annotation track to `list`, in time
// order. Throws kx_exception (-2009) when the source names an annotation track it does not
// have; the list keeps what was appended before.
void eventstream_get_events(kx_source* source, maml* list);

// Moves in-point, out-point and metadata annotations of `list` into the current batch item's
// modified setting and deletes them; every other annotation is rescaled to milliseconds.
void eventstream_extract_item_settings(maml* list);

// Rescales every annotation of `list` to `new_scale`; a missing list does nothing.
void eventstream_rescale(int32_t new_scale, maml* list);
