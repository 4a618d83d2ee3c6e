// The input window in the real program on a desktop (Xvfb with openbox, driven by xdotool):
// an entry of an ffmpeg-made movie with sound opened from the Windows menu's Source (Ctrl+R)
// shows its picture at Full, Half, Double and Fit size as reviewed, with its information area
// closed and opened by a click on its box; the arrow keys step the movie; closed and opened
// again it shows the frame it was left at, and Space plays it from there to its end; in and out
// points set from the Edit menu's keys give an output whose duration ffprobe reports as
// out - in.
#include "win_in_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using win_in_desktop::expect_in_greys;

}  // namespace

TEST(win_in_display, an_entry_opens_into_the_window_at_each_view_size)
{
    if (!win_in_desktop::have_tools(true))
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_in_desktop::make_flat_movie(dir / "a.mov", 4), 0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened() +
                 // Source (Ctrl+R) ran as a command.
                 "until_true 'grep -q \"^command 40058\" trace.txt' || echo 'Source did not run'\n" +
                 win_in_desktop::until_drawn +
                 // Shots of the frame with the input window's title bar blacked out: whether it is
                 // drawn active depends on when the window manager gets to it.
                 "shot input_full $wid '0,17 999,40'\n"
                 // A click on the information area's box closes it, a second opens it again.
                 "xdotool mousemove --window $wid 21 319 click 1\nshot input_info_closed $wid '0,17 999,40'\n"
                 "xdotool mousemove --window $wid 21 319 click 1\nshot input_full@2 $wid '0,17 999,40'\n"
                 "xdotool mousemove 1000 760\n"
                 "xdotool key ctrl+0\nshot input_half $wid '0,17 999,40'\n"
                 "xdotool key ctrl+2\nshot input_double $wid '0,17 999,40'\n"
                 "xdotool key ctrl+3\nshot input_fit $wid '0,17 999,40'\n"
                 "xdotool key ctrl+1\n"
                 // One second in by ten steps of the right arrow: the in point; two more: the out.
                 "for i in $(seq 10); do xdotool key Right; done\nxdotool key ctrl+bracketleft\n"
                 "for i in $(seq 20); do xdotool key Right; done\nxdotool key ctrl+bracketright\n"
                 "shot input_stepped $wid '0,17 999,40'\n"
                 // Closed (Ctrl+F4) and opened again, it shows the frame it was left at.
                 "xdotool key ctrl+F4\nuntil_true '! drawn' || echo 'the window did not close'\n"
                 "xdotool key ctrl+r\n"
                 "until_true '[ \"$(grep -c \"^input window shown\" trace.txt)\" -ge 2 ]' || echo 'not shown again'\n"
                 "until_true drawn || echo 'no picture drawn again'\n"
                 "shot input_stepped@2 $wid '0,17 999,40'\n"
                 // Space plays from there to the end, where the view stops by itself.
                 "xdotool key space\n"
                 "until_true 'grep -q \"^input view stopped\" trace.txt' || echo 'the view did not stop'\n"
                 "shot input_played $wid '0,17 999,40'\n"

                 "mkdir -p \"$PWD/out\"\n"
                 "echo \"$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
                 "$(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true '[ -n \"$(ls -A out)\" ] && idle' || echo 'the job does not end'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"input_full", "input_info_closed", "input_full@2", "input_half", "input_double", "input_fit", "input_stepped", "input_stepped@2", "input_played"}, out);
    const double duration = win_in_desktop::probed_duration(dir / "out");
    RecordProperty("output_seconds", std::to_string(duration));
    EXPECT_NEAR(duration, 2.0, 0.15) << out;
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

// A still picture's entry opens into the window with its picture at its own size, the short
// information area and no panels; the in and out point commands are greyed.
TEST(win_in_display, a_still_picture_opens_without_panels)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_in_desktop::make_flat_still(dir / "s.png"), 0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened({.file = "s.png"}) + win_in_desktop::until_drawn +
                 "shot input_still $wid '0,17 999,40'\n"
                 // A still has no time: Set In and Set Out are greyed and do nothing.
                 "xdotool key ctrl+bracketleft ctrl+bracketright\n"
                 "until_true '[ $(grep -c \"^command 4003[89]\" trace.txt) -ge 2 ]' || echo 'the keys did not arrive'\n"
                 "grep \"^command 4003[89]\" trace.txt\n"
                 // File > Close is on with the input window in front, and closes it.
                 "xdotool key alt+f c\n"
                 "until_true 'grep -q \"^command 40025\" trace.txt' || echo 'Close did not run'\n"
                 "grep \"^command 40025\" trace.txt\n"
                 "until_true 'grep -q \"^input window closed\" trace.txt' || echo 'the window stayed'\n"
                 "quit\n");
    EXPECT_EQ(out, "command 40038 greyed\ncommand 40039 greyed\ncommand 40025\nexit=0\n")
        << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"input_still"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
