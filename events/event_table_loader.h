// Filling the event table: from an annotation list (each annotation's load hook adds its
// record) or from an event-stream file (".kxes").
#pragma once

#include "base/fsspec.h"

#include <cstdint>

class maml;
struct event_table;

// Loads the annotations of `list`, in list order, into `table`: emptied first unless `keep`,
// its index rebuilt afterwards. A hotspot's actions follow it as its child records. Loading
// the global table puts the key-frame cursor on its first key frame.
void event_table_load_list(event_table* table, const maml& list, bool keep);

// Reads the event-stream file and loads its events into `table` (emptied first unless
// `keep`). Returns 0; -999 after a reported failure (1505 not opened, 1506 not read or too
// large, 8005 no "EventStream" element, 8006 a parse or markup error, which also empties the
// table); or the unreported error of the size query.
int16_t eventstream_load_table(const fsspec* file, event_table* table, bool keep);
