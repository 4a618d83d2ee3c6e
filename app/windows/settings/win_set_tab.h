// The settings tab table: one record per tab (1 output, 2 tracks, 3 image size and video
// processing, 4 video adjustments, 5 video encoding, 6 Sorenson options, 7 no panes, 8 audio,
// 9 begin and end, 10 QuickTime alternates, 11 metadata, 12 summary, 13 to 17 the batch
// window's preset tabs). The settings window draws its tab column and summary page from it and
// the batch window's summaries walk its visible tabs; every reader works the visible flags out
// again first, since they describe the setting examined last.
#pragma once

#include "controls/gdi_colors.h"

#include <cstdint>

inline constexpr int16_t win_set_tab_total = 17;
inline constexpr int16_t win_set_summary_tab = 12;
inline constexpr int16_t win_set_tab_titles = 3000;  // string list of the tab titles
inline constexpr int16_t win_set_tab_height = 20;
inline constexpr int16_t win_set_tab_step = 21;  // one pixel between stacked tabs
inline constexpr int16_t win_set_tab_width = 84;

struct win_set_tab {
    int16_t height = win_set_tab_height;
    char title[64] = {};
    gdi_rect rect{};
    gdi_rect summary_rect{};  // its box on the summary page, empty until drawn there
    uint8_t visible = 1;
    uint8_t redraw = 0;
};

// The table, tabs 1 to 17 at [0] to [16]; it lives for the whole run.
win_set_tab* win_set_tabs();
win_set_tab& win_set_tab_at(int16_t tab);  // tab 1 to 17

// Start-up: every tab visible, 20 high, not to be redrawn, titled from the string list (an
// item the list lacks leaves an empty title), placed in the column with no extra width.
void win_set_tabs_init();
// Stacks the visible tabs from y = 8, 21 apart, in the column that starts at dx + 209; hidden
// tabs take no space and get an empty rectangle.
void win_set_tabs_place(int16_t extra_width);
// Works the visible flags out for the copy `selector`: false, with the flags as they were,
// when the output's flags cannot be worked out.
bool win_set_tabs_recompute(uint8_t selector);
int16_t win_set_tabs_visible_count();
// The tab that should be current when `current` is: itself while visible, else the summary.
int16_t win_set_tab_fallback(int16_t current);
