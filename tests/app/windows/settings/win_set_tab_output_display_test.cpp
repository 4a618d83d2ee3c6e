// The output and metadata tabs in the real program on a desktop (Xvfb with openbox, driven by
// xdotool as a person drives it): the format chosen on the output tab, the setting saved and
// read back with xmllint, encodes of it read with ffprobe, texts typed on the metadata tab found
// in the output byte for byte, and both tabs as reviewed for four formats.
#include "../../desktop_script.h"

#include <cstdlib>
#include <string>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

namespace {

bool have_tools()
{
    for (const char* tool : {"ffmpeg", "ffprobe", "xmllint", "dbus-run-session", "gdbus", "xclip"})
        if (!zt::have_program(tool))
            return false;
    return have_desktop_tools();
}

// The settings window (its content at 4, 62 on the screen): its tab column and pane, in grey
// levels; `tab N` clicks the N-th visible tab; `pick X Y N` opens the pop-up at X, Y of the
// window and takes its N-th entry by the keyboard.
constexpr const char* settings_helpers =
    "GOLDEN=" "\"$SETTINGS_GOLDEN\"\n"
    "origin() { eval $(xdotool getwindowgeometry --shell $wid); wx=$((X + 4)); wy=$((Y + 22)); }\n"
    "grab() { import -window root -crop 430x440+$((wx + 204))+$((wy + 4)) +repage -colorspace Gray \"$1.png\"; }\n"
    "like() { compare -metric AE -fuzz 12% \"$2\" \"$1.png\" null: 2>\"$1.ae\"; "
    "[ \"$(cat \"$1.ae\")\" -lt 1000 ] 2>/dev/null; }\n"
    "settled() { convert \"$1.png\" gray:- | md5sum > \"$1.sum.new\"; cmp -s \"$1.sum\" \"$1.sum.new\"; r=$?; "
    "mv \"$1.sum.new\" \"$1.sum\"; return $r; }\n"
    "shot() { g=\"$GOLDEN/$1.png\"; end=$((SECONDS + 20)); rm -f \"$1.sum\"\n"
    "  until grab \"$1\" && if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ] && [ -f \"$g\" ]; then like \"$1\" \"$g\"; "
    "else settled \"$1\"; fi; do [ $SECONDS -ge $end ] && break; sleep 0.2; done\n"
    "  if [ -n \"$ZENTREL_UPDATE_GOLDEN\" ]; then convert \"$1.png\" -depth 8 \"$g\"; fi; }\n"
    "click() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; sleep 0.4; }\n"
    "tab() { click 250 $((8 + 21 * ($1 - 1) + 10)); sleep 0.6; }\n"
    "pick() { click $1 $2; xdotool key Home; for i in $(seq 2 $3); do xdotool key Down; done; xdotool key Return; "
    "sleep 0.8; }\n";

std::string run_settings(const zt::temp_dir& dir, const std::string& body)
{
    return run_desktop(dir, std::string(take_shot) + settings_helpers + body);
}

}  // namespace

