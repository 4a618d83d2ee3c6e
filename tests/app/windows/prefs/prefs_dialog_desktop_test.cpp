// The preferences dialog in the real program on a desktop, opened from the Edit menu and
// filled in with the mouse and the keyboard as a person would: Cancel (or Escape) leaves the
// preferences as they were, OK (or Return) writes each field's value into the preferences
// file, and the companion sound and decoding method chosen there reach the next job.
#include "app/desktop_script.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

// The sound of a file as 16-bit stereo at 44.1 kHz, by ffmpeg.
std::string sound_md5(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffmpeg -v error -i " + quoted(file.string()) + " -map 0:a -f s16le -ac 2 -ar 44100 - | md5sum", &out);
    return out;
}

// The one file a job left in the folder; empty when there is none or more than one.
zt::fs::path only_file(const zt::fs::path& folder)
{
    zt::fs::path found;
    int count = 0;
    if (zt::fs::is_directory(folder))
        for (const auto& entry : zt::fs::directory_iterator(folder)) {
            found = entry.path();
            ++count;
        }
    return count == 1 ? found : zt::fs::path();
}

// The dialog's controls, in its client area: the menus, the check boxes, the server paths'
// fields and the two buttons.
constexpr const char* dialog_script =
    "prefs=\"$ZENTREL_HOME/Zentrel 5 VO Prefs\"\n"
    "byte() { od -An -tu1 -j $1 -N 1 \"$prefs\" | tr -d ' '; }\n"
    "url() { dd if=\"$prefs\" bs=1 skip=$1 count=40 2>/dev/null | tr -d '\\000'; }\n"
    "values() { echo \"$1 units $(byte 677) chime $(byte 986) append $(byte 611) connect $(byte 4271) "
    "format $(byte 4270) detect $(byte 4289) method $(byte 4288) qt $(url 1173) real $(url 2197) wm $(url 3221)\"; }\n"
    "dialog() { frames | grep -vx \"$wid\" | head -1; }\n"
    // Preferences by its mnemonic: other Edit items are enabled once a window they act on is in front.
    "open_prefs() { xdotool key alt+e; until_true '[ -n \"$(popup)\" ]' || echo 'no Edit menu'; xdotool key n\n"
    "  until_true 'dlg=$(dialog); [ -n \"$dlg\" ]' || echo 'no dialog'; sleep 0.5; }\n"
    "closed() { until_true '[ -z \"$(dialog)\" ]' || echo 'the dialog stays'; }\n"
    "at() { xdotool mousemove --sync --window $dlg $1 $2 click 1; }\n"
    "menu_open() { [ $(xdotool search --onlyvisible --class zentrel 2>/dev/null | wc -l) -ge 3 ]; }\n"
    // A menu: opened by a click, an entry chosen by the arrow keys.
    "pick() { at $1 $2; until_true menu_open || echo \"no menu at $1,$2\"; shift 2; xdotool key \"$@\" Return\n"
    "  until_true '! menu_open' || echo 'a menu stays open'; }\n"
    "typed() { at $1 $2; xdotool key ctrl+a; xdotool type --delay 10 \"$3\"; }\n"
    "units() { pick 250 22 \"$@\"; }\nformat() { pick 250 128 \"$@\"; }\nmethod() { pick 285 158 \"$@\"; }\n"
    "chime() { at 20 50; }\nappend() { at 20 74; }\nconnect() { at 20 98; }\ndetect() { at 350 128; }\n"
    "qt() { typed 300 219 \"$1\"; }\nreal() { typed 300 247 \"$1\"; }\nwm() { typed 300 275 \"$1\"; }\n"
    "cancel() { at 313 310; closed; }\nok() { at 413 310; closed; }\n"
    // A job through the automation server, waited for until its output is there.
    "finished() { [ -n \"$(ls -A \"$1\")\" ] && [ \"$(call IsIdle)\" = '(1,)' ]; }\n"
    "encode() { mkdir -p \"$PWD/$3\"; echo \"$(call ClearBatch) $(call AddFile \"'$PWD/$1'\") $(call SelectAll) "
    "$(call ApplySettings \"'$2'\") $(call SetDefaultDestination \"'$PWD/$3'\") $(call Start \"''\" 0)\" >> calls.txt\n"
    "  until_true \"finished $3\" || echo \"nothing in $3\"; }\n";

}  // namespace

