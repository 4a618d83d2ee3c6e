// The program on a desktop: the real program under Xvfb with the openbox window manager,
// driven by xdotool and wmctrl as a person would drive it. Its frame comes back where it was
// left, a placement saved off every screen comes back on screen, the news window opens, goes on
// and closes, each menu opens by its Alt key and by the mouse, and About shows and closes, each
// looking as the reviewed pictures in tests/fixtures/desktop show (DejaVu Sans the only font; a
// small tolerance for antialiasing).
// ZENTREL_UPDATE_GOLDEN=1 writes the pictures afresh instead of comparing (look at them
// before committing them).
#include "support/desktop_session.h"
#include "support/hang_limit.h"
#include "support/http_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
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
    for (const char* tool : {"Xvfb", "xdotool", "wmctrl", "openbox", "xprop", "import", "compare", "convert"})
        if (!zt::have_program(tool))
            return false;
    return zt::fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// The display, the window manager and the helpers every script uses: `start` runs the program
// and waits for its frame ($wid), `quit` closes it through the window manager and waits for the
// program to end. Every wait is
// on a condition, with a deadline far beyond what a loaded machine needs.
std::string desktop(const zt::temp_dir& dir)
{
    const std::string home = (dir / "home").string();
    return "export ZENTREL_HOME=" + quoted(home) + " TMPDIR=" + quoted((dir / "tmp").string()) +
           " FONTCONFIG_FILE=" + quoted((dir / "fonts.conf").string()) +
           " XDG_CONFIG_HOME=" + quoted((dir / "config").string()) +
           " GOLDEN=" + quoted(zt::fixture("desktop").string()) +
           "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_STYLE_OVERRIDE\n"
           "mkdir -p \"$ZENTREL_HOME\" \"$TMPDIR\" \"$XDG_CONFIG_HOME/Zentrel\"\n"
           // The news come from the test's own server, or from a port nobody answers on.
           "printf '[Links]\\nNewsHost=127.0.0.1\\nNewsPort=%s\\n' \"${NEWS_PORT:-9}\" > "
           "\"$XDG_CONFIG_HOME/Zentrel/registry.ini\"\n" +
           zt::shell_until_true() + zt::shell_desktop() +
           "start_display 1024x768x24 -br\n"
           // xdotool's activation needs the list of what the manager supports, which it waits for.
           "start_window_manager\n"
           "frames() { xdotool search --onlyvisible --name '^Zentrel VO$' 2>/dev/null; }\n"
           "start() { timeout -k 5 " + zt::hang_limit() + " " + quoted((zt::bin_dir() / "zentrel").string()) +
           " 2>>err.txt & pid=$!\n"
           "  until_true 'wid=$(frames | head -1); [ -n \"$wid\" ]' || echo 'no frame'\n"
           "  until_true 'wmctrl -l | grep -q \"Zentrel VO\"'; sleep 0.3\n"
           // A first start shows the frame maximised; the placement is that of its normal state.
           "  wmctrl -i -r $wid -b remove,maximized_vert,maximized_horz; sleep 0.5; }\n"
           // The open menu: a visible window of the program other than the frame; its left edge.
           "popup() { xdotool search --onlyvisible --class zentrel 2>/dev/null | grep -vx \"$wid\" | head -1; }\n"
           "popup_x() { p=$(popup); [ -n \"$p\" ] && xdotool getwindowgeometry $p | "
           "sed -n 's/.*Position: \\([0-9]*\\),.*/\\1/p'; }\n"
           // The second Escape leaves the menu bar's keyboard mode.
           "close_menu() { xdotool key Escape; until_true '[ -z \"$(popup)\" ]' || echo 'a menu stays open'; "
           "xdotool key Escape; }\n"
           "quit() { wmctrl -c 'Zentrel VO'; until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; "
           "kill -KILL $pid; }; wait $pid; echo \"exit=$?\"; }\n";
}

