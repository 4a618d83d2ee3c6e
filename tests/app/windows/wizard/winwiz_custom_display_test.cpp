// The custom adjustments page of the wizard in the real program on a desktop (Xvfb with
// openbox, driven by xdotool): CD-ROM → QuickTime reaches it with the setting's values in its
// fields; the frame rate, the channels (menu, to stereo) and the display size are changed with
// the keyboard, and the movie Finish encodes carries each; Save Setting stores them too. The page's picture is compared with its reviewed copy.
#include "app/desktop_script.h"
#include "wizard_walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

TEST(wizard_custom_page_on_a_display, typed_rate_size_and_chosen_channels_reach_the_movie)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30000/1001 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -ac 2 -t 3 -c:v mjpeg -q:v 3 -c:a pcm_s16le " +
            quoted((dir / "clip.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            // The wizard's content area, as the page-walk test takes it.
            "grab() { import -window root -crop 602x420+74+201 +repage -colorspace Gray \"$1.png\"; }\n"
            // Back from Save Setting to field ID (the keyboard passes the page's other controls).
            "to() { for i in $(seq 12); do moved shift+Tab; tail -n +$((mark + 1)) trace.txt | "
            "grep -qx \"focus item $1\" && return; done; echo \"field $1 not reached\"; }\n"
            // Types TEXT into the field the keyboard is on (its text is selected on arrival).
            "type_in() { for k in $(echo \"$1\" | sed 's/./& /g'); do step \"$k\" \"wizard custom $2 .*\"; done; }\n"
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/clip.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            "wizard\n"
            "moved Tab; step space 'wizard choices 01000'; step Return 'wizard page 3'\n"
            "step Return 'wizard page 13'; step space 'wizard choices 1000'; step Return 'wizard page 14'\n"
            "step space 'wizard choices 100'; step Return 'wizard page 21'\n"
            "step Return 'wizard page 22'; step Return 'wizard page 30'; shot wizard_custom_page\n"
            "to 53; type_in 15 53\n"
            // The channels menu: one entry down, from mono to stereo.
            "to 58; step Down 'wizard custom 58 .*'\n"
            // The size: 160 x 120 shown for the 320 x 240 the path encodes.
            "to 52; type_in 120 52\n"
            "to 51; type_in 160 51\n"
            // Next is the last control: Tab round to it, then Finish.
            "for i in $(seq 14); do moved Tab; tail -n +$((mark + 1)) trace.txt | grep -qx 'focus item 3' && break; done\n"
            "step space 'wizard closed'; save_as; settle\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("did not end"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("a note was shown"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
    expect_as_reviewed(dir, {"wizard_custom_page"}, out);

    // Without the page's values the CD-ROM path makes 30 frames a second and mono IMA sound
    // (the other display tests show it).
    const zt::fs::path movie = dir / "out" / "clip.mov";
    ASSERT_TRUE(zt::fs::exists(movie)) << out << logs(dir);
    std::string probe;
    zt::run("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels "
            "-of compact=p=0 " + quoted(movie.string()) + " | grep -v '^$' | sed 's/|$//'",
            &probe);
    EXPECT_EQ(probe, "codec_name=svq1|width=320|height=240|r_frame_rate=15/1\n"
                     "codec_name=adpcm_ima_qt|sample_rate=44100|channels=2|r_frame_rate=0/0\n") << out;
    std::string frames;
    zt::run("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " +
                quoted(movie.string()) + " | tr -d ',' | grep -v '^$'",
            &frames);
    EXPECT_EQ(frames, "45\n") << "3 seconds at 15 frames a second";
    // The typed size is the track's display size: the picture is shown at half its width and
    // height (0.5 is 32768 in the matrix's 16.16 figures).
    std::string matrix;
    zt::run("ffprobe -v error -select_streams v -show_entries stream_side_data=displaymatrix -of compact=p=0 " +
                quoted(movie.string()) + " | tr -s ' '",
            &matrix);
    EXPECT_NE(matrix.find("00000000: 32768 0 0"), std::string::npos) << matrix;
    EXPECT_NE(matrix.find("00000001: 0 32768 0"), std::string::npos) << matrix;
    // Both channels carry the source's tone at its level (RMS of each channel against ffmpeg's
    // decode of the source).
    const auto rms = [](const zt::fs::path& file) {
        std::string levels;
        zt::run("ffmpeg -v info -i " + quoted(file.string()) + " -map 0:a -af astats=measure_overall=none:"
                "measure_perchannel=RMS_level -f null - 2>&1 | sed -n 's/.*RMS level dB: //p'",
                &levels);
        std::vector<double> out;
        for (const char* p = levels.c_str(); *p;) {
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            if (end == p)
                break;
            out.push_back(v);
            p = end;
        }
        return out;
    };
    const std::vector<double> source = rms(dir / "clip.mov"), made = rms(movie);
    ASSERT_EQ(source.size(), 2u);
    ASSERT_EQ(made.size(), 2u) << "two channels";
    for (size_t c = 0; c < 2; ++c)
        EXPECT_NEAR(made[c], source[c], 0.5) << "channel " << c << ": dB RMS";
}

// Save Setting on the page stores the setting with the page's values laid over it, as Finish
// would use it: a frame rate typed on the page is in the saved setting.
TEST(wizard_custom_page_on_a_display, save_setting_keeps_the_page_values)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=30000/1001 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -ac 2 -t 1 -c:v mjpeg -q:v 3 -c:a pcm_s16le " +
            quoted((dir / "clip.mov").string()));
    zt::fs::create_directories(dir / "out");
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            "to() { for i in $(seq 12); do moved shift+Tab; tail -n +$((mark + 1)) trace.txt | "
            "grep -qx \"focus item $1\" && return; done; echo \"field $1 not reached\"; }\n"
            "type_in() { for k in $(echo \"$1\" | sed 's/./& /g'); do step \"$k\" \"wizard custom $2 .*\"; done; }\n"
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/clip.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            "wizard\n"
            "moved Tab; step space 'wizard choices 01000'; step Return 'wizard page 3'\n"
            "step Return 'wizard page 13'; step space 'wizard choices 1000'; step Return 'wizard page 14'\n"
            "step space 'wizard choices 100'; step Return 'wizard page 21'\n"
            "step Return 'wizard page 22'; step Return 'wizard page 30'\n"
            "to 53; type_in 12 53\n"
            // Save Setting comes after the page's fields.
            "for i in $(seq 12); do moved Tab; tail -n +$((mark + 1)) trace.txt | grep -qx 'focus item 7' && break; done\n"
            "xdotool key space; until_true '[ -n \"$(popup)\" ]' || echo 'no name asked'\n"
            "xdotool type --delay 50 'Page Thirty'; xdotool key Return\n"
            "until_true 'grep -qx \"wizard closed\" trace.txt' || echo 'wizard closed not reached'\n"
            "cp \"$ZENTREL_HOME/Zentrel Settings/My Custom Settings/Page Thirty\" saved.txt || echo 'no saved setting'\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("no name asked"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("no saved setting"), std::string::npos) << out << logs(dir);
    std::string frame_rate;
    zt::run("grep -o '<frame_rate [^>]*' " + quoted((dir / "saved.txt").string()), &frame_rate);
    EXPECT_NE(frame_rate.find(" value=\"12\""), std::string::npos) << frame_rate << "(the built rate is 30)";
}

}  // namespace TEST_FILE_NAMESPACE
