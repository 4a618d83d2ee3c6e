// The real program on a desktop for the tests: Xvfb with the openbox window manager, the
// program started as a person starts it, driven by xdotool and wmctrl, and screenshots held
// against reviewed pictures in tests/fixtures/desktop (DejaVu Sans the only font; a small
// tolerance for antialiasing). ZENTREL_UPDATE_GOLDEN=1 writes the pictures afresh instead of
// comparing (look at them before committing them).
#pragma once

#include "support/desktop_session.h"
#include "support/hang_limit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace desktop_script {

inline std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

inline bool have_desktop_tools()
{
    for (const char* tool : {"Xvfb", "xdotool", "wmctrl", "openbox", "import", "compare", "convert"})
        if (!zt::have_program(tool))
            return false;
    return zt::fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// The display, the window manager and the helpers every script uses: `start` runs the program
// and waits for its frame ($wid); `frames` lists the program's windows titled as the frame
// (its dialogs are); `popup` is a visible window of the program other than the frame; `call`
// calls a method of the automation server; `quit` closes the frame through the window manager
// and waits for the program to end; `await_server` waits for the automation server on the session
// bus. Every wait is on a condition, with a deadline far beyond what a loaded machine needs
// (half the hang limit, `$wait_limit`).
inline std::string desktop(const zt::temp_dir& dir)
{
    const std::string home = (dir / "home").string();
    return "export ZENTREL_HOME=" + quoted(home) + " TMPDIR=" + quoted((dir / "tmp").string()) +
           " FONTCONFIG_FILE=" + quoted((dir / "fonts.conf").string()) +
           " XDG_CONFIG_HOME=" + quoted((dir / "config").string()) +
           " GOLDEN=" + quoted(zt::fixture("desktop").string()) +
           "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_STYLE_OVERRIDE\n"
           "mkdir -p \"$ZENTREL_HOME\" \"$TMPDIR\" \"$XDG_CONFIG_HOME/Zentrel\"\n"
           // The news come from a port nobody answers on.
           "printf '[Links]\\nNewsHost=127.0.0.1\\nNewsPort=9\\n' > \"$XDG_CONFIG_HOME/Zentrel/registry.ini\"\n" +
           zt::shell_until_true() + zt::shell_desktop() +
           // The display and window manager start as every display test's do: a readiness poll
           // here could reset the server under the window manager.
           "start_display 1024x768x24 -br\n"
           "start_window_manager\n"
           "frames() { xdotool search --onlyvisible --name '^Zentrel VO$' 2>/dev/null; }\n"
           "start() { timeout -k 5 " + zt::hang_limit() + " " + quoted((zt::bin_dir() / "zentrel").string()) +
           " 2>>err.txt & pid=$!\n"
           "  until_true 'wid=$(frames | head -1); [ -n \"$wid\" ]' || echo 'no frame'\n"
           // Managed: listed by the window manager and framed by it (it sets the frame's
           // extents once it has reparented the window), then no longer maximized.
           "  until_true 'wmctrl -l | grep -q \"Zentrel VO\" && xprop -id $wid _NET_FRAME_EXTENTS | grep -q =' || "
           "echo 'the window manager does not manage the frame'\n"
           "  wmctrl -i -r $wid -b remove,maximized_vert,maximized_horz\n"
           "  until_true '! xprop -id $wid _NET_WM_STATE | grep -q MAXIMIZED' || echo 'the frame stays maximized'; }\n"
           "popup() { xdotool search --onlyvisible --class zentrel 2>/dev/null | grep -vx \"$wid\" | head -1; }\n"
           "await_server() { gdbus wait --session --timeout $wait_limit ZentrelLib.Zentrel || "
           "gave_up 'the automation server on the session bus'; }\n"
           "call() { m=$1; shift; gdbus call --session --timeout $wait_limit --dest ZentrelLib.Zentrel "
           "--object-path /ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\" 2>&1 | "
           "sed '/According to introspection/d'; }\n"
           "quit() { wmctrl -c 'Zentrel VO'; until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; "
           "kill -KILL $pid; }; wait $pid; echo \"exit=$?\"; }\n";
}

// Runs the script on its own display with a private session bus; its output.
inline std::string run_desktop(const zt::temp_dir& dir, const std::string& body)
{
    zt::write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                                       "<cachedir>" + (dir / "fontcache").string() + "</cachedir></fontconfig>\n");
    zt::write_text(dir / "run.sh", desktop(dir) + body + "stop_desktop\n");
    std::string out;
    // The bus daemon's own complaints (a file limit it may not raise) are not the script's.
    zt::run("cd " + quoted(dir.path().string()) + " && timeout " + zt::hang_limit() +
                " dbus-run-session -- bash -c 'bash run.sh 2>&1' 2>/dev/null",
            &out);
    return out;
}

