// The whole program as people run it, where jobs used to be lost, doubled or left hanging:
// copies started together, a batch killed again and again, signals and a lost display, runs
// with nobody to answer a question, damaged and hostile inputs, and what the reports say.
// Every case runs the real program in a folder of its own with its own data and temporary
// folders, with or without a private session bus, offscreen, without a display or under Xvfb.
#include "app/services/app_prefs.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_gworld.h"
#include "support/desktop_session.h"
#include "support/hang_limit.h"
#include "support/test_support.h"
#include "video/gdi_text_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// One atom of a movie file: its type and where it lies, header included.
struct atom {
    std::string type;
    size_t begin;
    size_t end;
};

// The atoms back to back in [begin, end) of `file`; stops at one whose size does not fit.
std::vector<atom> atoms_in(const std::vector<uint8_t>& file, size_t begin, size_t end)
{
    std::vector<atom> out;
    while (begin + 8 <= end) {
        const uint32_t size = mf::get_be32(file.data() + begin);
        if (size < 8 || size > end - begin) break;
        out.push_back({std::string(reinterpret_cast<const char*>(file.data() + begin + 4), 4), begin, begin + size});
        begin += size;
    }
    return out;
}

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Where a run happens: the offscreen platform, no display at all, or a real X server.
enum class display { offscreen, none, xvfb };

class zentrel_jobs : public testing::Test {
protected:
    zt::temp_dir dir;

    void SetUp() override
    {
        for (const char* sub : {"home", "tmp", "out"})
            zt::fs::create_directories(dir / sub);
    }

    std::string zentrel() const { return quoted((zt::bin_dir() / "zentrel").string()); }

    // The lines that set up a run's environment: its data and temporary folders and the
    // display; no session bus unless the script starts one.
    std::string environment(display where) const
    {
        std::string env = "cd " + quoted(dir.path().string()) + "\nexport ZENTREL_HOME=" +
                          quoted((dir / "home").string()) + " TMPDIR=" + quoted((dir / "tmp").string()) +
                          "\nunset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY\n";
        switch (where) {
        case display::offscreen: return env + "export QT_QPA_PLATFORM=offscreen\nunset DISPLAY\n";
        case display::none: return env + "unset QT_QPA_PLATFORM DISPLAY\n";
        case display::xvfb:
            return env + "unset QT_QPA_PLATFORM\n" + zt::shell_desktop() + "start_display 800x600x24\n";
        }
        return env;
    }

    // Runs a bash script in the test's folder (inside a private session bus when asked);
    // returns what it printed.
    std::string script(display where, const std::string& body, bool bus = false)
    {
        std::string text = environment(where);
        if (bus) {
            zt::write_text(dir / "inner.sh", body);
            text += "dbus-run-session -- bash inner.sh 2>/dev/null\n";
        } else {
            text += body;
        }
        if (where == display::xvfb)
            text += "\nstop_desktop\n";
        zt::write_text(dir / "run.sh", text);
        std::string out;
        zt::run("bash " + quoted((dir / "run.sh").string()), &out);
        return out;
    }

    // A run of the program with `args`; its exit code, with what it said on standard error.
    int run(const std::string& args, std::string* err = nullptr, display where = display::offscreen)
    {
        const std::string out = script(where, "timeout -k 5 " + zt::hang_limit() + " " + zentrel() + " " + args +
                                                  " 2>err.txt\necho \"exit=$?\"\n");
        if (err)
            *err = zt::read_text(dir / "err.txt");
        const size_t at = out.rfind("exit=");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 5);
    }

    // A second of 64 x 48 pictures with sound, copied under each name; 15 pictures a second,
    // the rate the default setting keeps, so that each output has its source's pictures.
    void movies(const std::vector<std::string>& names, const std::string& seconds = "1",
                const std::string& size = "64x48")
    {
        const zt::fs::path first = dir / names.front();
        zt::fs::create_directories(first.parent_path());
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=15:duration=" + seconds +
                          " -f lavfi -i sine=sample_rate=8000:duration=" + seconds +
                          " -c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1 " + quoted(first.string())),
                  0);
        for (size_t i = 1; i < names.size(); ++i) {
            zt::fs::create_directories((dir / names[i]).parent_path());
            zt::fs::copy_file(first, dir / names[i], zt::fs::copy_options::overwrite_existing);
        }
    }

    // The data folder of a first start, with "Fast": the default setting with Photo-JPEG
    // pictures and without its noise reduction, quick to encode.
    void fast_setting()
    {
        run("batch no-such.batch");
        const zt::fs::path settings = dir / "home" / "Zentrel Settings";
        std::string text = zt::read_text(settings / "Untitled");
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"type=\"1668704612\"",  // 'cvid'
                                                                           "type=\"1785750887\""},  // 'jpeg'
                                       {"<noise_reduction amount=\"25\" temporal=\"False\" threshold=\"50\" "
                                        "type=\"mild\" active=\"True\"/>",
                                        "<noise_reduction amount=\"25\" temporal=\"False\" threshold=\"50\" "
                                        "type=\"mild\" active=\"False\"/>"}}) {
            ASSERT_TRUE(contains(text, from)) << from;
            text.replace(text.find(from), from.size(), to);
        }
        zt::write_text(settings / "Fast", text);
    }

    static std::vector<std::string> files_under(const zt::fs::path& folder)
    {
        std::vector<std::string> out;
        if (!zt::fs::exists(folder))
            return out;
        for (const auto& e : zt::fs::recursive_directory_iterator(folder))
            if (!e.is_directory())
                out.push_back(zt::fs::relative(e.path(), folder).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // What the runs left in the temporary folder (the session bus's runtime folder aside).
    std::vector<std::string> temporary_files() const
    {
        std::vector<std::string> left = files_under(dir / "tmp");
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [](const std::string& f) { return f.rfind("runtime-", 0) == 0; }),
                   left.end());
        return left;
    }

    // The number of pictures ffmpeg decodes from a file; -1 when it cannot read it.
    static int frames_of(const zt::fs::path& path)
    {
        std::string out;
        if (zt::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of "
                    "csv=p=0 " + quoted(path.string()), &out) != 0)
            return -1;
        return std::atoi(out.c_str());
    }

    // The number of pictures ffmpeg decodes from each file's first video stream, all read by
    // one run of ffmpeg (each start of it loads a few hundred libraries); every count is -1
    // when one of the files cannot be read.
    static std::vector<int> frames_of_each(const std::vector<zt::fs::path>& paths)
    {
        std::string command = "ffmpeg -v error -nostdin";
        for (const zt::fs::path& path : paths)
            command += " -i " + quoted(path.string());
        for (size_t i = 0; i < paths.size(); ++i)
            command += " -map " + std::to_string(i) + ":v:0";
        command += " -fps_mode passthrough -f framecrc -";
        std::string out;
        std::vector<int> counts(paths.size(), -1);
        if (zt::run(command, &out) != 0)
            return counts;
        std::fill(counts.begin(), counts.end(), 0);
        size_t at = 0;
        while (at < out.size()) {
            const size_t end = std::min(out.find('\n', at), out.size());
            if (out[at] != '#') {
                const size_t stream = size_t(std::atoi(out.c_str() + at));
                if (stream < counts.size())
                    ++counts[stream];
            }
            at = end + 1;
        }
        return counts;
    }

    // Builds "jobs.batch" of the files, each with `setting`, without running it.
    void build_batch(const std::vector<std::string>& names, const std::string& setting)
    {
        std::string ini = "[batch]\nname=jobs.batch\ndestination=out\n[files]\n";
        for (size_t i = 0; i < names.size(); ++i)
            ini += "file" + std::to_string(i + 1) + "=" + names[i] + "\nsetting" + std::to_string(i + 1) + "=" +
                   setting + "\n";
        zt::write_text(dir / "jobs.ini", ini);
        std::string err;
        ASSERT_EQ(run("text jobs.ini -noprocess", &err), 1) << err;
        const std::string added = names.size() == 1 ? std::string("1 file was added")
                                                    : std::to_string(names.size()) + " files were added";
        ASSERT_TRUE(contains(err, "nothing was encoded: " + added))
            << err;
    }
};

