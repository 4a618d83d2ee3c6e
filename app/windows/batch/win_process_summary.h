// The settings summary box at the bottom of the batch window: a header with its title, the
// disclosure box and the preset bar, and, when expanded, one line per settings tab that the
// setting offers (the tab's title and a one-line summary of its options). The same lines fill
// the input window's information panels.
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <string>

struct window_record;
struct settings_record;

// Rows by tab, for erasing a line's area: tab 5 64 pixels, tab 8 40, every other 52.
int32_t win_process_summary_row_height(int tab);
inline constexpr int32_t win_process_summary_line_step = 17;

// The whole box, into the batch window's port.
void win_process_draw_summary_box();
// The lines of the expanded box; the tab whose line holds the point (both coordinates
// non-zero: a hit test only, nothing drawn), 0 for none.
int win_process_draw_summary(int32_t x, int32_t y);
void win_process_draw_empty_summary();
// An etched line across the box at y.
void win_process_summary_line(int32_t y);
// Expands or collapses the box, growing the window when the screen has room below.
void win_process_toggle_summary();
// The lines of `setting` (null: the current one) in `rect` of `window`, titles bold when
// asked, in `colour`: 0.
int16_t win_process_summary_draw(const settings_record* setting, window_record* window, const qt_rect& rect,
                                 bool bold, const qt_rgb_color& colour);

// What the box shows, for the checks: the tabs with a line, in order, as "title|text" lines.
std::string win_process_summary_shown();
// The longest start of `text` that fits `width` pixels in the lines' font, cut between
// characters.
std::string win_process_summary_fit(const std::string& text, int32_t width);
// The same, measured now.
std::string win_process_summary_fit_now(const std::string& text, int32_t width);
