// The first line of the input window's information area, measured with the program's own fonts
// (DejaVu Sans, as on screen): the title never runs under the time text. A bridge's long
// reading method in the narrowest window (340) gets the short duration label and, when that is
// not enough, a cut name; the look of a movie's line is unchanged.
#include "app/windows/input/win_in_text.h"
#include "base/text_res.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

int32_t measured(const std::string& line, bool strong)
{
    gdi_text_size(strong ? 11 : 10);
    gdi_set_font_hdc(strong ? 0x200 : 0);
    return gdi_text_width(line.c_str());
}

TEST(win_in_title, the_title_keeps_clear_of_the_time_text)
{
    gdi_port* port = gdi_port_new(700, 40);
    ASSERT_NE(port, nullptr);
    gdi_port* saved = gdi_set_port(port);
    const std::string time = std::string(text_res_get(4010)) + "--:--:00.000";
    struct title_case {
        const char* method;
        const char* duration;
        bool with_time;
        int32_t width;
        std::string title;  // as drawn
    };
    const title_case cases[] = {
        // A movie in the narrowest window and a wide one: the whole title, as before.
        {"QuickTime", "04.000", true, 340, "QuickTime, Duration 04.000"},
        {"Zavodoro Export", "01.000", true, 660, "Zavodoro Export, Duration 01.000"},
        // The hand-overs in the narrowest window: the short label and a cut name.
        {"Zavodoro Export", "01.000", true, 340, "Zavodoro Exp..., Dur. 01.000"},
        {"QuickTime Export", "01:00:00.000", true, 340, "QuickT..., Dur. 01:00:00.000"},
        // Without a time the title takes the line.
        {"Zavodoro Export", "01.000", false, 340, "Zavodoro Export, Duration 01.000"},
    };
    for (const title_case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.duration + " at " + std::to_string(c.width));
        const std::string shown_time = c.with_time ? time : "";
        const win_in_title_line line = win_in_lay_out_title(c.method, c.duration, shown_time, c.width);
        const int32_t time_left = c.with_time ? c.width - 16 - measured(time, false) : c.width - 12;
        EXPECT_EQ(line.title, c.title);
        EXPECT_EQ(line.time_left, time_left);
        EXPECT_EQ(line.title_right, 28 + measured(line.title, true));
        EXPECT_LE(line.title_right + 4, line.time_left) << line.title_right << " " << line.time_left;
    }
    gdi_set_port(saved);
    gdi_port_dispose(port);
}

}  // namespace TEST_FILE_NAMESPACE
