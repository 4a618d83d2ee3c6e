// The Begin & End tab (9) of the settings window: video and audio fades, the start and end
// durations, high-quality first and last frames, the end-frame link, and the in and out points
// (groups 1 to 7).
#pragma once

#include "platform/win/win.h"

#include <cstdint>

// Applies one control change of the tab to the edited setting.
void win_set_begin_end_changed(w32_hwnd window, int32_t id, int32_t value);
// Shows or hides group `item` (1 to 7) and its controls for the edited setting and loads them.
void win_set_begin_end_refresh(int16_t item);

// A typed in or out point as the setting keeps it: the time read at `scale` units a second
// and written back in the normal form ("01:05:07.250"). False for a time that does not fit
// (it would be held at the largest time) or lies before the start; `out` (32 bytes) is then
// unchanged.
bool win_set_normal_time_code(const char* typed, int32_t scale, char* out);

// The longest end-frame link the tab keeps, in bytes: whole characters only.
inline constexpr size_t win_set_link_max = 255;
// `text` cut to at most `max` bytes at a character boundary.
size_t win_set_utf8_prefix(const char* text, size_t max);
