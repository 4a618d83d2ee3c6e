// The video tab of the settings window in the real program on a desktop (Xvfb with openbox,
// driven by xdotool as a person drives it): the tab as reviewed for a QuickTime, an AVI, a
// RealMedia, a Windows Media and an MPEG-2 setting; a compressor, frame rate, key frames,
// quality and data rate chosen there, saved with the setting, and found again in a file the
// program encodes with it.
#include "support/desktop_session.h"
#include "support/hang_limit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    for (const char* tool : {"Xvfb", "xdotool", "wmctrl", "openbox", "xprop", "import", "compare", "convert",
                             "ffmpeg", "ffprobe"})
        if (!zt::have_program(tool))
            return false;
    return zt::fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// Screen places of the settings window as openbox puts it (its content starts at 4, 62).
constexpr const char* video_tab_click = "270 119";
constexpr const char* compressor_popup = "440 99";
constexpr const char* save_button = "235 394";
constexpr const char* ok_button = "587 491";

// The setting the program starts with is "Untitled": before the start it is replaced by the
// stock setting `stock` (a path under the settings folder; empty keeps "Untitled", a
// QuickTime movie with Cinepak). Then the settings window opens on its video tab and `body`
// runs; the program is closed and its exit reported.
std::string script(const zt::temp_dir& dir, const std::string& stock, const std::string& body)
{
    const std::string zentrel = quoted((zt::bin_dir() / "zentrel").string());
    return "export ZENTREL_HOME=" + quoted((dir / "home").string()) + " TMPDIR=" + quoted((dir / "tmp").string()) +
           " FONTCONFIG_FILE=" + quoted((dir / "fonts.conf").string()) + " XDG_CONFIG_HOME=" +
           quoted((dir / "config").string()) + " ZENTREL_WIN_TRACE=" + quoted((dir / "trace.txt").string()) +
           " GOLDEN=" + quoted(zt::fixture("settings_window").string()) +
           "\nunset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_STYLE_OVERRIDE DBUS_SESSION_BUS_ADDRESS\n"
           "mkdir -p \"$ZENTREL_HOME\" \"$TMPDIR\" \"$XDG_CONFIG_HOME/Zentrel\" \"$GOLDEN\"\n"
           "printf '[Links]\\nNewsHost=127.0.0.1\\nNewsPort=9\\n' > \"$XDG_CONFIG_HOME/Zentrel/registry.ini\"\n"
           // A first run makes the stock settings.
           + zentrel + " summary Untitled >/dev/null 2>&1\n"
           "settings=\"$ZENTREL_HOME/Zentrel Settings\"\n" +
           (stock.empty() ? "" : "cp \"$settings/" + stock + "\" \"$settings/Untitled\" || echo 'no stock setting'\n") +
           zt::shell_until_true() + zt::shell_desktop() +
           "start_display 1024x768x24\nstart_window_manager\n"
           "timeout -k 5 " + zt::hang_limit() + " " + zentrel + " 2>>err.txt & pid=$!\n"
           "until_true 'wid=$(xdotool search --onlyvisible --name \"^Zentrel VO$\" | head -1); [ -n \"$wid\" ]'\n"
           "until_true 'xdotool windowactivate --sync $wid 2>/dev/null'\n"
           "popup() { xdotool search --onlyvisible --class zentrel 2>/dev/null | grep -vx \"$wid\" | head -1; }\n"
           "grab() { import -window root -crop 430x440+208+66 +repage -colorspace Gray \"$1.png\"; }\n"
           "like() { compare -metric AE -fuzz 12% \"$2\" \"$1.png\" null: 2>\"$1.ae\"; "
           "[ \"$(cat \"$1.ae\")\" -lt 1000 ] 2>/dev/null; }\n"
           "shot() { g=\"$GOLDEN/$1.png\"; end=$((SECONDS + 20))\n"
           "  until grab \"$1\" && if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ]; then like \"$1\" \"$g\"; else sleep 1; "
           "grab \"$1\"; convert \"$1.png\" -depth 8 \"$g\"; fi; do "
           "[ $SECONDS -ge $end ] && break; sleep 0.2; done; }\n"
           // Selects the whole of a text field and types `2` in its place.
           "retype() { xdotool mousemove $1 click --repeat 3 1; xdotool type --delay 40 \"$2\"; sleep 0.3; }\n"
           "xdotool key ctrl+t\n"
           "until_true 'grep -q \"^command 40061\" trace.txt' || echo 'Advanced Settings did not run'\n"
           "sleep 1; xdotool mousemove " + std::string(video_tab_click) + " click 1; sleep 1\n" + body +
           "wmctrl -c 'Zentrel VO'; until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
           "wait $pid; echo \"exit=$?\"\nstop_desktop\n";
}