TEST(settings_tabs_on_a_display, output_and_metadata_tabs_choose_save_and_encode)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg, xmllint, xclip or DejaVu Sans is missing";
    zt::temp_dir dir;
    setenv("SETTINGS_GOLDEN", zt::fixture("settings_tabs").string().c_str(), 1);
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -f lavfi -i sine=frequency=440:sample_rate=44100 "
            "-t 2 -c:v mjpeg -c:a pcm_s16le " +
            quoted((dir / "clip.mov").string()));
    const std::string out = run_settings(
        dir,
        // The clipboard holds the texts past ASCII: xdotool types them by remapping a key for each
        // character, which a busy program may read after the map has changed again. xclip serves
        // the text in the background until the next text takes its place; the paste waits until
        // the clipboard gives the text back (xclip may still be starting on a busy machine).
        "clip() { printf %s \"$1\" > clip.want; xclip -selection clipboard -i clip.want >/dev/null 2>&1\n"
        "  until_true 'xclip -selection clipboard -o -target UTF8_STRING | cmp -s - clip.want'; }\n"
        // A paste is a change of the field as a typed character is.
        "paste() { xdotool key ctrl+v; sleep 0.3; }\n"
        "folder=\"$ZENTREL_HOME/Zentrel Settings\"\n"
        "keep() { click 230 333; until_true '[ \"$folder/Untitled\" -nt clip.mov ]'; sleep 0.5; "
        "cp \"$folder/Untitled\" \"$folder/$1\"; touch clip.mov; }\n"
        "start\norigin\n"
        "xdotool key ctrl+t; sleep 1.5\n"
        // The stock "Untitled" is a QuickTime movie: its output and metadata tabs.
        "tab 1; shot output_quicktime\n"
        "tab 6; shot metadata_quicktime\n"
        // Title and author switched on and typed.
        "click 300 16; click 400 42; clip 'Été ★'; paste\n"
        "click 300 66; click 400 90; clip 'Zoë Author'; paste\n"
        "keep 'Picked QuickTime'\n"
        // AVI, MPEG-1 with Video CD switched on, Windows Media.
        "tab 1; pick 416 38 6; shot output_avi; keep 'Picked AVI'\n"
        "pick 416 38 4; shot output_mpeg1; click 300 136; keep 'Picked VCD'\n"
        "pick 416 38 3; shot output_windows_media\n"
        "tab 6; shot metadata_windows_media\n"
        "click 582 430; sleep 0.5\n"
        "quit\n"
        "xmllint --noout \"$folder/Picked AVI\" && echo 'setting-valid'\n"
        "echo \"format=$(xmllint --xpath 'string(/settings/output/format/@name)' \"$folder/Picked AVI\")\"\n"
        "echo \"avi-codec=$(xmllint --xpath 'string(/settings/video_encode/avi/@codec)' \"$folder/Picked AVI\")\"\n"
        "n=0; for s in 'Picked AVI' 'Picked QuickTime' 'Picked VCD'; do n=$((n + 1)); mkdir -p out$n\n"
        "  QT_QPA_PLATFORM=offscreen timeout -k 5 " + zt::hang_limit() + " " +
            quoted((zt::bin_dir() / "zentrel").string()) +
            " file \"$PWD/clip.mov\" \"$s\" -d \"$PWD/out$n\" 2>>err.txt; echo \"encode$n=$?\"\n"
            "  for f in out$n/*; do echo \"file$n=${f##*/}\"; ffprobe -v error -show_entries "
            "stream=codec_name,codec_tag_string,width,height:format=format_name:format_tags=title,artist,author "
            "-of default=nw=1 \"$f\" | sed \"s/^/probe$n: /\"; done\n"
        "done\n");
    const std::string context = out + logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << context;
    // The setting as saved: well-formed, AVI with the default AVI codec ('cvid', first
    // character in the low byte).
    EXPECT_NE(out.find("setting-valid"), std::string::npos) << context;
    EXPECT_NE(out.find("format=avi\n"), std::string::npos) << context;
    EXPECT_NE(out.find("avi-codec=" + std::to_string(0x64697663) + "\n"), std::string::npos) << context;
    // Its encode is an AVI of that codec.
    EXPECT_NE(out.find("encode1=0"), std::string::npos) << context;
    EXPECT_NE(out.find("file1=clip.avi"), std::string::npos) << context;
    EXPECT_NE(out.find("probe1: codec_name=cinepak\nprobe1: codec_tag_string=cvid"), std::string::npos) << context;
    EXPECT_NE(out.find("probe1: format_name=avi"), std::string::npos) << context;
    // The texts typed on the metadata tab, byte for byte in the QuickTime movie.
    EXPECT_NE(out.find("encode2=0"), std::string::npos) << context;
    EXPECT_NE(out.find("file2=clip.mov"), std::string::npos) << context;
    EXPECT_NE(out.find("probe2: TAG:title=\xC3\x89t\xC3\xA9 \xE2\x98\x85\n"), std::string::npos) << context;
    EXPECT_NE(out.find("=Zo\xC3\xAB" " Author\n"), std::string::npos) << context;
    // MPEG-1 with Video CD on: a Video CD stream.
    EXPECT_NE(out.find("encode3=0"), std::string::npos) << context;
    EXPECT_NE(out.find("probe3: codec_name=mpeg1video\nprobe3: codec_tag_string=[0][0][0][0]\nprobe3: width=352\n"
                       "probe3: height=240"),
              std::string::npos)
        << context;
    if (!std::getenv("ZENTREL_UPDATE_GOLDEN"))
        for (const char* name : {"output_quicktime", "metadata_quicktime", "output_avi", "output_mpeg1",
                                 "output_windows_media", "metadata_windows_media"}) {
            const zt::fs::path ae = dir / (std::string(name) + ".ae");
            ASSERT_TRUE(zt::fs::exists(ae)) << name << "\n" << context;
            const std::string differing = zt::read_text(ae);
            EXPECT_LT(std::atoi(differing.c_str()), 1000)
                << name << " differs from the reviewed picture in " << differing << " pixels";
        }
}

}  // namespace TEST_FILE_NAMESPACE
