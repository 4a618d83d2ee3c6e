// AVI and WAVE entries in the input window of the real program on a desktop (Xvfb with openbox,
// driven by xdotool): an AVI made by ffmpeg (MJPEG, raw at an odd size) or by GStreamer's avimux
// shows its picture above the bar, and each step of the arrow keys (and a click at the slider's
// end) shows the picture ffmpeg decodes there, by PSNR against that picture and its neighbours,
// as does an AVI paired with its WAVE file; the window of a flat AVI, at full and double size,
// and of a WAVE file (the bar alone) look as reviewed; in and out points set on the AVI give an
// output of that length by ffprobe, and a crop marquee drawn on it lands in the batch file.
#include "win_in_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

// Smooth colours that move a good way each picture: neighbours lie far apart by PSNR.
constexpr const char* moving_colours =
    "geq=r='128+100*sin(X/15+N)':g='128+100*sin(Y/12+N*0.7)':b='128+100*cos((X+Y)/20-N)'";

struct avi_case {
    const char* name;
    int width, height, frames;
    // The shell command that makes "clip.avi" in the current folder.
    std::string make;
};

std::vector<avi_case> avi_cases()
{
    const std::string ffmpeg = "ffmpeg -v error -y -f lavfi -i nullsrc=s=";
    return {
        {"ffmpeg MJPEG", 320, 240, 30,
         ffmpeg + "320x240:r=10:d=3,format=rgb24," + moving_colours +
             " -f lavfi -i sine=d=3:sample_rate=22050 -c:v mjpeg -q:v 2 -c:a pcm_s16le clip.avi"},
        {"ffmpeg raw, 321 x 241", 321, 241, 30,
         ffmpeg + "321x241:r=10:d=3,format=rgb24," + moving_colours + " -c:v rawvideo -pix_fmt bgr24 clip.avi"},
        {"GStreamer avimux", 320, 240, 30,
         "ffmpeg -v error -y -f lavfi -i nullsrc=s=320x240:r=10:d=3,format=rgb24," + std::string(moving_colours) +
             " -f rawvideo -pix_fmt yuv420p frames.yuv && gst-launch-1.0 -q filesrc location=frames.yuv blocksize=115200 ! "
             "rawvideoparse width=320 height=240 format=i420 framerate=10/1 ! jpegenc quality=95 ! avimux ! "
             "filesink location=clip.avi"},
    };
}

// The script's helpers, from the picture's top-left corner at (px, py) of the frame window:
// picture NAME crops the picture (w x h) in colour; psnr A B prints the two pictures' PSNR in
// whole decibels (99 when they are the same); like_frame NAME F holds once the picture is
// ffmpeg's picture F (40 dB or more: a picture one pixel off gives about 32).
std::string helpers(int width, int height)
{
    const std::string w = std::to_string(width), h = std::to_string(height);
    // The view centres a picture narrower than its 340 pixels: 10 in from the content's left
    // edge for 320, 9 for 321.
    return "px=" + std::to_string(4 + (340 - width) / 2) + "; py=49\n"
           "picture() { import -window $wid png:- | convert - -crop " +
           w + "x" + h +
           "+$px+$py +repage -type TrueColor \"$1.png\"; }\n"
           "psnr() { v=$(compare -metric PSNR \"$1\" \"$2\" null: 2>&1 | sed 's/inf/99/'); echo \"${v%%.*}\"; }\n"
           "like_frame() { picture \"$1\"; [ \"$(psnr \"$1.png\" \"ref$2.png\")\" -ge 40 ] 2>/dev/null; }\n"
           "record() { echo \"$1 $(psnr \"$1.png\" \"ref$2.png\") $(psnr \"$1.png\" \"ref$3.png\") "
           "$(psnr \"$1.png\" \"ref$4.png\")\" >> psnr.txt; }\n";
}

// ffmpeg's picture `f` of the file as refF.png.
void reference(const zt::fs::path& dir, int f)
{
    ASSERT_EQ(zt::run("cd " + quoted(dir.string()) + " && ffmpeg -v error -y -i clip.avi -vf 'select=eq(n\\," +
                      std::to_string(f) + ")' -frames:v 1 -fps_mode passthrough ref" + std::to_string(f) + ".png"),
              0);
}

