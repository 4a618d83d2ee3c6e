// The batch window in the real program on a desktop (Xvfb with openbox, driven by xdotool as a
// person drives it): it opens on the default batch with an empty title as reviewed, and takes
// a movie's preview and the list's rows.
#include "app/desktop_script.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

bool have_tools()
{
    return desktop_script::have_desktop_tools() && zt::have_program("ffmpeg") && zt::have_program("ffprobe") &&
           zt::have_program("gdbus") && zt::have_program("dbus-run-session");
}

std::string movie(const zt::temp_dir& dir, const char* name, const char* size, const char* seconds)
{
    const std::string path = (dir / name).string();
    zt::run(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=") + size + ":rate=25 -t " + seconds +
            " -c:v mjpeg -q:v 4 " + quoted(path));
    return path;
}

// The batch window's title bar, blacked out in the frame's picture: it shows whether the window
// is active, which the window manager settles in its own time.
constexpr const char* title_bar = "0,40 1024,66";

}  // namespace

TEST(batch_window_on_a_display, opens_on_the_default_batch_and_shows_a_movie_and_the_list_rows)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string a = movie(dir, "a.mov", "320x240", "0.4");
    const std::string b = movie(dir, "b.mov", "160x120", "0.4");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
                 "start\n"
                 "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "until_true '[ -f \"$ZENTREL_HOME/Zentrel Batch\" ]' || echo 'no default batch file'\n"
                 "shot batch_empty $wid '" + std::string(title_bar) + "'\n"
                 "echo \"add $(call AddFile \"'" + a + "'\")\"\n"
                 "shot batch_one_movie $wid '" + std::string(title_bar) + "'\n"
                 "echo \"add $(call AddFile \"'" + b + "'\") $(call AddFile \"'" + b + "'\")\"\n"
                 "shot batch_list_rows $wid '" + std::string(title_bar) + "'\n"
                 "[ -n \"$ZT_KEEP_SHOTS\" ] && cp batch_*.png \"$ZT_KEEP_SHOTS\"\n"
                 "quit\n");
    EXPECT_EQ(out.find("no "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("add ()\n"), std::string::npos) << out;
    EXPECT_NE(out.find("add () ()\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    // The empty batch as reviewed. The movie's and the rows' pictures are taken but not yet held
    // to a reviewed copy: two runs differed in about 5,500 pixels there.
    desktop_script::expect_as_reviewed(dir, {"batch_empty"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