const char* wait_for_owner =
    "for i in $(seq 200); do\n"
    "  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
    "string:org.zentrel.win.CMainClassW.TZentrel_20VO 2>/dev/null | grep -q true && break; sleep 0.1\n"
    "done\n";

}  // namespace

// Five and twenty "file" commands started together, with and without a copy already running:
// one copy runs every job in the order the lines arrived, each job is encoded exactly once,
// and each command ends with 0 only once its job is done. Without a session bus each copy
// runs its own job beside the others, their temporary files apart.
TEST_F(zentrel_jobs, simultaneous_file_commands_encode_each_job_once)
{
    if (!zt::have_program("dbus-run-session"))
        GTEST_SKIP() << "dbus-run-session is not installed";
    fast_setting();
    struct row {
        int commands;
        bool running_copy;
        bool bus;
        display where;
    } rows[] = {
        {5, false, true, display::offscreen}, {5, true, true, display::offscreen},
        {20, false, true, display::offscreen}, {20, true, true, display::offscreen},
        {5, false, false, display::offscreen}, {5, true, true, display::xvfb},
    };
    // The sources of the largest row, made once: each row takes as many as it has commands.
    std::vector<std::string> sources;
    for (const row& r : rows)
        while (int(sources.size()) < r.commands)
            sources.push_back("s" + std::to_string(sources.size() + 1) + ".mov");
    movies(sources);
    const int source_frames = frames_of_each({dir / sources.front()}).front();
    ASSERT_GT(source_frames, 0);
    for (const row& r : rows) {
        if (r.where == display::xvfb && !zt::have_program("Xvfb"))
            continue;
        const std::string label = std::to_string(r.commands) + (r.running_copy ? " with" : " without") +
                                  " a running copy" + (r.bus ? "" : ", no bus") +
                                  (r.where == display::xvfb ? ", Xvfb" : "");
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directories(dir / "out");
        zt::fs::remove(dir / "trace.txt");
        const std::vector<std::string> names(sources.begin(), sources.begin() + r.commands);
        std::string body = "export ZENTREL_WIN_TRACE=" + quoted((dir / "trace.txt").string()) + "\n";
        if (r.running_copy)
            body += zentrel() + " -noquit -nologo 2>first.txt & first=$!\n" + wait_for_owner;
        body += "pids=\"\"\nfor i in $(seq " + std::to_string(r.commands) + "); do timeout -k 5 " + zt::hang_limit() +
                " " + zentrel() + " file s$i.mov Fast -d out 2>e$i.txt & pids=\"$pids $!\"; done\n"
                "for p in $pids; do wait $p; echo \"exit=$?\"; done\n";
        if (r.running_copy)
            body += "kill -0 $first && echo first-running\nkill -TERM $first; wait $first; echo \"first=$?\"\n";
        const std::string out = script(r.where, body, r.bus);
        std::string expected;
        for (int i = 0; i < r.commands; ++i)
            expected += "exit=0\n";
        if (r.running_copy)
            expected += "first-running\nfirst=0\n";
        EXPECT_EQ(out, expected) << label << "\n" << zt::read_text(dir / "e1.txt");
        EXPECT_EQ(files_under(dir / "out"), [&] {
            std::vector<std::string> sorted = names;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }()) << label;
        std::vector<zt::fs::path> made;
        for (const std::string& name : names)
            made.push_back(dir / "out" / name);
        const std::vector<int> made_frames = frames_of_each(made);
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(made_frames[i], source_frames) << label << " " << names[i];
        // A copy already running takes every line. (Without one, a command that starts after
        // the first copy has finished its work and is ending runs its job itself.)
        if (r.bus && r.running_copy) {
            EXPECT_EQ(count_of(zt::read_text(dir / "trace.txt"), "send 1408 "), r.commands) << label;
        }
        EXPECT_TRUE(temporary_files().empty()) << label << ": " << temporary_files().front();
    }
}

