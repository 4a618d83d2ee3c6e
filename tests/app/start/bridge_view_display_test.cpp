// The bridge sources' preview views in the real program on a desktop (Xvfb with openbox,
// driven by xdotool), with each peer: the hand-over (remote command 1398 or 1399) adds the
// item and starts the batch, whose question for the output is cancelled, so nothing runs and
// the item stays; Source opens it in the input window, and the picture on the screen is the
// peer's frame at the controller's time, pixel for pixel. Clicks on the slider, the arrow keys
// and playing ask the peer for exactly the frames shown; a click on the picture reaches the
// window's click handler and an Alt-click the controller; the placeholder movie lives in the
// run's private folder only while the window is open. The picture and the bar look as
// reviewed.
#include "app/desktop_script.h"
#include "sources/bridges/bridge_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::expect_as_reviewed;
using desktop_script::quoted;

constexpr int width = 320, height = 240, frames = 30;
// The slider of a 320-pixel bar: from 26 to 314, 288 pixels (the controller's layout).
constexpr int slider_left = 26, slider_width = 288;

// Pixel (x, y) of frame f as red, green, blue; the first pixel of every frame is the marker the
// script finds the picture by.
void pixel(int f, int x, int y, uint8_t* rgb)
{
    if (x == 0 && y == 0) {
        rgb[0] = 0xFF, rgb[1] = 0x00, rgb[2] = 0xFE;
        return;
    }
    rgb[0] = uint8_t(x + f * 8);
    rgb[1] = uint8_t(y * 2 + f * 5);
    rgb[2] = uint8_t((x ^ y) + f * 17);
}

// The frames in the peer's byte order: "BGRA" (the editing application's) or "RGBA".
void write_frames(const zt::fs::path& file, bool bgra)
{
    std::vector<uint8_t> bytes(size_t(width) * height * 4 * frames);
    size_t i = 0;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, i += 4) {
                uint8_t rgb[3];
                pixel(f, x, y, rgb);
                bytes[i] = bgra ? rgb[2] : rgb[0];
                bytes[i + 1] = rgb[1];
                bytes[i + 2] = bgra ? rgb[0] : rgb[2];
                bytes[i + 3] = 0xFF;
            }
    zt::write_file(file, bytes);
}

// The frame a shot of the picture (raw RGB) shows, -1 when it is none of them.
int frame_shown(const std::vector<uint8_t>& shot)
{
    if (shot.size() != size_t(width) * height * 3)
        return -1;
    for (int f = 0; f < frames; ++f) {
        bool same = true;
        for (int y = 0; y < height && same; ++y)
            for (int x = 0; x < width && same; ++x) {
                uint8_t rgb[3];
                pixel(f, x, y, rgb);
                const uint8_t* s = shot.data() + (size_t(y) * width + x) * 3;
                same = s[0] == rgb[0] && s[1] == rgb[1] && s[2] == rgb[2];
            }
        if (same)
            return f;
    }
    return -1;
}

struct peer_kind {
    const char* name;
    std::string peer_args;  // after the program
    int code;               // the remote command of the hand-over
    const char* golden;     // the reviewed pictures' names begin so
    int time_scale, frame_duration, placeholder_duration;
    // The frame a frame request of the peer's log asks for, -1 for another line.
    int (*frame_of)(const std::string& line);
};

int nle_frame(const std::string& line)
{
    std::istringstream in(line);
    std::vector<int> words;
    for (int w; in >> w;)
        words.push_back(w);
    return words.size() == 15 && words[0] == 2 ? words[9] : -1;
}

int qtexp_frame(const std::string& line)
{
    std::istringstream in(line);
    std::vector<int> words;
    for (int w; in >> w;)
        words.push_back(w);
    return words.size() == 4 && words[0] == 2 ? words[2] / 20 : -1;
}