// Whole decibels per line: "<shot> <against its picture> <against the one before> <after>".
std::map<std::string, std::vector<int>> read_psnr(const zt::fs::path& file)
{
    std::map<std::string, std::vector<int>> out;
    std::istringstream in(zt::read_text(file));
    std::string name;
    int a = 0, b = 0, c = 0;
    while (in >> name >> a >> b >> c)
        out[name] = {a, b, c};
    return out;
}

}  // namespace

// Play (Space) runs the AVI from its first picture to its last, and stops there.
TEST(win_in_avi_display, play_runs_to_the_last_picture_and_stops)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    const avi_case c = avi_cases().front();
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("cd " + quoted(dir.path().string()) + " && " + c.make), 0) << c.make;
    for (int f : {0, c.frames - 1})
        reference(dir.path(), f);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened({.file = "clip.avi"}) + helpers(c.width, c.height) +
                 "until_true 'like_frame first 0' || echo 'not the first picture'\n"
                 "xdotool key space\n"
                 "until_true 'grep -q \"^input view stopped\" trace.txt' || echo 'the play did not end'\n"
                 "until_true 'like_frame played " + std::to_string(c.frames - 1) +
                 "' || echo 'the play did not reach the last picture'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "trace.txt");
}

TEST(win_in_avi_display, each_step_shows_the_picture_ffmpeg_decodes)
{
    if (!win_in_desktop::have_tools() || !zt::have_program("gst-launch-1.0"))
        GTEST_SKIP() << win_in_desktop::missing_tools << " (or GStreamer)";
    for (const avi_case& c : avi_cases()) {
        SCOPED_TRACE(c.name);
        zt::temp_dir dir;
        ASSERT_EQ(zt::run("cd " + quoted(dir.path().string()) + " && " + c.make), 0) << c.make;
        for (int f : {0, 4, 5, 6, c.frames - 2, c.frames - 1})
            reference(dir.path(), f);
        const std::string last = std::to_string(c.frames - 1), before_last = std::to_string(c.frames - 2);
        // The slider's right end: the bar's last pixels but the size box's.
        const std::string slider_x = std::to_string(c.width - 3), bar_y = std::to_string(c.height + 8);
        const std::string out = desktop_script::run_desktop(
            dir, win_in_desktop::opened({.file = "clip.avi"}) + helpers(c.width, c.height) +
                     "until_true 'like_frame first 0' || echo 'not the first picture'\n"
                     "record first 0 4 5\n"
                     "for i in 1 2 3 4 5; do xdotool key Right; done\n"
                     "until_true 'like_frame fifth 5' || echo 'not the sixth picture'\n"
                     "record fifth 5 4 6\n"
                     "xdotool key Left\n"
                     "until_true 'like_frame fourth 4' || echo 'not the fifth picture'\n"
                     "record fourth 4 5 0\n"
                     // A click at the slider's end: the last picture.
                     "xdotool mousemove --window $wid $((px + " +
                     slider_x + ")) $((py + " + bar_y +
                     ")) click 1 mousemove 1000 760\n"
                     "until_true 'like_frame last " +
                     last + "' || echo 'not the last picture'\n"
                     "record last " +
                     last + " " + before_last + " 0\n"
                     "quit\n");
        EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
        const auto psnr = read_psnr(dir / "psnr.txt");
        for (const char* shot : {"first", "fifth", "fourth", "last"}) {
            SCOPED_TRACE(shot);
            ASSERT_EQ(psnr.count(shot), 1u) << zt::read_text(dir / "psnr.txt");
            const std::vector<int>& db = psnr.at(shot);
            RecordProperty(std::string(c.name) + " " + shot + " dB", std::to_string(db[0]) + " (neighbours " +
                                                                          std::to_string(db[1]) + ", " +
                                                                          std::to_string(db[2]) + ")");
            EXPECT_GE(db[0], 40);
            EXPECT_LT(db[1], 25);
            EXPECT_LT(db[2], 25);
        }
    }
}