// Copies of the program that cannot find each other (no session bus) each run their own job
// of one source into one folder, at once: each chooses the same free name while it encodes,
// and each output keeps a name of its own when it is moved there, none replacing another.
TEST_F(zentrel_jobs, copies_without_a_bus_encoding_one_source_into_one_folder_keep_every_output)
{
    fast_setting();
    movies({"s.mov"});
    const int source_frames = frames_of_each({dir / "s.mov"}).front();
    ASSERT_GT(source_frames, 0);
    const std::string out = script(display::offscreen,
                                   "pids=\"\"\nfor i in 1 2 3 4; do timeout -k 5 " + zt::hang_limit() + " " + zentrel() +
                                       " file s.mov Fast -d out 2>e$i.txt & pids=\"$pids $!\"; done\n"
                                       "for p in $pids; do wait $p; echo \"exit=$?\"; done\n");
    EXPECT_EQ(out, "exit=0\nexit=0\nexit=0\nexit=0\n") << zt::read_text(dir / "e1.txt");
    const std::vector<std::string> names = files_under(dir / "out");
    EXPECT_EQ(names, (std::vector<std::string>{"s.mov", "s01.mov", "s02.mov", "s03.mov"}));
    std::vector<zt::fs::path> made;
    for (const std::string& name : names)
        made.push_back(dir / "out" / name);
    for (int frames : frames_of_each(made))
        EXPECT_EQ(frames, source_frames);
    EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
}

// Twenty SIGKILLs at random points of a six-item batch, then "zentrel batch FILE": every
// item is encoded exactly once (no output lost, none doubled beside another), and no
// temporary file is left anywhere.
TEST_F(zentrel_jobs, a_batch_killed_twenty_times_ends_with_each_item_once)
{
    fast_setting();
    const std::vector<std::string> names = {"a.mov", "b.mov", "c.mov", "d.mov", "e.mov", "f.mov"};
    movies(names);
    build_batch(names, "Fast");
    // How long a whole run takes here: the kills fall anywhere within it.
    const std::string calibration = script(display::offscreen, "cp jobs.batch.#res saved.#res\n"
                                                               "start=$(date +%s%N)\n" + zentrel() +
                                                               " batch jobs.batch 2>/dev/null\n"
                                                               "echo $(( ($(date +%s%N) - start) / 1000000 ))\n"
                                                               "cp saved.#res jobs.batch.#res\n: > jobs.batch\n"
                                                               "rm -f out/*\n");
    const int whole_ms = std::max(500, std::atoi(calibration.c_str()));
    std::mt19937 random(20261214);
    std::string body;
    for (int i = 0; i < 20; ++i) {
        const int delay_ms = int(random() % unsigned(whole_ms));
        body += zentrel() + " batch jobs.batch 2>/dev/null & pid=$!; sleep " + std::to_string(delay_ms / 1000) + "." +
                std::to_string(1000 + delay_ms % 1000).substr(1) + "; kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null\n";
    }
    body += zentrel() + " batch jobs.batch 2>err.txt; echo \"exit=$?\"\n";
    const std::string out = script(display::offscreen, body);
    EXPECT_EQ(out, "exit=0\n") << zt::read_text(dir / "err.txt");
    EXPECT_EQ(files_under(dir / "out"), names);
    // The sources are copies of one movie: the first of them, then every output.
    std::vector<zt::fs::path> movies_read = {dir / names.front()};
    for (const std::string& name : names)
        movies_read.push_back(dir / "out" / name);
    const std::vector<int> frames = frames_of_each(movies_read);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(frames[i + 1], frames[0]) << names[i];
    EXPECT_GT(frames[0], 0);
    EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
    for (const std::string& f : files_under(dir.path()))
        EXPECT_FALSE(contains(f, "/.tb-") || f.rfind(".tb-", 0) == 0) << f;
    // Run again, the finished batch has nothing left to do.
    std::string err;
    EXPECT_EQ(run("batch jobs.batch", &err), 0) << err;
    EXPECT_TRUE(contains(err, "is done; there is nothing left to encode")) << err;
    EXPECT_EQ(files_under(dir / "out"), names);
}

