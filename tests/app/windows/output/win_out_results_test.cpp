// What the output window shows once a job is over, in the real program on a desktop (Xvfb with
// openbox, jobs given through the automation server): an AVI whose codec decodes here shows its
// first frame, the same picture ffmpeg decodes from the file; Windows Media and RealMedia files
// cannot be played here and say so; a QuickTime job stopped halfway shows the movie it left.
#include "win_out_desktop.h"
#include "app/services/app_prefs.h"
#include "app/zentrel_run_fixture.h"
#include "settings/settings_stock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

uint32_t fourcc(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// RealVideo 2 at 100 kbit/s and RealAudio 14.4 for one target audience, nothing beside the file.
settings_record real_setting()
{
    settings_record r;
    set_curr_deflt(r);
    r.output_format = 2;
    std::snprintf(r.output_file_suffix_value, sizeof r.output_file_suffix_value, ".rm");
    r.output_real_compatibility_version = 6;
    r.output_real_stream_media_tracks = 3;
    for (uint8_t n = 1; n <= 8; ++n) {
        r.option_set(5, uint8_t(22 + n), n == 1);
        r.option_set(8, uint8_t(9 + n), n == 1);
    }
    r.video_encode_real_surestream[0] = settings_real_stream{fourcc("RV20"), 0};
    r.video_encode_real_surestream_bitrates[0] = 100;
    r.video_encode_real_surestream_max_fps[0] = 15;
    r.audio_encode_real_surestream[0] = settings_real_stream{fourcc("lpcJ"), 0};
    r.option_set(5, 31, 0);
    return r;
}

std::string document_text(const settings_record& record)
{
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    EXPECT_EQ(settings_to_document(record, &document, false, text), 0);
    return std::string(text.c_str(), size_t(text.length()));
}

// The program started with its automation server; `job <setting> <folder>` runs one job to its end
// and waits for the output window to show its result; `result` is what the trace said of it.
const std::string jobs =
    std::string(desktop_program::started) +
    "results() { cat trace.txt 2>/dev/null | grep -c '^output movie \\(not \\)\\?shown'; }\n"
    "job() { n=$(results); mkdir -p \"$PWD/$2\"\n"
    "  echo \"$(call ClearBatch) $(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) $(call ApplySettings \"'$1'\") "
    "$(call SetDefaultDestination \"'$PWD/$2'\") $(call Start \"''\" 0)\" >> calls.txt\n"
    "  until_true '[ \"$(results)\" -gt $n ] && idle' || echo \"no result for $1\"\n"
    "  echo \"$1: $(grep '^output movie \\(not \\)\\?shown' trace.txt | tail -1)\" >> results.txt; }\n";

// Preferences in `home` with every frame of a job drawn (the reduced-refresh preference off),
// written as the program writes them.
void every_frame_drawn(const zt::fs::path& home)
{
    zt::fs::create_directories(home);
    const char* before = std::getenv("ZENTREL_HOME");
    const std::string kept = before ? before : "";
    setenv("ZENTREL_HOME", home.c_str(), 1);
    ASSERT_EQ(prefs_init(nullptr), 0);
    g_prefs.set_u8(prefs_at_minimize_preview, 0);
    EXPECT_EQ(prefs_update(), 0);
    prefs_close("", 0, 0);
    if (before)
        setenv("ZENTREL_HOME", kept.c_str(), 1);
    else
        unsetenv("ZENTREL_HOME");
}

// `pause_at N` gives the Pause command (Project menu) as soon as the window has shown frame
// N - 1, so that it reaches the driver while frame N is made: the job then holds after frame N.
// Once no frame has come for a second and a half, the last frame shown goes to paused.txt;
// `resume` gives the command again.
constexpr const char* pausing =
    "shown() { grep -q \"^output frame $1 shown\\$\" trace.txt 2>/dev/null; }\n"
    "last_shown() { grep '^output frame [0-9]* shown$' trace.txt | tail -1 | cut -d' ' -f3; }\n"
    "pause_at() { end=$((SECONDS + 300)); until shown $(($1 - 1)); do [ $SECONDS -ge $end ] && break; sleep 0.01; done\n"
    "  xdotool key alt+p p\n"
    "  n=$(grep -c '^output frame' trace.txt); while sleep 1.5; m=$(grep -c '^output frame' trace.txt); [ $m != $n ]; do n=$m; done\n"
    "  echo \"paused after frame $(last_shown)\" >> paused.txt; }\n"
    "resume() { xdotool key alt+p p; }\n";

}  // namespace

