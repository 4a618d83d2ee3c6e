// The summary page (tab 12): one box per visible tab 1 to 11, 40 pixels high and 41 apart from
// the pane's top, with the tab's title and the edited setting's text for it; a click on a box
// opens its tab. A box whose text would pass the pane's bottom gets none, and the space below
// the last whole box says the window is too small.
#pragma once

#include "controls/gdi_colors.h"

#include <cstdint>
#include <vector>

struct win_set_summary_box {
    int16_t tab = 0;
    gdi_rect box{};
    gdi_rect text{};
    bool has_text = false;
};

// The boxes for the pane and the tabs' visible flags (tabs 1 to 11), and where the rest of the
// pane begins (its bottom when every box is whole).
std::vector<win_set_summary_box> win_set_summary_layout(const gdi_rect& pane, const bool* visible,
                                                        int32_t* rest_top);
// Draws the page into the current port and records each box as its tab's summary rect.
void win_set_draw_summary();