// Runs the script on its own display; `on_bus` gives it a private session bus (else it has none).
std::string run_desktop(const zt::temp_dir& dir, const std::string& body, const std::string& news_port = "9",
                        bool on_bus = false)
{
    zt::write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                                       "<cachedir>" + (dir / "fontcache").string() + "</cachedir></fontconfig>\n");
    zt::write_text(dir / "run.sh", desktop(dir) + body + "stop_desktop\n");
    std::string out;
    zt::run("cd " + quoted(dir.path().string()) + " && NEWS_PORT=" + news_port +
                // The bus daemon's own complaints (a file limit it may not raise) are not the script's.
                (on_bus ? " timeout " + zt::hang_limit() + " dbus-run-session -- bash -c 'bash run.sh 2>&1' 2>/dev/null"
                        : " env -u DBUS_SESSION_BUS_ADDRESS bash run.sh 2>&1"),
            &out);
    return out;
}

// What the program, the news server, Xvfb and the window manager wrote to their logs, for a
// failure's message.
std::string logs(const zt::temp_dir& dir)
{
    std::string text;
    for (const char* name : {"err.txt", "server.txt", "xvfb.log", "wm.log"})
        if (zt::fs::exists(dir / name))
            text += std::string("\n--- ") + name + ":\n" + zt::read_text(dir / name);
    return text;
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

// Each picture the script took (<name>.png in the test's folder, in grey levels) looks as its
// reviewed copy in tests/fixtures/desktop: the script's last comparison (<name>.ae, the number
// of pixels that differ by more than the antialiasing tolerance) found them alike.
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
            zt::run("convert " + quoted(shot.string()) + " +dither -colors 16 -depth 4 " + quoted(reviewed));
            continue;
        }
        ASSERT_TRUE(zt::fs::exists(reviewed)) << reviewed;
        const std::string differing = zt::read_text(dir / (name + ".ae"));
        // Anything but a count (pictures of different sizes) is a difference too. A missing or
        // misplaced item differs in thousands of pixels.
        const bool counted = !differing.empty() && differing.find_first_not_of("0123456789\n") == std::string::npos;
        EXPECT_TRUE(counted && std::atoi(differing.c_str()) < 1000)
            << name << " differs from " << reviewed << ": " << differing << " pixels; the picture taken: " << shot;
    }
}

// `shot <name>[@<n>] [<window> '<x0,y0 x1,y1>']` takes <name>.png, a picture in grey levels of
// the screen's top left, where the frame is placed (with its caption), or of the window with
// the rectangle blacked out. The screen is taken again until it looks as the reviewed picture
// <name> (for twenty seconds at most: a loaded machine paints late, a wrong picture stays
// wrong) or, while the reviewed pictures are made afresh, until it stops changing.
constexpr const char* take_shot =
    "grab() { if [ -n \"$2\" ]; then import -window \"$2\" png:- | convert - -colorspace Gray -fill black "
    "-draw \"rectangle $3\" \"$1.png\"; else import -window root -crop 640x520+0+0 +repage -colorspace Gray \"$1.png\"; fi; }\n"
    "like() { compare -metric AE -fuzz 12% \"$2\" \"$1.png\" null: 2>\"$1.ae\"; [ \"$(cat \"$1.ae\")\" -lt 1000 ] 2>/dev/null; }\n"
    "settled() { convert \"$1.png\" gray:- | md5sum > \"$1.sum.new\"; cmp -s \"$1.sum\" \"$1.sum.new\"; r=$?; "
    "mv \"$1.sum.new\" \"$1.sum\"; return $r; }\n"
    "shot() { g=\"$GOLDEN/${1%@*}.png\"; end=$((SECONDS + 20)); rm -f \"$1.sum\"\n"
    "  until grab \"$1\" \"$2\" \"$3\" && if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ] && [ -f \"$g\" ]; then like \"$1\" \"$g\"; "
    "else settled \"$1\"; fi; do [ $SECONDS -ge $end ] && break; sleep 0.2; done; }\n";

}  // namespace