TEST(prefs_dialog_desktop, fields_edit_their_preferences_cancel_keeps_them_and_ok_reaches_the_next_job)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus") ||
        !zt::have_program("ffmpeg"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus or ffmpeg is not installed";
    zt::temp_dir dir;
    // An AVI with a 440 Hz tone, and beside it a WAVE of the same name with other sound: a tone
    // of 1 kHz on the left, pink noise on the right. And a DV movie, which the decoding
    // method reads at full or half size.
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=15 -f lavfi -i sine=frequency=440:sample_rate=44100 "
            "-t 2 -c:v mjpeg -c:a pcm_s16le -ac 2 " + quoted((dir / "clip.avi").string()));
    zt::run("ffmpeg -v error -f lavfi -i sine=frequency=1000:sample_rate=44100 -f lavfi "
            "-i anoisesrc=d=2:c=pink:r=44100:a=0.2 -filter_complex '[0][1]amerge=inputs=2' -t 2 -c:a pcm_s16le " +
            quoted((dir / "clip.wav").string()));
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=720x480:rate=30000/1001 -t 1 -c:v dvvideo -pix_fmt yuv411p " +
            quoted((dir / "dv.mov").string()));
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) + dialog_script +
                 "echo 'frame 20 40 580 440' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 // Cancel after editing: the file is not written, the record keeps its values.
                 "before=$(md5sum < \"$prefs\")\n"
                 "open_prefs\nshot prefs $dlg '0,0 0,0'\n"
                 "units Up; chime; connect; format Down; method Down; qt rtsp://elsewhere\ncancel\n"
                 "[ \"$(md5sum < \"$prefs\")\" = \"$before\" ] && echo cancel-kept-the-file\n"
                 "values cancelled\n"
                 // Every field edited, then OK; the dialog shows the unchanged record first.
                 "open_prefs\nshot prefs@again $dlg '0,0 0,0'\n"
                 "units Up; chime; append; connect; format Down Down; detect; method Down Down Down\n"
                 "qt rtsp://qt.example; real rtsp://real.example/; wm mms://wm.example\nok\n"
                 "values ok\n"
                 // The next jobs: the AVI with its WAVE, and the DV movie read at half size.
                 "encode clip.avi 'AIFF Redbook (44-16-stereo)' sound\n"
                 "encode dv.mov PNG half\n"
                 // The standard decoding method chosen again: the DV movie read whole.
                 "open_prefs\nmethod Up Up\nok\nvalues standard\n"
                 "encode dv.mov PNG whole\n"
                 // From the keyboard: Return in a field confirms, Escape cancels.
                 "open_prefs\nqt rtsp://keys.example; xdotool key Return; closed\n"
                 // Tab from the first menu reaches the chime's box, the space bar ticks it.
                 "open_prefs\nxdotool key Tab space Return; closed\n"
                 "before=$(md5sum < \"$prefs\")\n"
                 "open_prefs\nwm mms://nowhere; xdotool key Escape; closed\n"
                 "[ \"$(md5sum < \"$prefs\")\" = \"$before\" ] && echo escape-kept-the-file\n"
                 "echo \"keys $(url 1173) $(url 3221) chime $(byte 986)\"\n"
                 // A path too long for its field: OK says so and the dialog stays; nothing is stored.
                 "open_prefs\nreal \"rtsp://$(head -c 1100 /dev/zero | tr '\\0' a)\"; at 413 310\n"
                 "windows() { xdotool search --onlyvisible --class zentrel 2>/dev/null | wc -l; }\n"
                 "until_true '[ $(windows) -ge 3 ]' || echo 'no message'\nxdotool key Return\n"
                 "until_true '[ $(windows) -eq 2 ]' || echo 'the message stays'\n"
                 "[ -n \"$(dialog)\" ] && echo still-open\n"
                 "xdotool windowactivate --sync $dlg 2>/dev/null; xdotool key Escape; closed\nvalues too-long\n"
                 "quit\n");
    EXPECT_EQ(out,
              "cancel-kept-the-file\n"
              "cancelled units 2 chime 1 append 0 connect 0 format 2 detect 1 method 1 qt rtsp:// real rtsp:// wm mms://\n"
              "ok units 1 chime 0 append 1 connect 1 format 4 detect 0 method 4 qt rtsp://qt.example/ "
              "real rtsp://real.example/ wm mms://wm.example/\n"
              "standard units 1 chime 0 append 1 connect 1 format 4 detect 0 method 2 qt rtsp://qt.example/ "
              "real rtsp://real.example/ wm mms://wm.example/\n"
              "escape-kept-the-file\n"
              "keys rtsp://keys.example/ mms://wm.example/ chime 1\n"
              "still-open\n"
              "too-long units 1 chime 1 append 1 connect 1 format 4 detect 0 method 2 qt rtsp://keys.example/ "
              "real rtsp://real.example/ wm mms://wm.example/\n"
              "exit=0\n")
        << desktop_script::logs(dir);
    desktop_script::expect_as_reviewed(dir, {"prefs", "prefs@again"}, out);

    // The sound of the AIFF made from the AVI is the WAVE's, sample for sample, not the AVI's.
    const zt::fs::path sound = only_file(dir / "sound");
    ASSERT_FALSE(sound.empty()) << zt::read_text(dir / "calls.txt");
    EXPECT_EQ(sound_md5(sound), sound_md5(dir / "clip.wav"));
    EXPECT_NE(sound_md5(sound), sound_md5(dir / "clip.avi"));
    // The two decoding methods give two different pictures of the same frame.
    const zt::fs::path half = only_file(dir / "half");
    const zt::fs::path whole = only_file(dir / "whole");
    ASSERT_FALSE(half.empty());
    ASSERT_FALSE(whole.empty());
    EXPECT_NE(zt::read_text(half), zt::read_text(whole));
}

}  // namespace TEST_FILE_NAMESPACE