// A second program at once, in its own session with its own home and peer but the same
// temporary folder: it opens its item too, the two views keep two placeholder files, and the
// second's goes when it quits.
std::string second_program(const peer_kind& kind, const std::string& peer)
{
    const std::string send = "gdbus call --session --timeout ${wait_limit:-300} --dest org.zentrel.win.CMainClassW.TZentrel_20VO "
                             "--object-path /win/CMainClassW/TZentrel_20VO --method org.zentrel.Window.WindowMessage ";
    return zt::shell_until_true() +
           "export ZENTREL_HOME=\"$PWD/home2\" ZENTREL_BRIDGE_TAG=\"${ZENTREL_BRIDGE_TAG}b\"\n"
           "mkdir -p \"$ZENTREL_HOME\"; echo 'frame 20 20 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
           "call() { m=$1; shift; gdbus call --session --timeout ${wait_limit:-300} --dest ZentrelLib.Zentrel "
           "--object-path /ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\" 2>&1; }\n"
           "placeholders() { ls \"$TMPDIR\"/zentrel-*/*/prm*.mov 2>/dev/null | wc -l; }\n" +
           peer + " --connections 0 --log peer2.log --ready ready2 & p=$!\n"
           "until_true '[ -e ready2 ]' || echo 'no second peer'\n" +
           desktop_script::quoted((zt::bin_dir() / "zentrel").string()) + " 2>>err2.txt & z=$!\n"
           "until_true 'f=$(xdotool search --all --pid $z --onlyvisible --name \"^Zentrel VO$\" 2>/dev/null | head -1); "
           "[ -n \"$f\" ]' || echo 'no second frame'\n"
           "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no second automation server'\n" +
           send + std::to_string(kind.code) + " 0 0 [] >/dev/null\n"
           "asked() { xdotool search --all --pid $z --onlyvisible --name 'Save As' 2>/dev/null | head -1; }\n"
           "until_true '[ -n \"$(asked)\" ]' || echo 'no second question'\n"
           // Escape until the question has gone: a key pressed before it took the focus is lost.
           "answered() { a=$(asked); [ -z \"$a\" ] && return 0; xdotool windowactivate --sync \"$a\" 2>/dev/null; "
           "xdotool key Escape 2>/dev/null; sleep 0.3; [ -z \"$(asked)\" ]; }\n"
           "until_true answered || echo 'the second question stays'\n"
           "call SelectAll >/dev/null\n"
           "xdotool windowactivate --sync $f 2>/dev/null; xdotool key ctrl+r 2>/dev/null\n"
           "until_true '[ \"$(placeholders)\" -ge 2 ]' || echo 'no second view'\n"
           "ls \"$TMPDIR\"/zentrel-*/*/prm*.mov > two.txt\n"
           "call Quit >/dev/null\nwait $z\nkill $p 2>/dev/null\n"
           "echo \"second gone $(placeholders)\" >> files.txt\n";
}

