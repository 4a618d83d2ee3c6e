// The input window's mouse in the real program on a desktop (Xvfb with openbox, driven by
// xdotool): a right-click shows the Project Window Menu, whose Set In Point and Set Out Point
// give an output whose duration ffprobe reports as out - in, and whose in and out commands are
// greyed for a still picture as on the menu bar; a drag along the controller's slider shows the
// picture of each place it passes and stops where the button is let go.
#include "win_in_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using win_in_desktop::expect_in_greys;

// The program with the movie's entry open in the input window at Full size.
std::string opened() { return win_in_desktop::opened() + win_in_desktop::until_drawn; }

}  // namespace

TEST(win_in_menu_display, the_context_menu_sets_in_and_out_points_for_the_encode)
{
    if (!win_in_desktop::have_tools(true))
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    // Four seconds in flat colours, the frame number drawn large.
    ASSERT_EQ(win_in_desktop::make_flat_movie(dir / "a.mov", 4), 0);
    const std::string out = desktop_script::run_desktop(
        dir, opened() +
                 // One second in by ten steps of the right arrow, then the menu on the picture.
                 "for i in $(seq 10); do xdotool key Right; done\n"
                 "xdotool mousemove --window $wid 120 150 click 3\n"
                 "until_true '[ -n \"$(popup)\" ]' || echo 'no menu'\n"
                 "shot input_context_menu\n"
                 "xdotool key i\n"
                 "until_true 'grep -q \"^command 40038$\" trace.txt' || echo 'no in point'\n"
                 // Two seconds on: the out point.
                 "for i in $(seq 20); do xdotool key Right; done\n"
                 "xdotool mousemove --window $wid 120 150 click 3\n"
                 "until_true '[ -n \"$(popup)\" ]' || echo 'no menu again'\n"
                 // "u" is Double Size's letter too: the arrow keys choose.
                 "xdotool key --delay 80 Down Down Return\n"
                 "until_true 'grep -q \"^command 40039$\" trace.txt' || echo 'no out point'\n"
                 "xdotool mousemove 1000 760\n"
                 "shot input_context_in_out $wid '0,17 999,40'\n"
                 "mkdir -p \"$PWD/out\"\n"
                 "echo \"$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
                 "$(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true '[ -n \"$(ls -A out)\" ] && idle' || echo 'the job does not end'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"input_context_menu", "input_context_in_out"}, out);
    const double duration = win_in_desktop::probed_duration(dir / "out");
    RecordProperty("output_seconds", std::to_string(duration));
    EXPECT_NEAR(duration, 2.0, 0.15) << out;
}

TEST(win_in_menu_display, a_still_pictures_menu_greys_the_in_and_out_points)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_in_desktop::make_flat_still(dir / "s.png"), 0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened({.file = "s.png"}) +
                 "sleep 0.5\nxdotool mousemove --window $wid 120 150 click 3\n"
                 "until_true '[ -n \"$(popup)\" ]' || echo 'no menu'\n"
                 "shot input_context_menu_still\n"
                 "xdotool key Escape\nuntil_true '[ -z \"$(popup)\" ]' || echo 'the menu stays'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"input_context_menu_still"}, out);
}

TEST(win_in_menu_display, a_slider_drag_shows_each_place_and_stops_where_let_go)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_in_desktop::make_flat_movie(dir / "a.mov", 4), 0);
    const std::string out = desktop_script::run_desktop(
        dir, opened() +
                 // Pressed on the slider's thumb at the start, moved right in steps with the button
                 // held (a shot on the way), let go further on.
                 "xdotool mousemove --window $wid 40 297 mousedown 1\nsleep 0.3\n"
                 "for x in 60 90 120 150 180; do xdotool mousemove --window $wid $x 297; sleep 0.1; done\n"
                 "shot input_slider_held $wid '0,17 999,40'\n"
                 "grep -c '^input slider released' trace.txt\n"
                 "for x in 210 250; do xdotool mousemove --window $wid $x 297; sleep 0.1; done\n"
                 "xdotool mouseup 1\n"
                 "until_true 'grep -q \"^input slider released\" trace.txt' || echo 'the drag did not end'\n"
                 "xdotool mousemove 1000 760\n"
                 "shot input_slider_let_go $wid '0,17 999,40'\n"
                 "sed -n 's/^input slider released at //p' trace.txt\n"
                 "quit\n");
    // Still held at the first shot; let go at 250, about three-quarters along the slider.
    ASSERT_EQ(out.substr(0, 2), "0\n") << out << desktop_script::logs(dir);
    const int32_t released = std::atoi(out.substr(2).c_str());
    RecordProperty("released_at", std::to_string(released));
    EXPECT_GT(released, 2500);
    EXPECT_LT(released, 3200);
    EXPECT_EQ(out.substr(out.find('\n', 2) + 1), "exit=0\n") << desktop_script::logs(dir);
    expect_in_greys(dir, {"input_slider_held", "input_slider_let_go"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
