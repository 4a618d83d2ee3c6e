// Colour tables shown and saved as a swatch grid: 16 cells a row, one cell an entry, each
// edged in black at its bottom and right.
#pragma once

#include "base/fsspec.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>

// Creates an 8-bit buffer of `rect` with the table and paints its swatches. No table: 0 and
// no buffer; -1 without `out` or for a table of fewer than 3 or more than 256 entries.
int16_t ctable_make_swatch_gworld(qt_gworld* out, const qt_rect& rect, const qt_color_table* table);
// Writes the table's swatch grid (127 × 63) as an 8-bit bitmap file; -1 without a file or
// table, else the swatch's or the writer's error.
int16_t ctable_save(const fsspec* file, const qt_color_table* table);