std::string script(const peer_kind& kind, const std::string& peer)
{
    const std::string send = "gdbus call --session --timeout ${wait_limit:-300} --dest org.zentrel.win.CMainClassW.TZentrel_20VO "
                             "--object-path /win/CMainClassW/TZentrel_20VO --method org.zentrel.Window.WindowMessage ";
    return std::string(desktop_script::take_shot) +
           // Alt-clicks go to the program: the window manager gives up its Alt bindings.
           "mkdir -p \"$XDG_CONFIG_HOME/openbox\"\n"
           "sed '/<mousebind button=\"A-/,/<\\/mousebind>/d' /etc/xdg/openbox/rc.xml > \"$XDG_CONFIG_HOME/openbox/rc.xml\"\n"
           "openbox --reconfigure; sleep 0.5\n"
           "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
           "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n" +
           peer + " --connections 0 --log peer.log --ready ready & peer=$!\n"
           "until_true '[ -e ready ]' || echo 'no peer'\n"
           "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
           "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
           "xdotool mousemove 1000 760\n" +
           send + std::to_string(kind.code) + " 0 0 [] >/dev/null\n"
           // The hand-over adds the item and starts the batch at once, which asks where the
           // output goes: cancelled, nothing starts and the item stays.
           "until_true '[ -n \"$(popup)\" ]' || echo 'no question'\n"
           "answered() { a=$(popup); [ -z \"$a\" ] && return 0; xdotool windowactivate --sync \"$a\" 2>/dev/null; "
           "xdotool key Escape 2>/dev/null; sleep 0.3; [ -z \"$(popup)\" ]; }\n"
           "until_true answered || echo 'the question stays'\n"
           "echo \"$(call SelectAll)\" >> calls.txt\n"
           "wc -l < peer.log > before_open.txt\n"
           "placeholders() { ls \"$TMPDIR\"/zentrel-*/*/prm*.mov 2>/dev/null | wc -l; }\n"
           "xdotool windowactivate --sync $wid 2>/dev/null; xdotool key ctrl+r 2>/dev/null\n"
           "until_true '[ \"$(placeholders)\" -ge 1 ]' || echo 'no view'\nsleep 1\n"
           // The picture's origin: the marker of every frame's first pixel.
           "origin() { import -window root png:- | convert - txt:- | grep -m1 -i '#FF00FE' | cut -d: -f1; }\n"
           "until_true 'o=$(origin); [ -n \"$o\" ]' || echo 'no picture'\n"
           "px=${o%,*}; py=${o#*,}; echo \"$px $py\" > origin.txt\n"
           // pic NAME: the picture's pixels once they stop changing.
           "pic() { rm -f \"$1.rgb\"; end=$((SECONDS + 20)); while :; do sleep 0.3; import -window root png:- | convert - -crop "
           "320x240+$px+$py +repage -depth 8 rgb:\"$1.new\"; cmp -s \"$1.new\" \"$1.rgb\" && break; mv \"$1.new\" \"$1.rgb\"; "
           "[ $SECONDS -ge $end ] && break; done; rm -f \"$1.new\"; wc -l < peer.log > \"$1.log\"; }\n"
           "pic opened\necho \"open $(placeholders)\" >> files.txt\n"
           // The reviewed pictures: the picture and the bar, in grey.
           "grab() { import -window root png:- | convert - -crop 320x256+$px+$py +repage -colorspace Gray \"$1.png\"; }\n"
           "shot " + std::string(kind.golden) + "_opened\n"
           "bar=$((py + 240 + 8))\n"
           "for x in 40 150 260; do xdotool mousemove $((px + 26 + x)) $bar click 1; pic slider$x; done\n"
           "xdotool key Right; pic right1\nxdotool key Right; pic right2\nxdotool key Left; pic left1\n"
           // A click on the picture goes to the window's click handler; with Alt to the controller.
           "xdotool mousemove $((px + 100)) $((py + 100)) click 1\n"
           "until_true 'grep -q \"^input view click\" trace.txt' || echo 'the click did not reach the window'\n"
           "xdotool keydown alt mousemove $((px + 26 + 100)) $bar click 1 keyup alt; pic altslider\n"
           "xdotool keydown alt mousemove $((px + 100)) $((py + 100)) click 1 keyup alt; sleep 0.5\n"
           "grep -c '^input view click' trace.txt > clicks.txt\n"
           // Played from near the end, it stops there by itself.
           "xdotool mousemove $((px + 26 + 250)) $bar click 1; pic before_play\n"
           "xdotool mousemove 1000 760; xdotool key space\n"
           "until_true 'grep -q \"^input view stopped\" trace.txt' || echo 'the view did not stop'\n"
           "pic played\nshot " + std::string(kind.golden) + "_played\n"
           // The bus daemon's own complaints (a file limit it may not raise) are not the script's.
           "dbus-run-session -- bash -c 'bash second.sh 2>&1' 2>/dev/null\n"
           "xdotool windowactivate --sync $wid 2>/dev/null; sleep 0.5\n"
           "xdotool key ctrl+F4\nuntil_true 'grep -q \"^input window closed\" trace.txt' || echo 'not closed'\n"
           "sleep 0.5; echo \"closed $(placeholders)\" >> files.txt\n"
           "quit\nkill $peer 2>/dev/null\n";
}

}  // namespace

