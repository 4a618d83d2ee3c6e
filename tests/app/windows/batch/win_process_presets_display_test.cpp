// The preset bar and the summary box in the real program on a desktop (Xvfb with openbox,
// driven by xdotool as a person drives it): the bar's pop-up walked to a preset of two
// alternates, the box expanded, pictures of both held against reviewed ones, and Start writing
// the alternates, which ffprobe reads.
#include "app/desktop_script.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Where the window's content is on the screen (the window traces it), clicks in it, and a
// picture of an area of the screen (`area_shot name WxH+X+Y`, relative to the content) taken
// until it looks as its reviewed copy, as `shot` takes a window's.
constexpr const char* helpers =
    "origin() { grep 'batch window content at' trace.txt | tail -1 | awk '{print $5, $6}'; }\n"
    "click_at() { read X Y < <(origin); xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }\n"
    "grab_area() { read X Y < <(origin); import -window root -crop \"$2x$3+$((X + $4))+$((Y + $5))\" +repage "
    "-colorspace Gray \"$1.png\"; }\n"
    "area_shot() { g=\"$GOLDEN/$1.png\"; end=$((SECONDS + 20)); rm -f \"$1.sum\"\n"
    "  until grab_area \"$@\" && if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ] && [ -f \"$g\" ]; then like \"$1\" \"$g\"; "
    "else settled \"$1\"; fi; do [ $SECONDS -ge $end ] && break; sleep 0.2; done; }\n"
    "menu_shot() { g=\"$GOLDEN/$1.png\"; end=$((SECONDS + 20)); rm -f \"$1.sum\"\n"
    "  until import -window \"$(popup)\" -colorspace Gray \"$1.png\" 2>/dev/null && "
    "if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ] && [ -f \"$g\" ]; then like \"$1\" \"$g\"; "
    "else settled \"$1\"; fi; do [ $SECONDS -ge $end ] && break; sleep 0.2; done; }\n"
    "idle() { call IsIdle; }\n";

std::string movie(const zt::temp_dir& dir, const char* name)
{
    const std::string path = (dir / name).string();
    // Pictures only: the alternates' sound compressor (QDesign Music) is not installed here.
    zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15 -t 2 -c:v mjpeg -q:v 4 " + quoted(path));
    return path;
}

// The program's own batch file after it ended: each entry's setting, group and status.
std::vector<std::string> batch_entries(const zt::temp_dir& dir)
{
    std::vector<std::string> entries;
    app_res_open();
    tb_fsspec file{};
    if (tb_make_fsspec_path((dir / "home" / "Zentrel Batch").c_str(), &file) != 0 || batch_open_file(file) != 0)
        return entries;
    for (int16_t i = 0; i < g_batch.count(); ++i) {
        const batch_entry& e = g_batch.entries[size_t(i)];
        int32_t code = 0;
        char error[256] = "";
        batch_get_item_error(i, &code, error, sizeof error);
        entries.push_back(std::string(e.setting_name) + " group " + std::to_string(e.group_id) + " status " +
                          std::to_string(e.status) + (code ? " error " + std::to_string(code) + " " + error : ""));
    }
    batch_close();
    batch_init();
    return entries;
}

std::string probe(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffprobe -v error -show_entries stream=codec_type,width,height,nb_frames:format=duration -of csv=p=0 " +
                quoted(file.string()),
            &out);
    return out;
}

// The average PSNR of a movie's pictures against the source scaled to its size, frame by
// frame (-1 when ffmpeg says none).
double psnr(const zt::fs::path& movie, const std::string& source, int width, int height)
{
    std::string out;
    zt::run("ffmpeg -v info -nostats -i " + quoted(movie.string()) + " -i " + quoted(source) +
                " -lavfi '[1:v]scale=" + std::to_string(width) + ":" + std::to_string(height) +
                ",format=yuv420p[s];[0:v]format=yuv420p[o];[o][s]psnr' -f null - 2>&1 | grep -o 'average:[0-9.]*'",
            &out);
    const size_t at = out.find(':');
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 1);
}

}  // namespace