// Ctrl+C, SIGTERM, SIGHUP and a lost X server during a command-line job: the job ends through
// its stop path (no partial output), the temporary files go, the exit code says the job was
// interrupted, and the batch file stays whole: the next run finishes it.
TEST_F(zentrel_jobs, an_interrupted_job_cleans_up_and_its_batch_runs_again)
{
    fast_setting();
    // Long enough for the job to be under way when it is interrupted.
    movies({"long.mov"}, "16", "640x480");
    build_batch({"long.mov"}, "Fast");
    struct row {
        const char* how;
        int exit_code;
        display where;
    } rows[] = {
        {"kill -INT $pid", 130, display::offscreen},
        {"kill -TERM $pid", 143, display::none},
        {"kill -HUP $pid", 129, display::offscreen},
        {"kill $xvfb; wait $xvfb 2>/dev/null", 129, display::xvfb},
    };
    for (const row& r : rows) {
        if (r.where == display::xvfb && !zt::have_program("Xvfb"))
            continue;
        const std::string out = script(r.where, zentrel() + " batch jobs.batch 2>err.txt & pid=$!\n"
                                                "for i in $(seq 300); do ls tmp/zentrel-*/run-*/*_Work* >/dev/null 2>&1 "
                                                "&& break; sleep 0.05; done\n" +
                                                std::string(r.how) + "\nwait $pid; echo \"exit=$?\"\n");
        const std::string err = zt::read_text(dir / "err.txt");
        EXPECT_EQ(out, "exit=" + std::to_string(r.exit_code) + "\n") << r.how << "\n" << err;
        EXPECT_TRUE(contains(err, r.where == display::xvfb ? "the display was lost; the job was not finished"
                                                           : "the job was interrupted"))
            << r.how << "\n" << err;
        EXPECT_TRUE(files_under(dir / "out").empty()) << r.how;
        EXPECT_TRUE(temporary_files().empty()) << r.how << ": " << temporary_files().front();
    }
    std::string err;
    EXPECT_EQ(run("batch jobs.batch", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{"long.mov"});
    const std::vector<int> frames = frames_of_each({dir / "long.mov", dir / "out" / "long.mov"});
    EXPECT_GT(frames[0], 0);
    EXPECT_EQ(frames[1], frames[0]);
}

// A file job with "-log" stopped by a signal writes the interruption to the error log like any
// other failure, naming the signal, and leaves no output.
TEST_F(zentrel_jobs, an_interrupted_file_job_writes_its_error_log_line)
{
    fast_setting();
    movies({"long.mov"}, "16", "640x480");
    const std::pair<const char*, int> rows[] = {{"TERM", 143}, {"INT", 130}};
    for (const auto& [name, exit_code] : rows) {
        zt::fs::remove(dir / "QVRErrorLog.txt");
        const std::string out = script(display::offscreen, zentrel() + " file long.mov Fast -d out -log 2>err.txt & pid=$!\n"
                                                           "for i in $(seq 300); do ls tmp/zentrel-*/run-*/*_Work* "
                                                           ">/dev/null 2>&1 && break; sleep 0.05; done\n"
                                                           "kill -" + std::string(name) + " $pid\n"
                                                           "wait $pid; echo \"exit=$?\"\n");
        EXPECT_EQ(out, "exit=" + std::to_string(exit_code) + "\n") << name << "\n" << zt::read_text(dir / "err.txt");
        ASSERT_TRUE(zt::fs::exists(dir / "QVRErrorLog.txt")) << name << "\n" << zt::read_text(dir / "err.txt");
        const std::string logged = zt::read_text(dir / "QVRErrorLog.txt");
        EXPECT_EQ(count_of(logged, "\r\n"), 1) << logged;
        EXPECT_TRUE(contains(logged, "the job was interrupted by SIG" + std::string(name) + " before it was finished\r\n"))
            << logged;
        EXPECT_TRUE(files_under(dir / "out").empty()) << name;
    }
}

// A batch file without a destination folder (as a run killed before it stored one leaves it),
// of one item or several, run from the command line: nobody can choose a folder there, so the
// run says the batch has none and how to give one, encodes nothing and leaves the items as they
// were; given -d FOLDER the same batch runs.
TEST_F(zentrel_jobs, a_batch_without_a_destination_says_how_to_give_one)
{
    fast_setting();
    movies({"a.mov", "b.mov"});
    for (const std::vector<std::string>& names : {std::vector<std::string>{"a.mov"}, std::vector<std::string>{"a.mov", "b.mov"}}) {
        zt::fs::remove(dir / "jobs.batch");
        zt::fs::remove(dir / "jobs.batch.#res");
        std::string ini = "[batch]\nname=jobs.batch\n[files]\n";
        for (size_t i = 0; i < names.size(); ++i)
            ini += "file" + std::to_string(i + 1) + "=" + names[i] + "\nsetting" + std::to_string(i + 1) + "=Fast\n";
        zt::write_text(dir / "jobs.ini", ini);
        std::string err;
        ASSERT_EQ(run("text jobs.ini -noprocess", &err), 1) << err;
        EXPECT_EQ(run("batch jobs.batch", &err), 1) << names.size() << "\n" << err;
        EXPECT_TRUE(contains(err, "zentrel: The batch has no destination folder, so its output has nowhere to go; give "
                                  "one with -d FOLDER."))
            << names.size() << "\n" << err;
        EXPECT_FALSE(contains(err, "folder chooser") || contains(err, "-998") || contains(err, "was not encoded"))
            << names.size() << "\n" << err;
        EXPECT_TRUE(files_under(dir / "out").empty()) << names.size();
        EXPECT_EQ(run("batch jobs.batch -d out", &err), 0) << names.size() << "\n" << err;
        EXPECT_EQ(files_under(dir / "out"), names) << err;
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directories(dir / "out");
    }
}

// A copy that runs a command-line job nobody sees has no window to show: a start without a
// job says so and fails, and the job itself runs on to its end.
TEST_F(zentrel_jobs, a_start_without_a_job_beside_a_headless_job_says_why)
{
    if (!zt::have_program("dbus-run-session"))
        GTEST_SKIP() << "dbus-run-session is not installed";
    fast_setting();
    movies({"long.mov"}, "16", "640x480");
    const std::string out = script(display::offscreen,
                                   zentrel() + " file long.mov Fast -d out 2>job.txt & job=$!\n" + wait_for_owner +
                                       zentrel() + " 2>&1 | grep ^zentrel:; echo \"desktop=${PIPESTATUS[0]}\"\n"
                                       "wait $job; echo \"job=$?\"\n",
                                   true);
    EXPECT_EQ(out, "zentrel: a copy of the program is running a command-line job without windows, so there is no "
                   "window to show; start the program again once that job has ended\ndesktop=1\njob=0\n");
    EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{"long.mov"});
}

