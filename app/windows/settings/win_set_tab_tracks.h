// Tab 2 of the settings window: per kind of source track, copied or processed and preloaded;
// for AVI output the same choice for its video and audio streams. Items 1 to 14. The settings
// model offers the tab for no setting today, so it runs without a window too.
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <string>

void win_set_tracks_refresh(int16_t item);
void win_set_tracks_changed(w32_hwnd window, int32_t id, int32_t value);

// The type an other-tracks field's text gives: its first four characters, blank-padded, first
// character in the low byte. False when one of the first four is not a one-byte character (the
// type field stores four bytes, never part of a character).
bool win_set_tracks_type_from_text(const std::string& text, uint32_t* type);
