// The hotspot marquee's idle cost in the real program on a desktop (Xvfb with openbox): a
// 320 x 240 source open in the input window and a rectangle hotspot shown by the event-stream
// window, so that the marquee marches on the picture (mode 2); the program's processor time
// over 10 s, as a share of one core. Then a marker's row chosen (the event-stream window still
// open, no marquee: mode 0), and the event-stream window closed (the input window back in mode
// 1, no crop), each measured over 10 s as well. Three runs; median and range.
#include "app/desktop_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void hmi_print(const char* name, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-44s median %6.2f %%  range %6.2f .. %6.2f %%\n", name, v[v.size() / 2], v.front(), v.back());
}

// The share of a core the program took over 10 s with the marquee marching, then without.
bool hmi_run_once(const zt::fs::path& movie, double* marching, double* open, double* plain)
{
    zt::temp_dir dir;
    zt::write_text(dir / "spot.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                      "\t<hotspot time=\"0:0:0.500\" stop=\"0:0:1.500\" rectangle=\"30, 180, 100, 280\"/>\r\n"
                                      "\t<marker time=\"0:0:1.000\" label=\"Here\"/>\r\n"
                                      "</EventStream>\r\n");
    const std::string out = desktop_script::run_desktop(
        dir, "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
             "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
             "click() { xdotool mousemove $1 $2 click 1 mousemove 1000 740; sleep 0.6; }\n"
             "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
             "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
             "xdotool mousemove 1000 740\n"
             "echo \"$(call AddFile \"'" + movie.string() + "'\") $(call SelectAll)\" >> calls.txt\n"
             "xdotool key ctrl+r\n"
             "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
             "xdotool key alt+w; until_true '[ -n \"$(popup)\" ]' || echo 'no Windows menu'\n"
             "xdotool key e; until_true '[ -z \"$(popup)\" ]'; sleep 1\n"
             "click 698 456; until_true '[ -n \"$(popup)\" ]' || echo 'no dialog'; sleep 1\n"
             "xdotool key ctrl+a; xdotool type --delay 20 \"$PWD/spot.kxes\"; xdotool key Return\n"
             "until_true '[ -z \"$(popup)\" ]' || echo 'the dialog stays'; sleep 0.8\n"
             "click 650 135; click 170 29\n"
             "until_true 'grep -q \"^hotspot marquee shown\" trace.txt' || echo 'no marquee'\n"
             "zpid=$(pgrep -P $pid zentrel | head -1)\n"
             "cpu() { awk '{print $14 + $15}' /proc/$zpid/stat; }\n"
             "sleep 2; c0=$(cpu); sleep 10; c1=$(cpu)\n"
             "echo \"marching $(( (c1 - c0) ))\"\n"
             // The marker's row: the event-stream window open, no marquee (mode 0).
             "click 650 155; click 170 29; sleep 2; c0=$(cpu); sleep 10; c1=$(cpu)\n"
             "echo \"nomarquee $(( (c1 - c0) ))\"\n"
             // The event-stream window closed by its close box: mode 1.
             "click 884 88; sleep 2; c0=$(cpu); sleep 10; c1=$(cpu)\n"
             "echo \"plain $(( (c1 - c0) ))\"\n"
             "echo \"hz $(getconf CLK_TCK)\"\n"
             "quit\n");
    const size_t a = out.find("marching "), b = out.find("plain "), hz = out.find("hz "), o = out.find("nomarquee ");
    if (a == std::string::npos || b == std::string::npos || o == std::string::npos || hz == std::string::npos ||
        out.find("exit=0") == std::string::npos || out.find("no marquee") != std::string::npos ||
        out.find("no window shown") != std::string::npos) {
        std::fprintf(stderr, "%s%s\n", out.c_str(), desktop_script::logs(dir).c_str());
        return false;
    }
    const double ticks = std::atof(out.c_str() + hz + 3);
    // Ticks over 10 s, as a share of one core: ticks / (10 x ticks a second) x 100.
    *marching = std::atof(out.c_str() + a + 9) / (10.0 * ticks) * 100.0;
    *plain = std::atof(out.c_str() + b + 6) / (10.0 * ticks) * 100.0;
    *open = std::atof(out.c_str() + o + 10) / (10.0 * ticks) * 100.0;
    return true;
}

}  // namespace

// The test support's environment for its runners: none here.
extern const char* const zt_runner_env[] = {nullptr};

int main()
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("pgrep")) {
        std::fprintf(stderr, "Xvfb, openbox, xdotool, ImageMagick, ffmpeg or pgrep is missing\n");
        return 1;
    }
    zt::temp_dir media;
    const zt::fs::path movie = media / "a.mov";
    if (zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -t 2 -c:v mjpeg -q:v 2 " +
                desktop_script::quoted(movie.string())) != 0)
        return 1;
    std::vector<double> marching, open, plain;
    for (int run = 0; run < 3; ++run) {
        double m = 0, e = 0, p = 0;
        if (!hmi_run_once(movie, &m, &e, &p))
            return 1;
        marching.push_back(m);
        open.push_back(e);
        plain.push_back(p);
    }
    std::printf("idle input window, 10 s each, share of one core (three runs)\n");
    hmi_print("mode 2, hotspot marquee marching", marching);
    hmi_print("mode 0, a marker shown (no marquee)", open);
    hmi_print("mode 1, no crop (event-stream window closed)", plain);
    return 0;
}
