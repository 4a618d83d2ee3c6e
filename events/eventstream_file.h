// Event-stream files (".kxes"): one "EventStream" element holding an annotation list in the
// annotation markup, with CR LF line ends.
#pragma once

#include "base/fsspec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class maml;

// The largest event-stream file the reader takes into memory.
inline constexpr int32_t eventstream_max_file_size = 64 * 1024 * 1024;

// Reads the whole file into `data` (at most eventstream_max_file_size bytes). Returns 0, the
// unreported error of the size query, or -999 after a report: message 1505 when it cannot be
// opened, `no_memory_message` when it does not fit in memory, 1506 when it cannot be read.
// `closed`, when given, receives the result of closing the file.
int16_t eventstream_file_contents(const fsspec* file, std::vector<char>& data, int16_t no_memory_message,
                                  int16_t* closed);

// Parses an EventStream document and reads the events of its last top-level "EventStream"
// element into `list`; false when it has no such element. An element the markup reader
// refuses (a time it cannot hold, say) is left out and the others are read: `left_out` then
// says so, for the caller to report. Throws the parser's exceptions (a kx_exception: the
// document is not XML) and std::bad_alloc.
bool eventstream_parse(const char* data, size_t size, maml* list, bool* left_out);

// Reports that an element of an event stream was left out (message 8007).
void eventstream_report_left_out();

// Reads the file's events into `list`: with `add` false in place of its events, with `add` true
// beside them. Then moves the setting-like events into the current batch item's setting.
// Returns 0 (or the close result), -1 without a list, -999 after a reported error, or the
// unreported error of the size query.
int16_t eventstream_read_file(const fsspec* file, maml* list, bool add);

// Writes `list`, rescaled to milliseconds (and left so), as a new file. Returns the close
// result, -1 without a list, or -999 after a reported error. An existing file is refused.
int16_t eventstream_write_file(const fsspec* file, maml* list);