// What the program wrote to standard error, for a failure's message.
inline std::string logs(const zt::temp_dir& dir)
{
    return zt::fs::exists(dir / "err.txt") ? "\n--- err.txt:\n" + zt::read_text(dir / "err.txt") : std::string();
}

// `shot <name>[@<n>] [<window> '<x0,y0 x1,y1>']` takes <name>.png, a picture in grey levels of
// the screen's top left (window '') or of the window, with the rectangle blacked out, again and again until
// it looks as the reviewed picture <name> (for half the hang limit at most, `$wait_limit`: a
// loaded machine may take long to draw, and only a picture that differs waits that long) or,
// while the reviewed pictures are made afresh, until it stops changing (twenty seconds at most).
// It looks every 0.2 s, and every 0.5 s after ten looks: each look runs ImageMagick two or three
// times, about a processor-second.
constexpr const char* take_shot =
    "grab() { if [ -n \"$2\" ]; then import -window \"$2\" png:- | convert - -colorspace Gray -fill black "
    "-draw \"rectangle $3\" \"$1.png\"; elif [ -n \"$3\" ]; then import -window root png:- | convert - -crop 640x520+0+0 "
    "+repage -colorspace Gray -fill black -draw \"rectangle $3\" \"$1.png\"; "
    "else import -window root -crop 640x520+0+0 +repage -colorspace Gray \"$1.png\"; fi; }\n"
    "like() { compare -metric AE -fuzz 12% \"$2\" \"$1.png\" null: 2>\"$1.ae\"; [ \"$(cat \"$1.ae\")\" -lt 1000 ] 2>/dev/null; }\n"
    "settled() { convert \"$1.png\" gray:- | md5sum > \"$1.sum.new\"; cmp -s \"$1.sum\" \"$1.sum.new\"; r=$?; "
    "mv \"$1.sum.new\" \"$1.sum\"; return $r; }\n"
    "shot() { g=\"$GOLDEN/${1%@*}.png\" looks=0 limit=$wait_limit; rm -f \"$1.sum\"\n"
    "  [ -z \"$ZENTREL_UPDATE_GOLDEN\" ] && [ -f \"$g\" ] || limit=20; end=$((SECONDS + limit))\n"
    "  until grab \"$1\" \"$2\" \"$3\" && if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ] && [ -f \"$g\" ]; then like \"$1\" \"$g\"; "
    "else settled \"$1\"; fi; do [ $SECONDS -ge $end ] && break; looks=$((looks + 1)); "
    "if [ $looks -lt 10 ]; then nap 0.2; else nap 0.5; fi; done; }\n";

// The picture taken, copied into ZENTREL_TEST_KEEP (when set) if it differs from its reviewed
// copy, since the test's folder goes with the test; the path to show.
inline std::string kept_copy(const zt::temp_dir& dir, const zt::fs::path& shot, bool alike)
{
    const char* keep = std::getenv("ZENTREL_TEST_KEEP");
    if (alike || !keep || !*keep)
        return shot.string();
    const zt::fs::path kept = zt::fs::path(keep) / (dir.path().filename().string() + "-" + shot.filename().string());
    std::error_code error;
    zt::fs::create_directories(kept.parent_path(), error);
    zt::fs::copy_file(shot, kept, zt::fs::copy_options::overwrite_existing, error);
    return error ? shot.string() : kept.string();
}

// Each picture the script took looks as its reviewed copy: the script's last comparison
// (<name>.ae, the number of pixels that differ beyond the antialiasing tolerance) found them
// alike. A missing or misplaced item differs in thousands of pixels.
inline void expect_as_reviewed(const zt::temp_dir& dir, const std::vector<std::string>& names, const std::string& out)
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
        const bool counted = !differing.empty() && differing.find_first_not_of("0123456789\n") == std::string::npos;
        const bool alike = counted && std::atoi(differing.c_str()) < 1000;
        EXPECT_TRUE(alike) << name << " differs from " << reviewed << ": " << differing
                           << " pixels; the picture taken: " << kept_copy(dir, shot, alike);
    }
}

}  // namespace desktop_script
