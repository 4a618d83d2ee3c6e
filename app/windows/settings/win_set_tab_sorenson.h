// The settings window's Sorenson Video tab (tab 6): the options of the professional edition
// of that compressor (faster encoding, temporal scalability, media key, watermark, image
// smoothing, the compressor's own options) and an information group for every other case.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

void win_set_sorenson_refresh(int16_t item);
void win_set_sorenson_changed(w32_hwnd window, int32_t id, int32_t value);
// Tests put a stand-in for the watermark's file dialog here (null: the real dialog): it gets
// the prompt and the filter and answers the chosen path, false when cancelled.
void win_set_sorenson_use_file_chooser(bool (*chooser)(const char* prompt, const char* filter, char* path, int32_t size));
