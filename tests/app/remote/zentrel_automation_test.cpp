// The automation server through the real program and a real client: gdbus drives a headless
// zentrel on a private session bus (dbus-run-session), as another program on the desktop
// would; the service file lets the bus start the program on demand.
#include "app/remote/app_automation.h"
#include "app/remote/app_remote.h"
#include "app/zentrel_run_fixture.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zr {
namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    return lines;
}

class zentrel_automation : public zentrel_run {
protected:
    void SetUp() override
    {
        if (!zt::have_program("dbus-run-session") || !zt::have_program("gdbus"))
            GTEST_SKIP() << "dbus-run-session or gdbus is not installed";
    }

    // Runs `body` (bash) on a private session bus in the test's folder, with the program's
    // environment: its own data folder, XDG_DATA_HOME and no display. `call M ARGS...` calls
    // a method; its reply or error is printed. Returns what the script printed.
    std::string on_bus(const std::string& body)
    {
        zt::fs::create_directories(dir / "tmp");
        zt::fs::create_directories(dir / "xdg");
        const std::string zentrel = quoted((zt::bin_dir() / "zentrel").string());
        zt::write_text(dir / "inner.sh",
                       "Z=" + zentrel + "\n"
                       "call() { m=$1; shift; gdbus call --session --timeout 600 --dest ZentrelLib.Zentrel "
                       "--object-path /ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\" 2>&1 | "
                       "sed '/According to introspection/d; s/.*DBus.Error.InvalidArgs.*/invalid/; s/.*Automation.Failed.*/failed/'; }\n"
                       "owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                       "--method org.freedesktop.DBus.NameHasOwner ZentrelLib.Zentrel | grep -q true; }\n" +
                           body + "\n");
        const std::string script = "cd " + quoted(dir.path().string()) +
                                   " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=" +
                                   quoted((dir / "home").string()) + " XDG_DATA_HOME=" +
                                   quoted((dir / "xdg").string()) + " TMPDIR=" + quoted((dir / "tmp").string()) +
                                   " && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS"
                                   " && timeout " + zt::hang_limit() + " dbus-run-session -- bash inner.sh";
        zt::write_text(dir / "run.sh", script + "\n");
        std::string out;
        zt::run("bash " + quoted((dir / "run.sh").string()) + " 2>&1", &out);
        return out;
    }
};

// The controlling program's side of remote control, run by the test below as a process of its
// own: a window that records the notifications it is posted.
std::vector<std::string> g_told;

w32_lresult controller_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message < msg_notify_status || message > msg_notify_log)
        return w32_def_window_proc(hwnd, message, wparam, lparam);
    std::string text;
    if (wparam >= 0xC000 && wparam <= 0xFFFF) {
        text = w32_global_atom_text(static_cast<w32_atom>(wparam));
        w32_global_delete_atom(static_cast<w32_atom>(wparam));
    }
    g_told.push_back(std::to_string(message) + " " + text);
    return 0;
}

bool told(uint32_t message)
{
    for (const std::string& line : g_told)
        if (line.rfind(std::to_string(message), 0) == 0)
            return true;
    return false;
}

