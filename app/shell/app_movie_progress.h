// The progress window of long operations on movie files (window 21000): QuickTime's movie
// progress procedure for the source movie and for movies flattened in place.
#pragma once

#include <cstdint>

// Message 0 opens the window; 1 shows, for a flatten (operation 1), text 23000 and the bar
// filled to percent / 65536; 2 closes it. While a test's modal hook is set, each message goes
// to it instead (kind "movie_progress", the text, the caption "open", "update" or "close",
// the percent as its type) and no window is shown. The result is always 0: the operation
// goes on.
int16_t qvr_movie_progress_proc(int16_t message, int16_t operation, uint32_t percent);