// A file job makes the frame and its menu bar only where it can be seen (a screen) or reached
// (a session bus, through which a later start asks it for a window): offscreen with no bus it
// makes none. Either way the job writes the same bytes, every source picture in them.
TEST_F(zentrel_jobs, a_file_job_makes_its_frame_only_where_it_is_seen_or_reached)
{
    fast_setting();
    movies({"clip.mov"});
    struct place {
        const char* name;
        display where;
        bool bus;
        const char* frame;  // the batch trace's line on the frame
    } places[] = {
        {"offscreen", display::offscreen, false, "no frame: a file job nobody sees or reaches"},
        {"offscreen_bus", display::offscreen, true, "frame made, its menu bar with 6 menus"},
        {"screen", display::xvfb, false, "frame made, its menu bar with 6 menus"},
    };
    struct job {
        const char* setting;
        const char* output;
    } jobs[] = {{"Fast", "clip.mov"}, {"'Images/JPEG (high quality)'", "clip.jpg"}};
    for (const job& j : jobs) {
        std::vector<uint8_t> first;
        for (const place& p : places) {
            const std::string label = std::string(j.setting) + " " + p.name;
            if ((p.where == display::xvfb && !zt::have_program("Xvfb")) || (p.bus && !zt::have_program("dbus-run-session")))
                continue;
            const zt::fs::path trace = dir / ("trace_" + std::string(p.name) + ".txt");
            const std::string folder = "out_" + std::string(p.name);
            zt::fs::remove(trace);
            zt::fs::remove_all(dir / folder);
            zt::fs::create_directories(dir / folder);
            const std::string out =
                script(p.where,
                       "ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + quoted(trace.string()) + " timeout -k 5 " +
                           zt::hang_limit() + " " + zentrel() + " file clip.mov " + j.setting + " -d " + folder +
                           " 2>err.txt; echo \"exit=$?\"\n",
                       p.bus);
            EXPECT_EQ(out, "exit=0\n") << label << "\n" << zt::read_text(dir / "err.txt");
            const std::string traced = zt::fs::exists(trace) ? zt::read_text(trace) : "";
            EXPECT_TRUE(contains(traced, p.frame)) << label << "\n" << traced;
            const zt::fs::path made = dir / folder / j.output;
            ASSERT_TRUE(zt::fs::exists(made)) << label;
            const std::vector<uint8_t> bytes = zt::read_file(made);
            if (first.empty())
                first = bytes;
            EXPECT_TRUE(bytes == first) << label << ": not the bytes of the first place's output";
        }
        if (std::string(j.output) == "clip.mov") {
            EXPECT_EQ(frames_of_each({dir / "clip.mov", dir / "out_offscreen" / j.output}), (std::vector<int>{15, 15}));
        }
    }
}

// Nothing waits for a user who is not there, offscreen or without a display: a file job
// without a setting adds its files, says how to encode them and ends; a streaming setting
// takes its server address from the command line or fails saying where to give it; a file
// nobody can use ends the job with its reason.
TEST_F(zentrel_jobs, nothing_waits_for_a_user_who_is_not_there)
{
    movies({"in.mov"});
    zt::write_text(dir / "x.unknown", "");
    struct row {
        const char* args;
        int exit_code;
        std::string said;
    } rows[] = {
        {"file in.mov -d out", 1, "nothing was encoded: 1 file was added to a batch that was not started, as no "
                                  "setting was named; name one to encode them"},
        {"file in.mov \"QT 28k Audio Stream\" -d out", 1,
         "No streaming server address was given; give one with -qtserver URL."},
        {"file x.unknown -d out", 1, "nothing was encoded"},
        {"file no-such.mov -d out", 1, "\"" + (dir / "no-such.mov").string() + "\" could not be added"},
    };
    for (display where : {display::offscreen, display::none}) {
        for (const row& r : rows) {
            std::string err;
            EXPECT_EQ(run(r.args, &err, where), r.exit_code) << r.args << "\n" << err;
            EXPECT_TRUE(contains(err, r.said)) << r.args << "\n" << err;
        }
    }
    // The address given on the command line is the one the setting's check finds: no
    // question at all (this stock setting then needs a sound codec this build lacks). It is
    // kept as the server's address, so this comes after the runs without one.
    std::string err;
    run("file in.mov \"QT 28k Audio Stream\" -qtserver rtsp://media.example.com/ -d out", &err, display::none);
    EXPECT_FALSE(contains(err, "streaming server")) << err;
    EXPECT_TRUE(contains(err, "The sound compressor could not be opened")) << err;
    EXPECT_TRUE(files_under(dir / "out").empty());
}

// Inputs that could block, never end or exhaust memory are refused before they are read, each
// with its reason; a batch past its 2,000 items is refused in time, whatever the ids met.
TEST_F(zentrel_jobs, hostile_inputs_are_refused_with_their_reasons)
{
    fast_setting();
    movies({"in.mov"});
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    ASSERT_EQ(zt::run("mkfifo " + quoted((dir / "fifo.ini").string()) + " " + quoted((settings / "Piped").string())), 0);
    zt::write_text(dir / "big.ini", "[batch]\nname=x.batch\n" + std::string(2 * 1024 * 1024, ';'));
    zt::write_file(settings / "Huge", std::vector<uint8_t>(50 * 1024 * 1024, ' '));
    zt::fs::create_directories(dir / "many");
    for (int i = 0; i < 2001; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "m%04d.mov", i);
        zt::fs::create_hard_link(dir / "in.mov", dir / "many" / name);
    }
    struct row {
        const char* args;
        std::string said;
    } rows[] = {
        {"text fifo.ini", "fifo.ini\" is not a regular file"},
        {"text /dev/zero", "\"/dev/zero\" is not a regular file"},
        {"batch /no/such/file", "the batch file \"/no/such/file\" does not exist"},
        {"batch in.mov", "\"" + (dir / "in.mov").string() + "\" is not a batch file"},
        {"text big.ini", "big.ini\" is larger than 1024 KB; it is not read"},
        {"file in.mov Piped -d out", "Piped\" is not a regular file; no setting is read from it"},
        {"file in.mov Huge -d out", "Huge\" is larger than 16 MB, more than any setting holds; it is not read"},
        // The batch file's map runs out of room before the batch reaches its 2,000 items.
        {"file 'many/*.mov' Fast -d out", "was not added: the batch file has no room for more items"},
    };
    for (const row& r : rows) {
        std::string err;
        EXPECT_EQ(run(r.args, &err), 1) << r.args << "\n" << err;
        EXPECT_TRUE(contains(err, r.said)) << r.args << "\n" << err;
    }
    EXPECT_TRUE(files_under(dir / "out").empty());
    EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
}

