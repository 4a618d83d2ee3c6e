// The input window's panels in the real program on a desktop (Xvfb with openbox, driven by
// xdotool): opened by their disclosure boxes, the setting panel shows the summary lines of the
// entry's setting, the changes panel those of the entry's own copy, and the destination panel
// where the output goes.
#include "win_in_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;
using win_in_desktop::expect_in_greys;

}  // namespace

TEST(win_in_panels_display, open_panels_show_the_setting_its_changes_and_the_destination)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i "
                      "sine=frequency=440:sample_rate=22050 -t 2 -c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                      quoted((dir / "a.mov").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened({.calls = " $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
                                               "$(call SetDestination \"'/var/tmp/Zentrel Output/'\")"}) +
                 "sleep 0.5\nxdotool key ctrl+0\nsleep 0.7\n"
                 "box() { xdotool mousemove --window $wid $1 $2 click 1; sleep 0.7; xdotool mousemove 1000 760; }\n"
                 // The info area closed, then the setting panel opened under it, then the changes
                 // panel under that.
                 "box 21 197\nbox 21 217\nbox 21 397\n"
                 "shot input_panels_open $wid '0,17 999,40'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"input_panels_open"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
