// The settings window in the real program on a desktop (Xvfb with openbox, driven by xdotool
// as a person drives it): opened from the Windows menu by its mnemonic and by its accelerator,
// its summary page as reviewed, a click on a summary box opening that tab, Return closing it
// and Ctrl+F4 (the close box's command) closing it too.
#include "support/desktop_session.h"
#include "support/hang_limit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

bool have_desktop_tools()
{
    for (const char* tool : {"Xvfb", "xdotool", "wmctrl", "openbox", "import", "compare", "convert", "ffmpeg",
                             "dbus-run-session", "gdbus"})
        if (!zt::have_program(tool))
            return false;
    return zt::fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// The display, the window manager, the program ($wid its frame) and the automation client.
std::string session(const zt::temp_dir& dir)
{
    return "export ZENTREL_HOME=" + quoted((dir / "home").string()) + " TMPDIR=" + quoted((dir / "tmp").string()) +
           " FONTCONFIG_FILE=" + quoted((dir / "fonts.conf").string()) +
           " XDG_CONFIG_HOME=" + quoted((dir / "config").string()) + " ZENTREL_WIN_TRACE=" +
           quoted((dir / "trace.txt").string()) + " GOLDEN=" +
           quoted(zt::fixture("settings_window").string()) +
           "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_STYLE_OVERRIDE\n"
           "mkdir -p \"$ZENTREL_HOME\" \"$TMPDIR\" \"$XDG_CONFIG_HOME/Zentrel\" \"$GOLDEN\"\n"
           "printf '[Links]\\nNewsHost=127.0.0.1\\nNewsPort=9\\n' > \"$XDG_CONFIG_HOME/Zentrel/registry.ini\"\n" +
           zt::shell_until_true() + zt::shell_desktop() +
           "start_display 1024x768x24 -br\nstart_window_manager\n"
           "call() { m=$1; shift; gdbus call --session --timeout ${wait_limit:-300} --dest ZentrelLib.Zentrel "
           "--object-path /ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\" 2>&1 | "
           "sed '/According to introspection/d'; }\n"
           "timeout -k 5 " + zt::hang_limit() + " " + quoted((zt::bin_dir() / "zentrel").string()) +
           " 2>>err.txt & pid=$!\n"
           "until_true 'wid=$(xdotool search --onlyvisible --name \"^Zentrel VO$\" | head -1); [ -n \"$wid\" ]'\n"
           "until_true 'xdotool windowactivate --sync $wid 2>/dev/null'\n"
           "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
           // An open menu: a visible window of the program other than the frame.
           "popup() { xdotool search --onlyvisible --class zentrel 2>/dev/null | grep -vx \"$wid\" | head -1; }\n"
           // The tab column and the pane of the settings window, in grey levels.
           "grab() { import -window root -crop 430x440+208+66 +repage -colorspace Gray \"$1.png\"; }\n"
           "like() { compare -metric AE -fuzz 12% \"$2\" \"$1.png\" null: 2>\"$1.ae\"; "
           "[ \"$(cat \"$1.ae\")\" -lt 1000 ] 2>/dev/null; }\n"
           "shot() { g=\"$GOLDEN/$1.png\"; end=$((SECONDS + 20))\n"
           "  until grab \"$1\" && if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ]; then like \"$1\" \"$g\"; else sleep 1; "
           "grab \"$1\"; convert \"$1.png\" -depth 8 \"$g\"; fi; do "
           "[ $SECONDS -ge $end ] && break; sleep 0.2; done; }\n"
           "differs() { compare -metric AE -fuzz 12% \"$1.png\" \"$2.png\" null: 2>&1; }\n";
}

std::string run(const zt::temp_dir& dir, const std::string& body)
{
    zt::write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu"
                                       "</dir><cachedir>" + (dir / "fontcache").string() +
                                           "</cachedir></fontconfig>\n");
    zt::write_text(dir / "run.sh", session(dir) + body + "stop_desktop\n");
    std::string out;
    zt::run("cd " + quoted(dir.path().string()) + " && timeout " + zt::hang_limit() +
                " dbus-run-session -- bash -c 'bash run.sh 2>&1' 2>/dev/null",
            &out);
    return out;
}

}  // namespace

TEST(settings_window_on_a_display, opens_from_the_windows_menu_shows_the_summary_and_closes_by_return)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mjpeg " +
            quoted((dir / "a.mov").string()));
    const std::string out = run(
        dir,
        "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\"\n"
        // Windows, then its mnemonic A.
        "xdotool key alt+w; until_true '[ -n \"$(popup)\" ]'; xdotool key a\n"
        "until_true 'grep -q \"^command 40061\" trace.txt' || echo 'Advanced Settings did not run'\n"
        "shot summary\n"
        // The Audio box of the summary (the fourth box; the window's content starts at 4, 62
        // on the screen): its tab's option groups replace the summary.
        "xdotool mousemove 400 $((62 + 8 + 41 * 3 + 20)) click 1; sleep 1; grab audio_tab\n"
        "echo \"tab-changed $(differs summary audio_tab)\"\n"
        // Return closes the window, applying; the accelerator opens it again and Ctrl+F4
        // closes it without applying.
        "xdotool mousemove 1000 740; xdotool key Return; sleep 1; grab closed\n"
        "echo \"closed-by-return $(differs summary closed)\"\n"
        "xdotool key ctrl+t; sleep 1; grab again\n"
        "echo \"again $(differs summary again)\"\n"
        "xdotool key ctrl+F4; sleep 1; grab closed_again\n"
        "echo \"closed-by-close-box $(differs closed closed_again)\"\n"
        "wmctrl -c 'Zentrel VO'; until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
        "wait $pid; echo \"exit=$?\"\n");
    std::string err;
    if (zt::fs::exists(dir / "err.txt"))
        err = zt::read_text(dir / "err.txt");
    EXPECT_NE(out.find("() ()\n"), std::string::npos) << out << err;
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out;
    const auto count = [&](const std::string& key) {
        const size_t at = out.find(key + " ");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
    };
    // A tab of option groups differs from the summary in thousands of pixels; the window shown
    // again looks as it did; after Return and after Ctrl+F4 the frame is empty again.
    EXPECT_GT(count("tab-changed"), 1000) << out;
    EXPECT_GT(count("closed-by-return"), 10000) << out;
    EXPECT_LT(count("again"), 1000) << out;
    EXPECT_EQ(count("closed-by-close-box"), 0) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << err;
    if (!std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        const std::string differing = zt::read_text(dir / "summary.ae");
        EXPECT_LT(std::atoi(differing.c_str()), 1000) << "the summary page differs from the reviewed picture: "
                                                       << differing << " pixels; " << (dir / "summary.png");
    }
}

}  // namespace TEST_FILE_NAMESPACE
