// Event-stream files (".kxes"): one "EventStream" element holding an annotation list in the
// annotation markup, with CR LF line ends.
#pragma once

#include "base/fsspec.h"

#include <cstdint>

class maml;

// The largest event-stream file the reader takes into memory.
inline constexpr int32_t eventstream_max_file_size = 64 * 1024 * 1024;

// Reads the file's events into `list`: with `add` false in place of its events, with `add` true
// beside them. Then moves the setting-like events into the current batch item's setting.
// Returns 0 (or the close result), -1 without a list, -999 after a reported error, or the
// unreported error of the size query.
int16_t eventstream_read_file(const fsspec* file, maml* list, bool add);

// Writes `list`, rescaled to milliseconds (and left so), as a new file. Returns the close
// result, -1 without a list, or -999 after a reported error. An existing file is refused.
int16_t eventstream_write_file(const fsspec* file, maml* list);
