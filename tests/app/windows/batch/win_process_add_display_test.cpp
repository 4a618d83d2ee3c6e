// Adding files in the real program on a desktop (Xvfb with openbox): files dragged from
// another program onto a fresh batch window become its rows; File > Add Files to Batch opens
// the dialog, where three movies are chosen as a person types them, the
// window shows them with the first one's preview and the list's thumbnails, and a stock
// setting encodes each into a file ffprobe reads.
#include "app/desktop_script.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

bool have_tools()
{
    return desktop_script::have_desktop_tools() && zt::have_program("ffmpeg") && zt::have_program("ffprobe") &&
           zt::have_program("gdbus") && zt::have_program("dbus-run-session") &&
           zt::fs::exists(zt::bin_dir() / "zt-xdnd-source");
}

std::string make_movie(const zt::fs::path& path, const char* size)
{
    zt::run(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=") + size +
            ":rate=25 -t 0.6 -c:v mjpeg -q:v 4 " + quoted(path.string()));
    return path.string();
}

// The batch window's title bar, blacked out: whether it is active is the window manager's.
constexpr const char* title_bar = "280,180 750,206";

constexpr const char* helpers =
    "origin() { grep 'batch window content at' trace.txt | tail -1 | awk '{print $5, $6}'; }\n"
    "idle() { call IsIdle; }\n";

std::string start_script(const zt::temp_dir& dir)
{
    return "export ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + quoted((dir / "trace.txt").string()) + "\n" +
           helpers + std::string(desktop_script::take_shot) +
           "start\n"
           "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'fail: no automation server'\n"
           "until_true '[ -n \"$(origin)\" ]' || echo 'fail: no batch window on the screen'\n"
           "sleep 0.5\n";
}

struct saved_entry {
    std::string source;
    int16_t status;
};

// The program's own batch file after it ended.
std::vector<saved_entry> saved_batch(const zt::temp_dir& dir)
{
    std::vector<saved_entry> entries;
    app_res_open();
    tb_fsspec file{};
    if (tb_make_fsspec_path((dir / "home" / "Zentrel Batch").c_str(), &file) != 0 || batch_open_file(file) != 0)
        return entries;
    for (const batch_entry& entry : g_batch.entries)
        entries.push_back({entry.source_path, entry.status});
    batch_close();
    batch_init();
    return entries;
}

}  // namespace

