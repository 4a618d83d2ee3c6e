// Page 24's still preview in the real program on a desktop (Xvfb with openbox, xdotool): a
// 640 x 480 clip, the still-image pages, and the preview of the current frame at 100 % cut to
// the page; Home on the scale slider (0 %) leaves the page empty with "0 x 0"; dragging the
// slider draws only the outline of the new size, and letting it go renders at that size.
#include "app/desktop_script.h"
#include "wizard_walk.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

TEST(wizard_preview_on_a_display, the_still_preview_renders_empties_and_follows_the_slider)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30000/1001 -t 2 -c:v mjpeg -q:v 2 " +
            quoted((dir / "clip.mov").string()));
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            // The wizard's content area, where the preferences place it.
            "grab() { import -window root -crop 602x420+74+201 +repage -colorspace Gray \"$1.png\"; }\n"
            // A preview line of the trace written after the mark.
            "preview() { until_true \"tail -n +\\$((mark + 1)) trace.txt | grep -q '^wizard preview $1'\" || "
            "echo \"preview $1 not reached\"; }\n"
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/clip.mov'\")\"\n"
            "wizard; moved Tab; moved Tab; moved Tab; step space 'wizard choices 00001'\n"
            "step Return 'wizard page 23'; mark=$(wc -l < trace.txt); xdotool key Return\n"
            "preview '640 x 480 rendered'; shot wizard_preview_100\n"
            // The keyboard is on the scale slider: Home is 0 %.
            "mark=$(wc -l < trace.txt); xdotool key Home; preview '0 x 0 empty'; shot wizard_preview_0\n"
            // Pressed below the slider's band near its middle (the slider runs from 8 to 204 pixels right
            // of the page's left edge, the page 184 pixels into the window), dragged to where it reads 40 %.
            "x0=$((74 + 192)); y=$((201 + 348 + 18)); mark=$(wc -l < trace.txt)\n"
            "xdotool mousemove $((x0 + 98)) $y mousedown 1; sleep 0.3; xdotool mousemove $((x0 + 49)) $y; sleep 0.3\n"
            "xdotool mousemove $((x0 + 50)) $y; sleep 0.5; shot wizard_preview_outline\n"
            "tail -n +$((mark + 1)) trace.txt | grep -q '^wizard preview .* rendered' && echo 'rendered while dragging'\n"
            "mark=$(wc -l < trace.txt); xdotool mouseup 1; preview '[0-9]* x [0-9]* rendered'\n"
            "tail -n +$((mark + 1)) trace.txt | grep '^wizard preview' | tail -1 | sed 's/^/released: /'\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("rendered while dragging"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
    // The slider let go where it reads 40 % (its thumb shows it in the outline's picture)
    // renders the frame at 40 %.
    const size_t at = out.find("released: wizard preview ");
    ASSERT_NE(at, std::string::npos) << out;
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at + 25, "%d x %d", &width, &height), 2) << out.substr(at);
    EXPECT_EQ(width, 256) << out.substr(at);
    EXPECT_EQ(height, 192) << out.substr(at);
    expect_as_reviewed(dir, {"wizard_preview_100", "wizard_preview_0", "wizard_preview_outline"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
