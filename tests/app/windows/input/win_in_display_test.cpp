// The input window in the real program on a desktop (Xvfb with openbox, driven by xdotool):
// an entry of an ffmpeg-made movie with sound opened from the Windows menu's Source (Ctrl+R)
// shows its picture at Full, Half, Double and Fit size as reviewed, with its information area
// closed and opened by a click on its box; the arrow keys step the movie; closed and opened
// again it shows the frame it was left at, and Space plays it from there to its end; in and out
// points set from the Edit menu's keys give an output whose duration ffprobe reports as
// out - in.
#include "app/desktop_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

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

// As the shared check, but the reviewed pictures keep sixteen evenly spaced greys: a palette
// chosen for the picture loses the window's edge greys beyond the comparison's tolerance.
void expect_as_reviewed(const zt::temp_dir& dir, const std::vector<std::string>& names, const std::string& out)
{
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        for (const std::string& name : names)
            zt::run("convert " + quoted((dir / (name + ".png")).string()) + " -depth 4 " +
                    quoted((zt::fixture("desktop") / (name.substr(0, name.find('@')) + ".png")).string()));
        return;
    }
    desktop_script::expect_as_reviewed(dir, names, out);
}

}  // namespace

TEST(win_in_display, an_entry_opens_into_the_window_at_each_view_size)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg") || !zt::have_program("ffprobe"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i "
                      "sine=frequency=440:sample_rate=22050 -t 4 "
                      // Flat colours only, so that the reviewed pictures in sixteen greys hold them.
                      "-vf \"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" "
                      "-c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                      quoted((dir / "a.mov").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
                 "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "idle() { [ \"$(call IsIdle)\" = '(1,)' ]; }\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 760\n"
                 "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\" >> calls.txt\n"
                 // Shots of the frame with the input window's title bar blacked out: whether it is
                 // drawn active depends on when the window manager gets to it.
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^command 40058\" trace.txt' || echo 'Source did not run'\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
                 // On screen once the picture's black left stripe covers the frame's grey.
                 "drawn() { grab probe $wid '0,17 999,40'; [ \"$(convert probe.png -format '%[fx:int(255*p{20,60})]' info:)\" -lt 64 ]; }\n"
                 "until_true drawn || echo 'no picture drawn'\n"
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
    expect_as_reviewed(dir, {"input_full", "input_info_closed", "input_full@2", "input_half", "input_double", "input_fit", "input_stepped", "input_stepped@2", "input_played"}, out);
    const double duration = probed_duration(dir / "out");
    RecordProperty("output_seconds", std::to_string(duration));
    EXPECT_NEAR(duration, 2.0, 0.15) << out;
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

// A still picture's entry opens into the window with its picture at its own size, the short
// information area and no panels; the in and out point commands are greyed.
TEST(win_in_display, a_still_picture_opens_without_panels)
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
                 "drawn() { grab probe $wid '0,17 999,40'; [ \"$(convert probe.png -format '%[fx:int(255*p{20,60})]' info:)\" -lt 64 ]; }\n"
                 "until_true drawn || echo 'no picture drawn'\n"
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
    expect_as_reviewed(dir, {"input_still"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
