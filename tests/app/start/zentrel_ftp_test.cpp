// The whole program uploading its outputs to a real FTP server on loopback: a file job that
// ends once its upload is done, a batch whose first item uploads while the second encodes, an
// upload cut by the program's exit that the next run ("zentrel batch FILE") makes whole, and a
// site's password that is seen nowhere: not in the program's arguments, its outputs, its files
// or on the bus.
#include "app/zentrel_run_fixture.h"
#include "batch/batch_entry.h"
#include "batch/batch_file.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"
#include "support/ftp_server.h"
#include "support/hang_limit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace TEST_FILE_NAMESPACE {

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class zentrel_ftp : public testing::Test {
protected:
    zt::temp_dir dir;
    // Distinctive, so that any copy of it shows.
    const std::string password = "Qv3-Lm9#rT";

    void SetUp() override
    {
        zt::fs::create_directories(dir / "home");
        zt::fs::create_directories(dir / "tmp");
        zt::fs::create_directories(dir / "src");
    }

    // Sources live in src/; the outputs of a job with an FTP destination land in the test's
    // folder, where the program runs.
    zt::fs::path movie(const std::string& name, const std::string& size, const std::string& seconds)
    {
        return mf::make_movie(dir, "src/" + name, "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 1",
                              "testsrc=size=" + size + ":rate=15", seconds);
    }

    std::string destination(const zt::ftp_server& server, const std::string& pw) const
    {
        return "ftp://" + server.settings().user + ":" + pw + "@" + server.host() + "/up/";
    }

    // The program with its own data and temporary folders, no display and no session bus,
    // started in the background by a script that becomes it (so its process id is the
    // program's). Standard output and error go to out-<tag>.txt and err-<tag>.txt.
    pid_t start(const std::string& args, const std::string& tag)
    {
        const std::string script = "cd " + quoted(dir.path().string()) +
                                   " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" +
                                   quoted((dir / "tmp").string()) +
                                   " && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS && exec " +
                                   quoted((zt::bin_dir() / "zentrel").string()) + " " + args + " >out-" + tag +
                                   ".txt 2>err-" + tag + ".txt\n";
        zt::write_text(dir / ("run-" + tag + ".sh"), script);
        const std::string path = (dir / ("run-" + tag + ".sh")).string();
        char* argv[] = {const_cast<char*>("/bin/bash"), const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
            return -1;
        return pid;
    }

    // Its exit code; a run that has not ended within the hang limit is killed (124).
    static int finish(pid_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(zt::hang_limit_seconds());
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return 124;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int run(const std::string& args, const std::string& tag) { return finish(start(args, tag)); }

    std::string err(const std::string& tag) const { return zt::read_text(dir / ("err-" + tag + ".txt")); }

    // Waits until the server has begun to take a file; false after the hang limit (the
    // encoding before it is slow on a busy machine).
    static bool upload_begun(const zt::ftp_server& server)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(zt::hang_limit_seconds());
        while (std::chrono::steady_clock::now() < deadline) {
            if (contains(server.log(), "<- STOR"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The statuses of a batch file's items, read from its item list.
    static std::vector<int16_t> statuses(const zt::fs::path& batch)
    {
        std::vector<int16_t> out;
        for (const batch_entry& e : zr::batch_items(batch))
            out.push_back(e.status);
        return out;
    }

    // Every file under the test's folder that holds `text`, but the password store and what
    // the test itself wrote for the program to read (its scripts and batch text files).
    std::vector<std::string> files_holding(const std::string& text) const
    {
        std::vector<std::string> out;
        for (const auto& e : zt::fs::recursive_directory_iterator(dir.path())) {
            const zt::fs::path& p = e.path();
            const bool ours = p.extension() == ".sh" || p.extension() == ".ini";
            if (e.is_regular_file() && !ours && p.filename() != "Site Passwords" && contains(zt::read_text(p), text))
                out.push_back(p.string());
        }
        return out;
    }

    // What the bus monitor saw, with the byte arrays it prints in hexadecimal (those holding a
    // line feed, as a handed-over line does) decoded after the text.
    static std::string bus_text(const zt::fs::path& path)
    {
        const std::string raw = zt::read_text(path);
        std::string decoded;
        const std::string opening = "array of bytes [";
        for (size_t at = raw.find(opening); at != std::string::npos; at = raw.find(opening, at)) {
            at += opening.size();
            const size_t end = raw.find(']', at);
            std::istringstream hex(raw.substr(at, end - at));
            for (std::string byte; hex >> byte;)
                decoded += char(std::stoi(byte, nullptr, 16));
            decoded += '\n';
        }
        return raw + decoded;
    }

    static std::string md5(const zt::fs::path& path)
    {
        std::string out;
        zt::run("md5sum < " + quoted(path.string()), &out);
        return out;
    }
};

// A file job with an FTP destination ends once its upload is done, with the file on the server
// as it was written here. Its password leaves the arguments at once (the process list shows
// the site without it), no other process is started for the upload, and the password is kept
// in the password store only. A wrong password ends the run as a failure that says why, and
// is not kept anywhere else either.
TEST_F(zentrel_ftp, a_file_job_uploads_its_output_and_keeps_the_password_out_of_sight)
{
    zt::ftp_server server(dir / "server", dir / "server.log", {.password = password, .read_limit = 20000});
    ASSERT_TRUE(server.running());
    zt::fs::create_directories(dir / "server/up");
    movie("in.mov", "160x120", "1");

    const pid_t pid = start("file src/in.mov Untitled -d " + quoted(destination(server, password)) + " -log -nodelete",
                            "good");
    ASSERT_TRUE(upload_begun(server)) << err("good");
    const std::string cmdline = zt::read_text("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_FALSE(contains(cmdline, password));
    EXPECT_TRUE(contains(cmdline, "ftp://ann@" + server.host() + "/up/")) << cmdline;
    for (const auto& task : zt::fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        EXPECT_EQ(zt::read_text(task.path() / "children"), "") << task.path();
    ASSERT_EQ(finish(pid), 0) << err("good");
    ASSERT_TRUE(zt::fs::exists(dir / "in.mov")) << err("good");
    EXPECT_EQ(md5(dir / "server/up/in.mov"), md5(dir / "in.mov"));

    const std::string wrong = "Wr0ng-Pq8@zz";
    EXPECT_EQ(run("file src/in.mov Untitled -d " + quoted(destination(server, wrong)) + " -log -nodelete", "wrong"), 1);
    EXPECT_TRUE(contains(err("wrong"), "was not uploaded")) << err("wrong");
    EXPECT_TRUE(contains(err("wrong"), "refused the user name or password")) << err("wrong");

    for (const std::string& pw : {password, wrong})
        EXPECT_EQ(files_holding(pw), std::vector<std::string>()) << pw;
    const zt::fs::path store = dir / "home/Site Passwords";
    EXPECT_TRUE(contains(zt::read_text(store), wrong));
    EXPECT_EQ(zt::fs::status(store).permissions() & zt::fs::perms::all,
              zt::fs::perms::owner_read | zt::fs::perms::owner_write);
}

// Two items for one site: the first is uploaded while the second encodes (the batch log says
// the second job has started while the server is still taking the first), and the run ends
// once both are on the server.
TEST_F(zentrel_ftp, a_batch_uploads_its_first_item_while_the_second_encodes)
{
    // The server's throttle sleeps after each read limit's worth: the first output takes a few
    // seconds, the second (a little silent one) goes at once.
    zt::ftp_server server(dir / "server", dir / "server.log", {.password = password, .read_limit = 24000});
    ASSERT_TRUE(server.running());
    zt::fs::create_directories(dir / "server/up");
    movie("first.mov", "160x120", "1");
    mf::make_video_only(dir, "src/second.mov", "-c:v mjpeg");
    zt::write_text(dir / "jobs.ini", "[batch]\nname=Jobs.batch\ndestination=" + destination(server, password) +
                                         "\n[files]\nfile1=src/first.mov\nsetting1=Untitled\n"
                                         "file2=src/second.mov\nsetting2=Untitled\n");
    const pid_t pid = start("text jobs.ini", "batch");
    bool overlapped = false;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const std::string log = server.log();
        const bool first_going = contains(log, "<- STOR first.mov") && !contains(log, "first.mov.zentrel-part completed");
        const std::string batch_log = zt::fs::exists(dir / "Jobs.batch") ? zt::read_text(dir / "Jobs.batch") : "";
        const size_t first_job = batch_log.find("Encoding with the setting");
        const bool second_started =
            first_job != std::string::npos && batch_log.find("Encoding with the setting", first_job + 1) != std::string::npos;
        overlapped |= first_going && second_started;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err("batch");
    EXPECT_TRUE(overlapped) << server.log();
    for (const char* name : {"first.mov", "second.mov"})
        EXPECT_EQ(md5(dir / "server/up" / name), md5(dir / name)) << name;
    EXPECT_EQ(statuses(dir / "Jobs.batch"), (std::vector<int16_t>{batch_uploaded, batch_uploaded}));
    EXPECT_EQ(files_holding(password), std::vector<std::string>());
}

// The program told to quit while an upload runs records the upload as failed, with nothing
// under the final name on the server; "zentrel batch FILE" then sends that output whole, as it
// was encoded (nothing is encoded again), and the item reads "Uploaded".
TEST_F(zentrel_ftp, an_upload_cut_by_the_exit_is_sent_whole_by_the_next_run)
{
    zt::ftp_server server(dir / "server", dir / "server.log", {.password = password, .read_limit = 10000});
    ASSERT_TRUE(server.running());
    zt::fs::create_directories(dir / "server/up");
    movie("clip.mov", "160x120", "1");
    zt::write_text(dir / "jobs.ini", "[batch]\nname=Jobs.batch\ndestination=" + destination(server, password) +
                                         "\n[files]\nfile1=src/clip.mov\nsetting1=Untitled\n");
    const pid_t pid = start("text jobs.ini", "cut");
    ASSERT_TRUE(upload_begun(server)) << err("cut");
    kill(pid, SIGTERM);
    EXPECT_EQ(finish(pid), 128 + SIGTERM) << err("cut");
    EXPECT_FALSE(zt::fs::exists(dir / "server/up/clip.mov"));
    EXPECT_EQ(statuses(dir / "Jobs.batch"), std::vector<int16_t>{batch_upload_error});
    const std::string encoded = md5(dir / "clip.mov");
    const auto written = zt::fs::last_write_time(dir / "clip.mov");

    EXPECT_EQ(run("batch Jobs.batch", "next"), 0) << err("next");
    EXPECT_EQ(md5(dir / "server/up/clip.mov"), encoded);
    EXPECT_FALSE(zt::fs::exists(dir / "server/up/clip.mov.zentrel-part"));
    EXPECT_EQ(zt::fs::last_write_time(dir / "clip.mov"), written);
    EXPECT_FALSE(zt::fs::exists(dir / "clip01.mov"));
    EXPECT_EQ(statuses(dir / "Jobs.batch"), std::vector<int16_t>{batch_uploaded});
    EXPECT_EQ(files_holding(password), std::vector<std::string>());
}

// A second copy hands its command line to the running one over the session bus: the site's
// password goes to the password store first, and neither the bus nor the running copy ever
// sees it.
TEST_F(zentrel_ftp, a_command_line_handed_over_the_bus_carries_no_password)
{
    if (!zt::have_program("dbus-run-session") || !zt::have_program("dbus-monitor"))
        GTEST_SKIP() << "dbus-run-session and dbus-monitor are needed";
    movie("in.mov", "64x48", "1");
    const std::string zentrel = quoted((zt::bin_dir() / "zentrel").string());
    const std::string script =
        "cd " + quoted(dir.path().string()) +
        " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" + quoted((dir / "tmp").string()) +
        " ZENTREL_WIN_TRACE=" + quoted((dir / "trace.txt").string()) +
        "\ndbus-run-session -- bash -c '\n"
        "dbus-monitor --session > bus.txt 2>&1 & monitor=$!\n" +
        zentrel + " -noquit & first=$!\n"
        "for i in $(seq 100); do\n"
        "  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
        "string:org.zentrel.win.CMainClassW.TZentrel_20VO | grep -q true && break; sleep 0.1\n"
        "done\n" +
        zentrel + " file src/in.mov Untitled -d ftp://ann:" + password + "@127.0.0.1:9/up/; echo \"second=$?\"\n"
        "sleep 0.3; kill -TERM $first; wait $first; kill $monitor'\n";
    zt::write_text(dir / "bus.sh", script);
    std::string out;
    EXPECT_EQ(zt::run("bash " + quoted((dir / "bus.sh").string()) + " 2>&1", &out), 0) << out;
    // The job ran in the first copy, whose upload found nothing listening: the second copy
    // passes its reason on and fails.
    EXPECT_TRUE(contains(out, "was not uploaded: The FTP server could not be found or reached.\nsecond=1")) << out;
    EXPECT_TRUE(contains(zt::read_text(dir / "trace.txt"), "-d ftp://ann@127.0.0.1:9/up/"))
        << zt::read_text(dir / "trace.txt");
    EXPECT_TRUE(contains(bus_text(dir / "bus.txt"), "ftp://ann@127.0.0.1:9/up/"));
    EXPECT_FALSE(contains(bus_text(dir / "bus.txt"), password));
    EXPECT_FALSE(contains(out, password));
    EXPECT_EQ(files_holding(password), std::vector<std::string>());
    EXPECT_TRUE(contains(zt::read_text(dir / "home/Site Passwords"), password));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
