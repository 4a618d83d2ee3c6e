// Tab 11 of the settings window: the texts written into the output (title, author,
// copyright, album, software) and up to twenty further entries, each of an annotation kind.
// Items 1 to 25; texts are UTF-8, at most 127 bytes each.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

void win_set_metadata_refresh(int16_t item);
void win_set_metadata_changed(w32_hwnd window, int32_t id, int32_t value);
