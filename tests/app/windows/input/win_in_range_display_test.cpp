// The Edit menu's Clear In/Out Points on the input window in the real program on a desktop
// (Xvfb with openbox, driven by xdotool): in and out points set from the keyboard, then cleared
// from the menu, give an output as long as the whole source, by ffprobe.
#include "app/desktop_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

double output_seconds(const zt::fs::path& folder)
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

}  // namespace

TEST(win_in_range_display, clearing_in_and_out_encodes_the_whole_source)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg") || !zt::have_program("ffprobe"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i "
                      "sine=frequency=440:sample_rate=22050 -t 4 "
                      "-vf \"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" "
                      "-c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                      quoted((dir / "a.mov").string())),
              0);
    std::string source_seconds;
    zt::run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted((dir / "a.mov").string()),
            &source_seconds);
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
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
                 "until_true drawn || echo 'no picture drawn'\n"
                 // In at 1.0 s, out at 3.0 s, then Edit > Clear In/Out Points.
                 "for i in $(seq 10); do xdotool key Right; done\nxdotool key ctrl+bracketleft\n"
                 "for i in $(seq 20); do xdotool key Right; done\nxdotool key ctrl+bracketright\n"
                 "sleep 0.5\nxdotool key alt+e\nsleep 0.7\nxdotool key e\n"
                 "until_true 'grep -qx \"command 40066\" trace.txt' || echo 'Clear In/Out did not run'\n"
                 "mkdir -p \"$PWD/out\"\n"
                 "echo \"$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
                 "$(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true '[ -n \"$(ls -A out)\" ] && idle' || echo 'the job does not end'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    const double seconds = output_seconds(dir / "out");
    RecordProperty("source_seconds", source_seconds);
    RecordProperty("output_seconds", std::to_string(seconds));
    EXPECT_NEAR(seconds, std::atof(source_seconds.c_str()), 0.15) << out;
}

}  // namespace TEST_FILE_NAMESPACE