// The bar is clicked, its pop-up (the stock groups, the user's settings and the wizard) is
// walked with the keyboard to "QuickTime Progressive Download › Alternates 56k, Broadband/LAN";
// the window then holds the movie twice, grouped as alternates. The summary box collapsed and
// expanded, and the open pop-up, look as reviewed. Start writes both alternates: ffprobe reads
// a 120 x 90 and a 240 x 180 movie.
TEST(batch_presets_on_a_display, the_bar_chooses_alternates_and_start_writes_them)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string a = movie(dir, "clip.mov");
    const std::string d = dir.path().string();
    zt::fs::create_directories(dir / "out");
    const std::string out = desktop_script::run_desktop(
        dir, "export ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + quoted(d + "/trace.txt") + "\n" +
                 std::string(desktop_script::take_shot) + helpers +
                 "start\n"
                 // The frame takes the whole screen, so that the window's foot shows.
                 "wmctrl -i -r $wid -e 0,0,0,1024,740; sleep 0.5\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'fail: no automation server'\n"
                 "echo \"ready $(call AddFile \"'" + a + "'\") $(call SetDefaultDestination \"'" + d + "/out'\")\"\n"
                 "until_true '[ -n \"$(origin)\" ]' || echo 'fail: no batch window on the screen'\n"
                 "sleep 0.5\n"
                 // The collapsed box, then the pop-up from the bar.
                 "area_shot presets_box_collapsed 440 50 5 383\n"
                 "click_at 140 400\n"
                 "until_true '[ -n \"$(popup)\" ]' || echo 'fail: no pop-up from the bar'\n"
                 "sleep 0.3\n"
                 "menu_shot presets_popup\n"
                 // The first group, its sixth item (the separator is passed over).
                 "xdotool key Down; sleep 0.2; xdotool key Right; sleep 0.3\n"
                 "for i in 1 2 3 4; do xdotool key Down; sleep 0.1; done\n"
                 "grep -a 'item ' trace.txt | tail -1\n"
                 "xdotool key Return\n"
                 "until_true 'grep -q \"menu 20006\" trace.txt' || echo 'fail: the preset was not chosen'\n"
                 "until_true '[ -z \"$(popup)\" ]' || echo 'fail: the pop-up stayed'\n"
                 "sleep 0.5\n"
                 // The disclosure box expands the summary.
                 "click_at 21 399\n"
                 "sleep 0.5\n"
                 "area_shot presets_box_expanded 440 115 5 383\n"
                 "click_at 403 14\n"
                 "for i in $(seq 1 20); do p=$(popup); if [ -n \"$p\" ]; then xdotool windowactivate --sync $p "
                 "2>/dev/null; xdotool key Return; fi; [ \"$(idle)\" = \"(0,)\" ] && break; sleep 0.3; done\n"
                 "until_true '[ \"$(idle)\" = \"(1,)\" ]' || echo 'fail: the run did not end'\n"
                 "quit\n");
    EXPECT_NE(out.find("ready () ()"), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_EQ(batch_entries(dir), (std::vector<std::string>{"QT small progressive group 1 status 13",
                                                            "QT big progressive group 1 status 13"}));
    std::vector<std::string> probed;
    for (const auto& entry : zt::fs::recursive_directory_iterator(dir / "out"))
        if (entry.is_regular_file())
            probed.push_back(zt::fs::relative(entry.path(), dir / "out").string() + ": " + probe(entry.path()));
    std::sort(probed.begin(), probed.end());
    std::string all;
    for (const std::string& p : probed)
        all += p + "\n";
    std::printf("outputs:\n%s", all.c_str());
    // The two alternates in the group's folder, and the master movie that names them.
    // Each alternate holds the source's 30 frames (2 seconds at 15 a second).
    EXPECT_NE(all.find("clip/Local/clip_28k.mov: video,120,90,30,"), std::string::npos) << all << out;
    EXPECT_NE(all.find("clip/Local/clip_ISDN.mov: video,240,180,30,"), std::string::npos) << all << out;
    EXPECT_NE(all.find("clip/Local/clip_MSTR.mov: video"), std::string::npos) << all << out;
    // The pictures are the source's, frame by frame.
    const double small = psnr(dir / "out" / "clip" / "Local" / "clip_28k.mov", a, 120, 90);
    const double big = psnr(dir / "out" / "clip" / "Local" / "clip_ISDN.mov", a, 240, 180);
    std::printf("PSNR against the scaled source: 120 x 90 %.2f dB, 240 x 180 %.2f dB\n", small, big);
    EXPECT_GT(small, 22.0);
    EXPECT_GT(big, 22.0);
    desktop_script::expect_as_reviewed(dir, {"presets_box_collapsed", "presets_popup", "presets_box_expanded"}, out);
}

