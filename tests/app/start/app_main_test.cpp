// The zentrel program as a whole: a headless run, quitting on request, the hand-over between
// two copies on a private session bus, and the ways a start is refused.
#include "app/cmdline/app_cmdline.h"
#include "app/services/app_errors.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "app/start/app_main.h"
#include "app/start/app_startup.h"
#include "platform/support/support.h"
#include "platform/win/win.h"

#include "app/frame_classes.h"
#include "support/desktop_session.h"
#include "support/hang_limit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TEST_FILE_NAMESPACE {

namespace {

std::string zentrel()
{
    return (zt::bin_dir() / "zentrel").string();
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

int run_script(const std::string& script, std::string* output)
{
    zt::temp_dir dir;
    zt::write_text(dir / "run.sh", script);
    // The script runs in its own folder: the files it writes stay there.
    return zt::run("cd " + quoted(dir.path().string()) + " && bash run.sh 2>&1", output);
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(app_main, a_headless_run_turns_until_a_quit_request_and_ends_with_successful_exit)
{
    zt::temp_dir home;
    std::string out;
    const int rc = run_script("export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=" + quoted(home.path().string()) +
                                  "\nunset DBUS_SESSION_BUS_ADDRESS\n" + quoted(zentrel()) +
                                  " -noquit -debug & pid=$!\n"
                                  // -debug empties the debug file once the quit request is taken.
                                  "for i in $(seq 200); do [ -e \"$ZENTREL_HOME/Zentrel Debug.txt\" ] && break; sleep 0.05; done\n"
                                  "sleep 1\nkill -0 $pid || exit 90\nkill -TERM $pid\nwait $pid\n"
                                  "echo \"exit=$?\"\n",
                              &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(ends_with(out, "exit=0\n")) << out;
    EXPECT_EQ(zt::read_text(home / "Zentrel Debug.txt"), "Successful exit\n");
}

// A start without a job where nobody can see the program (offscreen, no other copy) says
// there is nothing to do and ends at once with a failure code; -noquit keeps it running.
TEST(app_main, a_start_without_a_job_that_nobody_can_see_ends_saying_so)
{
    zt::temp_dir home;
    std::string out;
    const int rc = run_script("export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=" + quoted(home.path().string()) +
                                  "\nunset DBUS_SESSION_BUS_ADDRESS\n"
                                  "timeout -k 5 " + zt::hang_limit() + " " + quoted(zentrel()) +
                                  " 2>&1 | grep ^zentrel: | grep -v 'no session bus'; "
                                  "echo \"exit=${PIPESTATUS[0]}\"\n",
                              &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "zentrel: no job was given and nobody can see the program's window here, so there is nothing to "
                   "do; give it a job to run (zentrel file PATH SETTING -d FOLDER), or start it with -noquit to keep "
                   "it running for the jobs other copies hand over\nexit=1\n");
}

// The second copy hands its working folder and command line to the first once and waits for
// the job; here the job fails in the first copy (there is no such file), and the second ends
// with that copy's reason and a failure code, the first running on.
TEST(app_main, a_second_copy_hands_its_command_line_to_the_first_once)
{
    if (!zt::have_program("dbus-run-session"))
        GTEST_SKIP() << "dbus-run-session is not installed";
    zt::temp_dir home;
    const std::string trace = (home / "trace.txt").string();
    std::string out;
    const int rc = run_script(
        "export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=" + quoted(home.path().string()) +
            "\ncd " + quoted(home.path().string()) + "\ndbus-run-session -- bash -c '\n"
            "ZENTREL_WIN_TRACE=" + trace + " " + zentrel() + " -noquit & first=$!\n"
            "for i in $(seq 100); do\n"
            "  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
            "string:org.zentrel.win.CMainClassW.TZentrel_20VO | grep -q true && break; sleep 0.1\n"
            "done\n"
            + zentrel() + " file /media/in.mov \"Web Setting\" -bringtotop 2>&1 | grep ^zentrel:; "
            "echo \"second=${PIPESTATUS[0]}\"\n"
            "sleep 0.3; kill -0 $first && echo first-running\n"
            "kill -TERM $first; wait $first; echo \"first=$?\"' 2>/dev/null\n",
        &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "zentrel: \"/media/in.mov\" could not be added to the batch (File not found. (error -43))\n"
                   "second=1\nfirst-running\nfirst=0\n");
    // The event-stream window made ahead while the first copy waited is left out: when that
    // comes depends on the machine's speed.
    std::string received = zt::read_text(trace);
    if (const size_t ahead = received.find("events window made ahead\n"); ahead != std::string::npos)
        received.erase(ahead, std::string("events window made ahead\n").size());
    // The running copy answered its program path once and got the folder and the command
    // line once, with the flag for -bringtotop; then it was asked for the job's result.
    const std::string handed = "send 1365 0 0 \"\"\n"
                               "send 1408 49152 1 \"" + home.path().string() +
                               "\nfile /media/in.mov \"Web Setting\" -bringtotop\"\n"
                               "send 1409 1 0 \"\"\n";
    EXPECT_EQ(received.substr(0, handed.size()), handed) << received;
    EXPECT_EQ(zt::read_text(home / "Zentrel Debug.txt"), "Successful exit\n");
}

namespace {

// A stand-in for a running copy, owned by this test program on a private bus: it answers the
// program path and the hand-over as it is told to, and the questions about the job with the
// answers given (the last one repeated), and records what reaches it.
std::string g_answer_path;
w32_lresult g_handover_answer = 0;
std::vector<std::string> g_job_answers;
std::vector<std::string> g_received;
w32_hwnd g_stand_in = nullptr;

w32_lresult stand_in_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == msg_program_path) {
        g_received.push_back("1365");
        return w32_global_add_atom(g_answer_path.c_str());
    }
    if (message == msg_second_instance || message == msg_add_one_file) {
        const auto atom = static_cast<w32_atom>(message == msg_second_instance ? wparam : lparam);
        const std::string text = w32_global_atom_text(atom);
        w32_global_delete_atom(atom);
        g_received.push_back(std::to_string(message) + ":" + text + ":" + std::to_string(lparam));
        return g_handover_answer;
    }
    if (message == msg_job_state || message == msg_job_cancel) {
        g_received.push_back(std::to_string(message) + ":" + std::to_string(wparam));
        if (message == msg_job_cancel || g_job_answers.empty())
            return 0;
        const std::string answer = g_job_answers.front();
        if (g_job_answers.size() > 1)
            g_job_answers.erase(g_job_answers.begin());
        // A copy that gives a job back is ending: its window goes.
        if (answer == "returned")
            QTimer::singleShot(0, [] {
                w32_destroy_window(g_stand_in);
                g_stand_in = nullptr;
            });
        // A copy that goes silent: it says the job runs, then keeps its name on the bus with
        // no window behind it, so every later question fails at once.
        if (answer == "silent") {
            QTimer::singleShot(0, [] {
                w32_destroy_window(g_stand_in);
                g_stand_in = nullptr;
                w32_claim_window_name("MainClassW", "Zentrel VO");
            });
            return w32_global_add_atom("running");
        }
        return w32_global_add_atom(answer.c_str());
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// Runs zentrel with the arguments while serving the stand-in's messages; stops it with
// SIGTERM after `stop_after_ms` when it is still running (and kills it 10 s later). Returns
// its exit status; what it wrote to standard error goes to `err`, the processor time it used
// to `usage`.
int run_beside(const std::vector<std::string>& args, uint32_t stop_after_ms, std::string* err,
               rusage* usage = nullptr)
{
    zt::temp_dir dir;
    const std::string err_path = (dir / "err.txt").string();
    std::vector<std::string> all = {zentrel()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -100;
    int status = 0;
    const uint32_t start = w32_tick_ms();
    bool stopped = false;
    rusage used{};
    while (wait4(pid, &status, WNOHANG, &used) == 0) {
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
        usleep(2000);
        if (!stopped && w32_tick_ms() - start > stop_after_ms) {
            kill(pid, SIGTERM);
            stopped = true;
        }
        if (w32_tick_ms() - start > std::max<uint32_t>(30000, stop_after_ms + 10000)) {
            kill(pid, SIGKILL);
            return -101;
        }
    }
    if (usage)
        *usage = used;
    // What arrived just before the other process ended is still to be handled.
    for (w32_msg msg{}; w32_peek_message(&msg, nullptr, true);)
        w32_dispatch_message(&msg);
    *err = zt::read_text(err_path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -102;
}

enum class stand_in_role { no_bus, ran_there, here };

// The stand-in owns the frame's name on a private bus, in a copy of this test program: outside
// that copy, the running test is run there (its result checked here); inside, the stand-in's
// window class is registered on the offscreen platform and the test goes on.
stand_in_role stand_in_on_a_private_bus()
{
    if (!std::getenv("APP_MAIN_ROLE")) {
        if (!zt::have_program("dbus-run-session"))
            return stand_in_role::no_bus;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string out;
        const int rc = zt::run("APP_MAIN_ROLE=owner dbus-run-session -- " + quoted((zt::bin_dir() / "app_tests").string()) +
                                   " --gtest_filter=" + test->test_suite_name() + "." + test->name() + " 2>&1",
                               &out);
        EXPECT_EQ(rc, 0) << out;
        return stand_in_role::ran_there;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    w32_wndclass wc{};
    wc.proc = stand_in_proc;
    wc.class_name = "MainClassW";
    EXPECT_NE(w32_register_class(&wc), 0);
    return stand_in_role::here;
}

std::string current_folder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

}  // namespace

TEST(app_main, a_new_copy_checks_the_program_path_before_handing_over)
{
    switch (stand_in_on_a_private_bus()) {
    case stand_in_role::no_bus: GTEST_SKIP() << "dbus-run-session is not installed";
    case stand_in_role::ran_there: return;
    case stand_in_role::here: break;
    }
    const std::string here = current_folder() + "\n";

    struct row {
        const char* title;
        std::string answer_path;
        std::vector<std::string> args;
        w32_lresult handover_answer;
        std::vector<std::string> job_answers;
        int exit_code;
        std::vector<std::string> received;
        const char* said;  // a line the new copy writes on standard error
    } rows[] = {
        // The same program: the folder and the command line go over once, with the
        // -bringtotop flag; the running copy ran the job (it answers 0: nothing to wait for).
        {"Zentrel VO", zentrel(), {"file", "/m/a.mov", "Web", "-bringtotop"}, 0, {}, 0,
         {"1365", "1408:" + here + "file /m/a.mov Web -bringtotop:1"}, ""},
        // A ticket: the new copy asks until the job is done, passes on what the running copy
        // reported and ends with the job's exit code.
        {"Zentrel VO", zentrel(), {"file", "/m/a.mov", "Web"}, 7, {"queued", "running", "done 1\n\"a.mov\" failed\n"}, 1,
         {"1365", "1408:" + here + "file /m/a.mov Web:0", "1409:7", "1409:7", "1409:7"}, "zentrel: \"a.mov\" failed"},
        // A job the running copy gives back unstarted (it is ending) is not lost: once that
        // copy is gone, the new copy runs it itself (and it fails: there is no /m/a.mov).
        {"Zentrel VO", zentrel(), {"file", "/m/a.mov", "Web"}, 3, {"returned"}, 1,
         {"1365", "1408:" + here + "file /m/a.mov Web:0", "1409:3"}, "could not be added to the batch"},
        // A line the new copy cannot read never leaves it.
        {"Zentrel VO", zentrel(), {"batch"}, 0, {}, 255, {}, "the batch job needs one batch file"},
        // A start without a job shows the running copy's window; a copy without one says so.
        {"Zentrel VO", zentrel(), {}, 0, {}, 0, {"1365", "1408:" + here + ":0"}, ""},
        {"Zentrel VO", zentrel(), {}, -2, {}, 1, {"1365", "1408:" + here + ":0"}, "there is no window to show"},
        // A copy installed elsewhere gets nothing; the new copy starts on its own and runs
        // its job, which fails (there is no /m/a.mov), so it ends with a failure code.
        {"Zentrel VO", "/opt/elsewhere/zentrel", {"file", "/m/a.mov", "Web"}, 0, {}, 1, {"1365"}, ""},
        // Another program's frame of the same class: refused, nothing sent.
        {"Another Program", zentrel(), {"file", "/m/a.mov", "Web"}, 0, {}, 255, {}, "belongs to another program"},
    };
    for (const row& r : rows) {
        g_answer_path = r.answer_path;
        g_handover_answer = r.handover_answer;
        g_job_answers = r.job_answers;
        g_received.clear();
        g_stand_in = w32_create_window(0, "MainClassW", r.title, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0,
                                       nullptr, nullptr);
        ASSERT_NE(g_stand_in, nullptr);
        std::string err;
        EXPECT_EQ(run_beside(r.args, 20000, &err), r.exit_code) << r.title << " " << r.answer_path << "\n" << err;
        EXPECT_EQ(g_received, r.received) << r.title << " " << r.answer_path;
        EXPECT_NE(err.find(r.said), std::string::npos) << err;
        if (g_stand_in)
            w32_destroy_window(g_stand_in);
    }
}

// A running copy that took the job and then holds its name without answering: the new copy
// asks at its pace (not in a tight loop) and gives up after 30 seconds, saying so, with a
// failure code.
TEST(app_main, a_copy_that_stops_answering_about_the_job_is_given_up)
{
    switch (stand_in_on_a_private_bus()) {
    case stand_in_role::no_bus: GTEST_SKIP() << "dbus-run-session is not installed";
    case stand_in_role::ran_there: return;
    case stand_in_role::here: break;
    }
    g_answer_path = zentrel();
    g_handover_answer = 4;
    g_job_answers = {"silent"};
    g_stand_in = w32_create_window(0, "MainClassW", "Zentrel VO", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0,
                                   nullptr, nullptr);
    ASSERT_NE(g_stand_in, nullptr);
    std::string err;
    rusage usage{};
    const uint32_t start = w32_tick_ms();
    EXPECT_EQ(run_beside({"file", "/m/a.mov", "Web"}, 50000, &err, &usage), 1) << err;
    EXPECT_GE(w32_tick_ms() - start, 30000u);
    EXPECT_NE(err.find("has not answered for 30 seconds"), std::string::npos) << err;
    // Thirty seconds of asking cost the new copy little more than its start.
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 8.0);
}

namespace {
int g_probe_calls = 0;
int64_t little_memory()
{
    ++g_probe_calls;
    return 1999999;
}
int32_t answer_ok(const w32_modal_request&, void*)
{
    return IDOK;
}
}  // namespace

TEST(app_main, a_service_that_fails_to_start_stops_the_run_with_an_error)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved_bus = bus ? bus : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    w32_set_modal_hook(answer_ok, nullptr);
    app_startup_set_free_memory_probe(little_memory);
    WINAPI_DebugFile_Clear();
    g_app.quit = false;  // nobody asked to quit before the start
    const int64_t turns_before = app_idle_task_count();
    const int rc = app_win_main(w32_get_module_handle(), nullptr, "file /m/a.mov Web", SW_SHOWNORMAL);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(g_probe_calls, 1);
    EXPECT_EQ(app_idle_task_count(), turns_before);  // the main loop never ran
    EXPECT_EQ(app_frame_window(), nullptr);     // no frame was made
    EXPECT_EQ(zt::read_text(support_debug_file_path()), "");  // and no "Successful exit"
    app_startup_set_free_memory_probe(nullptr);
    w32_set_modal_hook(nullptr, nullptr);
    w32_set_no_user(false);  // the offscreen start marked the run as one nobody watches
    app_parse_command_line("", 0);
    unregister_frame_classes();
    g_app.quit = false;
    if (bus)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
}

namespace {

std::string home_env(const zt::temp_dir& home)
{
    return "export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=" + quoted(home.path().string()) + "\n";
}

// Waits in a script until the running copy owns the frame's bus name.
// Up to a minute: a copy started under the sanitizers beside other tests can take more than
// ten seconds to own its name.
const char* wait_for_owner =
    "for i in $(seq 600); do\n"
    "  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
    "string:org.zentrel.win.CMainClassW.TZentrel_20VO | grep -q true && break; sleep 0.1\n"
    "done\n";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(app_main, without_a_usable_display_a_copy_without_a_job_says_so_and_ends)
{
    struct row {
        const char* display;  // null: not set
        const char* args;
        bool runs;
    } rows[] = {
        {nullptr, "", false},
        // A display nobody serves: no abort inside the toolkit. The number lies far above those
        // the test displays take (Xvfb -displayfd counts up from 0, xvfb-run from 99) and its
        // TCP port above the system's own ports: a served :97 once kept the program waiting.
        {":59123", "-nologo", false},
    };
    for (const row& r : rows) {
        zt::temp_dir home;
        std::string out;
        const std::string display = r.display ? std::string("export DISPLAY=") + r.display + "\n" : "unset DISPLAY\n";
        run_script("export ZENTREL_HOME=" + quoted(home.path().string()) +
                       "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS\n" + display + quoted(zentrel()) +
                       " " + r.args + " 2>err.txt & pid=$!\n"
                       "for i in $(seq 150); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                       "kill -0 $pid 2>/dev/null && echo running && kill -TERM $pid\n"
                       "wait $pid; echo \"exit=$?\"; cat err.txt\n",
                   &out);
        EXPECT_EQ(contains(out, "running\nexit=0\n"), r.runs) << out;
        EXPECT_EQ(contains(out, "exit=255\n"), !r.runs) << out;
        EXPECT_EQ(contains(out, "zentrel: no display could be opened"), !r.runs) << out;
    }
}

// A command-line job runs without windows; one that fails (here: no such file) says why on
// standard error, writes the error log with -log and ends with a failure code at once.
TEST(app_main, a_failed_command_line_job_ends_the_run_with_a_failure_code)
{
    zt::temp_dir home;
    std::string out;
    run_script("export ZENTREL_HOME=" + quoted(home.path().string()) +
                   "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS\nexport DISPLAY=:97\ncd " +
                   quoted(home.path().string()) + "\n" + quoted(zentrel()) +
                   " file /m/a.mov Web -log 2>err.txt & pid=$!\n"
                   "for i in $(seq 150); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                   "kill -0 $pid 2>/dev/null && echo running && kill -TERM $pid\n"
                   "wait $pid; echo \"exit=$?\"; cat err.txt\n",
               &out);
    EXPECT_FALSE(contains(out, "running\n")) << out;
    EXPECT_TRUE(contains(out, "exit=1\n")) << out;
    EXPECT_TRUE(contains(out, "zentrel: ")) << out;
    EXPECT_NE(zt::read_text(home / "QVRErrorLog.txt").find("Error at "), std::string::npos) << out;
}

TEST(app_main, a_long_command_line_with_latin1_names_arrives_whole)
{
    if (!zt::have_program("dbus-run-session"))
        GTEST_SKIP() << "dbus-run-session is not installed";
    zt::temp_dir home;
    const std::string trace = (home / "trace.txt").string();
    // A path as long as a file job takes (259 bytes), in a line of more than 1,300 bytes.
    const std::string start = "/m/caf\xe9 \"hi\" ";
    const std::string file = start + std::string(259 - start.size() - 4, 'n') + ".mov";
    ASSERT_EQ(file.size(), 259u);
    const std::string url = "mms://" + std::string(1017, 'u');
    const char* args[] = {"file", file.c_str(), "Web", "-wmserver", url.c_str()};
    const std::string line = app_join_arguments(5, args);
    std::string out;
    const int rc = run_script(
        home_env(home) + "dbus-run-session -- bash -c '\n"
            "ZENTREL_WIN_TRACE=" + trace + " " + zentrel() + " -noquit & first=$!\n" + wait_for_owner +
            zentrel() + " file \"$1\" Web -wmserver \"$2\" 2>&1 | grep -a ^zentrel:; echo \"second=${PIPESTATUS[0]}\"\n"
            "kill -TERM $first; wait $first; echo \"first=$?\"' bash " + quoted(file) + " " + quoted(url) +
            " 2>/dev/null\n",
        &out);
    EXPECT_EQ(rc, 0) << out;
    // The job ran in the first copy and failed there (the file's name is one byte past the
    // 255 a name may have); the second copy passes on its reason, which names the file whole.
    EXPECT_EQ(out, "zentrel: \"" + file + "\" could not be added to the batch (error -37)\n"
                   "second=1\nfirst=0\n");
    EXPECT_TRUE(contains(zt::read_text(trace), "\n" + line + "\"\n")) << zt::read_text(trace);
}

namespace {

// A running copy that dies while it takes the command line.
w32_lresult vanishing_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == msg_program_path)
        return w32_global_add_atom(zentrel().c_str());
    if (message == msg_second_instance) {
        zt::remove_role_folders();
        raise(SIGKILL);
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

}  // namespace

TEST(app_main, a_hand_over_that_does_not_arrive_is_reported_and_fails)
{
    if (std::getenv("APP_MAIN_VANISHING")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        w32_wndclass wc{};
        wc.proc = vanishing_proc;
        wc.class_name = "MainClassW";
        ASSERT_NE(w32_register_class(&wc), 0);
        ASSERT_NE(w32_create_window(0, "MainClassW", "Zentrel VO", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0,
                                    nullptr, nullptr),
                  nullptr);
        // Outlives the second start's 30-second wait however slowly both start; the script
        // ends it once the second start has given up.
        for (const uint32_t start = w32_tick_ms(); w32_tick_ms() - start < 120000;) {
            w32_msg msg{};
            while (w32_peek_message(&msg, nullptr, true))
                w32_dispatch_message(&msg);
            usleep(2000);
        }
        return;
    }
    if (!zt::have_program("dbus-run-session"))
        GTEST_SKIP() << "dbus-run-session is not installed";
    zt::temp_dir home;
    std::string out;
    const int rc = run_script(
        home_env(home) + "dbus-run-session -- bash -c '\n"
            "APP_MAIN_VANISHING=1 " + (zt::bin_dir() / "app_tests").string() +
            " --gtest_filter=app_main.a_hand_over_that_does_not_arrive_is_reported_and_fails >/dev/null & first=$!\n" +
            wait_for_owner + zentrel() + " file /m/a.mov 2>&1 | grep -a ^zentrel:; echo \"second=${PIPESTATUS[0]}\"\n"
            "kill $first; wait $first; true' 2>/dev/null\n",
        &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "zentrel: the command line could not be handed to the running copy\nsecond=255\n");
}

TEST(app_main, a_long_program_path_and_a_replaced_program_file_still_work)
{
    if (!zt::have_program("dbus-run-session"))
        GTEST_SKIP() << "dbus-run-session is not installed";
    zt::temp_dir home;
    // A folder whose program path is 260 bytes long.
    std::string folder = home.path().string();
    while (folder.size() < 252 - 100)
        folder += "/" + std::string(40, 'd');
    folder += "/" + std::string(252 - folder.size() - 1, 'e');
    const std::string dir = folder;
    const std::string program = folder + "/zentrel";
    ASSERT_GT(program.size(), 255u);
    const std::string trace = (home / "trace.txt").string();
    std::string out;
    const int rc = run_script(
        home_env(home) + "mkdir -p " + quoted(dir) + "\ncp " + quoted(zentrel()) + " " +
            quoted(zentrel() + ".#res") + " " + quoted(dir) + "/\n"
            "dbus-run-session -- bash -c '\n"
            "ZENTREL_WIN_TRACE=" + trace + " \"$1\" -noquit -debug & first=$!\n" + wait_for_owner +
            // The program file is replaced while the first copy runs, as an update does.
            "cp \"$1\" \"$1.new\" && mv -f \"$1.new\" \"$1\"\n"
            "\"$1\" file /m/a.mov; echo \"second=$?\"\n"
            "kill -TERM $first; wait $first; echo \"first=$?\"' bash " + quoted(program) + " 2>/dev/null\n",
        &out);
    EXPECT_EQ(rc, 0) << out;
    // The first copy took the job and ran it (it fails there: there is no /m/a.mov).
    EXPECT_EQ(out, "second=1\nfirst=0\n");
    EXPECT_TRUE(contains(zt::read_text(trace), "\nfile /m/a.mov\"\n")) << zt::read_text(trace);
    EXPECT_EQ(zt::read_text(home / "Zentrel Debug.txt"), "Successful exit\n");
}

TEST(app_main, a_refused_command_line_says_why_in_one_line)
{
    if (!zt::have_program("dbus-run-session"))
        GTEST_SKIP() << "dbus-run-session is not installed";
    zt::temp_dir home;
    std::string out;
    const int rc = run_script(home_env(home) + "dbus-run-session -- bash -c '" + zentrel() +
                                  " file /m/a.mov -d 2>&1 | grep -v XDG_RUNTIME_DIR; echo \"exit=${PIPESTATUS[0]}\"' "
                                  "2>/dev/null\n",
                              &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "zentrel: the option -d needs a destination folder (shorter than 260 bytes)\nexit=255\n");
}

TEST(app_main, without_a_session_bus_each_copy_warns_that_it_runs_alone)
{
    zt::temp_dir home;
    std::string out;
    run_script(home_env(home) + "unset DBUS_SESSION_BUS_ADDRESS\n" + quoted(zentrel()) + " -noquit 2>one.txt & one=$!\n" +
                   quoted(zentrel()) + " -noquit 2>two.txt & two=$!\n"
                   // Each copy warns at start-up, then reaches its loop, where a quit request
                   // ends it cleanly; a loaded machine can take a while for both.
                   "for i in $(seq 600); do [ $(cat one.txt two.txt | grep -c ^zentrel:) = 2 ] && break; sleep 0.1; done\n"
                   "sleep 3\nkill -TERM $one $two\n"
                   "wait $one; echo \"one=$?\"; wait $two; echo \"two=$?\"\ngrep -h ^zentrel: one.txt two.txt\n",
               &out);
    const std::string warning = "zentrel: no session bus; other copies of the program cannot be found, so this copy "
                                "runs on its own\n";
    EXPECT_EQ(out, "one=0\ntwo=0\n" + warning + warning);
}

TEST(app_main, the_close_box_alt_f4_and_the_window_manager_end_the_program)
{
    for (const char* tool : {"Xvfb", "xdotool", "wmctrl", "openbox", "xprop"})
        if (!zt::have_program(tool))
            GTEST_SKIP() << tool << " is not installed";
    struct row {
        bool window_manager;
        const char* close;
    } rows[] = {
        {true, "wmctrl -c \"Zentrel VO\""},
        {true, "xdotool key --clearmodifiers alt+F4"},
        {false, "xdotool windowfocus --sync $wid; xdotool key alt+F4"},
    };
    for (const row& r : rows) {
        zt::temp_dir home;
        std::string out;
        run_script("export ZENTREL_HOME=" + quoted(home.path().string()) +
                       "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS\n" +
                       zt::shell_until_true() + zt::shell_desktop() + "start_display 1024x768x24\n" +
                       (r.window_manager ? "start_window_manager\n" : "") + quoted(zentrel()) +
                       " -debug 2>/dev/null & pid=$!\n"
                       // A window that goes while a tool walks the window tree (the splash) makes
                       // that tool print an X error and fail; the poll asks again.
                       "until_true 'wid=$(xdotool search --onlyvisible --name \"Zentrel VO\" 2>/dev/null | head -1); "
                       "[ -n \"$wid\" ]'\n"
                       // The window manager has taken the window in.
                       "until_true '[ -z \"$wm\" ] || wmctrl -l 2>/dev/null | grep -q \"Zentrel VO\"'\n"
                       "sleep 0.5\n" + r.close + "\n"
                       "until_true '! kill -0 $pid 2>/dev/null'\n"
                       "wait $pid; echo \"exit=$?\"\n"
                       "stop_desktop\n",
                   &out);
        EXPECT_EQ(out, "exit=0\n") << r.close;
        EXPECT_EQ(zt::read_text(home / "Zentrel Debug.txt"), "Successful exit\n") << r.close;
    }
}

// The menus under a real X server and window manager: every menu opens by its Alt mnemonic,
// by a click on its title and by walking the menu bar with the arrow keys; the accelerators
// reach the command callback (greyed ones are not run); an item chosen by keyboard or mouse
// runs (Exit ends the program).
TEST(app_main, the_menus_open_by_mouse_and_keyboard_and_the_accelerators_reach_their_commands)
{
    for (const char* tool : {"Xvfb", "xdotool", "wmctrl", "openbox", "xprop"})
        if (!zt::have_program(tool))
            GTEST_SKIP() << tool << " is not installed";
    zt::temp_dir home;
    std::string out;
    run_script(
        "export ZENTREL_HOME=" + quoted(home.path().string()) +
            " ZENTREL_WIN_TRACE=$PWD/trace.txt ZENTREL_ANSWER_DIALOGS=1\n"
            "unset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS\n" +
            zt::shell_until_true() + zt::shell_desktop() +
            "start_display 1024x768x24\n"
            "start_window_manager\n" +
            quoted(zentrel()) + " -debug 2>/dev/null & pid=$!\n"
            "until_true 'wid=$(xdotool search --onlyvisible --name \"Zentrel VO\" 2>/dev/null | head -1); [ -n \"$wid\" ]'\n"
            "xdotool windowactivate --sync $wid 2>/dev/null\n"
            "frame_x=$(xdotool getwindowgeometry $wid | sed -n 's/.*Position: \\([0-9]*\\),.*/\\1/p')\n"
            // The open menu: a visible window of the program other than the frame; its left edge.
            "popup() { xdotool search --onlyvisible --class zentrel 2>/dev/null | grep -vx \"$wid\" | head -1; }\n"
            "popup_x() { p=$(popup); [ -n \"$p\" ] && xdotool getwindowgeometry $p | "
            "sed -n 's/.*Position: \\([0-9]*\\),.*/\\1/p'; }\n"
            "close_menu() { xdotool key Escape; until_true '[ -z \"$(popup)\" ]' || echo 'a menu stays open'; }\n"
            // A click on a title while the menu closed before it is still going away can be
            // taken by that close: the title is clicked again (at most twice more) when no menu
            // has opened after twenty seconds.
            "click_title() { for try in 1 2 3; do xdotool mousemove --window $wid $(($1 - frame_x + 8)) 8 click 1; "
            "end=$((SECONDS + 20)); until [ \"$(popup_x)\" = \"$1\" ] || [ $SECONDS -ge $end ]; do sleep 0.05; done; "
            "[ \"$(popup_x)\" = \"$1\" ] && return; done; }\n"
            "xs=''\n"
            "for k in f e p w i h; do\n"
            "  xdotool key alt+$k\n"
            "  until_true '[ -n \"$(popup)\" ]' || echo \"alt+$k opens no menu\"\n"
            "  xs=\"$xs $(popup_x)\"\n"
            "  close_menu; xdotool key Escape\n"
            "done\n"
            "set -- $xs; [ $# = 6 ] && [ $1 -lt $2 ] && [ $2 -lt $3 ] && [ $3 -lt $4 ] && [ $4 -lt $5 ] && "
            "[ $5 -lt $6 ] || echo \"menus at $xs\"\n"
            "for x in $xs; do\n"
            "  click_title $x\n"
            "  until_true '[ \"$(popup_x)\" = \"$x\" ]' || echo \"a click at $x opens $(popup_x)\"\n"
            "  close_menu\n"
            "done\n"
            "xdotool key Escape alt+f; until_true '[ -n \"$(popup)\" ]'\n"
            "for x in $(echo $xs | cut -d' ' -f2-); do\n"
            "  xdotool key Right\n"
            "  until_true '[ \"$(popup_x)\" = \"$x\" ]' || echo \"Right does not reach the menu at $x\"\n"
            "done\n"
            "close_menu; xdotool key Escape\n"
            "xdotool key ctrl+bracketleft ctrl+bracketright ctrl+0 ctrl+1 ctrl+2 ctrl+3 ctrl+a ctrl+b ctrl+c ctrl+d "
            "ctrl+e Escape ctrl+f ctrl+g ctrl+k ctrl+l ctrl+m ctrl+n ctrl+o ctrl+r ctrl+t ctrl+u ctrl+v ctrl+x\n"
            "until_true '[ $(grep -c ^command trace.txt 2>/dev/null) -ge 24 ]' || echo 'not every key reached its command'\n"
            "xdotool mousemove --window $wid $(($1 - frame_x + 8)) 8 click 1\n"
            "until_true '[ -n \"$(popup)\" ]'\n"
            "xdotool key Up Return\n"
            "until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
            // The event-stream window made ahead while the program waited is left out: when
            // that comes depends on the machine's speed.
            "wait $pid; code=$?; grep -v '^item \\|^events window made ahead$' trace.txt; echo \"exit=$code\"\n"
            "stop_desktop\n",
        &out);
    // Only Open, the batch window's item and Advanced Settings are enabled in an idle program
    // with an empty batch; Open shows its note.
    EXPECT_EQ(out,
              "command 40038 greyed\ncommand 40039 greyed\ncommand 40063 greyed\ncommand 40068 greyed\n"
              "command 40064 greyed\ncommand 40065 greyed\ncommand 40034 greyed\ncommand 40102\n"
              "command 40031 greyed\ncommand 40060 greyed\ncommand 40050 greyed\ncommand 40051 greyed\n"
              "command 40026 greyed\ncommand 40055 greyed\ncommand 40097 greyed\ncommand 40054 greyed\n"
              "command 40101 greyed\ncommand 40021 greyed\ncommand 40022\ncommand 40058 greyed\n"
              "command 40061\ncommand 40056 greyed\ncommand 40032 greyed\ncommand 40030 greyed\n"
              "menu 40029\ncommand 40029\nexit=0\n");
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

// An FTP password given on the command line leaves the program's arguments before anything of
// the program starts. The earliest code of the process after the loader (a preloaded
// library's constructor, ahead of every library's own start-up and of main) already reads the
// arguments without it; /proc/PID/cmdline, read again and again from outside for as long as
// the program runs, shows the site without it and never shows the password again once it has
// gone; and the password store keeps it.
TEST(app_main, an_ftp_password_leaves_the_arguments_before_anything_starts)
{
    const zt::fs::path probe = zt::bin_dir() / "libzt_cmdline_probe.so";
    ASSERT_TRUE(zt::fs::exists(probe));
    zt::temp_dir home;
    const std::string secret = "s3cret-Pw";
    const std::string seen_path = (home / "seen.txt").string();
    std::vector<std::string> env = {"ZENTREL_HOME=" + home.path().string(), "QT_QPA_PLATFORM=offscreen",
                                    "LD_PRELOAD=" + probe.string(), "ZT_CMDLINE_SEEN=" + seen_path,
                                    "TMPDIR=" + home.path().string()};
    // The sanitizers want their runtime first among the libraries; the probe comes before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "DBUS_SESSION_BUS_ADDRESS" && name != "WAYLAND_DISPLAY" &&
            name != "ASAN_OPTIONS" && name != "LD_PRELOAD" && name != "QT_QPA_PLATFORM" && name != "TMPDIR")
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {zentrel(), "file", (home / "none.mov").string(), "Web", "-d",
                                     "ftp://ann:" + secret + "@127.0.0.1:9/x/"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (home / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Every read from the moment the program is there; the loader's own few milliseconds come
    // first, when no code of the program can have run yet.
    const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
    int reads = 0, with_password = 0, after_gone = 0;
    bool gone = false, hidden_seen = false;
    int status = 0;
    const uint32_t start = w32_tick_ms();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const std::string text = zt::read_text(cmdline);
        if (text.find("ftp://") != std::string::npos) {
            ++reads;
            const bool shown = text.find(secret) != std::string::npos;
            with_password += shown ? 1 : 0;
            after_gone += gone && shown ? 1 : 0;
            gone = gone || !shown;
            hidden_seen = hidden_seen || text.find("ftp://ann@127.0.0.1:9/x/") != std::string::npos;
        }
        if (w32_tick_ms() - start > uint32_t(zt::hang_limit_seconds()) * 1000) {
            kill(pid, SIGKILL);
            FAIL() << "the program did not end";
        }
    }
    const std::string err = zt::read_text(home / "err.txt");
    EXPECT_GT(reads, 0) << err;
    EXPECT_TRUE(hidden_seen) << err;
    EXPECT_EQ(after_gone, 0) << "of " << reads << " reads, " << with_password << " showed the password";
    // What the earliest code of the process saw: the site without its password.
    const std::string first = zt::read_text(seen_path);
    EXPECT_NE(first.find("ftp://ann@127.0.0.1:9/x/"), std::string::npos) << first;
    EXPECT_EQ(first.find(secret), std::string::npos) << first;
    EXPECT_NE(zt::read_text(home / "Site Passwords").find(secret), std::string::npos) << err;
    EXPECT_EQ(err.find("could not be stored"), std::string::npos) << err;
}

}  // namespace TEST_FILE_NAMESPACE