// Two files dragged from another program and let go over the window just made: two rows.
TEST(batch_add_on_a_display, files_dropped_on_a_fresh_window_become_its_rows)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg, DejaVu Sans or the drag source is missing";
    zt::temp_dir dir;
    const std::string a = make_movie(dir / "a.mov", "160x120");
    const std::string b = make_movie(dir / "CLIP.MOV", "160x120");
    const std::string source = (zt::bin_dir() / "zt-xdnd-source").string();
    const std::string out = desktop_script::run_desktop(
        dir, start_script(dir) +
                 quoted(source) + " " + quoted(a) + " " + quoted(b) + " > drag.txt 2>&1 &\n"
                 "until_true 'sw=$(xdotool search --onlyvisible --name \"^zt drag source$\" | head -1); [ -n \"$sw\" ]' "
                 "|| echo 'fail: no drag source'\n"
                 "xdotool windowmove --sync $sw 820 620; xdotool windowactivate --sync $sw 2>/dev/null; sleep 0.5\n"
                 "read X Y < <(origin)\n"
                 "xdotool mousemove --sync 880 650 mousedown 1; sleep 0.3\n"
                 "for i in 1 2 3 4 5 6 7 8; do xdotool mousemove --sync $((880 - i * (880 - X - 200) / 8)) "
                 "$((650 - i * (650 - Y - 120) / 8)); sleep 0.1; done\n"
                 "sleep 0.3; xdotool mouseup 1\n"
                 "until_true 'grep -q \"batch drop of\" trace.txt' || echo 'fail: nothing dropped'\n"
                 "until_true 'grep -q \"drop: \" drag.txt' || echo 'fail: the drag did not end'\n"
                 "cat drag.txt; grep 'batch drop of' trace.txt\n"
                 "quit\n");
    EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("drop: copy"), std::string::npos) << out;
    EXPECT_NE(out.find("batch drop of 2 files, 2 entries"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    const std::vector<saved_entry> saved = saved_batch(dir);
    ASSERT_EQ(saved.size(), 2u) << out;
    EXPECT_EQ(saved[0].source, a);
    EXPECT_EQ(saved[1].source, b);
    EXPECT_EQ(saved[0].status, batch_no_setting);
}

// File > Add Files to Batch: the dialog, three movies typed into it from a folder
// named "a.lnk" (a folder, not a shortcut), one of them "CLIP.MOV"; the window shows them with
// the first one's preview and the thumbnails, and a stock setting encodes the three.
TEST(batch_add_on_a_display, add_files_chooses_three_movies_that_show_and_encode)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg, DejaVu Sans or the drag source is missing";
    app_res_open();
    zt::temp_dir dir;
    const zt::fs::path folder = dir / "a.lnk";
    zt::fs::create_directories(folder);
    zt::fs::create_directories(dir / "out");
    const std::vector<std::string> movies = {make_movie(folder / "a.mov", "320x240"),
                                             make_movie(folder / "b.mov", "160x120"),
                                             make_movie(folder / "CLIP.MOV", "240x180")};
    const std::string out = desktop_script::run_desktop(
        dir, start_script(dir) +
                 // File, then its Add Files item by its mnemonic.
                 "xdotool windowactivate --sync $wid 2>/dev/null; xdotool key alt+f; sleep 0.5; xdotool key a\n"
                 "until_true 'dw=$(xdotool search --onlyvisible --name \"^" + std::string(text_res_get(812)) +
                 "$\" | head -1); [ -n \"$dw\" ]' || echo 'fail: no Add Files dialog'\n"
                 "xdotool windowactivate --sync $dw 2>/dev/null; sleep 0.5\n"
                 "xdotool type --delay 20 " + quoted(folder.string()) + "; xdotool key Return; sleep 0.8\n"
                 "xdotool type --delay 20 '\"a.mov\" \"b.mov\" \"CLIP.MOV\"'; xdotool key Return\n"
                 "until_true 'grep -q \"batch add files\" trace.txt' || echo 'fail: nothing added'\n"
                 "grep 'batch add files' trace.txt\n"
                 "shot batch_add_three $wid '" + std::string(title_bar) + "'\n"
                 "echo \"ready $(call SelectAll) $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
                 "$(call SetDefaultDestination \"'" + (dir / "out").string() + "'\")\"\n"
                 "read X Y < <(origin); xdotool mousemove $((X + 450 - 47)) $((Y + 14)) click 1\n"
                 "until_true '[ \"$(idle)\" = \"(0,)\" ]' || echo 'fail: the run did not start'\n"
                 "until_true '[ \"$(idle)\" = \"(1,)\" ]' || echo 'fail: the run did not end'\n"
                 "quit\n");
    EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("batch add files: 3 chosen, 3 entries"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    const std::vector<saved_entry> saved = saved_batch(dir);
    ASSERT_EQ(saved.size(), 3u) << out;
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].source, movies[i]);
        EXPECT_EQ(saved[i].status, batch_done_status) << saved[i].source;
    }
    // Each output is read by ffprobe as a Cinepak movie of its source's size.
    const char* sizes[] = {"320,240", "160,120", "240,180"};
    int made = 0;
    for (const auto& entry : zt::fs::directory_iterator(dir / "out")) {
        std::string probed;
        zt::run("ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 " +
                    quoted(entry.path().string()),
                &probed);
        bool matched = false;
        for (const char* size : sizes)
            matched = matched || probed.find(std::string("cinepak,") + size) != std::string::npos;
        EXPECT_TRUE(matched) << entry.path() << ": " << probed;
        ++made;
    }
    EXPECT_EQ(made, 3) << out;
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        zt::run("convert " + quoted((dir / "batch_add_three.png").string()) + " -depth 8 " +
                quoted((zt::fixture("desktop") / "batch_add_three.png").string()));
        return;
    }
    desktop_script::expect_as_reviewed(dir, {"batch_add_three"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