// Handles the controller's messages until `message` has come; false after the deadline.
bool pump_until(uint32_t message)
{
    const uint32_t start = w32_tick_ms();
    while (!told(message)) {
        w32_msg msg{};
        if (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
        else
            w32_wait_message();
        if (w32_tick_ms() - start > uint32_t(zt::hang_limit_seconds()) * 1000)
            return false;
    }
    return true;
}

w32_atom atom(const std::string& text)
{
    return w32_global_add_atom(text.c_str());
}

// A path as the commands that make file specifications take it: its length first.
w32_atom prefixed(const std::string& path)
{
    return atom(std::string(1, static_cast<char>(path.size())) + path);
}

// Registers, opens a batch, adds two movies with a setting, names the destination, starts,
// waits for the end of the run, sends the source commands, quits and waits for the program's
// last word; writes what it was told, one line each.
int run_controller(const std::string& folder)
{
    w32_wndclass wc{};
    wc.proc = controller_proc;
    wc.class_name = "ZentrelTestController";
    if (!w32_register_class(&wc))
        return 10;
    if (!w32_create_window(0, "ZentrelTestController", "ctl", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0,
                           nullptr, nullptr))
        return 11;
    w32_hwnd frame = nullptr;
    for (uint32_t start = w32_tick_ms(); !frame; usleep(20000)) {
        frame = w32_find_window("MainClassW", "Zentrel VO");
        if (w32_tick_ms() - start > uint32_t(zt::hang_limit_seconds()) * 1000)
            return 12;
    }
    w32_post_message(frame, msg_register_controller, atom("ZentrelTestController\nctl"), 1);
    w32_post_message(frame, 1367, prefixed(folder + "/remote.batch"), 0);
    for (const char* name : {"a.mov", "b.mov"})
        w32_post_message(frame, 1380, atom(folder + "/" + name), atom("QT 2X CD-ROM, Cinepak"));
    w32_post_message(frame, 1387, prefixed(folder + "/out"), 0);
    w32_post_message(frame, 1388, 0, 0);
    if (!pump_until(msg_notify_batch_done))
        return 13;
    // The source and window commands with no person to answer and no input window: opening the
    // last item's movie (the current source) again for viewing, a sequence (its dialog
    // cancelled), closing and the setting choice. The program goes on and quits when told; the
    // sanitizers see that the movie opened twice is closed once each. (Saving the colour table
    // with no picture in front is refused as an error, which a run's exit status reports; the
    // command has its own test with a picture that has a table.)
    w32_post_message(frame, 1373, prefixed(folder + "/b.mov"), 0x11);
    for (uint32_t message : {1369u, 1370u, 1372u, 1394u})
        w32_post_message(frame, message, 0, 0);
    w32_post_message(frame, 1393, 0, 0);
    if (!pump_until(msg_notify_exit))
        return 14;
    std::ofstream out(folder + "/told.txt");
    for (const std::string& line : g_told)
        out << line << "\n";
    return 0;
}

TEST(remote_controller_role, drives_the_program_and_records_what_it_is_told)
{
    const char* folder = std::getenv("ZENTREL_REMOTE_FOLDER");
    if (!folder)
        GTEST_SKIP() << "run by zentrel_automation.a_controller_is_told_what_the_program_does";
    zt::end_role(run_controller(folder));
}

TEST(com_names, name_lists_are_cut_at_each_separator)
{
    struct list_case {
        std::string text;
        std::vector<std::string> names;
        bool ok;
    };
    const list_case cases[] = {
        {"", {}, true},
        {"A", {"A"}, true},
        {"A;", {"A"}, true},
        {"A;;B", {"A", "", "B"}, true},
        {std::string(255, 'x'), {std::string(255, 'x')}, true},
        {std::string(256, 'x'), {}, false},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                                    "13", "14", "15", "16"}, true},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17", {}, false},
    };
    for (const list_case& c : cases) {
        std::vector<std::string> names;
        EXPECT_EQ(com_split_names(c.text, &names), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(names, c.names) << c.text;
        }
    }
    EXPECT_EQ(com_registration_word("a.mov /REGSERVER"), 1);
    EXPECT_EQ(com_registration_word("-unregserver x"), -1);
    EXPECT_EQ(com_registration_word("regserver -d out"), 0);
}

