// Tab 1 of the settings window: the output format and the format's file options (RealMedia
// compatibility and streaming, file suffix, QuickTime streaming and playback, server paths
// with their reference files, AVI interleaving, MP3 flags, MPEG multiplexing and Video CD).
// Items 1 to 22; the format pop-up lists the format list of engine/export/qtx_format_list.h.
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <string>

void win_set_output_refresh(int16_t item);
void win_set_output_changed(w32_hwnd window, int32_t id, int32_t value);

// Makes the edited setting's output the format of entry `position` (1-based) of the format
// list, with its codecs, sizes and suffix made consistent with it; refreshes and re-stacks the
// tab. Choosing the format already set does nothing, except for an export component, which is
// always taken again.
void win_set_output_choose_format(int16_t position);
// The position of the edited setting's format in the list, 0 when it is not listed.
int16_t win_set_output_format_position();

// Whether entry `position` of the format pop-up can be chosen: Real only while RealMedia
// output is available (separators are never chosen).
bool win_set_output_format_entry_enabled(int16_t position);

// A typed file suffix the output name can carry: at most 31 bytes, no "/" or NUL, not "." or
// "..".
bool win_set_output_suffix_acceptable(const std::string& suffix);

// Whether RealMedia output can be chosen; tests stand a double in (null: the real answer).
void win_set_output_real_available_hook(bool (*available)());

// Tabs 1, 2, 10 and 11 take their places in the panes' dispatch table, and the format list
// starts from its fixed entries (before the media layer adds its export components).
void win_set_tab_output_install();
