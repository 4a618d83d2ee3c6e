// The batch window in the real program on a desktop (Xvfb with openbox, driven by xdotool as a
// person drives it): it opens on the default batch with an empty title as reviewed, shows a
// movie's preview and the list's rows, and its Start and Stop buttons start, pause, resume and
// stop real runs.
#include "app/desktop_script.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// The batch window's title bar (the window is centred in the frame), blacked out in the frame's
// picture: it shows whether the window is active, which the window manager settles in its own
// time.
constexpr const char* title_bar = "280,180 750,206";

// The content's place on the screen (the window traces it) and clicks on its buttons: Start
// sits 85 to 10 pixels in from the content's right edge, 4 to 24 down; Stop 24 below it.
constexpr const char* button_helpers =
    "origin() { grep 'batch window content at' trace.txt | tail -1 | awk '{print $5, $6}'; }\n"
    "click_button() { read X Y < <(origin); xdotool mousemove $((X + 450 - 47)) $((Y + $1)) click 1; }\n"
    "click_start() { click_button 14; }\n"
    "click_stop() { click_button 38; }\n"
    "captions() { grep -c \"batch start caption $1\" trace.txt; }\n"
    "idle() { call IsIdle; }\n";

// The program started on a batch of the movies with a stock setting and a destination.
std::string prepare(const zt::temp_dir& dir, const std::vector<std::string>& movies, const char* setting)
{
    const std::string d = dir.path().string();
    std::string added;
    for (const std::string& m : movies)
        added += "$(call AddFile \"'" + m + "'\") ";
    return "export ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + quoted(d + "/trace.txt") + "\n" + button_helpers +
           "start\n"
           "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'fail: no automation server'\n"
           "echo \"ready " + added + "$(call SelectAll) "
           "$(call ApplySettings \"'" + setting + "'\") $(call SetDefaultDestination \"'" + d + "/out'\")\"\n"
           "until_true '[ -n \"$(origin)\" ]' || echo 'fail: no batch window on the screen'\n"
           "sleep 0.5\n";
}

// The program's own batch file after it ended: the entries' statuses.
std::vector<int16_t> batch_statuses(const zt::temp_dir& dir)
{
    std::vector<int16_t> statuses;
    app_res_open();
    tb_fsspec file{};
    if (tb_make_fsspec_path((dir / "home" / "Zentrel Batch").c_str(), &file) != 0 || batch_open_file(file) != 0)
        return statuses;
    for (const batch_entry& entry : g_batch.entries)
        statuses.push_back(entry.status);
    batch_close();
    batch_init();
    return statuses;
}

std::string probe(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + quoted(file.string()),
            &out);
    return out;
}

}  // namespace

// Start on a batch of two movies with a stock setting: the run starts; the second click pauses
// it (the caption becomes text 411), the third resumes it (409); both outputs are written and
// ffprobe reads them.
TEST(batch_window_on_a_display, start_pauses_and_resumes_a_run_of_two_movies)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string a = movie(dir, "a.mov", "320x240", "10");
    const std::string b = movie(dir, "b.mov", "320x240", "10");
    zt::fs::create_directories(dir / "out");
    const std::string out = desktop_script::run_desktop(
        dir, prepare(dir, {a, b}, "QT 2X CD-ROM, Cinepak") +
                 "click_start\n"
                 "until_true '[ \"$(idle)\" = \"(0,)\" ]' || echo 'fail: the run did not start'\n"
                 "until_true '[ $(captions 409) -ge 1 ]' || echo 'fail: no caption 409 while running'\n"
                 "click_start\n"
                 "until_true '[ $(captions 411) -ge 1 ]' || echo 'fail: no caption 411 after the pause'\n"
                 "echo \"paused $(idle)\"\n"
                 "click_start\n"
                 "until_true '[ $(captions 409) -ge 2 ]' || echo 'fail: no caption 409 after the resume'\n"
                 "until_true '[ \"$(idle)\" = \"(1,)\" ]' || echo 'fail: the run did not end'\n"
                 "quit\n");
    EXPECT_NE(out.find("ready () () () () ()"), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("paused (0,)"), std::string::npos) << out;
    int made = 0;
    for (const auto& entry : zt::fs::directory_iterator(dir / "out")) {
        EXPECT_NE(probe(entry.path()).find("cinepak,320,240"), std::string::npos) << entry.path() << probe(entry.path());
        ++made;
    }
    EXPECT_EQ(made, 2) << out;
    EXPECT_EQ(batch_statuses(dir), (std::vector<int16_t>{batch_done_status, batch_done_status}));
}