TEST(zentrel_desktop, the_frame_comes_back_where_it_was_left_and_on_screen)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick or DejaVu Sans is not installed";
    zt::temp_dir dir;
    const std::string out = run_desktop(
        dir, // The frame as the screen shows it: its content and the window manager's caption
             // and borders round it.
             "outer() { set -- $(xwininfo -id $wid | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} "
             "/Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}') "
             "$(xprop -id $wid _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')\n"
             "  echo $(($1 - $5)) $(($2 - $7)) $(($3 + $5 + $6)) $(($4 + $7 + $8)) $3 $4; }\n"
             "placed() { sed -i \"s/^frame [-0-9]* [-0-9]* [-0-9]* [-0-9]*/frame $1/\" "
             "\"$ZENTREL_HOME/Zentrel Window Placement\"; }\n"
             "start\n"
             "xdotool windowsize $wid 610 430; sleep 0.5; xdotool windowmove $wid 130 90; sleep 0.8\n"
             "echo \"moved $(outer)\"\n"
             "quit\n"
             "start\necho \"again $(outer)\"\nquit\n"
             // A placement from a screen that is not there now, and one with its content at
             // the screen's top edge: the frame comes whole onto the screen, caption and all.
             "placed '5000 4000 5700 4500'\n"
             "start\necho \"far $(outer)\"\nquit\n"
             "placed '100 0 600 400'\n"
             "start\necho \"top $(outer)\"\nquit\n"
             // A damaged one is not used at all.
             "echo 'frame 100 100 -400 99999' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
             "start\necho \"damaged $(outer)\"\nquit\n");
    auto lines = numbered_lines(out);
    // x, y, width and height of the frame with its decoration, then its content's size.
    const std::vector<int>& moved = lines["moved"];
    ASSERT_EQ(moved.size(), 6u) << out;
    EXPECT_EQ(moved[0], 130) << out;
    EXPECT_EQ(moved[1], 90) << out;
    EXPECT_EQ(moved[4], 610) << out;
    EXPECT_EQ(moved[5], 430) << out;
    EXPECT_EQ(lines["again"], moved) << out;
    for (const char* key : {"far", "top"}) {
        const std::vector<int>& frame = lines[key];
        ASSERT_EQ(frame.size(), 6u) << key << "\n" << out;
        EXPECT_GE(frame[0], 0) << key << "\n" << out;
        EXPECT_GE(frame[1], 0) << key << "\n" << out;
        EXPECT_LE(frame[0] + frame[2], 1024) << key << "\n" << out;
        EXPECT_LE(frame[1] + frame[3], 768) << key << "\n" << out;
    }
    EXPECT_EQ(lines["far"][4], 700) << out;
    EXPECT_EQ(lines["far"][5], 500) << out;
    // Moved down just enough for its caption; its size kept.
    EXPECT_EQ(lines["top"][1], 0) << out;
    EXPECT_EQ(lines["top"][4], 500) << out;
    EXPECT_EQ(lines["top"][5], 400) << out;
    EXPECT_EQ(lines["damaged"].size(), 6u) << out;
    for (const char* bad : {"still-running", "no frame"})
        EXPECT_EQ(out.find(bad), std::string::npos) << out;
    size_t exits = 0;
    for (size_t at = out.find("exit="); at != std::string::npos; at = out.find("exit=", at + 1), ++exits)
        EXPECT_EQ(out.compare(at, 7, "exit=0\n"), 0) << out;
    EXPECT_EQ(exits, 5u) << out;
}

