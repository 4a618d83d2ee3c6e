// The output window in the real program on a desktop (Xvfb with openbox, driven by xdotool and
// the automation server): an ffmpeg-made movie encoded with a stock QuickTime setting shows the
// window with its frame drawn while the job runs, every panel open and the divider at half the
// frame; afterwards the finished movie sits in the window with its controller and plays (its
// picture changes); a registered controller hears progress with the time done rising to the
// output's duration; a two-pass stock setting shows two bars.
#include "win_out_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

using desktop_program::expect_in_greys;

// Starts the program, adds the movie and starts the batch with the setting; `by_hand`: the batch window's Start button starts it (a run the automation starts asks no
// questions).
std::string start_job(const std::string& setting, bool by_hand = false)
{
    return std::string(desktop_script::take_shot) +
           // Start, then Save in the dialog that names the output.
           "start_by_hand() { xdotool windowactivate --sync $wid 2>/dev/null; sleep 0.3\n"
           "  xdotool mousemove --window $wid 700 219 click 1\n"
           "  until_true '[ -n \"$(named \"Save As\")\" ]' || echo 'no save dialog'\n"
           "  p=$(named 'Save As'); xdotool windowactivate --sync $p 2>/dev/null; xdotool key Return\n"
           "  until_true '[ -z \"$(named \"Save As\")\" ]' || echo 'the save dialog stays'; }\n"
           "named() { xdotool search --onlyvisible --name \"^$1\\$\" 2>/dev/null | head -1; }\n" +
           desktop_program::started +
           "mkdir -p \"$PWD/out\"\n"
           "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) $(call ApplySettings \"'" + setting + "'\") "
           "$(call SetDefaultDestination \"'$PWD/out'\")\" >> calls.txt\n" +
           std::string(by_hand ? "start_by_hand\n" : "echo \"$(call Start \"''\" 0)\" >> calls.txt\n") +
           "until_true 'grep -q \"^output window shown\" trace.txt' || echo 'no output window'\n";
}

}  // namespace

// The output window's pictures and places (win_out_desktop::output_window), and shots kept.
const std::string output_grab =
    std::string(win_out_desktop::output_window) + "oshot() { shot \"$@\"; cp \"$1.png\" \"$1.kept.png\"; }\n";

TEST(win_out_display, shows_the_job_then_plays_the_finished_movie)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_out_desktop::make_movie(dir, 8), 0);
    const std::string out = desktop_script::run_desktop(
        dir, start_job("QT 2X CD-ROM, Cinepak") + output_grab +
                 "to_top\n"
                 "until_true 'grep -q \"^output frame drawn with its after picture\" trace.txt' || echo 'no after picture'\n"
                 // The rate panel, then the status panel, opened by their triangles: two bars (the
                 // compression and the flattening), the divider at half the frame under it. The
                 // data-rate graph grows with the job, so it is blacked out here with the frame and
                 // the figures; a_paused_job_shows_its_frame_and_graph shows it at fixed frames.
                 "at 17 357\nsleep 0.3\nat 17 306\n"
                 "shot output_job 582 '16,32 336,272;27,301 345,311;20,325 344,380;20,385 344,435;20,449 344,547;20,555 344,572'\n"
                 "until_true '[ -n \"$(ls -A out)\" ] && idle' || echo 'the job does not end'\n"
                 "until_true 'grep -q \"^output movie shown\" trace.txt' || echo 'no finished movie'\n"
                 "shot output_finished 582 '20,325 344,380'\n"
                 "grab finished_frame 582 ''\n"
                 // The controller's play button: the movie plays to its end.
                 "at 24 280\n"
                 "until_true 'grep -q \"^output movie stopped\" trace.txt' || echo 'the movie did not play to its end'\n"
                 "grab played_frame 582 ''\n"
                 "echo \"changed $(compare -metric AE -fuzz 12% finished_frame.png played_frame.png null: 2>&1)\" > changed.txt\n"
                 // Control on the performance panel's triangle opens it alone.
                 "xdotool keydown ctrl\nat 17 560\nxdotool keyup ctrl\n"
                 "shot output_performance 307 '20,100 344,121;9,163 344,180;92,181 344,297'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    expect_in_greys(dir, {"output_job", "output_finished", "output_performance"}, out);
    // The picture changed while the movie played (thousands of pixels).
    const std::string changed = zt::read_text(dir / "changed.txt");
    RecordProperty("played_pixels_changed", changed);
    EXPECT_GT(std::atoi(changed.substr(changed.find(' ') + 1).c_str()), 5000) << changed;
}