// A client adds two movies, applies a stock setting, sets the destination, starts and polls
// until the program is idle: both outputs are there and read. Hostile calls are refused and the
// program keeps answering; Quit ends it.
TEST_F(zentrel_automation, a_client_drives_a_whole_batch_and_hostile_calls_are_refused)
{
    // Half a second of small pictures: the stock setting's own size and rates do the rest.
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=64x48:rate=10", "0.5");
    zt::fs::copy_file(dir / "a.mov", dir / "b.mov");
    zt::fs::create_directories(dir / "out");
    const std::string d = dir.path().string();
    const std::string out = on_bus(
        "$Z -noquit 2>err.txt &\n"
        "gdbus wait --session --timeout 600 ZentrelLib.Zentrel || { echo no-name; exit 1; }\n"
        "echo \"add $(call AddFile \"'" + d + "/a.mov'\")\"\n"
        "echo \"add $(call AddFile \"'" + d + "/b.mov'\")\"\n"
        "echo \"all $(call SelectAll)\"\n"
        "echo \"apply $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\")\"\n"
        "echo \"dest $(call SetDefaultDestination \"'" + d + "/out'\")\"\n"
        "echo \"start $(call Start \"''\" 0)\"\n"
        "until [ \"$(call IsIdle)\" = '(1,)' ]; do sleep 0.1; done\n"
        "echo \"long $(call AddFile \"'/$(head -c 100000 /dev/zero | tr '\\0' x)'\")\"\n"
        "echo \"missing $(call AddFile \"'" + d + "/nothing.mov'\")\"\n"
        "echo \"folder $(call AddFile \"'" + d + "/out'\")\"\n"
        "echo \"climb $(call ApplySettings \"'../x'\")\"\n"
        "echo \"path $(call ApplySettingsUngrouped \"'a;b/c'\")\"\n"
        "echo \"many $(call ApplySettings \"'1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17'\")\"\n"
        "echo \"nodest $(call SetDefaultDestination \"'" + d + "/nowhere'\")\"\n"
        "echo \"types $(call AddFile 7)\"\n"
        "echo \"idle $(call IsIdle)\"\n"
        "echo \"quit $(call Quit)\"\n"
        "wait $!; echo \"exit=$?\"\n");
    EXPECT_TRUE(contains(out, "add ()\nadd ()\nall ()\napply ()\ndest ()\nstart ()\n")) << out;
    for (const char* refused : {"long invalid", "missing invalid", "folder invalid", "climb invalid", "path invalid",
                                "many invalid", "nodest invalid"})
        EXPECT_TRUE(contains(out, refused)) << refused << "\n" << out;
    EXPECT_FALSE(contains(out, "types ()")) << out;
    EXPECT_TRUE(contains(out, "idle (1,)\nquit ()\nexit=0")) << out << zt::read_text(dir / "err.txt");
    const std::vector<std::string> made = files_under(dir / "out");
    ASSERT_EQ(made.size(), 2u) << out;
    for (const std::string& name : made)
        EXPECT_TRUE(contains(streams(dir / "out" / name), "cinepak,video")) << name << streams(dir / "out" / name);
}