// A program window in the running program: the news check opens its window as an MDI child
// of the frame, its button goes on to the next message, the Windows menu lists it while it is
// open, and Ctrl+F4 closes it, leaving the frame's client as it was before (no scroll bars).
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
                 "echo 'frame 20 40 1000 760' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nxdotool windowactivate --sync $wid 2>/dev/null; xdotool mousemove 1000 740\n"
                 "until_true '[ \"$(info)\" = \" 7 \" ]' || echo \"seen: $(info)\"\n"
                 "shot news@7\n"
                 // The window's first button: the next message in the same place.
                 "xdotool mousemove --window $wid 316 358 click 1\n"
                 "until_true '[ \"$(info)\" = \" 7 8 \" ]' || echo \"seen: $(info)\"\n"
                 "shot news_more@8\n"
                 // The Windows menu lists it, checked as the active window; its entry activates it.
                 "xdotool key alt+w; until_true '[ -n \"$(popup)\" ]'; shot menu_w_news; xdotool key 2\n"
                 "until_true '[ -z \"$(popup)\" ]'\n"
                 "xdotool key ctrl+F4\n"
                 "shot news_closed\n"
                 // Closed, it is no longer listed.
                 "xdotool key alt+w; until_true '[ -n \"$(popup)\" ]'; shot menu_w_closed; close_menu\n"
                 "quit\n",
        port);
    EXPECT_EQ(out, "exit=0\n") << logs(dir);
    expect_as_reviewed(dir, {"news@7", "news_more@8", "menu_w_news", "news_closed", "menu_w_closed"}, out);
}

// Each menu of the frame opens over it by its Alt key and by a click on its title, as the
// reviewed pictures show (the first item the arrow key reaches lit), and Help's first item shows
// the About window with the version, even on the first run, until its close box is used.
TEST(zentrel_desktop, each_menu_opens_by_key_and_mouse_as_reviewed_and_about_shows_on_a_first_run)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick or DejaVu Sans is not installed";
    zt::temp_dir dir;
    const std::string out = run_desktop(
        dir, std::string(take_shot) +
                 "echo 'frame 20 40 580 440' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nxdotool windowactivate --sync $wid 2>/dev/null; xdotool mousemove 1000 740\n"
                 "shot frame\n"
                 "frame_x=$(xdotool getwindowgeometry $wid | sed -n 's/.*Position: \\([0-9]*\\),.*/\\1/p')\n"
                 "for k in f e p w i h; do\n"
                 "  xdotool key alt+$k\n"
                 "  until_true '[ -n \"$(popup)\" ]' || echo \"alt+$k opens no menu\"\n"
                 "  x=$(popup_x); shot menu_$k@key; close_menu\n"
                 "  xdotool mousemove --window $wid $((x - frame_x + 8)) 8 click 1\n"
                 "  until_true '[ \"$(popup_x)\" = \"$x\" ]' || echo \"a click at $x opens no menu there\"\n"
                 "  xdotool key Down; shot menu_$k@mouse; close_menu; xdotool mousemove 1000 740\n"
                 "done\n"
                 // About is Help's first item. Its credits scroll, so their square is left out.
                 "xdotool key alt+h; until_true '[ -n \"$(popup)\" ]'; xdotool key Return\n"
                 "until_true '[ $(frames | wc -l) -ge 2 ]' && echo about-shown\n"
                 "about=$(frames | grep -vx \"$wid\" | head -1)\n"
                 "shot about $about '240,50 389,199'\n"
                 "wmctrl -i -c $about\n"
                 "until_true '[ $(frames | wc -l) -eq 1 ]' && echo about-closed\n"
                 "quit\n");
    EXPECT_EQ(out, "about-shown\nabout-closed\nexit=0\n") << logs(dir);
    std::vector<std::string> pictures = {"frame", "about"};
    for (const char* menu : {"f", "e", "p", "w", "i", "h"})
        for (const char* way : {"@key", "@mouse"})
            pictures.push_back(std::string("menu_") + menu + way);
    expect_as_reviewed(dir, pictures, out);
}