// Closing the window while a job runs asks first: "no" keeps the window and the job; "yes" stops
// the job and the window goes once the driver is idle; a close during the next job asks again.
TEST(win_out_display, closing_during_a_job_asks_each_time)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_out_desktop::make_movie(dir, 24), 0);
    const std::string close_and_answer =
        "xdotool key ctrl+F4\n"
        "until_true '[ -n \"$(named Zentrel)\" ]' || echo 'no question'\n"
        "p=$(named Zentrel); xdotool windowactivate --sync $p 2>/dev/null; xdotool key $1\n"
        "until_true '[ -z \"$(named Zentrel)\" ]' || echo 'the question stays'\n";
    const std::string out = desktop_script::run_desktop(
        dir, start_job("QT 2X CD-ROM, Cinepak", true) +
                 "answer() { " + close_and_answer + "}\n"
                 "asked() { grep -c '^output window asks' trace.txt; }\n"
                 "until_true 'grep -q \"^output frame drawn\" trace.txt' || echo 'no frame drawn'\n"
                 "answer Escape\n"
                 "until_true 'grep -q \"^output window kept\" trace.txt' || echo 'not kept'\n"
                 "echo \"after no: asked $(asked), idle $(call IsIdle)\" >> steps.txt\n"
                 "answer Return\n"
                 "until_true 'grep -q \"^output window closed\" trace.txt' || echo 'not closed'\n"
                 "until_true idle || echo 'the job did not stop'\n"
                 "echo \"after yes: asked $(asked), idle $(call IsIdle)\" >> steps.txt\n"
                 // The next job (its stopped output removed, so that no question of replacing it
                 // comes): its close asks again.
                 "rm -f out/*\n"
                 "echo \"$(call ClearBatch) $(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) "
                 "$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\")\" >> calls.txt\n"
                 "start_by_hand\n"
                 "until_true '[ \"$(grep -c \"^output window shown\" trace.txt)\" -ge 2 ]' || echo 'not shown again'\n"
                 "until_true '[ \"$(grep -c \"^output frame drawn\" trace.txt)\" -ge 2 ]' || echo 'no frame drawn again'\n"
                 "answer Return\n"
                 "until_true '[ \"$(grep -c \"^output window closed\" trace.txt)\" -ge 2 ]' || echo 'not closed again'\n"
                 "until_true idle || echo 'the second job did not stop'\n"
                 "echo \"next job: asked $(asked)\" >> steps.txt\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt")
                               << zt::read_text(dir / "trace.txt");
    EXPECT_EQ(zt::read_text(dir / "steps.txt"),
              "after no: asked 1, idle (0,)\nafter yes: asked 2, idle (1,)\nnext job: asked 3\n");
}

// A stock setting of two passes (analysis, then compression) shows a bar for each, and they
// fill in turn; the movie's flattening, which the driver plans as a pass of its own after them,
// has the third.
TEST(win_out_display, a_two_pass_setting_shows_two_bars_filling_in_turn)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_out_desktop::make_movie(dir, 4), 0);
    const std::string out = desktop_script::run_desktop(
        dir, start_job("QT big progressive") +
                 "until_true '[ -n \"$(ls -A out)\" ] && idle' || echo 'the job does not end'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    std::string bars, line;
    std::istringstream trace(zt::read_text(dir / "trace.txt"));
    while (std::getline(trace, line))
        if (line.rfind("output window bars", 0) == 0 || line.rfind("output pass bar", 0) == 0)
            bars += line + "\n";
    RecordProperty("bars", bars);
    EXPECT_NE(bars.find("output window bars 3: Analysis pass; Compressing; Flatten;\n"), std::string::npos) << bars;
    const size_t first = bars.find("output pass bar 1 full"), second = bars.find("output pass bar 2 full");
    EXPECT_NE(first, std::string::npos) << bars;
    EXPECT_NE(second, std::string::npos) << bars;
    EXPECT_LT(first, second) << bars;
}

}  // namespace TEST_FILE_NAMESPACE
