// The input window's aspect pop-ups in the real program on a desktop (Xvfb with openbox, driven
// by xdotool): 16:9 chosen in the view-aspect pop-up shows the picture at 16:9 with the window
// laid out again under it, 4:3 in the crop-aspect pop-up shows as chosen; both choices are in
// the batch file the program leaves, read back here.
#include "win_in_desktop.h"
#include "base/kx_string.h"
#include "batch/batch_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;
using win_in_desktop::expect_in_greys;

}  // namespace

TEST(win_in_controls_display, aspect_pop_ups_relay_the_picture_and_are_stored_in_the_entry)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_in_desktop::make_flat_movie(dir / "a.mov", 2), 0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened() + win_in_desktop::until_drawn +
                 "shot input_aspect_source $wid '0,17 999,40'\n"
                 // A pop-up opens with a click; the arrow keys move from its current entry.
                 "choose() { xdotool mousemove --window $wid $1 $2 click 1; sleep 0.7; xdotool key --delay 80 $3 Return; "
                 "sleep 0.7; xdotool mousemove 1000 760; }\n"
                 // The view aspect: Source to 16:9, two entries down.
                 "choose 239 351 'Down Down'\n"
                 "shot input_aspect_16_9 $wid '0,17 999,40'\n"
                 // The crop aspect, 60 pixels higher under the shorter picture: Source to 4:3.
                 "choose 239 312 Down\n"
                 "shot input_crop_4_3 $wid '0,17 999,40'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"input_aspect_source", "input_aspect_16_9", "input_crop_4_3"}, out);

    // The batch file the program left holds both choices for the entry, and no crop.
    ASSERT_TRUE(win_in_desktop::open_left_batch(dir / "home"));
    int32_t view[3] = {0, 0, 0}, crop[3] = {0, 0, 0};
    EXPECT_EQ(batch_get_item_aspect(0, view), 0);
    EXPECT_EQ((std::vector<int32_t>{view[0], view[1], view[2]}), (std::vector<int32_t>{5, 160000, 90000}));
    EXPECT_EQ(batch_get_item_crop_aspect(0, crop), 0);
    EXPECT_EQ((std::vector<int32_t>{crop[0], crop[1], crop[2]}), (std::vector<int32_t>{4, 40000, 30000}));
    kx_rect rect{1, 1, 1, 1};
    EXPECT_EQ(batch_get_item_crop(0, &rect), 0);
    EXPECT_EQ(rect.top | rect.left | rect.bottom | rect.right, 0);
    win_in_desktop::close_batch();
}

// The changes panel's Edit button opens the settings window on the entry's own setting (narrow,
// without the list); closing it writes that setting into the entry, where the batch file keeps
// it.
TEST(win_in_controls_display, the_changes_button_edits_the_entrys_own_setting)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -t 2 -c:v mjpeg -q:v 2 " +
                      quoted((dir / "a.mov").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened() +
                 "sleep 0.5\n"
                 "xdotool mousemove --window $wid 314 538 click 1\n"
                 "until_true 'grep -q \"^settings window on the item\" trace.txt' || echo 'no settings window'\n"
                 "sleep 0.7\nxdotool mousemove 1000 760\n"
                 "shot input_changes_settings $wid '0,17 999,40'\n"
                 "xdotool key ctrl+F4\nsleep 0.7\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"input_changes_settings"}, out);

    ASSERT_TRUE(win_in_desktop::open_left_batch(dir / "home"));
    kx_string text;
    EXPECT_EQ(batch_get_item_modified_setting(0, text), 0);
    EXPECT_NE(std::string(text.c_str()).find("<"), std::string::npos) << text.c_str();
    win_in_desktop::close_batch();
}

}  // namespace TEST_FILE_NAMESPACE