// One program, three jobs: the AVI's picture in the window is the file's first frame as ffmpeg
// decodes it; the Windows Media and RealMedia files get text 4509.
TEST(win_out_display, finished_outputs_show_their_picture_or_say_they_cannot)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_out_desktop::make_movie(dir, 2), 0);
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    settings_record avi;
    ASSERT_TRUE(settings_stock_apply("AVI 2X CD-ROM", avi));
    zt::write_text(dir / "home" / "Zentrel Settings" / "Out AVI", document_text(avi));
    zt::write_text(dir / "home" / "Zentrel Settings" / "Out ASF", document_text(zr::asf_setting("MP43", 200, 176, 144)));
    zt::write_text(dir / "home" / "Zentrel Settings" / "Out Real", document_text(real_setting()));
    const std::string out = desktop_script::run_desktop(
        dir, jobs + win_out_desktop::output_window +
                 "job 'Out AVI' avi\n"
                 // The window's content from (324, 52) once its title is dragged to the top; the
                 // 320 x 240 picture sits at (16, 32) in it.
                 "to_top\nsleep 0.5\n"
                 "import -window \"$wid\" png:- | convert - -crop 320x240+340+84 +repage -colorspace Gray shown.png\n"
                 "ffmpeg -v error -i avi/a.* -frames:v 1 -pix_fmt rgb24 first_rgb.png\n"
                 "convert first_rgb.png -colorspace Gray first.png\n"
                 "echo \"$(compare -metric AE -fuzz 12% shown.png first.png null: 2>&1)\" > differing.txt\n"
                 "job 'Out ASF' asf\n"
                 "job 'Out Real' real\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    EXPECT_EQ(zt::read_text(dir / "results.txt"),
              "Out AVI: output movie shown\n"
              "Out ASF: output movie not shown: This kind of output cannot be played here.\n"
              "Out Real: output movie not shown: This kind of output cannot be played here.\n")
        << zt::read_text(dir / "trace.txt");
    // The files are what their settings make (the page beside the Windows Media file left out).
    std::string formats;
    zt::run("cd " + quoted(dir.path().string()) + " && for d in avi asf real; do for f in $d/*; do "
            "case $f in *.html) ;; *) ffprobe -v error -select_streams v:0 -show_entries format=format_name:stream=codec_name "
            "-of csv=p=0 \"$f\" | tr '\\n' ' '; echo;; esac; done; done",
            &formats);
    EXPECT_EQ(formats, "cinepak avi \nmsmpeg4v3 asf \nrv20 rm \n");
    // The job's live graph took its peak from the AVI stream's frame sizes: the largest video
    // packet ffprobe finds, at 15 frames a second.
    std::string largest;
    zt::run("cd " + quoted(dir.path().string()) + " && ffprobe -v error -select_streams v:0 -show_entries packet=size "
            "-of csv=p=0 avi/a.* | sort -n | tail -1",
            &largest);
    ASSERT_FALSE(largest.empty());
    const std::string trace = zt::read_text(dir / "trace.txt");
    const std::string peak_line = "output graph peak " + std::to_string(std::atol(largest.c_str()) * 15) +
                                  " bytes a second over 30 frames\n";
    RecordProperty("avi_peak", peak_line);
    EXPECT_NE(trace.find(peak_line), std::string::npos) << peak_line << trace;
    // Of the 76,800 pixels of the frame, the ones that differ beyond the codec's tolerance.
    const std::string differing = zt::read_text(dir / "differing.txt");
    RecordProperty("avi_frame_pixels_differing", differing);
    ASSERT_FALSE(differing.empty());
    EXPECT_LT(std::atoi(differing.c_str()), 800) << differing;
}

