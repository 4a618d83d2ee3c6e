// The File menu's Flatten command: a flattened copy of the open source movie, or the movies of
// the selected batch items flattened in place.
#pragma once

#include <cstdint>

// Saves the source movie as a flattened copy under a name the user gives: 0, -1 (no source,
// or cancelled) or -999 after a report (the copy would replace the source; the flatten failed).
int16_t qt_media_save_copy();
// Flattens in place the QuickTime movies among the selected batch items (status 5, then 15,
// or 14 when one fails); other files are passed over. 0 or the error of reading an item.
int16_t qtmedia_flat_list();
// The menu command: a copy when the source can be saved, else, on the user's yes, the list.
void cmd_flatten_movies();