TEST(bridge_view_display, each_peer_s_frames_show_in_the_input_window_as_asked)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans or D-Bus is not installed";
    const peer_kind kinds[] = {
        {"editing application", "--video 320x240 --end-frame 30 --time-scale 3000 --frame-duration 100", 1398, "bridge_view_nle",
         3000, 100, 2900, nle_frame},
        {"movie export", "--time-scale 600 --frame-duration 20", 1399, "bridge_view_qtexp", 600, 20, 600, qtexp_frame},
    };
    for (const peer_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        zt::temp_dir dir;
        const std::string tag = bridge_test::use_own_tag();
        const bool nle = kind.code == 1398;
        write_frames(dir / "frames.raw", nle);
        const std::string peer =
            "ZENTREL_BRIDGE_TAG=" + tag + " " +
            quoted((zt::bin_dir() / (nle ? "zentrel-nle-peer" : "zentrel-qtexport-peer")).string()) + " " +
            (nle ? kind.peer_args + " --frames frames.raw" : "--vide frames.raw 320x240 RGBA " + kind.peer_args);
        std::string second_peer = peer;
        second_peer.replace(0, ("ZENTREL_BRIDGE_TAG=" + tag).size(), "ZENTREL_BRIDGE_TAG=" + tag + "b");
        zt::write_text(dir / "second.sh", second_program(kind, second_peer));
        const std::string out =
            desktop_script::run_desktop(dir, "export ZENTREL_BRIDGE_TAG=" + tag + "\n" + script(kind, peer));
        EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir);
        EXPECT_EQ(zt::read_text(dir / "files.txt"), "open 1\nsecond gone 1\nclosed 0\n");
        // The two programs' files: two names in two run folders.
        {
            std::istringstream two(zt::read_text(dir / "two.txt"));
            std::vector<zt::fs::path> files;
            for (std::string line; std::getline(two, line);)
                files.emplace_back(line);
            ASSERT_EQ(files.size(), 2u) << zt::read_text(dir / "two.txt");
            EXPECT_NE(files[0].parent_path(), files[1].parent_path());
        }
        // The click on the picture reached the window's handler, the Alt-click did not.
        EXPECT_EQ(zt::read_text(dir / "clicks.txt"), "1\n");
        // Each shot is the peer's frame at the controller's time, pixel for pixel.
        const auto slider = [&](int x) {
            const int step = kind.frame_duration;
            int time = kind.placeholder_duration * x / (slider_width - 1);
            time -= time % step;
            return std::min(time, frames * step - 1) / step;
        };
        const struct {
            const char* name;
            int frame;
        } shots[] = {{"opened", 0},
                     {"slider40", slider(40)},
                     {"slider150", slider(150)},
                     {"slider260", slider(260)},
                     {"right1", slider(260) + 1},
                     {"right2", slider(260) + 2},
                     {"left1", slider(260) + 1},
                     {"altslider", slider(100)},
                     {"before_play", slider(250)},
                     {"played", frames - 1}};
        std::vector<int> shown;
        for (const auto& shot : shots) {
            EXPECT_EQ(frame_shown(zt::read_file(dir / (std::string(shot.name) + ".rgb"))), shot.frame) << shot.name;
            shown.push_back(shot.frame);
        }
        // The peer was asked, from the opening on, for the frames shown, each new one once:
        // after the opening's preview pictures of frame 0, exactly these.
        std::vector<std::string> log;
        {
            std::istringstream in(zt::read_text(dir / "peer.log"));
            for (std::string line; std::getline(in, line);)
                log.push_back(line);
        }
        const size_t from = size_t(std::atoi(zt::read_text(dir / "before_open.txt").c_str()));
        std::vector<int> asked;
        for (size_t i = from; i < log.size(); ++i)
            if (const int f = kind.frame_of(log[i]); f >= 0)
                asked.push_back(f);
        while (asked.size() > 1 && asked[0] == 0 && asked[1] == 0)
            asked.erase(asked.begin());
        std::vector<int> expected;
        for (int f : shown)
            if (expected.empty() || expected.back() != f)
                expected.push_back(f);
        // Playing shows every frame from where it starts to the last.
        expected.pop_back();
        for (int f = slider(250) + 1; f < frames; ++f)
            expected.push_back(f);
        EXPECT_EQ(asked, expected) << zt::read_text(dir / "peer.log");
        RecordProperty(std::string(kind.golden) + "_frames_matched", std::to_string(std::size(shots)));
        expect_as_reviewed(dir, {std::string(kind.golden) + "_opened", std::string(kind.golden) + "_played"}, out);
    }
}

}  // namespace TEST_FILE_NAMESPACE
