// The Adjust tab (4) of the settings window: gamma, brightness, contrast, black and white
// restore, hue, saturation (groups 1 to 7) and up to four video effects (group 8).
#pragma once

#include "platform/win/win.h"

#include <cstdint>

// Stores one control change of the tab into the edited setting.
void win_set_adjust_changed(w32_hwnd window, int32_t id, int32_t value);
// Loads group `item` (1 to 8) from the edited setting and shows or hides its controls.
void win_set_adjust_refresh(int16_t item);
