// The input window's mouse in the real program on a desktop (Xvfb with openbox, driven by
// xdotool): a right-click shows the Project Window Menu, whose Set In Point and Set Out Point
// give an output whose duration ffprobe reports as out - in, and whose in and out commands are
// greyed for a still picture as on the menu bar; a drag along the controller's slider shows the
// picture of each place it passes and stops where the button is let go.
#include "app/desktop_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

void expect_in_greys(const zt::temp_dir& dir, const std::vector<std::string>& names, const std::string& out)
{
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        for (const std::string& name : names)
            zt::run("convert " + quoted((dir / (name + ".png")).string()) + " -depth 4 " +
                    quoted((zt::fixture("desktop") / (name + ".png")).string()));
        return;
    }
    desktop_script::expect_as_reviewed(dir, names, out);
}

double probed_duration(const zt::fs::path& folder)
{
    if (!zt::fs::is_directory(folder))
        return -1;
    for (const auto& entry : zt::fs::directory_iterator(folder)) {
        std::string out;
        zt::run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(entry.path().string()), &out);
        return std::atof(out.c_str());
    }
    return -1;
}

// A four-second movie in flat colours, its frame number drawn large.
void make_movie(const zt::temp_dir& dir)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i "
                      "sine=frequency=440:sample_rate=22050 -t 4 "
                      "-vf \"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" "
                      "-c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                      quoted((dir / "a.mov").string())),
              0);
}

// The program with the movie's entry open in the input window at Full size.
std::string opened()
{
    return std::string(desktop_script::take_shot) +
           "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
           "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
           "idle() { [ \"$(call IsIdle)\" = '(1,)' ]; }\n"
           "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
           "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
           "xdotool mousemove 1000 760\n"
           "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\" >> calls.txt\n"
           "xdotool key ctrl+r\n"
           "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
           "drawn() { grab probe $wid '0,17 999,40'; [ \"$(convert probe.png -format '%[fx:int(255*p{20,60})]' info:)\" -lt 64 ]; }\n"
           "until_true drawn || echo 'no picture drawn'\n";
}

}  // namespace

TEST(win_in_menu_display, the_context_menu_sets_in_and_out_points_for_the_encode)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg") || !zt::have_program("ffprobe"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    make_movie(dir);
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
    const double duration = probed_duration(dir / "out");
    RecordProperty("output_seconds", std::to_string(duration));
    EXPECT_NEAR(duration, 2.0, 0.15) << out;
}

TEST(win_in_menu_display, a_still_pictures_menu_greys_the_in_and_out_points)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1 -vf "
                      "\"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" " +
                      quoted((dir / "s.png").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
                 "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 760\n"
                 "echo \"$(call AddFile \"'$PWD/s.png'\") $(call SelectAll)\" >> calls.txt\n"
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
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
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    make_movie(dir);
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
