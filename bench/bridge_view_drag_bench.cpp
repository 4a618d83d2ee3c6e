// Moving along the slider of the editing-application preview in the real program on a desktop
// (Xvfb with openbox): a 640 x 480 timeline of 300 frames from the peer program opened in the
// input window, then 300 clicks from the slider's start to its end within 10 s (the window
// hands the view mouse-downs, not moves, so a drag is a run of clicks, one every 33 ms).
// Prints the new pictures a second (the frame requests the peer logged over the wall time of
// the run) and checks the peer's log: one request for each new frame, none for a frame that
// did not change. Three runs; median and range.
#include "app/desktop_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int bvd_width = 640, bvd_height = 480, bvd_distinct = 30, bvd_frames = 300;

void bvd_write_frames(const zt::fs::path& file)
{
    std::vector<uint8_t> bytes(size_t(bvd_width) * bvd_height * 4 * bvd_distinct);
    size_t i = 0;
    for (int f = 0; f < bvd_distinct; ++f)
        for (int y = 0; y < bvd_height; ++y)
            for (int x = 0; x < bvd_width; ++x, i += 4) {
                const bool marker = x == 0 && y == 0;
                bytes[i] = marker ? 0xFE : uint8_t(x + f * 9);      // blue
                bytes[i + 1] = marker ? 0x00 : uint8_t(y + f * 5);  // green
                bytes[i + 2] = marker ? 0xFF : uint8_t(x ^ y);      // red
                bytes[i + 3] = 0xFF;
            }
    zt::write_file(file, bytes);
}

struct bvd_run {
    double seconds = -1;
    int requests = 0;
    int repeated = 0;  // requests for the frame asked just before
};

bvd_run bvd_once(const std::string& tag)
{
    zt::temp_dir dir;
    bvd_write_frames(dir / "frames.raw");
    std::string clicks = "xdotool";
    for (int i = 0; i < 300; ++i)
        clicks += " mousemove $((px + 26 + " + std::to_string(i * 607 / 299) + ")) $bar click --delay 0 1 sleep 0.033";
    const std::string send = "gdbus call --session --timeout 60 --dest org.zentrel.win.CMainClassW.TZentrel_20VO "
                             "--object-path /win/CMainClassW/TZentrel_20VO --method org.zentrel.Window.WindowMessage ";
    const std::string out = desktop_script::run_desktop(
        dir, "export ZENTREL_BRIDGE_TAG=" + tag + " ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
             "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n" +
                 desktop_script::quoted((zt::bin_dir() / "zentrel-nle-peer").string()) +
                 " --video 640x480 --frames frames.raw --end-frame " + std::to_string(bvd_frames) +
                 " --time-scale 3000 --frame-duration 100 --connections 0 --log peer.log --ready ready & peer=$!\n"
                 "until_true '[ -e ready ]' || echo 'no peer'\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n" +
                 send + "1398 0 0 [] >/dev/null\n"
                 "until_true '[ -n \"$(popup)\" ]' || echo 'no question'\n"
                 "answered() { a=$(popup); [ -z \"$a\" ] && return 0; xdotool windowactivate --sync \"$a\" 2>/dev/null; "
                 "xdotool key Escape 2>/dev/null; sleep 0.3; [ -z \"$(popup)\" ]; }\n"
                 "until_true answered || echo 'the question stays'\n"
                 "call SelectAll >/dev/null\n"
                 "placeholders() { ls \"$TMPDIR\"/zentrel-*/*/prm*.mov 2>/dev/null | wc -l; }\n"
                 "xdotool windowactivate --sync $wid 2>/dev/null; xdotool key ctrl+r 2>/dev/null\n"
                 "until_true '[ \"$(placeholders)\" -ge 1 ]' || echo 'no view'\nsleep 1\n"
                 "origin() { import -window root png:- | convert - txt:- | grep -m1 -i '#FF00FE' | cut -d: -f1; }\n"
                 "until_true 'o=$(origin); [ -n \"$o\" ]' || echo 'no picture'\n"
                 "px=${o%,*}; py=${o#*,}; bar=$((py + 480 + 8))\n"
                 "wc -l < peer.log > before.txt\n"
                 "t0=$(date +%s.%N)\n" + clicks + "\n"
                 "t1=$(date +%s.%N)\nsleep 1\n"
                 "echo \"moved $(echo \"$t1 - $t0\" | bc)\"\n"
                 "quit >/dev/null\nkill $peer 2>/dev/null\n");
    bvd_run run;
    const size_t at = out.find("moved ");
    if (at == std::string::npos) {
        std::fprintf(stderr, "%s%s\n", out.c_str(), desktop_script::logs(dir).c_str());
        return run;
    }
    run.seconds = std::atof(out.c_str() + at + 6);
    std::istringstream log(zt::read_text(dir / "peer.log"));
    const int from = std::atoi(zt::read_text(dir / "before.txt").c_str());
    int line_number = 0, last = -1;
    for (std::string line; std::getline(log, line); ++line_number) {
        if (line_number < from || line.rfind("2 ", 0) != 0)
            continue;
        std::istringstream words(line);
        std::vector<int> w;
        for (int v; words >> v;)
            w.push_back(v);
        if (w.size() < 10)
            continue;
        ++run.requests;
        run.repeated += w[9] == last;
        last = w[9];
    }
    return run;
}

}  // namespace

extern const char* const zt_runner_env[] = {nullptr};

int main()
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("bc")) {
        std::fprintf(stderr, "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus or bc is not installed\n");
        return 1;
    }
    std::vector<double> rates;
    for (int r = 0; r < 3; ++r) {
        const bvd_run run = bvd_once("bvd" + std::to_string(getpid()) + "-" + std::to_string(r));
        if (run.seconds <= 0)
            return 1;
        rates.push_back(run.requests / run.seconds);
        std::printf("run %d: %d new pictures in %.2f s (%.1f a second); requests for an unchanged frame: %d\n", r + 1,
                    run.requests, run.seconds, run.requests / run.seconds, run.repeated);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("new pictures a second: median %.1f, range %.1f .. %.1f (at least 25 wanted)\n", rates[1], rates[0],
                rates[2]);
    return 0;
}
