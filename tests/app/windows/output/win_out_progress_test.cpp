// Progress of a job with the output window shown reaches a controlling program that registered
// its window: a program of its own (this runner, filtered to the controller's role) records the
// times done and to come it is posted, while the real program encodes on a desktop.
#include "app/desktop_program.h"
#include "app/remote/app_remote.h"
#include "app/services/app_remote_notify.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

// Each entry is one notification as "done to_come", so 2 seconds done with 4 left is "2 4". The
// window procedure appends here and run_progress_controller writes the list out once the batch is
// done.
std::vector<std::string> g_progress;
bool g_done = false;

// Runs inside the controller's own dispatch loop, on the same thread, so the two globals need no
// locking.
w32_lresult progress_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == msg_notify_progress)
        g_progress.push_back(std::to_string(int64_t(wparam)) + " " + std::to_string(int64_t(lparam)));
    else if (message == msg_notify_batch_done)
        g_done = true;
    else if (message >= msg_notify_status && message <= msg_notify_log) {
        // Texts come as atoms the controller deletes.
        if (wparam >= 0xC000 && wparam <= 0xFFFF)
            w32_global_delete_atom(static_cast<w32_atom>(wparam));
        // The range test keeps the delete to string atoms, which Windows numbers from 0xC000 to
        // 0xFFFF; a text message carrying 0 deletes nothing.
        return 0;
    } else {
        return w32_def_window_proc(hwnd, message, wparam, lparam);
    }
    return 0;
}

// Registers its window, says so in "registered", and records the progress it is told until the
// batch is done.
int run_progress_controller(const std::string& folder)
{
    w32_wndclass wc{};
    wc.proc = progress_proc;
    wc.class_name = "ZentrelProgressController";
    // Each failure has its own code, which the script prints as "controller=N": 10 class, 11
    // window, 12 program's window not found, 13 batch end not heard in time.
    if (!w32_register_class(&wc))
        return 10;
    if (!w32_create_window(0, "ZentrelProgressController", "ctl", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0,
                           nullptr, nullptr))
        return 11;
    w32_hwnd frame = nullptr;
    const uint32_t limit = uint32_t(zt::hang_limit_seconds()) * 1000;
    // The sleep is the loop's step, so the first lookup is immediate and later ones come 20 ms
    // apart. The unsigned difference of ticks stays right when the counter wraps.
    for (uint32_t start = w32_tick_ms(); !frame; usleep(20000)) {
        frame = w32_find_window("MainClassW", "Zentrel VO");
        if (w32_tick_ms() - start > limit)
            return 12;
    }
    // The atom's text is this window's class and title, split by a newline; both must match the
    // strings given at creation.
    w32_post_message(frame, msg_register_controller, w32_global_add_atom("ZentrelProgressController\nctl"), 1);
    // The temporary stream closes at the end of the statement. The script gives no job until this
    // file exists, so the registration is already posted by then.
    std::ofstream(folder + "/registered") << "1\n";
    // The time limit starts afresh here and has to cover both the job's setup and its encode.
    for (uint32_t start = w32_tick_ms(); !g_done;) {
        w32_msg msg{};
        if (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
        else
            usleep(2000);
        if (w32_tick_ms() - start > limit)
            return 13;
    }
    std::ofstream out(folder + "/progress.txt");
    for (const std::string& line : g_progress)
        out << line << "\n";
    return 0;
}

}  // namespace

TEST(win_out_progress_role, records_the_progress_it_is_told)
{
    const char* folder = std::getenv("ZENTREL_PROGRESS_FOLDER");
    if (!folder)
        GTEST_SKIP() << "run by win_out_display.a_registered_controller_hears_the_progress";
    // The code has to become the process's exit status, because the script waits for this process
    // and echoes it.
    zt::end_role(run_progress_controller(folder));
}

TEST(win_out_display, a_registered_controller_hears_the_progress)
{
    if (!desktop_program::have_tools())
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -t 6 -c:v mjpeg -q:v 2 " +
                      quoted((dir / "a.mov").string())),
              0);
    const std::string runner = quoted((zt::bin_dir() / "app_windows_output_tests").string());
    const std::string out = desktop_script::run_desktop(
        dir, "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
             "idle() { [ \"$(call IsIdle)\" = '(1,)' ]; }\n"
             "start\n"
             "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
             "ZENTREL_PROGRESS_FOLDER=\"$PWD\" " + runner +
             " --gtest_filter=win_out_progress_role.* > controller.txt 2>&1 & cpid=$!\n"
             "until_true '[ -f registered ]' || echo 'not registered'\nsleep 0.5\n"
             "mkdir -p \"$PWD/out\"\n"
             "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
             "$(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
             "wait $cpid; echo \"controller=$?\"\n"
             "quit\n");
    // Every wait that fails in the script echoes a line of its own, so the exact match also
    // catches those.
    EXPECT_EQ(out, "controller=0\nexit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "controller.txt");
    // Done rises to the movie's six seconds (whole seconds), to come falls to 0.
    std::istringstream lines(zt::read_text(dir / "progress.txt"));
    // Starting last_done at -1 lets a first report of 0 count as rising, and fails the lower bound
    // below if nothing was recorded.
    int64_t done = 0, to_come = 0, last_done = -1, count = 0;
    bool rising = true;
    while (lines >> done >> to_come) {
        // Equal neighbours are allowed, since several reports can fall within one whole second.
        rising = rising && done >= last_done;
        last_done = done;
        ++count;
    }
    RecordProperty("progress_notifications", std::to_string(count));
    EXPECT_GT(count, 5);
    EXPECT_TRUE(rising);
    EXPECT_GE(last_done, 5);
    EXPECT_LE(last_done, 6);
}

}  // namespace TEST_FILE_NAMESPACE