// An AVI without sound beside a WAVE file of its name, added once "Automatically connect .AVI
// and .WAV files" is on: the entry is the pair, whose view shows the AVI's pictures step by step
// above the WAVE file's sound in the characteristics.
TEST(win_in_avi_display, an_avi_and_wave_pair_shows_the_avi_pictures)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("cd " + quoted(dir.path().string()) +
                      " && ffmpeg -v error -y -f lavfi -i nullsrc=s=320x240:r=10:d=3,format=rgb24," + moving_colours +
                      " -c:v mjpeg -q:v 2 clip.avi && ffmpeg -v error -y -f lavfi -i sine=d=3:sample_rate=32000 "
                      "-c:a pcm_s16le clip.wav"),
              0);
    for (int f : {0, 2, 3, 4})
        reference(dir.path(), f);
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) + desktop_program::started +
                 // Edit > Preferences, the box ticked by its mnemonic once the dialog shows, OK; the
                 // program's preferences file then holds it (byte 4271).
                 "connect() { od -An -tu1 -j 4271 -N 1 \"$ZENTREL_HOME/Zentrel 5 VO Prefs\" 2>/dev/null | tr -d ' '; }\n"
                 // The dialog, not the menu before it: as large as the dialog and drawn.
                 "drawn_dialog() { [ \"$(import -window \"$1\" png:- | convert - -format "
                 "'%[fx:w>=400&&h>=300&&standard_deviation>0.05]' info:)\" = 1 ]; }\n"
                 "xdotool key alt+e; until_true '[ -n \"$(popup)\" ]' || echo 'no Edit menu'; xdotool key n\n"
                 "until_true 'dlg=$(popup); [ -n \"$dlg\" ] && drawn_dialog $dlg && xdotool windowactivate --sync $dlg' "
                 "|| echo 'no dialog'\n"
                 // The box (at 12, 92 of the dialog) ticked: its check mark crosses its middle. The
                 // mnemonic presses it first and ticks it a moment later.
                 "ticked() { [ \"$(import -window $dlg png:- | convert - -crop 6x6+14+94 +repage "
                 "-format '%[fx:minima<0.3]' info:)\" = 1 ]; }\n"
                 "xdotool key alt+t\n"
                 "until_true ticked || echo 'the box stays'\n"
                 "xdotool key Return\n"
                 "until_true '[ -z \"$(popup)\" ] && [ \"$(connect)\" = 1 ]' || echo 'not connected'\n"
                 "echo \"$(call AddFile \"'$PWD/clip.avi'\") $(call SelectAll)\" >> calls.txt\n"
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n" +
                 helpers(320, 240) +
                 "until_true 'like_frame first 0' || echo 'not the first picture'\n"
                 "record first 0 2 4\n"
                 // The picture left out: the pictures of the other shots are flat.
                 "shot input_avi_wav $wid '0,17 999,40 rectangle 10,45 340,292 rectangle 348,41 999,739 "
                 "rectangle 280,491 999,739 rectangle 0,706 999,739'\n"
                 "for i in 1 2 3; do xdotool key Right; done\n"
                 "until_true 'like_frame third 3' || echo 'not the fourth picture'\n"
                 "record third 3 2 4\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir);
    // The characteristics name the WAVE file's sound (the AVI has none).
    win_in_desktop::expect_in_greys(dir, {"input_avi_wav"}, out);
    const auto psnr = read_psnr(dir / "psnr.txt");
    for (const char* shot : {"first", "third"}) {
        SCOPED_TRACE(shot);
        ASSERT_EQ(psnr.count(shot), 1u) << zt::read_text(dir / "psnr.txt");
        const std::vector<int>& db = psnr.at(shot);
        RecordProperty(std::string("AVI + WAV ") + shot + " dB", std::to_string(db[0]) + " (neighbours " +
                                                                     std::to_string(db[1]) + ", " +
                                                                     std::to_string(db[2]) + ")");
        EXPECT_GE(db[0], 40);
        EXPECT_LT(db[1], 25);
        EXPECT_LT(db[2], 25);
    }
}

// The window of a flat AVI with sound as reviewed: its picture above the bar, the
// characteristics of both tracks and the panels; at double size the picture fills the window.
// The batch window and the status line are left out of the pictures.
TEST(win_in_avi_display, a_flat_avi_at_full_and_double_size_as_reviewed)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_in_desktop::make_flat_movie(dir / "a.avi", 3), 0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened({.file = "a.avi"}) + win_in_desktop::until_drawn +
                 "shot input_avi $wid '0,17 999,40 rectangle 348,41 999,739 rectangle 280,491 999,739 rectangle 0,706 999,739'\n"
                 "xdotool key ctrl+2\nshot input_avi_double $wid '0,17 999,40 rectangle 663,41 999,739 rectangle 0,706 999,739'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    win_in_desktop::expect_in_greys(dir, {"input_avi", "input_avi_double"}, out);
}

