// Playing in the input window of the real program on a desktop (Xvfb with openbox): an entry
// of a 10 s 640 x 480, 30 fps MPEG-4 movie opened with Source (Ctrl+R), Space pressed, and the
// wall time until the view stops by itself at the end. The window steps one frame at a time,
// drawing each, so the frames shown a second are the frame count over that time. Printed beside
// FFmpeg's decode-only rate of the same file (ffmpeg -benchmark to the null muxer as raw ARGB,
// one process). Five runs; median and range.
#include "app/desktop_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void iwp_print(const char* name, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-38s median %8.2f  range %8.2f .. %8.2f\n", name, v[v.size() / 2], v.front(), v.back());
}

// Seconds from Space to the view's stop, or a negative number when a step failed.
double iwp_play_once(const zt::fs::path& movie)
{
    zt::temp_dir dir;
    const std::string out = desktop_script::run_desktop(
        dir, "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
             "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
             "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
             "echo \"$(call AddFile \"'" + movie.string() + "'\") $(call SelectAll)\" >> calls.txt\n"
             "xdotool key ctrl+r\n"
             "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
             "sleep 1\n"
             "t0=$(date +%s.%N)\nxdotool key space\n"
             "until_true 'grep -q \"^input view stopped\" trace.txt' || echo 'the view did not stop'\n"
             "t1=$(date +%s.%N)\n"
             "echo \"played $(echo \"$t1 - $t0\" | bc)\"\n"
             "quit\n");
    const size_t at = out.find("played ");
    if (at == std::string::npos || out.find("exit=0") == std::string::npos) {
        std::fprintf(stderr, "%s%s\n", out.c_str(), desktop_script::logs(dir).c_str());
        return -1;
    }
    return std::atof(out.c_str() + at + 7);
}

double iwp_decode_fps(const zt::fs::path& movie, int frames)
{
    std::string out;
    zt::run("ffmpeg -hide_banner -nostats -benchmark -i " + desktop_script::quoted(movie.string()) +
                " -pix_fmt argb -f rawvideo -y /dev/null 2>&1",
            &out);
    const size_t at = out.find("rtime=");
    const double seconds = at == std::string::npos ? 0 : std::atof(out.c_str() + at + 6);
    return seconds > 0 ? frames / seconds : 0;
}

}  // namespace

// The desktop helpers' support file reads its runner's environment only in the runner's main,
// which this program does not use.
extern const char* const zt_runner_env[] = {nullptr};

int main()
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("bc")) {
        std::fprintf(stderr, "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus or bc is not installed\n");
        return 1;
    }
    zt::temp_dir dir;
    const zt::fs::path movie = dir / "play.mov";
    if (zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30 -t 10 -c:v mpeg4 -q:v 4 -g 60 " +
                desktop_script::quoted(movie.string())) != 0)
        return 1;
    const int frames = 300;
    std::vector<double> shown, decoded;
    for (int run = 0; run < 5; ++run) {
        const double s = iwp_play_once(movie);
        if (s <= 0)
            return 1;
        shown.push_back(frames / s);
        decoded.push_back(iwp_decode_fps(movie, frames));
    }
    std::printf("Playing 10 s of 640x480 30 fps MPEG-4 in the input window under Xvfb (5 runs)\n");
    iwp_print("  window frames shown per second", shown);
    iwp_print("  ffmpeg decode-only frames per second", decoded);
    return 0;
}
