// The input window closed by the batch run, in the real program on a desktop (Xvfb with openbox,
// xdotool, the automation server): the run closing the source the user had opened, to open the
// entry's own, asks nothing (closing asks only while a job encodes, which it would stop), and
// the job goes on to a whole output.
#include "app/desktop_script.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

using desktop_script::quoted;

TEST(win_in_close_during_run, the_run_opening_its_own_source_does_not_ask)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("gdbus") || !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30 -t 6 -c:v mjpeg -q:v 3 " +
                      quoted((dir / "a.mov").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
                 "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 760\n"
                 "mkdir out; echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) "
                 "$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
                 // The entry's source shown in the input window, then the batch started.
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
                 // Project › Encode: the first window the run shows is the lone entry's Save As,
                 // whose proposed name in the destination is taken.
                 "xdotool key ctrl+e; until_true '[ -n \"$(popup)\" ]'; n=$(xdotool getwindowname \"$(popup)\")\n"
                 "[ \"$n\" = 'Save As' ] || { echo \"asked at the start: $n\"; xdotool key Return; until_true '[ \"$(xdotool getwindowname \"$(popup)\")\" = \"Save As\" ]'; }\n"
                 "xdotool key Return\n"
                 "until_true 'grep -q \"^input window closed\" trace.txt' || echo 'the window stayed'\n"
                 "until_true '[ -z \"$(popup)\" ] && [ \"$(call IsIdle)\" = \"(1,)\" ]' || echo 'the batch did not end'\n"
                 "[ -n \"$(popup)\" ] && echo 'a note was shown'\n"
                 "quit\n");
    EXPECT_EQ(out.find("no window shown"), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_EQ(out.find("asked at the start"), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_EQ(out.find("the window stayed"), std::string::npos) << out;
    EXPECT_EQ(out.find("a note was shown"), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    // The job went on to the source's end: every frame of it is in the output.
    const zt::fs::path movie = dir / "out" / "a.mov";
    ASSERT_TRUE(zt::fs::exists(movie)) << out;
    std::string duration;
    zt::run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(movie.string()), &duration);
    EXPECT_NEAR(std::stod(duration.empty() ? "0" : duration), 6.0, 0.1) << out;
}

}  // namespace TEST_FILE_NAMESPACE