// A QuickTime job stopped halfway leaves a movie the window opens and shows (not text 4508);
// the program then ends, as a stop from an automation client asks.
TEST(win_out_display, a_stopped_quicktime_job_shows_the_movie_it_left)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_out_desktop::make_movie(dir, 30), 0);
    const std::string out = desktop_script::run_desktop(
        dir, jobs +
                 "mkdir -p out\n"
                 "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) $(call ApplySettings \"'QT 2X CD-ROM, "
                 "Cinepak'\") $(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true '[ \"$(grep -c \"^output window bars\" trace.txt)\" -ge 1 ] && "
                 "grep -q \"^output frame drawn\" trace.txt' || echo 'no frame drawn'\n"
                 "sleep 2\n"
                 "echo \"$(call Stop)\" >> calls.txt\n"
                 "until_true '! kill -0 $pid 2>/dev/null' || echo 'the program stays'\n"
                 "wait $pid; echo \"exit=$?\"\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    const std::string trace = zt::read_text(dir / "trace.txt");
    EXPECT_NE(trace.find("\noutput movie shown\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("output movie not shown"), std::string::npos) << trace;
    // The movie it left is a readable QuickTime movie, shorter than the source.
    std::string duration;
    zt::run("cd " + quoted(dir.path().string()) + " && ffprobe -v error -show_entries format=duration -of csv=p=0 out/*.mov",
            &duration);
    RecordProperty("stopped_movie_seconds", duration);
    ASSERT_FALSE(duration.empty()) << trace;
    EXPECT_GT(std::atof(duration.c_str()), 0.0);
    EXPECT_LT(std::atof(duration.c_str()), 29.0);
}

// After a 120-frame encode the rate panel's graph is the finished file's own (its sample tables
// read again) and follows the movie's frame as the controller steps it: pictures of the window
// at frames 30 and 120 against reviewed ones (the status figures blacked out).
TEST(win_out_display, the_finished_movies_graph_follows_its_frame)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_out_desktop::make_movie(dir, 8), 0);
    const std::string out = desktop_script::run_desktop(
        dir, desktop_script::take_shot + jobs + win_out_desktop::output_window +
                 "job 'QT 2X CD-ROM, Cinepak' out\n"
                 "to_top\nsleep 0.5\n"
                 // The rate panel, then the status panel, opened by their triangles.
                 "at 17 357\nsleep 0.3\nat 17 306\nsleep 0.3\n"
                 "step() { xdotool mousemove 500 40 click 1; xdotool key --delay 30 --repeat $1 Right\n"
                 "  until_true \"grep -q '^output graph at frame $2\\$' trace.txt\" || echo \"the graph is not at frame $2\"; }\n"
                 "step 29 30\n"
                 "shot output_graph_30 582 '20,325 344,380'\n"
                 "step 90 120\n"
                 "shot output_graph_120 582 '20,325 344,380'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "trace.txt");
    const std::string trace = zt::read_text(dir / "trace.txt");
    // The graph was read from the file: one sample a frame, as ffprobe counts them.
    std::string packets;
    zt::run("ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " +
                quoted((dir / "out" / "a.mov").string()),
            &packets);
    EXPECT_EQ(packets, "120\n");
    EXPECT_NE(trace.find("output graph of the movie's 120 samples\n"), std::string::npos) << trace;
    desktop_program::expect_in_greys(dir, {"output_graph_30", "output_graph_120"}, out);
}

// A job held by the Pause command at frames 30 and 60 of a 120-frame encode shows that frame,
// the divider at half the frame, and the data-rate graph grown to that frame (a fixed codec, so
// the sizes repeat from run to run): pictures against reviewed ones, the status figures blacked
// out.
TEST(win_out_display, a_paused_job_shows_its_frame_and_graph)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    ASSERT_EQ(win_out_desktop::make_movie(dir, 8), 0);
    every_frame_drawn(dir / "home");
    const std::string out = desktop_script::run_desktop(
        dir, desktop_script::take_shot + jobs + win_out_desktop::output_window + pausing +
                 "mkdir -p out\n"
                 "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) $(call ApplySettings \"'QT 2X CD-ROM, "
                 "Cinepak'\") $(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true 'grep -q \"^output window shown\" trace.txt' || echo 'no output window'\n"
                 "to_top\n"
                 "at 17 357\nsleep 0.3\nat 17 306\nxdotool mousemove 1000 760\n"
                 "pause_at 30\n"
                 "shot output_paused_30 582 '27,301 345,311;20,325 344,380;20,385 344,435'\n"
                 "cpu() { awk '{ print $14 + $15 }' /proc/$(pgrep -P $pid | head -1)/stat; }\n"
                 "c=$(cpu); sleep 2; echo $(($(cpu) - c)) > paused_cpu.txt\n"
                 "resume\n"
                 "pause_at 60\n"
                 "shot output_paused_60 582 '27,301 345,311;20,325 344,380;20,385 344,435'\n"
                 "resume\n"
                 "until_true '[ -n \"$(ls -A out)\" ] && idle' || echo 'the job does not end'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    EXPECT_EQ(zt::read_text(dir / "paused.txt"), "paused after frame 30\npaused after frame 60\n")
        << zt::read_text(dir / "trace.txt");
    // A paused job waits for the Pause command or the clock: in two seconds of pause the program
    // takes well under a fifth of a second of processor time (the loop turned without pause,
    // about two seconds, before).
    const std::string paused_cpu = zt::read_text(dir / "paused_cpu.txt");
    EXPECT_FALSE(paused_cpu.empty() || paused_cpu[0] < '0' || paused_cpu[0] > '9') << "not measured: " << paused_cpu;
    EXPECT_LT(std::atol(paused_cpu.c_str()), 20) << "processor ticks (1/100 s) in two seconds of pause";
    desktop_program::expect_in_greys(dir, {"output_paused_30", "output_paused_60"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