// One changed byte in the resource part of a batch file (the type of its items' aliases):
// the items that cannot be read are named, and the file as it was is kept beside before the
// batch is saved without them.
TEST_F(zentrel_jobs, a_damaged_batch_file_is_kept_and_its_lost_items_are_named)
{
    fast_setting();
    const std::vector<std::string> names = {"a.mov", "b.mov", "c.mov"};
    movies(names);
    build_batch(names, "Fast");
    std::vector<uint8_t> bytes = zt::read_file(dir / "jobs.batch.#res");
    const std::string text(bytes.begin(), bytes.end());
    // The map in use is the file's last one: an update appends a new map after the old.
    const size_t at = text.rfind("Alis");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = 'x';
    zt::write_file(dir / "jobs.batch.#res", bytes);
    std::string err;
    EXPECT_EQ(run("batch jobs.batch", &err), 1) << err;
    EXPECT_TRUE(contains(err, "Items 1, 2, 3 of the batch file \"" + (dir / "jobs.batch").string() +
                                  "\" cannot be read: their records are damaged. The file as it was is kept as"))
        << err;
    EXPECT_EQ(zt::read_file(dir / "jobs.batch.damaged.#res"), bytes);
    EXPECT_TRUE(files_under(dir / "out").empty());
}

// The application's resource file with a damaged type count: the program refuses to start,
// and says so, rather than report later errors without a word.
TEST_F(zentrel_jobs, a_damaged_resource_file_is_refused_at_start)
{
    zt::fs::create_directories(dir / "program");
    zt::fs::copy_file(zt::bin_dir() / "zentrel", dir / "program" / "zentrel");
    std::vector<uint8_t> res = zt::read_file(zt::bin_dir() / "zentrel.#res");
    ASSERT_GT(res.size(), 16u);
    const size_t map = size_t(res[4]) << 24 | size_t(res[5]) << 16 | size_t(res[6]) << 8 | res[7];
    const size_t types = map + (size_t(res[map + 24]) << 8 | res[map + 25]);
    ASSERT_LT(types + 1, res.size());
    res[types] = 0xFF;
    res[types + 1] = 0xFF;
    zt::write_file(dir / "program" / "zentrel.#res", res);
    const std::string out = script(display::offscreen, quoted((dir / "program" / "zentrel").string()) +
                                                           " file in.mov Fast -d out 2>&1 | grep ^zentrel:; "
                                                           "echo \"exit=${PIPESTATUS[0]}\"\n");
    EXPECT_EQ(out, "zentrel: no session bus; other copies of the program cannot be found, so this copy runs on its "
                   "own\nzentrel: the application's resource file zentrel.#res beside the program is damaged (its "
                   "texts cannot be read); install the program again\nexit=255\n");
}

// Reports name the file and the setting that failed and the code: a read-only destination
// says so; the still that averages frames is made; a setting that turns every track off
// leaves no empty movie behind, and what it holds that cannot be read is said once, by the
// run that uses it, not at every later start.
TEST_F(zentrel_jobs, reports_say_what_failed_and_leave_nothing_behind)
{
    fast_setting();
    movies({"in.mov"});
    std::string err;
    if (zt::have_program("unshare")) {
        zt::fs::create_directories(dir / "ro");
        const std::string out = script(display::offscreen, "unshare -rm bash -c \"mount --bind -o ro ro ro && " +
                                                               zentrel() + " file in.mov Fast -d ro 2>err.txt; "
                                                               "echo exit=\\$?\"\n");
        err = zt::read_text(dir / "err.txt");
        if (contains(out, "exit=")) {
            EXPECT_EQ(out, "exit=1\n") << err;
            EXPECT_TRUE(contains(err, "zentrel: \"in.mov\" with the setting \"Fast\": The destination folder \"" +
                                          (dir / "ro").string() + "/\" cannot take the output: it is on a read-only "
                                          "volume. (error -44)"))
                << err;
        }
    }

    EXPECT_EQ(run("file in.mov \"Enhanced Still from movie\" -d out", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{"in.jpg"});
    EXPECT_EQ(frames_of(dir / "out" / "in.jpg"), 1);

    zt::write_text(dir / "home" / "Zentrel Settings" / "s3",
                   "<?xml version=\"1.0\"?>\n<settings>\n\t<output>\n\t\t<format name=\"bogus\"/>\n\t</output>\n"
                   "</settings>\n");
    EXPECT_EQ(run("file in.mov s3 -d out", &err), 1) << err;
    EXPECT_EQ(count_of(err, "s3\": 1 part of the section \"settings\" was not loaded as written"), 1) << err;
    EXPECT_TRUE(contains(err, "\"in.mov\" with the setting \"s3\": The setting encodes no track")) << err;
    EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{"in.jpg"});
    // The next start (s3 is the setting used last) runs another setting without a word of s3.
    EXPECT_EQ(run("file in.mov Fast -d out", &err), 0) << err;
    EXPECT_FALSE(contains(err, "s3")) << err;
}

// An enhanced still averages the frames from its start: five flat grey frames of 0, 40, 80,
// 120 and 160 give one picture of 80 (each frame read at its own time, not the first one five
// times over).
TEST_F(zentrel_jobs, an_enhanced_still_averages_its_frames)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i \"color=c=black:size=64x48:rate=10,format=gray,"
                      "geq=lum='min(255\\,N*40)'\" -t 2 -pix_fmt yuvj420p -c:v mjpeg -q:v 2 " +
                      quoted((dir / "ramp.mov").string())),
              0);
    std::string err;
    ASSERT_EQ(run("file ramp.mov \"Enhanced Still from movie\" -d out", &err), 0) << err;
    std::string grey;
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + quoted((dir / "out" / "ramp.jpg").string()) +
                          " -vf format=gray,scale=1:1:flags=area -f rawvideo - | od -An -tu1",
                      &grey),
              0);
    EXPECT_NEAR(std::atoi(grey.c_str()), 80, 3) << grey;
}

