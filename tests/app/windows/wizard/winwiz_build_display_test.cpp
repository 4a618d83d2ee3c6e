// The setting the wizard makes, in the real program on a desktop (Xvfb with openbox, driven by
// xdotool with the keyboard): a 5-second 640 x 480 clip at 29.97 frames a second with stereo
// sound, Windows › Settings Wizard, CD-ROM → QuickTime → page 30 → Finish, with a setting of the
// user already holding the first generated name. The setting is stored under the next name,
// Finish gives it to the entry and runs the batch; ffprobe and ffmpeg read what came out.
#include "app/desktop_script.h"
#include "wizard_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

TEST(wizard_builds_on_a_display, cdrom_quicktime_to_finish_makes_a_setting_that_encodes)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30000/1001 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -ac 2 -t 5 -c:v mjpeg -q:v 3 -c:a pcm_s16le " +
            quoted((dir / "clip.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            // A user's own setting already has the first generated name.
            "start; quit > /dev/null\n"
            "mine=\"$ZENTREL_HOME/Zentrel Settings/My Custom Settings/Wizard Setting 1\"\n"
            "mkdir -p \"${mine%/*}\"; cp \"$ZENTREL_HOME/Zentrel Settings/Untitled\" \"$mine\"; cp \"$mine\" mine.txt\n"
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/clip.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            "wizard\n"
            // CD-ROM; the default playback boxes; the first rate; QuickTime; the options.
            "moved Tab; step space 'wizard choices 01000'; step Return 'wizard page 3'\n"
            "step Return 'wizard page 13'; step space 'wizard choices 1000'; step Return 'wizard page 14'\n"
            "step space 'wizard choices 100'; step Return 'wizard page 21'\n"
            "step Return 'wizard page 22'; step Return 'wizard page 30'\n"
            // Finish gives the entry the setting made and runs the batch, without a question
            // about the wizard's source still open in the input window.
            "step Return 'wizard closed'; save_as; settle\n"
            "cmp -s mine.txt \"$mine\" && echo 'the user setting is kept'\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("did not end"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("a note was shown"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("no Save As"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
    // The setting is stored under the first generated name no listed setting has; the user's
    // setting of the name before it is left as it was.
    EXPECT_TRUE(zt::fs::exists(dir / "home" / "Zentrel Settings" / "My Custom Settings" / "Wizard Setting 2"));
    EXPECT_NE(out.find("the user setting is kept"), std::string::npos) << out;

    // The Sorenson CD-ROM path: 30 frames a second, the source's 4:3 at the area of 320 x 240,
    // IMA sound at 44.1 kHz, mono for the lower rates.
    const zt::fs::path movie = dir / "out" / "clip.mov";
    ASSERT_TRUE(zt::fs::exists(movie)) << out << logs(dir);
    std::string probe;
    zt::run("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels "
            "-of compact=p=0 " + quoted(movie.string()),
            &probe);
    EXPECT_EQ(probe, "codec_name=svq1|width=320|height=240|r_frame_rate=30/1\n"
                     "codec_name=adpcm_ima_qt|sample_rate=44100|channels=1|r_frame_rate=0/0\n");
    std::string frames;
    zt::run("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " +
                quoted(movie.string()),
            &frames);
    EXPECT_EQ(frames, "150\n");
    // Every frame against ffmpeg's decode of the source at the same size.
    std::string psnr;
    zt::run("ffmpeg -v error -i " + quoted(movie.string()) + " -i " + quoted((dir / "clip.mov").string()) +
                " -lavfi '[1:v]scale=320:240:flags=bicubic[r];[0:v][r]psnr=stats_file=-' -f null - | "
                "awk '{for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) { v = substr($i, 10) + 0; "
                "if (n == 0 || v < m) m = v; n++ } } END { printf \"%d %d\", n, m }'",
            &psnr);
    int compared = 0, lowest = 0;
    ASSERT_EQ(std::sscanf(psnr.c_str(), "%d %d", &compared, &lowest), 2) << psnr;
    EXPECT_GE(compared, 150);
    EXPECT_GE(lowest, 30) << "the lowest frame's PSNR in dB";
}

// A still: page 2's still delivery, pages 23 and 24 with their defaults (JPEG of the current
// frame at 100 %), Finish; the batch Finish runs encodes one picture of the source's size.
TEST(wizard_builds_on_a_display, a_still_makes_one_picture_of_the_preview_size)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30000/1001 -t 2 -c:v mjpeg " +
            quoted((dir / "clip.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/clip.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            "wizard; moved Tab; moved Tab; moved Tab; step space 'wizard choices 00001'\n"
            "step Return 'wizard page 23'; step Return 'wizard page 24'; step Return 'wizard closed'; save_as; settle\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("a note was shown"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("no Save As"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
    std::vector<zt::fs::path> pictures;
    for (const auto& e : zt::fs::directory_iterator(dir / "out"))
        pictures.push_back(e.path());
    ASSERT_EQ(pictures.size(), 1u) << out << logs(dir);
    std::string probe;
    zt::run("ffprobe -v error -show_entries stream=codec_name,width,height -of compact=p=0 " +
                quoted(pictures.front().string()),
            &probe);
    EXPECT_EQ(probe, "codec_name=mjpeg|width=640|height=480\n") << pictures.front();
}

// QuickTime on the web, on a silent clip: one audience goes on to page 30 and Finish makes one
// setting (leaving page 22 names and stores nothing); two audiences finish on page 22 with a
// setting for each. Each Finish runs the batch; ffprobe reads what it made.
TEST(wizard_builds_on_a_display, quicktime_on_the_web_makes_one_setting_per_audience)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30000/1001 -t 2 -c:v mjpeg " +
            quoted((dir / "silent.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/silent.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            // The web, QuickTime, a web server, the audiences given, the defaults after them.
            "web() { step space 'wizard choices 10000'; step Return 'wizard page 4'\n"
            "  step space 'wizard choices 100'; step Return 'wizard page 17'\n"
            "  moved Tab; step space 'wizard choices 010'; step Return 'wizard page 18'; audiences \"$@\"\n"
            "  step Return 'wizard page 19'; step Return 'wizard page 20'; step Return 'wizard page 22'; }\n"
            // One audience (28.8): on to page 30, then Finish.
            "audiences() { step space 'wizard choices 1000'; }\n"
            "wizard; web\n"
            "step Return 'wizard page 30'; echo \"page-30 $(made)\"\n"
            "step Return 'wizard closed'; save_as; settle; echo \"one-audience $(made)\"\n"
            "mkdir one; mv out/* one/; echo \"one-out $(ls one | tr '\\n' ' ')\"\n"
            // Two audiences (28.8 and 56k): Finish on page 22.
            "audiences() { step space 'wizard choices 1000'; moved Tab; step space 'wizard choices 1100'; }\n"
            "wizard; web\n"
            "step Return 'wizard closed'; settle; echo \"two-audiences $(made)\"; echo \"two-out $(ls out | tr '\\n' ' ')\"\n"
            "for f in one/* $(find out -type f | sort); do echo \"$f: $(ffprobe -v error -show_entries stream=codec_name,width,height:format=format_name -of compact=p=0 \"$f\" | tr '\\n' ' ')\"; done\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("page-30 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("one-audience 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("two-audiences 3\n"), std::string::npos) << out;
    // Finish gave the entry the setting made and ran the batch, asking only for the lone
    // entry's file name: one Sorenson movie; with two audiences the entry's outputs are an
    // alternates group, a movie for each audience and the master that points at them.
    EXPECT_EQ(out.find("a note was shown"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("no Save As"), std::string::npos) << out << logs(dir);
    for (const char* movie : {"one/silent.mov: codec_name=svq1|", "out/silent/Local/silent_28k.mov: codec_name=svq1|",
                              "out/silent/Local/silent_56k.mov: codec_name=svq1|",
                              "out/silent/Local/silent_MSTR.mov: codec_name="})
        EXPECT_NE(out.find(movie), std::string::npos) << movie << "\n" << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
    const std::string one = zt::read_text(dir / "home" / "Zentrel Settings" / "My Custom Settings" / "Wizard Setting 1");
    // Sorenson Video ('SVQ1' as the document writes a four-character code).
    EXPECT_NE(one.find("type=\"1398165809\""), std::string::npos) << one;
}

// QuickTime on the web for a clip with sound: no music codec is installed, so the audience's
// sound is PureVoice, which has no encoder here. Finish runs the batch, whose check refuses the
// setting with a message naming the codec; nothing is written.
TEST(wizard_builds_on_a_display, quicktime_on_the_web_with_sound_is_refused_naming_its_codec)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30000/1001 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -ac 2 -t 2 -c:v mjpeg -c:a pcm_s16le " +
            quoted((dir / "clip.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/clip.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            // The web, QuickTime, a web server, 28.8, the content page's default, page 30.
            "wizard; step space 'wizard choices 10000'; step Return 'wizard page 4'\n"
            "step space 'wizard choices 100'; step Return 'wizard page 17'\n"
            "moved Tab; step space 'wizard choices 010'; step Return 'wizard page 18'\n"
            "step space 'wizard choices 1000'; step Return 'wizard page 19'; step Return 'wizard page 20'\n"
            "step Return 'wizard page 22'; step Return 'wizard page 30'\n"
            "step Return 'message box .*'; until_true '[ -n \"$(popup)\" ]'; xdotool key Return\n"
            "until_true '[ -z \"$(popup)\" ]'; settle; echo \"outputs $(ls out | wc -l)\"\n"
            "grep '^message box' trace.txt\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("message box The sound codec of the setting is not installed: Qualcomm PureVoice ('Qclp')"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("outputs 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("a note was shown"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
}

// RealMedia from the wizard, on a silent clip: a 28.8 audience, the server's address asked and
// the lone entry's file name taken. RealVideo 3.0, the wizard's video codec for RealMedia, has
// no encoder here: the encode refuses it by name.
TEST(wizard_builds_on_a_display, realmedia_is_refused_naming_its_video_codec)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30000/1001 -t 2 -c:v mjpeg " +
            quoted((dir / "clip.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/clip.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            // The web, RealMedia, the first method, 28.8, the defaults after it.
            "wizard; step space 'wizard choices 10000'; step Return 'wizard page 4'\n"
            "moved Tab; step space 'wizard choices 010'; step Return 'wizard page 15'\n"
            "step space 'wizard choices 10'; step Return 'wizard page 16'\n"
            "moved Tab; moved Tab; moved Tab; step space 'wizard choices 00010'; step Return 'wizard page 19'\n"
            "step Return 'wizard page 20'; step Return 'wizard page 22'; step Return 'wizard closed'\n"
            // The server's address (its starting text kept), then the file name.
            "until_true '[ -n \"$(popup)\" ]'; xdotool key Return\n"
            "until_true '[ \"$(xdotool getwindowname \"$(popup)\" 2>/dev/null)\" = \"Save As\" ]'; xdotool key Return\n"
            "until_true 'grep -q \"^message box\" trace.txt'; until_true '[ -n \"$(popup)\" ]'; xdotool key Return\n"
            "until_true '[ -z \"$(popup)\" ] && [ \"$(call IsIdle)\" = \"(1,)\" ]' || echo 'the batch did not end'\n"
            "grep '^message box' trace.txt; echo \"movies $(find out -name '*.rm' -size +0 | wc -l)\"\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("message box RealVideo 3.0 (RV30) is not installed."), std::string::npos) << out;
    EXPECT_NE(out.find("movies 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
}

}  // namespace TEST_FILE_NAMESPACE
