// The Image and Begin & End tabs in the real program on a desktop (Xvfb with openbox, driven by
// xdotool as a person drives them): their groups as reviewed for a QuickTime and an MPEG-2
// setting; then a QuickTime setting given 320 pixels wide with the 16:9 constraint, a watermark
// picture chosen in the file dialog, a one-second fade in and out from black and in and out
// points of 1 and 3 seconds, saved, and a five-second 640 x 480 clip encoded with it from the
// command line: ffprobe, ffmpeg's picture statistics and ffmpeg's own overlay of the watermark
// on the source check what came out.
#include "support/desktop_session.h"
#include "support/program_run.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zp::contains;
using zp::quoted;

namespace {

bool have_desktop_tools()
{
    for (const char* tool : {"Xvfb", "xdotool", "wmctrl", "openbox", "xprop", "import", "compare", "convert", "ffmpeg",
                             "ffprobe", "dbus-run-session"})
        if (!zt::have_program(tool))
            return false;
    return zt::fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

class picture_tabs_on_a_display : public zp::program_run {
protected:
    // Runs `body` with the program started on a fresh desktop ($wid its frame window) and the
    // advanced settings window opened with Ctrl+T; the program is closed after it.
    std::string run_program(const std::string& body)
    {
        zt::write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu"
                                           "</dir><cachedir>" + (dir / "fontcache").string() +
                                               "</cachedir></fontconfig>\n");
        const std::string script =
            "export ZENTREL_HOME=" + quoted((dir / "home").string()) + " TMPDIR=" + quoted((dir / "tmp").string()) +
            " FONTCONFIG_FILE=" + quoted((dir / "fonts.conf").string()) + " ZENTREL_WIN_TRACE=" +
            quoted((dir / "trace.txt").string()) + " XDG_CONFIG_HOME=" +
            quoted((dir / "config").string()) + " GOLDEN=" + quoted(zt::fixture("settings_window").string()) +
            "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_STYLE_OVERRIDE\n"
            "mkdir -p \"$XDG_CONFIG_HOME/Zentrel\" \"$GOLDEN\"\n"
            "printf '[Links]\\nNewsHost=127.0.0.1\\nNewsPort=9\\n' > \"$XDG_CONFIG_HOME/Zentrel/registry.ini\"\n" +
            zt::shell_until_true() + zt::shell_desktop() +
            "start_display 1024x768x24\nstart_window_manager\n"
            "timeout -k 5 " + zt::hang_limit() + " " + quoted((zt::bin_dir() / "zentrel").string()) +
            " 2>>err.txt & pid=$!\n"
            "until_true 'wid=$(xdotool search --onlyvisible --name \"^Zentrel VO$\" | head -1); [ -n \"$wid\" ]'\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null'\n"
            "sleep 1; xdotool key ctrl+t\n"
            "until_true 'grep -q \"^command 40061\" trace.txt'; sleep 1\n"
            // The tab column and the pane of the settings window, in grey levels.
            "grab() { import -window root -crop 430x440+208+66 +repage -colorspace Gray \"$1.png\"; }\n"
            "like() { compare -metric AE -fuzz 12% \"$2\" \"$1.png\" null: 2>\"$1.ae\"; "
            "[ \"$(cat \"$1.ae\")\" -lt 1000 ] 2>/dev/null; }\n"
            "shot() { g=\"$GOLDEN/$1.png\"; end=$((SECONDS + 20))\n"
            "  until grab \"$1\" && if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ]; then like \"$1\" \"$g\"; else sleep 1; "
            "grab \"$1\"; convert \"$1.png\" -depth 8 \"$g\"; fi; do "
            "[ $SECONDS -ge $end ] && break; sleep 0.2; done; }\n"
            "click() { xdotool mousemove \"$1\" \"$2\" click 1; sleep 0.7; }\n"
            "field() { xdotool mousemove \"$1\" \"$2\" click 1; xdotool key ctrl+a; xdotool type --delay 40 \"$3\"; "
            "sleep 0.4; }\n" +
            body +
            "wmctrl -c 'Zentrel VO'; until_true '! kill -0 $pid 2>/dev/null'\n"
            "wait $pid; echo \"exit=$?\"\nstop_desktop\n";
        zt::write_text(dir / "display.sh", script);
        std::string out;
        zt::run("cd " + quoted(dir.path().string()) + " && timeout " + zt::hang_limit() +
                    " dbus-run-session -- bash display.sh 2>&1",
                &out);
        return out;
    }

    // Pixels of a grab that differ from its reviewed picture ("" when it was not grabbed).
    std::string differing(const std::string& name)
    {
        return zt::fs::exists(dir / (name + ".ae")) ? zt::read_text(dir / (name + ".ae")) : "";
    }

    void expect_as_reviewed(const std::vector<std::string>& names)
    {
        if (std::getenv("ZENTREL_UPDATE_GOLDEN"))
            return;
        for (const std::string& name : names)
            EXPECT_LT(std::atoi(differing(name).c_str()), 1000)
                << name << " differs from the reviewed picture: " << differing(name) << " pixels; "
                << (dir / (name + ".png"));
    }

    // The mean luma (ffmpeg's signalstats YAVG) of each picture of `file` through `filter`.
    std::vector<double> mean_luma(const zt::fs::path& file, const std::string& filter, const std::string& inputs = "")
    {
        std::string text;
        zt::run("ffmpeg -hide_banner -i " + quoted(file.string()) + inputs + " -filter_complex " +
                    quoted(filter + (filter.empty() ? "" : ",") + "signalstats,metadata=print:key=lavfi.signalstats.YAVG") +
                    " -f null - 2>&1 | grep -o 'YAVG=[0-9.]*'",
                &text);
        std::vector<double> out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            out.push_back(std::atof(line.c_str() + 5));
        return out;
    }
};

}  // namespace