// A WAVE entry: the bar alone above the sound's characteristics.
TEST(win_in_avi_display, a_wave_entry_shows_the_bar_and_its_sound)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=22050:d=3 -c:a pcm_s16le " +
                      quoted((dir / "tone.wav").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened({.file = "tone.wav"}) +
                 // Two steps of the right arrow: the bar's time moves a second each.
                 "xdotool key Right Right\n"
                 "shot input_wav $wid '0,17 999,40 rectangle 366,41 999,739 rectangle 280,181 999,739 rectangle 0,706 999,739'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    win_in_desktop::expect_in_greys(dir, {"input_wav"}, out);
}

// In and out points set from the keys and a crop marquee drawn on an AVI: the output lasts from
// in to out by ffprobe, and the crop lands in the batch file the program leaves.
TEST(win_in_avi_display, in_out_points_and_the_crop_marquee_work_on_an_avi)
{
    if (!win_in_desktop::have_tools(true))
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    // Red, green, blue and white quarters, four seconds.
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i color=red:size=160x120:rate=10 -f lavfi -i "
                      "color=lime:size=160x120:rate=10 -f lavfi -i color=blue:size=160x120:rate=10 -f lavfi -i "
                      "color=white:size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 4 "
                      "-filter_complex '[0][1]hstack[t];[2][3]hstack[b];[t][b]vstack,format=yuv420p[v]' "
                      "-map '[v]' -map 4:a -c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                      quoted((dir / "q.avi").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened({.file = "q.avi", .calls = " $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\")"}) +
                 "px=14; py=49\n"
                 "colour() { import -window $wid png:- | convert - -format \"%[fx:round(p{$1,$2}.r)],"
                 "%[fx:round(p{$1,$2}.g)],%[fx:round(p{$1,$2}.b)]\" info:; }\n"
                 "until_true '[ \"$(colour $((px + 40)) $((py + 40)))\" = 1,0,0 ]' || echo 'no picture'\n"
                 // In at 1.0 s, out at 3.0 s.
                 "for i in $(seq 10); do xdotool key Right; done\nxdotool key ctrl+bracketleft\n"
                 "for i in $(seq 20); do xdotool key Right; done\nxdotool key ctrl+bracketright\n"
                 // The red quarter dragged over: the click reaches the window's marquee.
                 "xdotool mousemove --window $wid $px $py mousedown 1\n"
                 "until_true 'grep -q \"^input view click\" trace.txt' || echo 'the click did not reach the marquee'\n"
                 "for i in 1 2 3 4 5 6 7 8; do xdotool mousemove --window $wid $((px + 20 * i)) $((py + 15 * i)); "
                 "sleep 0.1; done\n"
                 "sleep 0.3; xdotool mouseup 1; sleep 0.5; xdotool mousemove 1000 760\n"
                 // Its handles are painted green at the rectangle's corners.
                 "until_true '[ \"$(colour $((px + 3)) $((py + 3)))\" = 0,1,0 ] && "
                 "[ \"$(colour $((px + 155)) $((py + 115)))\" = 0,1,0 ]' || echo 'no handles'\n"
                 "mkdir -p \"$PWD/out\"\n"
                 "echo \"$(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true '[ -n \"$(ls -A out)\" ] && idle' || echo 'the job does not end'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    const double seconds = win_in_desktop::probed_duration(dir / "out");
    RecordProperty("output_seconds", std::to_string(seconds));
    EXPECT_NEAR(seconds, 2.0, 0.15) << out;
    ASSERT_TRUE(win_in_desktop::open_left_batch(dir / "home"));
    kx_rect crop{}, made_on{};
    EXPECT_EQ(batch_get_item_crop(0, &crop), 0);
    EXPECT_EQ(batch_get_item_crop_source(0, &made_on), 0);
    win_in_desktop::close_batch();
    EXPECT_EQ(std::vector<int>({crop.top, crop.left, crop.bottom, crop.right}), std::vector<int>({0, 0, 120, 160}));
    EXPECT_EQ(std::vector<int>({made_on.top, made_on.left, made_on.bottom, made_on.right}),
              std::vector<int>({0, 0, 240, 320}));
}

}  // namespace TEST_FILE_NAMESPACE