// Each refusal says in its error which argument was wrong and why, naming the file; a method
// the interface lacks is answered as an unknown method, and arguments of the wrong types as
// such. /proc/self/mem, a FIFO and a device are refused at the call, and the program goes on.
TEST_F(zentrel_automation, each_refusal_says_which_argument_and_why)
{
    if (!zt::have_program("dbus-send"))
        GTEST_SKIP() << "dbus-send is not installed";
    const std::string d = dir.path().string();
    zt::fs::create_directories(dir / "out");
    ASSERT_EQ(zt::run("mkfifo " + quoted(d + "/fifo")), 0);
    const std::string out = on_bus(
        "raw() { m=$1; shift; gdbus call --session --timeout 60 --dest ZentrelLib.Zentrel --object-path "
        "/ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\" 2>&1 | sed '/According to introspection/d'; }\n"
        "$Z -noquit 2>err.txt &\n"
        "gdbus wait --session --timeout 600 ZentrelLib.Zentrel || { echo no-name; exit 1; }\n"
        "echo \"mem $(raw AddFile \"'/proc/self/mem'\")\"\n"
        "echo \"fifo $(raw AddFile \"'" + d + "/fifo'\")\"\n"
        "echo \"device $(raw AddFile \"'/dev/zero'\")\"\n"
        "echo \"missing $(raw AddFile \"'" + d + "/nothing.mov'\")\"\n"
        "echo \"folder $(raw AddFile \"'" + d + "/out'\")\"\n"
        "echo \"start $(raw Start \"'" + d + "/nowhere'\" 0)\"\n"
        "echo \"dest $(raw SetDefaultDestination \"'" + d + "/fifo'\")\"\n"
        "echo \"names $(raw ApplySettings \"'a;../b'\")\"\n"
        "echo \"relative $(raw SetDestination \"'mine/x.avi'\")\"\n"
        "echo \"custom $(raw ApplyCustomSetting \"''\")\"\n"
        "echo \"unknown $(raw Encode)\"\n"
        "echo \"types $(dbus-send --session --print-reply --dest=ZentrelLib.Zentrel /ZentrelLib/Zentrel "
        "ZentrelLib.IZentrel.AddFile int32:7 2>&1)\"\n"
        "echo \"idle $(raw IsIdle)\"\n"
        "echo \"quit $(raw Quit)\"\n"
        "wait $!; echo \"exit=$?\"\n");
    const std::string invalid = "Error: GDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: ";
    const std::pair<const char*, std::string> rows[] = {
        {"mem ", invalid + "AddFile: path: \"/proc/self/mem\" is a file the kernel makes up"},
        {"fifo ", invalid + "AddFile: path: \"" + d + "/fifo\" is a FIFO, not a file (0x80070057)"},
        {"device ", invalid + "AddFile: path: \"/dev/zero\" is a character device, not a file"},
        {"missing ", invalid + "AddFile: path: \"" + d + "/nothing.mov\" cannot be found: No such file"},
        {"folder ", invalid + "AddFile: path: \"" + d + "/out\" is a folder, not a file"},
        {"start ", invalid + "Start: folder: \"" + d + "/nowhere\" cannot be found"},
        {"dest ", invalid + "SetDefaultDestination: folder: \"" + d + "/fifo\" is not a folder"},
        {"names ", invalid + "ApplySettings: names: \"../b\" is no setting name"},
        {"relative ", invalid + "SetDestination: destination: \"mine/x.avi\" is neither an ftp:// address nor a full path"},
        {"custom ", invalid + "ApplyCustomSetting: setting: empty"},
        {"unknown ", "Error: GDBus.Error:org.freedesktop.DBus.Error.UnknownMethod: ZentrelLib.IZentrel has no method \"Encode\"; its "
                     "methods are SetDefaultDestination(s folder), "},
        {"types ", "Error org.freedesktop.DBus.Error.InvalidArgs: AddFile(s path) was given (i)"},
    };
    for (const auto& [key, said] : rows)
        EXPECT_TRUE(contains(out, key + said)) << key << "\n" << out;
    EXPECT_FALSE(contains(out, "Error: GDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: 0x")) << out;
    EXPECT_TRUE(contains(out, "idle (1,)\nquit ()\nexit=0")) << out << zt::read_text(dir / "err.txt");
    // Nothing was opened: no box, no file of the batch.
    EXPECT_FALSE(contains(zt::read_text(dir / "err.txt"), "message box")) << zt::read_text(dir / "err.txt");
}

// A GVariant text literal of `text`, for gdbus's command line.
std::string gvariant_text(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "'";
}

