// Importing an event-stream file (".kxes") as the current source's events.
#pragma once

#include "base/fsspec.h"

#include <cstdint>

// Reads the file into g_event_stream in place of its events (its in point, out point and
// metadata going into the current item's setting) and loads the same file into the event
// table. Returns the result of reading the list; a file that cannot be read leaves the table
// empty without a second report.
int16_t event_text_import_file(const fsspec* file);