std::string run(const zt::temp_dir& dir, const std::string& text)
{
    zt::write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu"
                                       "</dir><cachedir>" + (dir / "fontcache").string() +
                                           "</cachedir></fontconfig>\n");
    zt::write_text(dir / "run.sh", text);
    std::string out;
    zt::run("cd " + quoted(dir.path().string()) + " && timeout " + zt::hang_limit() + " bash run.sh 2>&1", &out);
    return out;
}

// The program's job on the saved setting, as a person runs it from the command line.
std::string encode(const zt::temp_dir& dir, const std::string& source)
{
    std::string out;
    zt::run("cd " + quoted(dir.path().string()) + " && mkdir -p out && ZENTREL_HOME=" +
                quoted((dir / "home").string()) + " " + quoted((zt::bin_dir() / "zentrel").string()) + " file " +
                quoted(source) + " Untitled -d out 2>&1",
            &out);
    return out;
}

std::string summary(const zt::temp_dir& dir)
{
    std::string out;
    zt::run("ZENTREL_HOME=" + quoted((dir / "home").string()) + " " + quoted((zt::bin_dir() / "zentrel").string()) +
                " summary Untitled 2>/dev/null | grep '^5+'",
            &out);
    return out;
}

std::string probe(const std::string& args, const zt::fs::path& file)
{
    std::string out;
    zt::run("ffprobe -v error -select_streams v:0 " + args + " " + quoted(file.string()), &out);
    return out;
}

void expect_like_golden(const zt::temp_dir& dir, const std::string& name)
{
    if (std::getenv("ZENTREL_UPDATE_GOLDEN"))
        return;
    const std::string differing = zt::fs::exists(dir / (name + ".ae")) ? zt::read_text(dir / (name + ".ae")) : "";
    EXPECT_LT(std::atoi(differing.c_str()), 1000)
        << "the video tab differs from the reviewed picture: " << differing << " pixels; " << (dir / (name + ".png"));
}

}  // namespace

// QuickTime: Sorenson Video at 75 % quality, 15 frames per second and a key frame every 30
// frames, chosen on the tab and saved; the file encoded with the setting is that.
TEST(video_tab_on_a_display, a_quicktime_setting_made_on_the_tab_encodes_as_chosen)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=30 -t 4 -c:v mjpeg -q:v 3 " +
                      quoted((dir / "clip.mov").string())),
              0);
    const std::string out = run(
        dir, script(dir, "",
                    "shot video_tab_quicktime\n"
                    "xdotool mousemove " + std::string(compressor_popup) + " click 1\n"
                    "until_true '[ -n \"$(popup)\" ]'; sleep 0.5\n"
                    // The menu lists the compressors by name; Sorenson Video is the tenth.
                    "xdotool mousemove 368 269 click 1; sleep 1\n"
                    "shot video_tab_sorenson\n"
                    // Spatial quality on, its slider from 50 to 75; frame rate on, 15; 30
                    // frames between key frames.
                    "xdotool mousemove 307 149 click 1; sleep 1\n"
                    "xdotool mousemove 440 169 mousedown 1 mousemove 470 169 mousemove 499 169 mouseup 1; sleep 0.5\n"
                    "xdotool mousemove 307 225 click 1; sleep 1\n"
                    "retype '343 246' 15\nretype '342 338' 30\n"
                    "xdotool mousemove " + std::string(save_button) + " click 1; sleep 1\n"
                    "xdotool mousemove " + std::string(ok_button) + " click 1; sleep 1\n"));
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out;
    expect_like_golden(dir, "video_tab_quicktime");
    expect_like_golden(dir, "video_tab_sorenson");

    const std::string saved = summary(dir);
    for (const char* part : {"Sorenson Video", "spatial quality 75%", "15 fps", "a key frame every 30 frames"})
        EXPECT_NE(saved.find(part), std::string::npos) << part << " in: " << saved;
    const std::string job = encode(dir, (dir / "clip.mov").string());
    const zt::fs::path result = dir / "out" / "clip.mov";
    ASSERT_TRUE(zt::fs::exists(result)) << job;
    EXPECT_EQ(probe("-show_entries stream=codec_name,r_frame_rate -of default=nw=1", result),
              "codec_name=svq1\nr_frame_rate=15/1\n");
    std::string types = probe("-show_frames -show_entries frame=pict_type -of csv=p=0", result);
    std::string key_frames;
    std::istringstream lines(types);
    int frame = 0;
    for (std::string line; std::getline(lines, line); ++frame)
        if (line == "I")
            key_frames += std::to_string(frame) + " ";
    EXPECT_EQ(frame, 60) << types;
    EXPECT_EQ(key_frames, "0 30 ") << types;
}