// A setting document given whole becomes the selected row's own setting, and a destination
// text sends its output to a folder of its own under a name of its own: the output is there,
// made with that setting (Motion JPEG in AVI at 64 x 48). Texts that are no setting, relative
// or unprintable destinations are refused and change nothing.
TEST_F(zentrel_automation, a_custom_setting_and_a_destination_reach_the_selected_row)
{
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=160x120:rate=10", "0.5");
    zt::fs::create_directories(dir / "mine");
    zt::write_text(dir / "custom.arg",
                   gvariant_text(edited_setting({
                       {"<format name=\"quicktime\"/>", "<format name=\"avi\"/>"},
                       {"<avi codec=\"1684633187\"/>", "<avi codec=\"1196444237\"/>"},  // MJPG
                       {"<file_suffix value=\".mov\"", "<file_suffix value=\".avi\""},
                       {"<image_size height=\"240\" scale_quality=\"accurate\" width=\"320\"",
                        "<image_size height=\"48\" scale_quality=\"accurate\" width=\"64\""},
                   })));
    const std::string d = dir.path().string();
    const std::string out = on_bus(
        "$Z -noquit 2>err.txt &\n"
        "gdbus wait --session --timeout 600 ZentrelLib.Zentrel || { echo no-name; exit 1; }\n"
        "echo \"add $(call AddFile \"'" + d + "/a.mov'\")\"\n"
        "echo \"all $(call SelectAll)\"\n"
        "echo \"nodoc $(call ApplyCustomSetting \"'not a setting'\")\"\n"
        "echo \"empty $(call ApplyCustomSetting \"''\")\"\n"
        "echo \"huge $(call ApplyCustomSetting \"'<$(head -c 100000 /dev/zero | tr '\\0' x)'\")\"\n"
        "echo \"custom $(call ApplyCustomSetting \"$(cat custom.arg)\")\"\n"
        "echo \"relative $(call SetDestination \"'mine/x.avi'\")\"\n"
        "echo \"tab $(call SetDestination \"'" + d + "/mine/a\\tb.avi'\")\"\n"
        "echo \"dest $(call SetDestination \"'" + d + "/mine/clip.avi'\")\"\n"
        "echo \"start $(call Start \"''\" 1)\"\n"
        "until [ \"$(call IsIdle)\" = '(1,)' ]; do sleep 0.1; done\n"
        "echo \"quit $(call Quit)\"\n"
        "wait $!; echo \"exit=$?\"\n");
    EXPECT_TRUE(contains(out, "add ()\nall ()\nnodoc failed\nempty invalid\nhuge invalid\ncustom ()\n"
                              "relative invalid\ntab invalid\ndest ()\nstart ()\nquit ()\nexit=0"))
        << out << zt::read_text(dir / "err.txt");
    EXPECT_EQ(files_under(dir / "mine"), std::vector<std::string>{"clip.avi"}) << out;
    std::string video;
    zt::run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 " +
                quoted((dir / "mine" / "clip.avi").string()),
            &video);
    EXPECT_EQ(video, "mjpeg,64,48\n");
}

// Jobs an automation client starts into a default destination are named after the source with
// the output format's own suffix, as the command line names them: a.avi for an AVI job, not
// the source's a.mov.
TEST_F(zentrel_automation, outputs_in_the_default_destination_take_their_formats_suffix)
{
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=64x48:rate=10", "0.5");
    struct job {
        const char* setting;
        const char* folder;
        const char* name;
        const char* format;
        std::vector<std::string> files;  // the output and what goes beside it
    };
    const job jobs[] = {
        {"AVI 2X CD-ROM", "avi", "a.avi", "avi", {"a.avi"}},
        {"QT 2X CD-ROM, Cinepak", "qt", "a.mov", "mov,mp4,m4a,3gp,3g2,mj2", {"a.mov"}},
        {"Out ASF", "asf", "a.asf", "asf", {"a.asf", "a.html"}},
    };
    save_setting(zr::asf_setting("MP43", 200, 64, 48), "Out ASF");
    const std::string d = dir.path().string();
    std::string body = "$Z -noquit 2>err.txt &\n"
                       "gdbus wait --session --timeout 600 ZentrelLib.Zentrel || { echo no-name; exit 1; }\n";
    for (const job& j : jobs) {
        const std::string folder = d + "/" + j.folder;
        zt::fs::create_directories(folder);
        zt::fs::create_directories(folder + "-cl");
        body += "echo \"" + std::string(j.folder) + " $(call ClearBatch) $(call AddFile \"'" + d +
                "/a.mov'\") $(call SelectAll) $(call ApplySettings \"'" + j.setting +
                "'\") $(call SetDefaultDestination \"'" + folder + "'\") $(call Start \"''\" 0)\"\n"
                "until [ \"$(call IsIdle)\" = '(1,)' ]; do sleep 0.1; done\n";
    }
    body += "echo \"quit $(call Quit)\"\nwait $!; echo \"exit=$?\"\n";
    // The same jobs from the command line, for the names it gives.
    for (const job& j : jobs)
        body += "$Z file a.mov '" + std::string(j.setting) + "' -d '" + d + "/" + j.folder + "-cl' 2>>err.txt\n";
    const std::string out = on_bus(body);
    EXPECT_TRUE(contains(out, "avi () () () () () ()\nqt () () () () () ()\nasf () () () () () ()\nquit ()\nexit=0"))
        << out;
    for (const job& j : jobs) {
        EXPECT_EQ(files_under(dir / j.folder), j.files) << j.setting << "\n" << out;
        EXPECT_EQ(files_under(dir / (std::string(j.folder) + "-cl")), j.files) << j.setting;
        std::string format;
        zt::run("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 " +
                    quoted((dir / j.folder / j.name).string()),
                &format);
        EXPECT_EQ(format, std::string(j.format) + "\n") << j.setting;
    }
}

