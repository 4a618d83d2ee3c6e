// What the window families' desktop tests share around the real program: the tools they need,
// the script lines that start it with its automation server, and the check of reviewed
// pictures kept in sixteen evenly spaced greys.
#pragma once

#include "app/desktop_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace desktop_program {

constexpr const char* missing_tools =
    "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";

// The desktop, the automation bus and ffmpeg; ffprobe too where the test reads an output.
inline bool have_tools(bool with_ffprobe = false)
{
    return desktop_script::have_desktop_tools() && zt::have_program("dbus-run-session") && zt::have_program("gdbus") &&
           zt::have_program("ffmpeg") && (!with_ffprobe || zt::have_program("ffprobe"));
}

// The program started with its frame at 1000 x 740, its window trace in trace.txt and its
// automation server answering; the pointer moved off the frame. idle() is true once the
// program has nothing to do.
constexpr const char* started =
    "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
    "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
    "idle() { [ \"$(call IsIdle)\" = '(1,)' ]; }\n"
    "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
    "await_server\n"
    "xdotool mousemove 1000 760\n";

// As the shared check, but the reviewed pictures keep sixteen evenly spaced greys: a palette
// chosen for the picture loses the window's edge greys beyond the comparison's tolerance.
inline void expect_in_greys(const zt::temp_dir& dir, const std::vector<std::string>& names, const std::string& out)
{
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        for (const std::string& name : names)
            zt::run("convert " + desktop_script::quoted((dir / (name + ".png")).string()) + " -depth 4 " +
                    desktop_script::quoted((zt::fixture("desktop") / (name.substr(0, name.find('@')) + ".png")).string()));
        return;
    }
    desktop_script::expect_as_reviewed(dir, names, out);
}

}  // namespace desktop_program
