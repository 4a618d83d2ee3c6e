// The input window's texts: the information area's lines (reading method and duration, the
// current time, the video and sound lines) and the panels' titles, drawn through the program's
// fonts into the window's port.
#pragma once

#include "app/windows/input/win_in.h"
#include "platform/quicktime/qt_gworld.h"

#include <string>

// The lines the information area shows for the current source.
struct win_in_info_lines {
    std::string title;  // bold: the reading method and the duration
    std::string method;    // the reading method's name
    std::string duration;  // the duration's text, without its label
    std::string time;   // the view's current time ("" without a time line)
    std::string video;
    std::string sound;
};
win_in_info_lines win_in_info_text();

// The first line: the title from the left edge (28), the time right-aligned 16 pixels from the
// window's right edge. A title that would run into the time is shortened: first the duration's
// short label, then the reading method's name cut with "...", then the name left out.
struct win_in_title_line {
    std::string title;
    int32_t title_right = 0;
    int32_t time_left = 0;  // the window's right edge less 12 without a time
};
win_in_title_line win_in_lay_out_title(const std::string& method, const std::string& duration, const std::string& time,
                                       int32_t window_width);

// Draws the texts over the parts the window has painted.
void win_in_draw_texts(qt_gworld port, const win_in_layout& layout, bool still, bool info_open);
