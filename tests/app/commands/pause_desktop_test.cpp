// Project › Pause in the real program on a desktop: a running job is held at a frame
// boundary, the status bar says so, and Pause again takes the job up where it stopped, so
// its output is frame for frame that of a run never paused.
#include "app/desktop_script.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

// One line per video frame and sound packet (stream, time, size, checksum), by ffmpeg.
std::string frames_of(const zt::fs::path& folder)
{
    zt::fs::path movie;
    int count = 0;
    if (zt::fs::is_directory(folder))
        for (const auto& entry : zt::fs::directory_iterator(folder)) {
            movie = entry.path();
            ++count;
        }
    if (count != 1)
        return "no single output in " + folder.string();
    std::string out;
    zt::run("ffmpeg -v error -i " + quoted(movie.string()) + " -map 0 -c copy -f framemd5 - | grep -v '^#'", &out);
    return out;
}

}  // namespace

TEST(pause_desktop, a_paused_job_waits_says_so_and_resumes_to_the_same_output)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -f lavfi -i sine=frequency=440:sample_rate=22050 "
            "-t 2 -c:v mjpeg -q:v 8 -c:a pcm_s16le " + quoted((dir / "a.mov").string()));
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
                 "echo 'frame 20 40 580 440' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "idle() { [ \"$(call IsIdle)\" = '(1,)' ]; }\n"
                 "finished() { [ -n \"$(ls -A \"$1\")\" ] && idle; }\n"
                 "encode() { mkdir -p \"$PWD/$1\"; echo \"$(call ClearBatch) $(call AddFile \"'$PWD/a.mov'\") "
                 "$(call SelectAll) $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
                 "$(call SetDefaultDestination \"'$PWD/$1'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "  until_true '! idle' || echo 'no job runs'; }\n"
                 // Project's first item while a job runs is Pause, reached as a keyboard user
                 // reaches it.
                 // Each press waits for the program's own line saying the command ran, so a
                 // loaded machine cannot leave one press behind the next.
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "pauses() { cat trace.txt 2>/dev/null | grep -c '^command 40019$'; }\n"
                 "pause() { n=$(pauses); xdotool key alt+p; until_true '[ -n \"$(popup)\" ]' || echo 'no Project menu'; "
                 "xdotool key Return; until_true '[ \"$(pauses)\" -gt \"$n\" ]' || echo 'Pause did not run'; "
                 "until_true '[ -z \"$(popup)\" ]'; }\n"
                 // The job's work file, in the program's private temporary folder, as it grows.
                 "work() { find \"$TMPDIR\" -name '*_Work.mov' -printf '%s\\n' 2>/dev/null | head -1; }\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 740\n"
                 "encode plain\nuntil_true 'finished plain' || echo 'the first job does not end'\n"
                 // The same job, paused once it has begun writing.
                 "encode paused\nuntil_true '[ \"$(work)\" -gt 0 ] 2>/dev/null' || echo 'nothing written'\npause\n"
                 // The screen with the output window's picture blacked out: the job stops at
                 // whichever frame is under way when Pause runs, and the source's moving bar
                 // differs from frame to frame.
                 "shot paused '' '200,166 519,395'\n"
                 // Held: once the picture under way when Pause ran is written, nothing more is
                 // written while it waits.
                 "until_true 'a=$(work); sleep 1; [ \"$(work)\" = \"$a\" ]'\n"
                 "held=$(work); sleep 3\n"
                 "[ \"$(work)\" = \"$held\" ] && ! idle && echo held\n"
                 "pause\nuntil_true 'finished paused' || echo 'the paused job does not end'\n"
                 "quit\n");
    EXPECT_EQ(out, "held\nexit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    desktop_script::expect_as_reviewed(dir, {"paused"}, out);
    const std::string plain = frames_of(dir / "plain");
    EXPECT_NE(plain.find("0,"), std::string::npos) << plain;
    EXPECT_EQ(frames_of(dir / "paused"), plain);
}

}  // namespace TEST_FILE_NAMESPACE