TEST_F(picture_tabs_on_a_display, a_setting_made_on_the_tabs_encodes_what_ffmpeg_confirms)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, xprop, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    // "Untitled", the setting the program opens with: the default QuickTime setting with
    // Photo-JPEG pictures and no noise reduction, so what is compared is the tabs' work.
    fast_setting();
    zt::fs::copy_file(dir / "home" / "Zentrel Settings" / "Fast", dir / "home" / "Zentrel Settings" / "Untitled",
                      zt::fs::copy_options::overwrite_existing);
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=640x480:rate=15 -t 5 -c:v mjpeg -q:v 2", "source.mov"));
    // A watermark: an opaque red quarter-by-quarter corner on a transparent picture.
    ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=red:s=640x480,format=rgba,geq=r=255:g=0:b=0:a='if(lt(X\\,160)*lt(Y\\,120)\\,255\\,0)' "
                       "-frames:v 1",
                       "mark.png"));
    const std::string out = run_program(
        // Begin & End: video fade in and out over one second, from and to black (the default
        // colours); in point 1 s, out point 3 s.
        "click 250 161\n"
        "click 307 79; click 318 105; click 318 131\n"
        "field 537 103 1; field 537 129 1\n"
        "click 307 227; field 372 251 0:0:1.000\n"
        "click 307 277; field 372 301 0:0:3.000\n"
        "xdotool mousemove 800 700; shot qt_begin_end\n"
        // Image: 16:9, then 320 in the width field; the watermark group switched on, scrolled
        // into view, and its picture chosen in the file dialog.
        "click 268 98; shot qt_image\n"
        "click 474 177; click 410 200\n"
        "field 386 151 320\n"
        "click 307 399; click 357 427; sleep 1.5\n"
        "xdotool key ctrl+a; xdotool type --delay 20 \"$PWD/mark.png\"; xdotool key Return; sleep 1.5\n"
        // Save, then OK.
        "click 235 394; click 587 491\n");
    std::string err;
    if (zt::fs::exists(dir / "err.txt"))
        err = zt::read_text(dir / "err.txt");
    ASSERT_TRUE(contains(out, "exit=0")) << out << err;
    expect_as_reviewed({"qt_begin_end", "qt_image"});

    const std::string saved = zt::read_text(dir / "home" / "Zentrel Settings" / "Untitled");
    EXPECT_TRUE(contains(saved, "<in_point time=\"00:00:01.000\" active=\"True\"/>")) << saved;
    EXPECT_TRUE(contains(saved, "<out_point time=\"00:00:03.000\" active=\"True\"/>")) << saved;
    EXPECT_TRUE(contains(saved, "<image_size height=\"180\" scale_quality=\"accurate\" width=\"320\"")) << saved;

    ASSERT_EQ(run("file " + quoted((dir / "source.mov").string()) + " Untitled -d out", &err), 0) << err;
    const zt::fs::path movie = dir / "out" / "source.mov";
    ASSERT_TRUE(zt::fs::exists(movie)) << err;
    std::string probe;
    zt::run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height:format=duration -of csv=p=0 " +
                quoted(movie.string()),
            &probe);
    EXPECT_TRUE(contains(probe, "320,180")) << probe;
    const double duration = std::atof(probe.substr(probe.rfind('\n', probe.size() - 2) + 1).c_str());
    EXPECT_NEAR(duration, 2.0, 0.07) << probe;

    // The fades: black at both ends, rising to the middle and falling after it; the middle
    // pictures as bright as the source there (the watermark laid on it by ffmpeg) less at most
    // one step of the fades.
    const std::vector<double> luma = mean_luma(movie, "");
    const std::vector<double> source = mean_luma(
        dir / "source.mov",
        "[0]trim=1:3,setpts=PTS-STARTPTS,scale=320:180[v];[1]scale=320:180[m];[v][m]overlay",
        " -i " + quoted((dir / "mark.png").string()));
    ASSERT_EQ(luma.size(), 30u);
    ASSERT_EQ(source.size(), 30u);
    EXPECT_LT(luma.front(), 20.0);
    EXPECT_LT(luma.back(), 20.0);
    for (size_t i = 1; i < 15; ++i)
        EXPECT_GT(luma[i], luma[i - 1]) << i;
    for (size_t i = 16; i < 30; ++i)
        EXPECT_LT(luma[i], luma[i - 1]) << i;
    const double black = 16.0;
    for (size_t i : {size_t(14), size_t(15)})
        EXPECT_NEAR((luma[i] - black) / (source[i] - black), 1.0, 1.0 / 15 + 0.03)
            << "picture " << i << ": " << luma[i] << " against " << source[i];
    std::printf("fades: first %.1f, middle %.1f and %.1f against the source's %.1f and %.1f, last %.1f\n",
                luma.front(), luma[14], luma[15], source[14], source[15], luma.back());

    // The watermark's corner against the picture itself, both as 4:2:0 video.
    std::string psnr;
    zt::run("ffmpeg -hide_banner -i " + quoted(movie.string()) + " -loop 1 -i " + quoted((dir / "mark.png").string()) +
                " -filter_complex '[0]select=eq(n\\,15),crop=72:40:4:2,format=yuv420p[a];[1]scale=320:180,format=rgb24,"
                "crop=72:40:4:2,format=yuv420p[b];[a][b]psnr=shortest=1' -f null - 2>&1 | grep -o 'average:[0-9.inf]*'",
            &psnr);
    ASSERT_FALSE(psnr.empty());
    const double corner = psnr.find("inf") != std::string::npos ? 99.0 : std::atof(psnr.c_str() + 8);
    EXPECT_GT(corner, 30.0) << psnr;
    std::printf("watermark corner PSNR %.2f dB\n", corner);
}

TEST_F(picture_tabs_on_a_display, the_image_and_begin_end_tabs_of_an_mpeg2_setting_as_reviewed)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, xprop, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    // The stock MPEG-2 DVD setting as the one the program opens with.
    run("batch no-such.batch");
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    zt::fs::copy_file(settings / "MPEG" / "MPEG-2 DVD (NTSC)", settings / "Untitled",
                      zt::fs::copy_options::overwrite_existing);
    const std::string out = run_program("click 268 98; shot mpeg2_image\n"
                                        "click 250 161; click 307 79; shot mpeg2_begin_end\n");
    ASSERT_TRUE(contains(out, "exit=0")) << out;
    expect_as_reviewed({"mpeg2_image", "mpeg2_begin_end"});
}

}  // namespace TEST_FILE_NAMESPACE
