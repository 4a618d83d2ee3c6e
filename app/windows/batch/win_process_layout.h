// The batch window's geometry and the texts and states it shows, worked out from plain values
// so that they hold with or without a window on a screen.
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <string>
#include <vector>

// The content area's fixed size and the list's share of it: the list sits below the preview
// and above the summary box, and the window is never lower than what shows them all.
inline constexpr int16_t win_process_width = 450;
inline constexpr int16_t win_process_min_height = 440;
// The settings editor 1 (the advanced settings window) keeps an expanded summary taller.
inline constexpr int16_t win_process_expanded_min_height = 520;

struct win_process_geometry {
    qt_rect status;    // the status box with the strip below it
    qt_rect text;      // where the status text is drawn (the box above the strip)
    qt_rect strip;
    qt_rect start;     // the Start and Stop buttons
    qt_rect stop;
    qt_rect preview_area;  // the largest preview, grown by 10 on every side
    qt_rect list;
    qt_rect summary;
    qt_rect disclosure;
    qt_rect preset_bar;
};
win_process_geometry win_process_layout(int16_t width, int16_t height, bool summary_expanded);

// Where the first entry's preview goes: the stock picture rectangle for no picture or a stock
// one, else the picture shrunk into 433 x 160 (never enlarged, aspect kept) and centred in the
// area whose top left is (15, 76).
qt_rect win_process_stock_rect();
qt_rect win_process_preview_rect(bool has_picture, bool stock, int32_t picture_width, int32_t picture_height);

// The strip's text: text 1970 for an empty batch; otherwise the statuses of the entries up to
// the preset's output count (the first entry's alone for a single setting, count 0), each
// numbered with text 23172 when the preset made more than one output, joined by ", ".
std::string win_process_strip_text(const std::vector<int16_t>& statuses, int32_t output_count);

// Start and Stop are enabled only in the front window of a program in the foreground, and
// then as the batch allows.
struct win_process_button_state {
    bool start;
    bool stop;
};
win_process_button_state win_process_buttons(bool front, bool foreground, bool can_start, bool can_stop);