// A person with only a keyboard: each menu opened by its Alt key and walked with the arrow key
// reaches every item that is enabled and no other, in each state of the program: no batch, a
// batch of one selected movie, and that movie encoding (a client of the automation server adds
// and starts it). Project's Stop then stops the job, and the program ends after it.
TEST(zentrel_desktop, the_arrow_keys_reach_each_enabled_item_with_no_batch_one_movie_and_encoding)
{
    if (!have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    // Two minutes of pictures: far more than the walk while it encodes takes.
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -t 120 -c:v mjpeg -q:v 8 " +
            quoted((dir / "a.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = run_desktop(
        dir,
        "export ZENTREL_WIN_TRACE=$PWD/trace.txt\n"
        "call() { m=$1; shift; gdbus call --session --timeout ${wait_limit:-300} --dest ZentrelLib.Zentrel "
        "--object-path /ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\" 2>&1 | "
        "sed '/According to introspection/d'; }\n"
        // Each menu in turn: opened by its key, then the arrow key pressed more often than the
        // menu has items.
        "walk() { echo \"state $1\" >> trace.txt\n"
        "  for k in f e p w i h; do xdotool key alt+$k\n"
        "    until_true '[ -n \"$(popup)\" ]' || echo \"alt+$k opens no menu ($1)\"\n"
        "    xdotool key Down Down Down Down Down Down Down Down Down; close_menu; done; }\n"
        "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
        "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
        "walk none\n"
        "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
        "$(call SetDefaultDestination \"'$PWD/out'\")\"\n"
        "walk one\n"
        "echo \"$(call Start \"''\" 0)\"\n"
        "until_true '[ \"$(call IsIdle)\" = \"(0,)\" ]' || echo 'no job runs'\n"
        "walk encoding\n"
        "echo \"still $(call IsIdle)\"\n"
        // Project's Stop, reached as a keyboard user reaches it.
        "echo 'state stop' >> trace.txt; xdotool key alt+p; until_true '[ -n \"$(popup)\" ]'; xdotool key Down Return\n"
        "until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
        "wait $pid; echo \"exit=$?\"\n",
        "9", true);
    EXPECT_EQ(out, "() () () ()\n()\nstill (0,)\nexit=0\n") << logs(dir);
    // The items each state's walk lit, each once.
    std::map<std::string, std::set<int>> reached;
    std::string state;
    std::istringstream trace(zt::read_text(dir / "trace.txt"));
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("state ", 0) == 0)
            state = line.substr(6);
        else if (line.rfind("item ", 0) == 0)
            reached[state].insert(std::atoi(line.c_str() + 5));
    }
    // File: Open 40022, Add Files to Batch 40024 (always), Exit 40029. Edit: Preferences 40045. Project: Encode 40050, Pause
    // 40019, Stop 40051, Clear Project Status 40054, Save Project Log 40057. Windows: Settings
    // Wizard 40067 with an entry while no job runs; Advanced Settings 40061 while no job runs;
    // Project 40102 and the window list's entry of the batch window (0xFF00), open from the
    // start; EventStream 40100 always; Source 40058 with an entry while no job runs. An encode
    // opens its source in the input window (the window list's second entry 0xFF01), off screen,
    // and shows the output window (the third, 0xFF02) in front: the view sizes (40063, 40068,
    // 40064, 40065) act on it and File's Close 40025 closes it. Set Custom Destination 40094
    // with an entry selected while no job runs; Set Default Destination 40053 while no job runs.
    // Internet and Help: every item, About 40069 and the report 40081 among them.
    const std::set<int> internet_and_help = {40046, 40098, 40099, 40095, 40047, 40048, 40096, 40069, 40081,
                                             40102, 0xFF00, 40100};
    const auto with = [&](std::set<int> items) {
        items.insert(internet_and_help.begin(), internet_and_help.end());
        return items;
    };
    EXPECT_EQ(reached["none"], with({40022, 40024, 40029, 40045, 40053, 40057, 40061}));
    EXPECT_EQ(reached["one"],
              with({40022, 40024, 40029, 40045, 40050, 40053, 40054, 40057, 40058, 40061, 40067, 40094}));
    // Output 40059 lights once the job has processed its first frame: before or after the
    // walk reaches the Windows menu, as the machine's load has it.
    reached["encoding"].erase(40059);
    EXPECT_EQ(reached["encoding"],
              with({40024, 40025, 40029, 40019, 40051, 40063, 40064, 40065, 40068, 0xFF01, 0xFF02}));
    const std::string whole = zt::read_text(dir / "trace.txt");
    const size_t stop = whole.find("state stop\n");
    ASSERT_NE(stop, std::string::npos) << whole;
    EXPECT_NE(whole.find("\nmenu 40051\ncommand 40051\n", stop), std::string::npos) << whole;
}

