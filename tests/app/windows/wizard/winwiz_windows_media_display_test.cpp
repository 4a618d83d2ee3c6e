// Windows Media from the wizard, in the real program on a desktop (Xvfb with openbox, driven by
// xdotool with the keyboard): a 3-second 640 x 480 clip at 29.97 frames a second with stereo
// sound at 48 kHz, the web, Windows Media, the WMX file, the ISDN stream (11008 bytes a second)
// with both larger sound shares, Finish. The sound the wizard picks there is Windows Media Audio
// stereo at 48,008 bit/s and 32 kHz, the format list's rate a few bit/s above the round 48,000:
// the encoder codes the same blocks for both and the file is made. (The 56k stream leaves
// the sound under 24,000 bit/s at every share, which no encoder here makes.)
#include "app/desktop_script.h"
#include "wizard_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

TEST(wizard_windows_media_on_a_display, the_isdn_stream_with_sound_makes_a_file_ffmpeg_reads)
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
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "echo \"$(call AddFile \"'$PWD/clip.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            // The web, Windows Media, the WMX file, the ISDN stream.
            "wizard; step space 'wizard choices 10000'; step Return 'wizard page 4'\n"
            "moved Tab; moved Tab; step space 'wizard choices 001'; step Return 'wizard page 26'\n"
            "step space 'wizard choices 10'; step Return 'wizard page 27'\n"
            "moved Tab; moved Tab; step space 'wizard choices 00100'; step Return 'wizard page 28'\n"
            // Both larger sound shares beside the page's own defaults; the motion page's defaults.
            "moved Tab; step space 'wizard choices 01000011'\n"
            "moved Tab; moved Tab; moved Tab; moved Tab; step space 'wizard choices 01000101'\n"
            "step Return 'wizard page 29'; step Return 'wizard page 22'; step Return 'wizard closed'\n"
            // The WMX file's server address (its starting text kept), then the file name.
            "until_true '[ -n \"$(popup)\" ]'; xdotool key Return\n"
            "until_true '[ \"$(xdotool getwindowname \"$(popup)\" 2>/dev/null)\" = \"Save As\" ]' || echo 'no Save As'\n"
            "xdotool key Return; until_true '[ -z \"$(popup)\" ]'; settle\n"
            "grep '^message box' trace.txt\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("did not end"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("no Save As"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("message box"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("a note was shown"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);

    const zt::fs::path movie = dir / "out" / "clip.wmv";
    ASSERT_TRUE(zt::fs::exists(movie)) << out << logs(dir);
    // Page 26's WMX file: the redirector beside the movie, naming the server address asked for.
    EXPECT_TRUE(zt::fs::exists(dir / "out" / "clip.wvx")) << out;
    std::string probe;
    zt::run("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels "
            "-of compact=p=0 " + quoted(movie.string()),
            &probe);
    // The wizard's video codec for Windows Media is MPEG-4 v3 ('MP43').
    int width = 0, height = 0, rate = 0, rate_base = 0;
    const size_t video = probe.find("codec_name=msmpeg4v3|");
    ASSERT_NE(video, std::string::npos) << probe;
    ASSERT_EQ(std::sscanf(probe.c_str() + video, "codec_name=msmpeg4v3|width=%d|height=%d|r_frame_rate=%d/%d", &width,
                          &height, &rate, &rate_base),
              4)
        << probe;
    EXPECT_NE(probe.find("codec_name=wmav2|sample_rate=32000|channels=2"), std::string::npos) << probe;
    // Whole multiples of 4 as the writer needs, near the source's 4:3.
    EXPECT_EQ(width % 4, 0) << probe;
    EXPECT_EQ(height % 4, 0) << probe;
    EXPECT_NEAR(double(width) / height, 4.0 / 3.0, 0.1) << probe;
    ASSERT_GT(rate_base, 0) << probe;
    EXPECT_GT(rate, 0) << probe;
    std::string bit_rate;
    zt::run("ffprobe -v error -select_streams a -show_entries stream=bit_rate -of csv=p=0 " + quoted(movie.string()),
            &bit_rate);
    std::printf("%s", (probe + "sound bit rate " + bit_rate).c_str());

    // Every frame against ffmpeg's decode of the source at the same size, frames paired by time.
    std::string psnr;
    zt::run("ffmpeg -v error -i " + quoted(movie.string()) + " -i " + quoted((dir / "clip.mov").string()) +
                " -lavfi '[1:v]scale=" + std::to_string(width) + ":" + std::to_string(height) +
                ":flags=bicubic[r];[0:v][r]psnr=stats_file=-' -f null - | "
                "awk '{for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) { v = substr($i, 10) + 0; "
                "if (n == 0 || v < m) m = v; s += v; n++ } } END { printf \"%d %.2f %.2f\", n, m, s / n }'",
            &psnr);
    int compared = 0;
    double lowest = 0, average = 0;
    ASSERT_EQ(std::sscanf(psnr.c_str(), "%d %lf %lf", &compared, &lowest, &average), 3) << psnr;
    std::printf("wmv %dx%d %d/%d fps, %d frames compared, PSNR lowest %.2f dB, average %.2f dB\n", width, height,
                rate, rate_base, compared, lowest, average);
    EXPECT_GE(compared, 3 * rate / rate_base - 1) << psnr;
    EXPECT_GE(lowest, 25) << "the lowest frame's PSNR in dB";
}

// The same on a silent clip (page 28 is passed by, the broadband stream): the batch check no
// longer refuses the sound format a silent job never encodes; the writer's own rule that a
// Windows Media file needs a source with sound refuses it, saying so, and writes nothing.
TEST(wizard_windows_media_on_a_display, a_silent_clip_is_refused_for_its_missing_sound)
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
            "wizard; step space 'wizard choices 10000'; step Return 'wizard page 4'\n"
            "moved Tab; moved Tab; step space 'wizard choices 001'; step Return 'wizard page 26'\n"
            "step space 'wizard choices 10'; step Return 'wizard page 27'\n"
            "moved Tab; moved Tab; moved Tab; step space 'wizard choices 00010'; step Return 'wizard page 29'\n"
            "step Return 'wizard page 22'; step Return 'wizard closed'\n"
            // The server's address, the file name, then the refusal.
            "until_true '[ -n \"$(popup)\" ]'; xdotool key Return\n"
            "until_true '[ \"$(xdotool getwindowname \"$(popup)\" 2>/dev/null)\" = \"Save As\" ]' || echo 'no Save As'\n"
            "xdotool key Return\n"
            "until_true 'grep -q \"^message box\" trace.txt'; until_true '[ -n \"$(popup)\" ]'; xdotool key Return\n"
            "until_true '[ -z \"$(popup)\" ] && [ \"$(call IsIdle)\" = \"(1,)\" ]' || echo 'the batch did not end'\n"
            "grep '^message box' trace.txt; echo \"movies $(find out -name '*.wmv' -size +0 | wc -l)\"\n"
            "quit\n");
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("no Save As"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("message box Windows Media files require an audio track"), std::string::npos) << out;
    EXPECT_EQ(out.find("audio codec, sample rate and bit rate"), std::string::npos) << out;
    EXPECT_NE(out.find("movies 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
}

}  // namespace TEST_FILE_NAMESPACE