// Under a file-size limit the write that passes it fails like a full disk: the job ends with
// that reason instead of the process dying of SIGXFSZ, and its work file goes.
TEST_F(zentrel_jobs, a_file_size_limit_is_reported_as_a_full_disk)
{
    fast_setting();
    movies({"long.mov"}, "16", "640x480");
    // Room for the destination's probe (1,000 KB), not for the movie.
    const std::string out = script(display::offscreen, "ulimit -f 1010\n" + zentrel() +
                                                           " file long.mov Fast -d out 2>err.txt; echo \"exit=$?\"\n");
    const std::string err = zt::read_text(dir / "err.txt");
    EXPECT_EQ(out, "exit=1\n") << err;
    EXPECT_TRUE(contains(err, "The disk is full. (error -34)")) << err;
    EXPECT_TRUE(files_under(dir / "out").empty());
    EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
}

// A batch text file's further settings for a file ("setting1.1", "setting1.2") give the file
// one item per setting, grouped as alternates, each encoded, then joined: the alternates
// named after their connection speeds in the group's local folder, the master movie beside
// them playing the item chosen as the default movie (no "Default.mov" left), and the
// read-me. A further setting longer than its field is refused as the other values are,
// before anything is encoded.
TEST_F(zentrel_jobs, further_settings_of_a_text_file_make_an_alternates_group)
{
    fast_setting();
    movies({"in.mov"});
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    const std::string fast = zt::read_text(settings / "Fast");
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = fast;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    zt::write_text(settings / "Fast", with("<connection speed=\"3\" active=\"False\"/>", "<connection speed=\"3\" active=\"True\"/>"));
    zt::write_text(settings / "Fast Two", with("<connection speed=\"3\" active=\"False\"/>", "<connection speed=\"4\" active=\"True\"/>"));
    zt::write_text(settings / "Fast Three", with("<fallback active=\"False\"/>", "<fallback active=\"True\"/>"));
    zt::write_text(dir / "jobs.ini", "[batch]\nname=jobs.batch\ndestination=out\n[files]\nfile1=in.mov\n"
                                     "setting1=Fast\nsetting1.1=Fast Two\nsetting1.2=Fast Three\n");
    std::string err;
    EXPECT_EQ(run("text jobs.ini", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), (std::vector<std::string>{"in/Local/in_56k.mov", "in/Local/in_ISDN.mov",
                                                                  "in/Local/in_MSTR.mov", "in/ReadMe.txt"}));
    for (const char* name : {"in_56k.mov", "in_ISDN.mov", "in_MSTR.mov"})
        EXPECT_EQ(frames_of(dir / "out" / "in" / "Local" / name), 15) << name;
    EXPECT_EQ(zt::read_text(dir / "out" / "in" / "ReadMe.txt"),
              "Alternate movies made by Zentrel, with the conditions under which a player takes each.\r\n\r\n"
              "Put the master movie in_MSTR.mov on your web page or server with the local alternates beside it.\r\n\r\n"
              "Movie: in_MSTR.mov\r\nConnection speed: 14.4 kbit/s modem\r\nQuality: 0\r\n\r\n"
              "Movie: in_56k.mov\r\nConnection speed: 56 kbit/s modem\r\n\r\n"
              "Movie: in_ISDN.mov\r\nConnection speed: Dual ISDN\r\n\r\n");

    // The master as written: its movie atom opens with the reference record, then the default
    // movie's own children. The record names each alternate once at its rate; the master's
    // own movie (the fallback item) is self-contained and names no file, so no reader is sent
    // back to the master. FFmpeg and GStreamer play the default movie (GStreamer reads a
    // record only in a movie without tracks).
    const zt::fs::path master_path = dir / "out" / "in" / "Local" / "in_MSTR.mov";
    const std::vector<uint8_t> master = zt::read_file(master_path);
    const std::vector<atom> top = atoms_in(master, 0, master.size());
    ASSERT_FALSE(top.empty());
    ASSERT_EQ(top[0].type, "moov");
    const std::vector<atom> movie = atoms_in(master, top[0].begin + 8, top[0].end);
    std::string kinds;
    for (const atom& a : movie) kinds += a.type + " ";
    EXPECT_EQ(kinds.substr(0, 15), "rmra free mvhd ") << kinds;
    ASSERT_FALSE(movie.empty());
    std::vector<std::string> listed;
    for (const atom& descriptor : atoms_in(master, movie[0].begin + 8, movie[0].end)) {
        std::string entry;
        for (const atom& a : atoms_in(master, descriptor.begin + 8, descriptor.end)) {
            const uint8_t* data = master.data() + a.begin + 8;
            if (a.type == "rdrf") {
                const uint32_t flags = mf::get_be32(data), size = mf::get_be32(data + 8);
                entry += flags == 1 ? "self" : std::string(reinterpret_cast<const char*>(data + 12), size ? size - 1 : 0);
                if (flags == 1) {
                    EXPECT_EQ(size, 0u);
                }
            } else if (a.type == "rmdr") {
                entry += " at " + std::to_string(mf::get_be32(data + 4));
            }
        }
        listed.push_back(entry);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"self at 1400", "in_56k.mov at 5600", "in_ISDN.mov at 11200"}));
    std::string discovered;
    zt::run("gst-discoverer-1.0 " + quoted(master_path.string()) + " 2>&1", &discovered);
    EXPECT_TRUE(contains(discovered, "Done discovering")) << discovered;
    EXPECT_TRUE(contains(discovered, "video #")) << discovered;
    EXPECT_EQ(zt::gstreamer_redirects(master_path), "");

    zt::fs::remove_all(dir / "out");
    zt::fs::create_directories(dir / "out");
    zt::write_text(dir / "long.ini", "[batch]\nname=long.batch\ndestination=out\n[files]\nfile1=in.mov\n"
                                     "setting1=Fast\nsetting1.1=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(run("text long.ini", &err), 1) << err;
    EXPECT_TRUE(contains(err, "the value of setting1.1 is longer than 255 characters")) << err;
    EXPECT_TRUE(files_under(dir / "out").empty());
}