// Every way out runs the whole shut-down, About up or not: a client's Start followed at once by
// Quit (About holding the loop, or the item still opening), SIGTERM and SIGINT while About is
// up, and the X server going away. Each run ends with exit 0 (no crash), writes the preferences
// afresh and adds "Successful exit" to the debug file. About stays above the frame it disables,
// even after a click on the frame's title bar.
TEST(zentrel_desktop, every_way_out_runs_the_whole_shut_down_with_or_without_about)
{
    if (!have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir movies;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -t 60 -c:v mjpeg -q:v 8 " +
            quoted((movies / "a.mov").string()));
    const std::string prefs = "\"$ZENTREL_HOME/Zentrel 5 VO Prefs\"";
    const std::string call = "call() { m=$1; shift; gdbus call --session --timeout ${wait_limit:-300} --dest ZentrelLib.Zentrel "
                             "--object-path /ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\" 2>&1 | "
                             "sed '/According to introspection/d'; }\n";
    const std::string batch = "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                              "r=\"$(call AddFile \"'" + (movies / "a.mov").string() + "'\") $(call SelectAll) "
                              "$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") $(call SetDefaultDestination "
                              "\"'$PWD/out'\")\"; [ \"$r\" = '() () () ()' ] || echo \"batch: $r\"\n";
    // Help's first item. On a loaded machine a key may reach the frame before it is active,
    // so the whole way (menu, item) is taken again until About shows.
    const std::string about = "for try in $(seq 20); do xdotool windowactivate --sync $wid 2>/dev/null; xdotool key alt+h\n"
                              "  for i in $(seq 40); do [ -n \"$(popup)\" ] && break; sleep 0.05; done\n"
                              "  [ -n \"$(popup)\" ] && xdotool key Return\n"
                              "  for i in $(seq 60); do [ $(frames | wc -l) -ge 2 ] && break 2; sleep 0.05; done\n"
                              "  xdotool key Escape Escape; done\n"
                              "[ $(frames | wc -l) -ge 2 ] || echo 'no about'\n"
                              "about=$(frames | grep -vx \"$wid\" | head -1)\n";
    // The stacking order the window manager keeps, bottom first: About must come after the frame.
    const std::string above = "stacked() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\\n/g' | "
                              "while read w; do printf '%d\\n' $w; done | grep -nx -e $wid -e $about | "
                              "cut -d: -f2 | tr '\\n' ' '; }\n"
                              // A click on the frame's title bar, left of where About stands.
                              "eval $(xdotool getwindowgeometry --shell $wid); xdotool mousemove $((X + 20)) $((Y - 8)) "
                              "click 1; sleep 0.5\n"
                              "[ \"$(stacked)\" = \"$wid $about \" ] || echo \"about below the frame: $(stacked)\"\n";
    const std::string gone = "until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
                             "wait $pid; echo \"exit=$?\"\n";
    struct way_out {
        const char* name;
        std::string steps;
    } rows[] = {
        {"start and quit with about up", batch + about + above + "call Start \"''\" 0 >/dev/null\ncall Quit >/dev/null\n"},
        {"start and quit at once", batch + "call Start \"''\" 0 >/dev/null; call Quit >/dev/null\n"},
        {"start and quit at once again", batch + "call Start \"''\" 0 >/dev/null; call Quit >/dev/null\n"},
        {"SIGTERM with about up", about + "kill -TERM $pid\n"},
        {"SIGINT with about up", about + "kill -INT $pid\n"},
        {"the display lost with about up", about + "kill $xvfb\n"},
    };
    for (const way_out& row : rows) {
        zt::temp_dir dir;
        zt::fs::create_directories(dir / "out");
        const std::string out = run_desktop(
            dir, call + "start\n"
                        // Written again by the shut-down, not left from the start.
                        "rm -f " + prefs + " " + prefs.substr(0, prefs.size() - 1) + ".#res\"\n" +
                        row.steps + gone +
                        "[ -f " + prefs + " ] || echo 'preferences not written'\n"
                        "grep -q 'Successful exit' \"$ZENTREL_HOME/Zentrel Debug.txt\" || echo 'no successful exit'\n",
            "9", true);
        EXPECT_EQ(out, "exit=0\n") << row.name << logs(dir);
    }
}

