// The Edit menu's Clear In/Out Points on the input window in the real program on a desktop
// (Xvfb with openbox, driven by xdotool): in and out points set from the keyboard, then cleared
// from the menu, give an output as long as the whole source, by ffprobe.
#include "win_in_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using desktop_script::quoted;

TEST(win_in_range_display, clearing_in_and_out_encodes_the_whole_source)
{
    if (!win_in_desktop::have_tools(true))
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_in_desktop::make_flat_movie(dir / "a.mov", 4), 0);
    std::string source_seconds;
    zt::run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted((dir / "a.mov").string()),
            &source_seconds);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened() + win_in_desktop::until_drawn +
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
    const double seconds = win_in_desktop::probed_duration(dir / "out");
    RecordProperty("source_seconds", source_seconds);
    RecordProperty("output_seconds", std::to_string(seconds));
    EXPECT_NEAR(seconds, std::atof(source_seconds.c_str()), 0.15) << out;
}

}  // namespace TEST_FILE_NAMESPACE
