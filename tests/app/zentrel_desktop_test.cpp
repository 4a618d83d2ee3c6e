// The program on a desktop: the real program under Xvfb with the openbox window manager,
// driven by xdotool and wmctrl as a person would drive it. Its frame comes back where it was
// left, a placement saved off every screen comes back on screen, and the news window opens,
// goes on and closes, looking as the reviewed pictures in tests/fixtures/desktop show (DejaVu
// Sans the only font; a small tolerance for antialiasing).
// ZENTREL_UPDATE_GOLDEN=1 writes the pictures afresh instead of comparing (look at them
// before committing them).
#include "support/hang_limit.h"
#include "support/http_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

bool have_desktop_tools()
{
    for (const char* tool : {"Xvfb", "xdotool", "wmctrl", "openbox", "import", "compare", "convert"})
        if (!zt::have_program(tool))
            return false;
    return zt::fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// The display, the window manager and the helpers every script uses: `start` runs the program
// and waits for its frame ($wid), `geometry` prints "x y width height" of the frame's content,
// `quit` closes it through the window manager and waits for the program to end. Every wait is
// on a condition, with a deadline far beyond what a loaded machine needs.
std::string desktop(const zt::temp_dir& dir)
{
    const std::string home = (dir / "home").string();
    return "export ZENTREL_HOME=" + quoted(home) + " TMPDIR=" + quoted((dir / "tmp").string()) +
           " FONTCONFIG_FILE=" + quoted((dir / "fonts.conf").string()) +
           " XDG_CONFIG_HOME=" + quoted((dir / "config").string()) +
           "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS QT_SCALE_FACTOR QT_STYLE_OVERRIDE\n"
           "mkdir -p \"$ZENTREL_HOME\" \"$TMPDIR\" \"$XDG_CONFIG_HOME/Zentrel\"\n"
           // The news come from the test's own server, or from a port nobody answers on.
           "printf '[Links]\\nNewsHost=127.0.0.1\\nNewsPort=%s\\n' \"${NEWS_PORT:-9}\" > "
           "\"$XDG_CONFIG_HOME/Zentrel/registry.ini\"\n"
           "until_true() { for i in $(seq 1200); do eval \"$1\" 2>/dev/null && return 0; sleep 0.05; done; return 1; }\n"
           "Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp 3>display.txt >/dev/null 2>&1 & xvfb=$!\n"
           "until_true '[ -s display.txt ]'\n"
           "export DISPLAY=:$(cat display.txt)\n"
           "openbox >/dev/null 2>&1 & wm=$!\n"
           "until_true 'wmctrl -m >/dev/null 2>&1'\n"
           "frames() { xdotool search --onlyvisible --name '^Zentrel VO$' 2>/dev/null; }\n"
           "start() { timeout -k 5 " + zt::hang_limit() + " " + quoted((zt::bin_dir() / "zentrel").string()) +
           " 2>>err.txt & pid=$!\n"
           "  until_true 'wid=$(frames | head -1); [ -n \"$wid\" ]' || echo 'no frame'\n"
           "  until_true 'wmctrl -l | grep -q \"Zentrel VO\"'; sleep 0.3\n"
           // A first start shows the frame maximised; the placement is that of its normal state.
           "  wmctrl -i -r $wid -b remove,maximized_vert,maximized_horz; sleep 0.5; }\n"
           "geometry() { xdotool getwindowgeometry $wid | tr -s ' :,x' ' ' | "
           "sed -n 's/.*Position \\([0-9-]*\\) \\([0-9-]*\\) .*/\\1 \\2/p;s/.*Geometry \\([0-9]*\\) \\([0-9]*\\).*/\\1 \\2/p' "
           "| tr '\\n' ' ' | sed 's/ $//'; }\n"
           "quit() { wmctrl -c 'Zentrel VO'; until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; "
           "kill -KILL $pid; }; wait $pid; echo \"exit=$?\"; }\n";
}

std::string run_desktop(const zt::temp_dir& dir, const std::string& body, const std::string& news_port = "9")
{
    zt::write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                                       "<cachedir>" + (dir / "fontcache").string() + "</cachedir></fontconfig>\n");
    zt::write_text(dir / "run.sh", desktop(dir) + body + "kill $wm $xvfb 2>/dev/null; wait 2>/dev/null\n");
    std::string out;
    zt::run("cd " + quoted(dir.path().string()) + " && NEWS_PORT=" + news_port + " bash run.sh 2>&1", &out);
    return out;
}

// The lines "<key> <numbers>" of a script's output, by key.
std::map<std::string, std::vector<int>> numbered_lines(const std::string& out)
{
    std::map<std::string, std::vector<int>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::vector<int> numbers;
        for (int n; words >> n;)
            numbers.push_back(n);
        if (!numbers.empty())
            lines[key] = numbers;
    }
    return lines;
}

