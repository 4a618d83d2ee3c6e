// The input window's three panels under the information area: the item's setting (its
// summary lines), the item's own changes to it (the summary of its own copy) and where its
// output goes (the destination's label, wrapped).
#pragma once

#include "app/windows/input/win_in.h"

#include <string>

struct window_record;
struct settings_record;

// The text the destination panel shows for a batch entry: the destination's label, or text
// 6028 for the default folder. "" for an index outside the batch.
std::string win_in_destination_text(int16_t index);

// Reads the item's own setting (its changes over the defaults) into `record`: the defaults
// when the item stores none. The setting the settings window may be editing is not touched.
int16_t win_in_load_item_changes(int16_t index, settings_record& record);

// The rectangle the summary lines take in a panel: the panel's frame inset by 4 and 2.
kx_rect win_in_panel_summary_rect(const win_in_panel& panel, int16_t width);

// Draws the panels' contents into the window's port over the panels drawn: the setting
// panel's summary (or text 4014 when the entry names no setting) and the changes panel's
// summary when they are open, and the destination text.
void win_in_draw_panel_contents(window_record* window, const win_in_layout& layout, int16_t item_index,
                                bool setting_open, bool changes_open);