// With the default-movie choice 5 and no group item to be the default movie, the master plays
// a movie of the preferences' text: one picture of their size (240 x 180), the text drawn as
// the text renderer draws it with the preferences' values, kept exactly by the lossless
// run-length codec.
TEST_F(zentrel_jobs, the_default_movie_of_a_group_shows_the_preferences_text)
{
    fast_setting();
    movies({"in.mov"});
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    const std::string fast = zt::read_text(settings / "Fast");
    const std::string off = "<connection speed=\"3\" active=\"False\"/>";
    ASSERT_TRUE(contains(fast, off));
    for (const auto& [name, speed] : {std::pair{"Fast", "3"}, std::pair{"Fast Two", "4"}}) {
        std::string text = fast;
        text.replace(text.find(off), off.size(), std::string("<connection speed=\"") + speed + "\" active=\"True\"/>");
        zt::write_text(settings / name, text);
    }
    const zt::fs::path prefs = dir / "home" / prefs_file_name;
    std::vector<uint8_t> bytes = zt::read_file(prefs);
    ASSERT_GT(bytes.size(), size_t(prefs_at_fallback_text + 256));
    bytes[prefs_at_fallback_choice] = 5;
    bytes[prefs_at_fallback_choice + 1] = 0;
    zt::write_file(prefs, bytes);
    zt::write_text(dir / "jobs.ini", "[batch]\nname=jobs.batch\ndestination=out\n[files]\nfile1=in.mov\n"
                                     "setting1=Fast\nsetting1.1=Fast Two\n");
    std::string err;
    ASSERT_EQ(run("text jobs.ini", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), (std::vector<std::string>{"in/Local/in_56k.mov", "in/Local/in_ISDN.mov",
                                                                  "in/Local/in_MSTR.mov", "in/ReadMe.txt"}));
    const zt::fs::path master = dir / "out" / "in" / "Local" / "in_MSTR.mov";
    std::string probe;
    ASSERT_EQ(zt::run("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames -of "
                      "csv=p=0 " + quoted(master.string()), &probe), 0);
    EXPECT_EQ(probe, "qtrle,240,180,1\n");
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + quoted(master.string()) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
                      quoted((dir / "frame.rgb").string())), 0);
    const std::vector<uint8_t> shown = zt::read_file(dir / "frame.rgb");
    ASSERT_EQ(shown.size(), size_t(240 * 180 * 3));

    // The same text drawn here with the preferences' defaults: margin 0, centred, font 12.
    const uint8_t* stored = bytes.data() + prefs_at_fallback_text;
    const std::string text(reinterpret_cast<const char*>(stored + 1), stored[0]);
    EXPECT_EQ(text, "This movie needs a newer player.");
    qt_gworld world = nullptr;
    const qt_rect bounds{0, 0, 180, 240};
    ASSERT_EQ(qt_new_gworld(&world, 32, &bounds, nullptr, 0), 0);
    ASSERT_EQ(gdi_render_text_image(world, text.c_str(), bounds, 0, gdi_text_centre, 0, 12), 0);
    size_t differing = 0, dark = 0;
    for (int y = 0; y < 180; ++y) {
        const uint8_t* row = qt_gworld_base(world) + size_t(y) * size_t(qt_gworld_row_bytes(world));
        for (int x = 0; x < 240; ++x) {
            const uint8_t* got = &shown[(size_t(y) * 240 + size_t(x)) * 3];
            differing += got[0] != row[4 * x + 1] || got[1] != row[4 * x + 2] || got[2] != row[4 * x + 3];
            dark += got[0] < 128;
        }
    }
    qt_dispose_gworld(world);
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(dark, 50u);
}

// Choosing how to decode the source's pictures decodes its first one on trial; a job whose
// setting takes no pictures (sound only) decodes none, neither when its source is opened nor
// when the job starts, while a picture job still makes the trial read and writes every
// picture. The decode trace (ZENTREL_DECODE_TRACE) says which.
TEST_F(zentrel_jobs, a_sound_only_job_decodes_no_picture)
{
    fast_setting();
    movies({"clip.mov"});
    struct job {
        const char* setting;
        const char* output;
        bool pictures;
    } jobs[] = {
        {"Fast", "clip.mov", true},
        {"'Images/JPEG (high quality)'", "clip.jpg", true},
        {"'Audio/AIFF (44kHz stereo, IMA)'", "clip.aif", false},
        {"'MP3/MP3 standard 128k'", "clip.mp3", false},
    };
    for (const job& j : jobs) {
        SCOPED_TRACE(j.setting);
        const zt::fs::path trace = dir / "decode.txt";
        zt::fs::remove(trace);
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directories(dir / "out");
        const std::string out = script(display::offscreen, "ZENTREL_DECODE_TRACE=1 ZENTREL_WIN_TRACE=" + quoted(trace.string()) +
                                                               " timeout -k 5 " + zt::hang_limit() + " " + zentrel() +
                                                               " file clip.mov " + j.setting + " -d out 2>err.txt; echo \"exit=$?\"\n");
        ASSERT_EQ(out, "exit=0\n") << zt::read_text(dir / "err.txt");
        const std::string traced = zt::fs::exists(trace) ? zt::read_text(trace) : "";
        if (j.pictures) {
            EXPECT_GE(count_of(traced, "after a trial read"), 1) << traced;
            EXPECT_EQ(count_of(traced, "untried"), 0) << traced;
        } else {
            // The source's analysis and the job's start: neither reads the picture.
            EXPECT_EQ(count_of(traced, "untried: the job takes no pictures"), 2) << traced;
            EXPECT_EQ(count_of(traced, "trial read"), 0) << traced;
        }
        const zt::fs::path made = dir / "out" / j.output;
        ASSERT_TRUE(zt::fs::exists(made));
        std::string probe;
        ASSERT_EQ(zt::run("ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 " + quoted(made.string()), &probe), 0);
        if (j.pictures) {
            EXPECT_EQ(probe.rfind("video,", 0), 0u) << probe;
        } else {
            EXPECT_EQ(probe, "audio\n");
        }
        if (std::string(j.output) == "clip.mov") {
            EXPECT_EQ(frames_of_each({dir / "clip.mov", made}), (std::vector<int>{15, 15}));
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