// AVI: ISO MPEG-4 at a typed data rate of 1000 Kbits/sec (Cinepak takes no data rate here);
// the file's video bit rate is within a fifth of it.
TEST(video_tab_on_a_display, an_avi_data_rate_typed_on_the_tab_reaches_the_file)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=15 -t 4 -c:v mjpeg -q:v 2 " +
                      quoted((dir / "clip.mov").string())),
              0);
    const std::string out = run(
        dir, script(dir, "AVI/AVI 2X CD-ROM",
                    "shot video_tab_avi\n"
                    "xdotool mousemove " + std::string(compressor_popup) + " click 1\n"
                    "until_true '[ -n \"$(popup)\" ]'; sleep 0.5\n"
                    "xdotool mousemove 388 227 click 1; sleep 1\n"  // ISO MPEG-4 Video V1
                    "retype '340 264' 1000\n"
                    "xdotool mousemove " + std::string(save_button) + " click 1; sleep 1\n"));
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    expect_like_golden(dir, "video_tab_avi");
    const std::string saved = summary(dir);
    EXPECT_NE(saved.find("ISO MPEG-4 Video V1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("1000.0 Kbits/sec"), std::string::npos) << saved;
    const std::string job = encode(dir, (dir / "clip.mov").string());
    const zt::fs::path result = dir / "out" / "clip.avi";
    ASSERT_TRUE(zt::fs::exists(result)) << job;
    EXPECT_EQ(probe("-show_entries stream=codec_name -of default=nw=1:nk=1", result), "mpeg4\n");
    const double typed = 1000.0 * 1024;  // bits per second
    const double bit_rate = std::atof(probe("-show_entries stream=bit_rate -of default=nw=1:nk=1", result).c_str());
    std::printf("AVI video bit rate %.0f bit/s for a typed %.0f: ratio %.3f\n", bit_rate, typed, bit_rate / typed);
    EXPECT_GT(bit_rate, typed * 0.8);
    EXPECT_LT(bit_rate, typed * 1.2);
}

// The tab as reviewed for the other families' stock settings.
TEST(video_tab_on_a_display, the_tab_of_realmedia_windows_media_and_mpeg2_settings)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, ffmpeg or DejaVu Sans is missing";
    struct row {
        const char* stock;
        const char* golden;
    };
    for (const row& r : {row{"RealSystem - Download/Real med download", "video_tab_realmedia"},
                         row{"Windows Media - Download/WMV med download", "video_tab_windows_media"},
                         row{"MPEG/MPEG-2 DVD (NTSC)", "video_tab_mpeg2"}}) {
        zt::temp_dir dir;
        const std::string out = run(dir, script(dir, r.stock, std::string("shot ") + r.golden + "\n"));
        EXPECT_NE(out.find("exit=0"), std::string::npos) << r.stock << "\n" << out;
        EXPECT_EQ(out.find("no stock setting"), std::string::npos) << r.stock;
        expect_like_golden(dir, r.golden);
    }
}

}  // namespace TEST_FILE_NAMESPACE