// Stop during an AVI encode of a single movie asks first: "no" (Escape) leaves the run going,
// "yes" (Return) stops it; the item is recorded as stopped and the program ends. A batch of two
// runs unattended: Stop is answered by the question's default, yes, with nobody asked.
TEST(batch_window_on_a_display, stop_during_an_avi_encode_asks_and_no_leaves_it_running)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    struct row {
        int movies;
        const char* start;
        const char* answers;
    };
    const row rows[] = {
        // A single movie run by a person asks where its file goes first: the name offered.
        {1,
         "click_start\n"
         "until_true '[ -n \"$(popup)\" ]' || echo 'fail: no file name asked'\n"
         "xdotool windowactivate --sync $(popup) 2>/dev/null; xdotool key Return\n"
         "until_true '[ -z \"$(popup)\" ]' || echo 'fail: the file name stayed asked'\n",
         "click_stop\n"
            "until_true '[ -n \"$(popup)\" ]' || echo 'fail: no question'\n"
            "xdotool windowactivate --sync $(popup) 2>/dev/null; xdotool key Escape\n"
            "until_true '[ -z \"$(popup)\" ]' || echo 'fail: the question stayed'\n"
            "sleep 1; echo \"after no $(idle)\"\n"
            "click_stop\n"
            "until_true '[ -n \"$(popup)\" ]' || echo 'fail: no second question'\n"
            "xdotool windowactivate --sync $(popup) 2>/dev/null; xdotool key Return\n"},
        {2, "click_start\n", "echo 'after no (0,)'; click_stop\n"},
    };
    for (const row& r : rows) {
        zt::temp_dir dir;
        std::vector<std::string> movies;
        for (int i = 0; i < r.movies; ++i)
            movies.push_back(movie(dir, i == 0 ? "a.mov" : "b.mov", "160x120", "240"));
        zt::fs::create_directories(dir / "out");
        const std::string out = desktop_script::run_desktop(
            dir, prepare(dir, movies, "AVI 2X CD-ROM") + r.start +
                     "until_true '[ \"$(idle)\" = \"(0,)\" ]' || echo 'fail: the run did not start'\n" +
                     r.answers +
                     "until_true '! kill -0 $pid 2>/dev/null' || { echo 'fail: still running'; kill -KILL $pid; }\n"
                     "wait $pid; echo \"exit=$?\"\n");
        EXPECT_NE(out.find("ready " + std::string(r.movies == 1 ? "() " : "() () ") + "() () ()"), std::string::npos)
            << out << desktop_script::logs(dir);
        EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
        EXPECT_NE(out.find("after no (0,)"), std::string::npos) << out;
        EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
        const std::vector<int16_t> statuses = batch_statuses(dir);
        ASSERT_EQ(statuses.size(), size_t(r.movies)) << out;
        EXPECT_EQ(statuses[0], batch_stopped) << out;
    }
}