// "RegServer" writes the service file, the bus starts the program for a client's first call,
// and "UnregServer" removes the file.
TEST_F(zentrel_automation, the_service_file_lets_the_bus_start_the_program)
{
    const zt::fs::path service = dir / "xdg" / "dbus-1" / "services" / "ZentrelLib.Zentrel.service";
    const std::string zentrel = quoted((zt::bin_dir() / "zentrel").string());
    const std::string env = "XDG_DATA_HOME=" + quoted((dir / "xdg").string()) + " ";
    ASSERT_EQ(zt::run(env + zentrel + " -RegServer"), 0);
    ASSERT_TRUE(zt::fs::exists(service));
    EXPECT_TRUE(contains(zt::read_text(service), "Name=ZentrelLib.Zentrel\nExec='" + (zt::bin_dir() / "zentrel").string() +
                                                     "' -noquit -automation\n"));
    const std::string out = on_bus(
        "echo \"first $(call IsIdle)\"\n"
        "echo \"quit $(call Quit)\"\n"
        "while owned; do sleep 0.05; done; echo gone\n");
    EXPECT_TRUE(contains(out, "first (1,)\nquit ()\ngone")) << out;
    ASSERT_EQ(zt::run(env + zentrel + " /unregserver"), 0);
    EXPECT_FALSE(zt::fs::exists(service));
    EXPECT_EQ(zt::run(env + zentrel + " -UnRegServer"), 0);  // nothing to remove is no failure
}

// A controlling program registers its window, drives a batch with messages and is told, in
// order, each item's start and end, the log's lines, the end of the run and the exit.
TEST_F(zentrel_automation, a_controller_is_told_what_the_program_does)
{
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=64x48:rate=10", "0.5");
    zt::fs::copy_file(dir / "a.mov", dir / "b.mov");
    zt::fs::create_directories(dir / "out");
    const std::string runner = quoted((zt::bin_dir() / "app_tests").string());
    const std::string out = on_bus(
        "$Z -noquit 2>err.txt &\n"
        "ZENTREL_REMOTE_FOLDER=" + quoted(dir.path().string()) + " " + runner +
        " --gtest_filter=remote_controller_role.* >controller.txt 2>&1; echo \"controller=$?\"\n"
        "wait $!; echo \"exit=$?\"\n");
    ASSERT_TRUE(contains(out, "controller=0\nexit=0")) << out << zt::read_text(dir / "controller.txt")
                                                        << zt::read_text(dir / "err.txt");
    // The run's own notifications, in order; status and log lines come between them.
    std::vector<std::string> events;
    bool logged = false, status = false;
    for (const std::string& line : split_lines(zt::read_text(dir / "told.txt"))) {
        logged = logged || line.rfind("1430 ", 0) == 0;
        status = status || line.rfind("1424 ", 0) == 0;
        if (line.rfind("1424", 0) != 0 && line.rfind("1430", 0) != 0)
            events.push_back(line);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"1425 a.mov", "1429 a.mov: Done", "1425 b.mov", "1429 b.mov: Done",
                                                "1427 ", "1428 "}));
    EXPECT_TRUE(logged);
    EXPECT_TRUE(status);
    const std::vector<std::string> made = files_under(dir / "out");
    ASSERT_EQ(made.size(), 2u);
    for (const std::string& name : made)
        EXPECT_TRUE(contains(streams(dir / "out" / name), "cinepak,video")) << name;
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
}  // namespace zr
