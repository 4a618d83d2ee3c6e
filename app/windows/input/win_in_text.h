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
    std::string time;   // the view's current time ("" without a time line)
    std::string video;
    std::string sound;
};
win_in_info_lines win_in_info_text();

// Draws the texts over the parts the window has painted.
void win_in_draw_texts(qt_gworld port, const win_in_layout& layout, bool still, bool info_open);