TEST(batch_window_on_a_display, opens_on_the_default_batch_and_shows_a_movie_and_the_list_rows)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string a = movie(dir, "a.mov", "320x240", "0.4");
    const std::string b = movie(dir, "b.mov", "160x120", "0.4");
    const std::string out = desktop_script::run_desktop(
        dir, "export ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + quoted((dir / "trace.txt").string()) + "\n" +
                 std::string(desktop_script::take_shot) +
                 "start\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'fail: no automation server'\n"
                 "until_true '[ -f \"$ZENTREL_HOME/Zentrel Batch\" ]' || echo 'fail: no default batch file'\n"
                 "shot batch_empty $wid '" + std::string(title_bar) + "'\n"
                 "echo \"add $(call AddFile \"'" + a + "'\")\"\n"
                 "shot batch_one_movie $wid '" + std::string(title_bar) + "'\n"
                 "echo \"add $(call AddFile \"'" + b + "'\") $(call AddFile \"'" + b + "'\")\"\n"
                 "shot batch_list_rows $wid '" + std::string(title_bar) + "'\n"
                 "quit\n");
    EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("add ()\n"), std::string::npos) << out;
    EXPECT_NE(out.find("add () ()\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    // The 320 x 240 movie is shown 213 x 160, centred across the 433 pixels from 15; the empty
    // batch showed the stock picture's place.
    const std::string trace = zt::read_text(dir / "trace.txt");
    EXPECT_NE(trace.find("batch preview at 151 96 160 x 120"), std::string::npos) << trace;
    EXPECT_NE(trace.find("batch preview at 125 76 213 x 160"), std::string::npos) << trace;
    // The pictures with a movie in them keep every grey level: sixteen are too few for its
    // picture.
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        for (const char* name : {"batch_one_movie", "batch_list_rows"})
            zt::run("convert " + quoted((dir / (std::string(name) + ".png")).string()) + " -depth 8 " +
                    quoted((zt::fixture("desktop") / (std::string(name) + ".png")).string()));
        desktop_script::expect_as_reviewed(dir, {"batch_empty"}, out);
        return;
    }
    desktop_script::expect_as_reviewed(dir, {"batch_empty", "batch_one_movie", "batch_list_rows"}, out);
}

// The real start-up on a desktop shows its splash; the start-up's progress texts (the codec
// searches) are drawn on the splash's status line and go nowhere else: neither the status box,
// nor the frame's status bar, nor a controller hears of them. Once the splash is gone a status
// reaches the box and the bar again.
TEST(batch_window_on_a_display, start_up_statuses_go_to_the_splash_only)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string a = movie(dir, "a.mov", "320x240", "0.4");
    const std::string out = desktop_script::run_desktop(
        dir, "export ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + quoted((dir / "trace.txt").string()) + "\n" +
                 "start\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'fail: no automation server'\n"
                 "echo \"add $(call AddFile \"'" + a + "'\")\"\n"
                 "sleep 1\n"
                 "quit\n");
    EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    const std::string trace = zt::read_text(dir / "trace.txt");
    RecordProperty("trace", trace);
    // The texts of the start-up after the splash came up: the batch window's first status, the
    // RealMedia engine, the effects and export components searched for, and the line cleared at
    // the end of the start-up. Each was drawn on the splash and was not sent anywhere else.
    const char* const start_up[] = {"Starting...", "Starting the RealMedia build engine...",
                                    "Looking for video effects...", "Looking for export components..."};
    for (const char* text : start_up) {
        EXPECT_NE(trace.find(std::string("splash status ") + text + "\n"), std::string::npos) << text << "\n" << trace;
        EXPECT_EQ(trace.find(std::string("batch status ") + text + "\n"), std::string::npos) << text << "\n" << trace;
    }
    const size_t cleared = trace.find("splash status \n");
    ASSERT_NE(cleared, std::string::npos) << trace;
    EXPECT_EQ(trace.find("splash status ", cleared + 1), std::string::npos) << trace;
    // With the splash gone, statuses reach the box, the bar and a controller again.
    EXPECT_NE(trace.find("batch status Add files to the batch to begin.\n", cleared), std::string::npos) << trace;
    EXPECT_NE(trace.find("batch status Opening a.mov\n", cleared), std::string::npos) << trace;
}

}  // namespace TEST_FILE_NAMESPACE