// A copy started on a desktop while another runs a job nobody sees says so in a box; SIGTERM
// ends it at once (exit 143) instead of leaving it until someone clicks OK.
TEST(zentrel_desktop, a_signal_ends_the_box_of_a_start_beside_a_headless_job)
{
    if (!have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -t 120 -c:v mjpeg -q:v 8 " +
            quoted((dir / "long.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string zentrel = quoted((zt::bin_dir() / "zentrel").string());
    const std::string out = run_desktop(
        dir, "QT_QPA_PLATFORM=offscreen " + zentrel + " file long.mov 'QT 2X CD-ROM, Cinepak' -d out 2>job.txt & job=$!\n"
             "until_true 'gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
             "--method org.freedesktop.DBus.NameHasOwner org.zentrel.win.CMainClassW.TZentrel_20VO | grep -q true'\n" +
             zentrel + " 2>>err.txt & pid=$!\n"
             "until_true '[ -n \"$(frames)\" ]' || echo 'no box'\n"
             "kill -TERM $pid\n"
             "until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
             "wait $pid; echo \"exit=$?\"\n"
             "kill -TERM $job; wait $job\n",
        "9", true);
    EXPECT_EQ(out, "exit=143\n") << logs(dir);
    EXPECT_TRUE(zt::read_text(dir / "err.txt").find("running a command-line job without windows") != std::string::npos)
        << logs(dir);
}

// A controller's add-file (message 1380, sent and waited for) naming a FIFO or a device is
// refused at once: the sender's answer says why and names the file, and no box opens on the
// desktop for someone to click away.
TEST(zentrel_desktop, a_remote_add_file_of_a_fifo_or_device_is_refused_at_once_without_a_box)
{
    if (!have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans or D-Bus is not installed";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("mkfifo " + quoted((dir / "fifo").string())), 0);
    const std::string out = run_desktop(
        dir, "send() { gdbus call --session --timeout 20 --dest org.zentrel.win.CMainClassW.TZentrel_20VO "
             "--object-path /win/CMainClassW/TZentrel_20VO --method org.zentrel.Window.WindowMessage "
             "1380 49152 0 \"b'$1'\" 2>&1; }\n"
             // The answer's atom comes back as bytes: its text.
             "answer() { r=$(send \"$1\"); printf '%b' \"$(echo \"$r\" | grep -o '0x[0-9a-f][0-9a-f]' | "
             "sed 's/^0x/\\\\x/' | tr -d '\\n')\"; [ -z \"${r##*byte*}\" ] || echo \"$r\"; }\n"
             "start\n"
             "echo \"fifo $(answer \"$PWD/fifo\")\"\n"
             "echo \"device $(answer /dev/zero)\"\n"
             "sleep 1; echo \"windows $(frames | wc -l)\"\n"
             "quit\n",
        "9", true);
    const std::string d = dir.path().string();
    EXPECT_EQ(out, "fifo refused: \"" + d + "/fifo\" is a FIFO, not a file\n"
                   "device refused: \"/dev/zero\" is a character device, not a file\n"
                   "windows 1\nexit=0\n")
        << logs(dir);
}

}  // namespace TEST_FILE_NAMESPACE
