// A display and a window manager for a test's shell script, started so that neither can miss
// the other's readiness on a loaded machine:
// - `start_display GEOMETRY [Xvfb options…]` starts Xvfb and reads the display number it writes
//   through a pipe once it accepts connections (no file polled, no stale number read), and sets
//   DISPLAY and $xvfb. The server never resets: by default an X server resets whenever its last
//   client leaves, and a window manager connecting during such a reset (one a readiness poll
//   such as `wmctrl -m` sets off) fails to open the display and ends, leaving every later wait to
//   run to its limit.
// - `start_window_manager` starts openbox ($wm) and waits until it has claimed the screen and
//   gone through the windows already there: the root window's _NET_SUPPORTING_WM_CHECK, the list
//   of what it supports and the list of clients it manages, watched through `xprop -spy`, which
//   reports each change when it happens (and read again after a second without one).
// - `stop_desktop` ends both and waits for the script's jobs.
// Xvfb's and openbox's own output is kept in xvfb.log and wm.log in the script's folder; a start
// that fails says why and exits 1, and a script that exits with a failure (such as `until_true`
// giving up) prints both logs, so they are in the test's failure message.
#pragma once

#include "support/hang_limit.h"

#include <string>

namespace zt {

inline std::string shell_desktop()
{
    const std::string limit = std::to_string(hang_limit_seconds() / 2);
    return "desktop_dir=$PWD\n"
           "desktop_logs() { local f; for f in xvfb.log wm.log; do [ -s \"$desktop_dir/$f\" ] && "
           "{ echo \"--- $f:\"; cat \"$desktop_dir/$f\"; }; done; }\n"
           "trap 'desktop_status=$?; [ $desktop_status -eq 0 ] || desktop_logs' EXIT\n"
           "desktop_failed() { echo \"$1\"; kill $(jobs -p) 2>/dev/null; exit 1; }\n"
           "start_display() {\n"
           "  local fifo=\"$desktop_dir/display.fifo\" number=''\n"
           "  rm -f \"$fifo\" \"$desktop_dir/wm.log\"; mkfifo \"$fifo\" || desktop_failed 'no pipe for the display number'\n"
           "  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 \"$@\" 3>\"$fifo\" >\"$desktop_dir/xvfb.log\" 2>&1 & "
           "xvfb=$!\n"
           // Ends at the number, or at once when the server ends without writing one.
           "  read -r -t " + limit + " number <\"$fifo\"; rm -f \"$fifo\"\n"
           "  [ -n \"$number\" ] || desktop_failed 'Xvfb gave no display number'\n"
           "  export DISPLAY=:$number\n"
           "}\n"
           // Notes what a line of xprop's about the root window tells of the manager's start.
           "root_line() { case $1 in _NET_SUPPORTING_WM_CHECK*'window id'*) checked=1;; "
           "_NET_SUPPORTED*_NET_ACTIVE_WINDOW*) supported=1;; '_NET_CLIENT_LIST('*) clients=1;; esac; }\n"
           "start_window_manager() {\n"
           "  local end=$((SECONDS + " + limit + ")) line checked='' supported='' clients=''\n"
           "  openbox >\"$desktop_dir/wm.log\" 2>&1 & wm=$!\n"
           // The spy prints the root window's properties, then each one as it changes; openbox
           // sets the check window first, the list of what it supports after it, and the list
           // of its clients once it has taken in the windows it found. A change made between the
           // spy's first listing and its watch would be missed: a second without a line reads
           // the three properties once more.
           "  coproc root_spy { exec xprop -root -spy 2>&1; }\n"
           "  while [ -z \"$checked\" ] || [ -z \"$supported\" ] || [ -z \"$clients\" ]; do\n"
           "    if read -r -t 1 line <&\"${root_spy[0]}\"; then root_line \"$line\"\n"
           "    elif [ $? -le 128 ]; then desktop_failed 'the X server stopped answering before the window manager "
           "was ready'\n"
           "    elif ! kill -0 $wm 2>/dev/null; then desktop_failed 'the window manager ended before it was ready'\n"
           "    elif [ $SECONDS -ge $end ]; then desktop_failed \"the window manager was not ready after " + limit +
           " s (check window ${checked:-no}, supported list ${supported:-no}, client list ${clients:-no})\"\n"
           "    else while read -r line; do root_line \"$line\"; done < <(xprop -root _NET_SUPPORTING_WM_CHECK "
           "_NET_SUPPORTED _NET_CLIENT_LIST 2>/dev/null)\n"
           "    fi\n"
           "  done\n"
           "  kill $root_spy_PID 2>/dev/null; wait $root_spy_PID 2>/dev/null\n"
           "}\n"
           "stop_desktop() { kill $wm $xvfb 2>/dev/null; wait 2>/dev/null; }\n";
}

}  // namespace zt