// Each picture the script took (<name>.png in the test's folder) looks as its reviewed copy
// in tests/fixtures/desktop, compared in grey levels with a tolerance for antialiasing.
void expect_as_reviewed(const zt::temp_dir& dir, const std::vector<std::string>& names, const std::string& out)
{
    const zt::fs::path golden = zt::fixture("desktop");
    const bool update = std::getenv("ZENTREL_UPDATE_GOLDEN") != nullptr;
    for (const std::string& name : names) {
        const zt::fs::path shot = dir / (name + ".png");
        ASSERT_TRUE(zt::fs::exists(shot)) << name << "\n" << out;
        const std::string reviewed = (golden / (name.substr(0, name.find('@')) + ".png")).string();
        if (update) {
            // Kept small: sixteen grey levels are enough to show a layout.
            zt::run("convert " + quoted(shot.string()) + " -colorspace Gray +dither -colors 16 -depth 4 " + quoted(reviewed));
            continue;
        }
        ASSERT_TRUE(zt::fs::exists(reviewed)) << reviewed;
        std::string differing;
        const std::string gray = quoted((dir / (name + "_gray.png")).string());
        zt::run("convert " + quoted(shot.string()) + " -colorspace Gray " + gray + " && compare -metric AE -fuzz 12% " +
                    quoted(reviewed) + " " + gray + " null: 2>&1",
                &differing);
        // 640 x 520 pixels: a missing or misplaced item differs in thousands.
        EXPECT_LT(std::atoi(differing.c_str()), 1000)
            << name << " differs from " << reviewed << " in " << differing << " pixels; the picture taken: " << shot;
    }
}

// Takes a picture of the screen's top left, where the frame is placed (with its caption).
constexpr const char* take_shot = "shot() { sleep 0.5; import -window root -crop 640x520+0+0 +repage \"$1.png\"; }\n";

}  // namespace

TEST(zentrel_desktop, the_frame_comes_back_where_it_was_left_and_on_screen)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick or DejaVu Sans is not installed";
    zt::temp_dir dir;
    const std::string out = run_desktop(
        dir, "start\n"
             "xdotool windowsize $wid 610 430; sleep 0.5; xdotool windowmove $wid 130 90; sleep 0.8\n"
             "echo \"moved $(geometry)\"\n"
             "quit\n"
             "start\necho \"again $(geometry)\"\nquit\n"
             // A placement from a screen that is not there now.
             "echo 'frame 5000 4000 5700 4500' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
             "start\necho \"far $(geometry)\"\nquit\n"
             // A damaged one is not used at all.
             "echo 'frame 100 100 -400 99999' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
             "start\necho \"damaged $(geometry)\"\nquit\n");
    auto lines = numbered_lines(out);
    const std::vector<int>& moved = lines["moved"];
    const std::vector<int>& far = lines["far"];
    ASSERT_EQ(moved.size(), 4u) << out;
    EXPECT_EQ(moved[2], 610) << out;
    EXPECT_EQ(moved[3], 430) << out;
    EXPECT_EQ(lines["again"], moved) << out;
    ASSERT_EQ(far.size(), 4u) << out;
    EXPECT_EQ(far[2], 700) << out;
    EXPECT_EQ(far[3], 500) << out;
    // Within reach: its corner on the screen and nine tenths of it on the screen. (The window
    // manager's caption and borders are added round the place kept, so a few pixels of the
    // frame can lie past the screen's edges.)
    EXPECT_GE(far[0], 0) << out;
    EXPECT_GE(far[1], 0) << out;
    const int64_t seen_width = std::min(1024, far[0] + far[2]) - std::max(0, far[0]);
    const int64_t seen_height = std::min(768, far[1] + far[3]) - std::max(0, far[1]);
    EXPECT_GE(seen_width * seen_height * 10, int64_t{far[2]} * far[3] * 9) << out;
    EXPECT_EQ(lines["damaged"].size(), 4u) << out;
    for (const char* bad : {"still-running", "no frame"})
        EXPECT_EQ(out.find(bad), std::string::npos) << out;
    size_t exits = 0;
    for (size_t at = out.find("exit="); at != std::string::npos; at = out.find("exit=", at + 1), ++exits)
        EXPECT_EQ(out.compare(at, 7, "exit=0\n"), 0) << out;
    EXPECT_EQ(exits, 4u) << out;
}

// A program window in the running program: the news check opens its window as an MDI child
// of the frame, its button goes on to the next message, and Ctrl+F4 closes it.
TEST(zentrel_desktop, the_news_window_opens_goes_on_to_the_next_message_and_closes)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick or DejaVu Sans is not installed";
    zt::temp_dir dir;
    zt::http_server server(dir / "site", dir / "server.txt");
    ASSERT_TRUE(server.running());
    zt::write_text(dir / "site" / "default",
                   "###OviloStart###\r\nNbr 7\r\nHead Hello\r\nMsg A new version is out. It reads every file "
                   "the old one did.\r\n###\r\nNbr 8\r\nHead Second\r\nURL http://news.test/more\r\nBtn yes\r\n"
                   "###OviloEnd###\r\n");
    const std::string port = server.host().substr(server.host().find(':') + 1);
    const std::string out = run_desktop(
        dir, std::string(take_shot) +
                 "info() { od -An -tu4 \"$ZENTREL_HOME/Zentrel Info\" 2>/dev/null | tr -s ' \\n' ' '; }\n"
                 "echo 'frame 20 40 580 440' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nxdotool windowactivate --sync $wid; xdotool mousemove 1000 740\n"
                 "until_true '[ \"$(info)\" = \" 7 \" ]' || echo \"seen: $(info)\"\n"
                 "shot news@7\n"
                 // The window's first button: the next message in the same place.
                 "xdotool mousemove --window $wid 316 358 click 1\n"
                 "until_true '[ \"$(info)\" = \" 7 8 \" ]' || echo \"seen: $(info)\"\n"
                 "shot news_more@8\n"
                 "xdotool key ctrl+F4\n"
                 "shot news_closed\n"
                 "quit\n",
        port);
    EXPECT_EQ(out, "exit=0\n");
    expect_as_reviewed(dir, {"news@7", "news_more@8", "news_closed"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
