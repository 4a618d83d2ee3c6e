// Tab 10 of the settings window: the output as one alternate of a reference movie (connection
// speed, language, platform, quality, processor speed, version, the alternates' path and
// fallback). Items 1 to 8. The settings model offers the tab for no setting today, so it runs
// without a window too.
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <string>
#include <vector>

void win_set_alternates_refresh(int16_t item);
void win_set_alternates_changed(w32_hwnd window, int32_t id, int32_t value);

// The processor-speed pop-up of item 5 for the speed its field holds: the five named speeds,
// after the number itself and a separator when it is none of them; the matching entry is
// selected. A field that holds no speed from 0 to 32767 is refused: it shows the stored speed
// again.
void win_set_speed_menu();
// The pop-up's entries and selected entry (1-based) for a speed.
std::vector<std::string> win_set_speed_menu_entries(int32_t speed, int16_t* selected);
