// The input window's aspect pop-ups in the real program on a desktop (Xvfb with openbox, driven
// by xdotool): 16:9 chosen in the view-aspect pop-up shows the picture at 16:9 with the window
// laid out again under it, 4:3 in the crop-aspect pop-up shows as chosen; both choices are in
// the batch file the program leaves, read back here.
#include "app/desktop_script.h"
#include "base/kx_string.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "platform/toolbox/tb_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

// The reviewed pictures keep sixteen evenly spaced greys, as the window's other pictures do.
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

zt::fs::path batch_file_in(const zt::fs::path& home)
{
    for (const auto& entry : zt::fs::recursive_directory_iterator(home))
        if (entry.path().filename() == "Zentrel Batch")
            return entry.path();
    return {};
}

}  // namespace

TEST(win_in_controls_display, aspect_pop_ups_relay_the_picture_and_are_stored_in_the_entry)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i "
                      "sine=frequency=440:sample_rate=22050 -t 2 "
                      "-vf \"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" "
                      "-c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                      quoted((dir / "a.mov").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
                 "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 760\n"
                 "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\" >> calls.txt\n"
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
                 "drawn() { grab probe $wid '0,17 999,40'; [ \"$(convert probe.png -format '%[fx:int(255*p{20,60})]' info:)\" -lt 64 ]; }\n"
                 "until_true drawn || echo 'no picture drawn'\n"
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
    const zt::fs::path file = batch_file_in(dir / "home");
    ASSERT_FALSE(file.empty());
    app_res_open();
    batch_init();
    tb_fsspec movie_file{};
    tb_make_fsspec_path(file.c_str(), &movie_file);
    ASSERT_EQ(batch_open_file(movie_file), 0);
    ASSERT_EQ(g_batch.count(), 1);
    int32_t view[3] = {0, 0, 0}, crop[3] = {0, 0, 0};
    EXPECT_EQ(batch_get_item_aspect(0, view), 0);
    EXPECT_EQ((std::vector<int32_t>{view[0], view[1], view[2]}), (std::vector<int32_t>{5, 160000, 90000}));
    EXPECT_EQ(batch_get_item_crop_aspect(0, crop), 0);
    EXPECT_EQ((std::vector<int32_t>{crop[0], crop[1], crop[2]}), (std::vector<int32_t>{4, 40000, 30000}));
    kx_rect rect{1, 1, 1, 1};
    EXPECT_EQ(batch_get_item_crop(0, &rect), 0);
    EXPECT_EQ(rect.top | rect.left | rect.bottom | rect.right, 0);
    batch_close();
    batch_init();
}

// The changes panel's Edit button opens the settings window on the entry's own setting (narrow,
// without the list); closing it writes that setting into the entry, where the batch file keeps
// it.
TEST(win_in_controls_display, the_changes_button_edits_the_entrys_own_setting)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -t 2 -c:v mjpeg -q:v 2 " +
                      quoted((dir / "a.mov").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
                 "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 760\n"
                 "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\" >> calls.txt\n"
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
                 "sleep 0.5\n"
                 "xdotool mousemove --window $wid 314 538 click 1\n"
                 "until_true 'grep -q \"^settings window on the item\" trace.txt' || echo 'no settings window'\n"
                 "sleep 0.7\nxdotool mousemove 1000 760\n"
                 "shot input_changes_settings $wid '0,17 999,40'\n"
                 "xdotool key ctrl+F4\nsleep 0.7\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"input_changes_settings"}, out);

    const zt::fs::path file = batch_file_in(dir / "home");
    ASSERT_FALSE(file.empty());
    app_res_open();
    batch_init();
    tb_fsspec movie_file{};
    tb_make_fsspec_path(file.c_str(), &movie_file);
    ASSERT_EQ(batch_open_file(movie_file), 0);
    ASSERT_EQ(g_batch.count(), 1);
    kx_string text;
    EXPECT_EQ(batch_get_item_modified_setting(0, text), 0);
    EXPECT_NE(std::string(text.c_str()).find("<"), std::string::npos) << text.c_str();
    batch_close();
    batch_init();
}

}  // namespace TEST_FILE_NAMESPACE