// The whole window after the bar's preset of two outputs ("QuickTime Progressive Download ›
// Alternates 56k, Broadband/LAN") on one movie: the status strip numbers the two outputs' states
// with text 23172, "1: Ready, 2: Ready", and the window looks as reviewed.
TEST(batch_presets_on_a_display, a_preset_of_two_outputs_numbers_their_states_in_the_strip)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string a = movie(dir, "clip.mov");
    const std::string d = dir.path().string();
    const std::string out = desktop_script::run_desktop(
        dir, "export ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + quoted(d + "/trace.txt") + "\n" +
                 std::string(desktop_script::take_shot) + helpers +
                 "start\n"
                 "wmctrl -i -r $wid -e 0,0,0,1024,740; sleep 0.5\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'fail: no automation server'\n"
                 "echo \"ready $(call AddFile \"'" + a + "'\")\"\n"
                 "until_true '[ -n \"$(origin)\" ]' || echo 'fail: no batch window on the screen'\n"
                 "sleep 0.5\n"
                 "click_at 140 400\n"
                 "until_true '[ -n \"$(popup)\" ]' || echo 'fail: no pop-up from the bar'\n"
                 "sleep 0.3\n"
                 "xdotool key Down; sleep 0.2; xdotool key Right; sleep 0.3\n"
                 "for i in 1 2 3 4; do xdotool key Down; sleep 0.1; done\n"
                 "xdotool key Return\n"
                 "until_true 'grep -q \"menu 20006\" trace.txt' || echo 'fail: the preset was not chosen'\n"
                 "until_true '[ -z \"$(popup)\" ]' || echo 'fail: the pop-up stayed'\n"
                 "until_true 'grep -q \"^batch strip 1: Ready, 2: Ready$\" trace.txt' || echo 'fail: no numbered strip'\n"
                 "xdotool mousemove 1000 735; sleep 0.5\n"
                 "area_shot batch_two_outputs 450 440 0 0\n"
                 "quit\n");
    EXPECT_NE(out.find("ready ()"), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    // The first strip drawn after the preset is the numbered one: the preset made two entries of
    // the movie (the batch file keeps them, set and ready).
    const std::string trace = zt::read_text(dir / "trace.txt");
    const size_t chosen = trace.find("menu 20006");
    ASSERT_NE(chosen, std::string::npos) << trace;
    const size_t strip = trace.find("batch strip ", chosen);
    ASSERT_NE(strip, std::string::npos) << trace;
    EXPECT_EQ(trace.substr(strip, trace.find('\n', strip) - strip), "batch strip 1: Ready, 2: Ready") << trace;
    EXPECT_EQ(batch_entries(dir), (std::vector<std::string>{"QT small progressive group 1 status 1",
                                                            "QT big progressive group 1 status 1"}));
    // The list shows the movie's picture: kept at every grey level, as sixteen are too few.
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        zt::run("convert " + quoted((dir / "batch_two_outputs.png").string()) + " -depth 8 " +
                quoted((zt::fixture("desktop") / "batch_two_outputs.png").string()));
        return;
    }
    desktop_script::expect_as_reviewed(dir, {"batch_two_outputs"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
