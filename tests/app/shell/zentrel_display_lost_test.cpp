// The real program on a desktop whose X server goes away while a job runs: the program ends by
// itself with a clear message and a status that says the job did not finish, not with a crash;
// the batch it was running stays readable with the item not marked done, and no output of that
// item is left in the destination as if it were finished.
#include "../desktop_script.h"
#include "../zentrel_run_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using desktop_script::quoted;

TEST(zentrel_display_lost, the_display_lost_during_a_job_ends_the_program_cleanly)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") ||
        !zt::have_program("gdbus") || !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    // Long enough that the job is still running when the display goes.
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -t 60 -c:v mjpeg -q:v 8 " +
            quoted((dir / "a.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = desktop_script::run_desktop(
        dir, "start\n"
             "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
             "r=\"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
             "$(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\"\n"
             "[ \"$r\" = '() () () () ()' ] || echo \"batch: $r\"\n"
             // Running: the automation server says it is busy, and a while later still is.
             "until_true '[ \"$(call IsIdle)\" = \"(0,)\" ]' || echo 'no job'\n"
             "sleep 2\n[ \"$(call IsIdle)\" = '(0,)' ] || echo 'job over too soon'\n"
             "kill $xvfb\n"
             "until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
             "wait $pid; echo \"exit=$?\"\n");
    const std::string err = desktop_script::logs(dir);
    // 129, as for a command-line job the display's loss cuts short; 134 was a crash (abort) in
    // the shut-down, on objects exit() had already destroyed.
    EXPECT_EQ(out, "exit=129\n") << err;
    EXPECT_NE(err.find("zentrel: the display was lost; the job was not finished"), std::string::npos) << err;
    EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
    // The batch is whole and says the item was stopped, not done.
    const std::vector<batch_entry> items = zr::batch_items(dir / "home" / "Zentrel Batch");
    ASSERT_EQ(items.size(), 1u) << err;
    EXPECT_EQ(items[0].status, batch_stopped) << err;
    // What the job left carries the stopped job's name, never the finished output's.
    std::vector<std::string> left;
    for (const auto& e : zt::fs::directory_iterator(dir / "out"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a_Stop.mov"});
}

}  // namespace TEST_FILE_NAMESPACE
