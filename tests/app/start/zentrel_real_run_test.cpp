// The whole program writing RealMedia files from its command line: RealVideo 2 with
// RealAudio 14.4 or AC-3 read back by ffprobe, mediainfo and GStreamer and compared with
// ffmpeg's own encoders; the reference files beside it; the SMIL presentation and its
// RealText captions; what this build's engine refuses; a disk that fills up.
#include "app/zentrel_run_fixture.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::quoted;
using zr::zentrel_run;

namespace {

uint32_t fourcc(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// One target audience (stream 1): `video` at `kbps` and 15 frames a second, `audio` with its
// flavor, compatibility 6, sound and pictures, the texts, the HTML and ".ram" files.
settings_record real_setting(const char (&video)[5], uint32_t kbps, const char (&audio)[5], uint32_t flavor)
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
    r.video_encode_real_surestream[0] = settings_real_stream{fourcc(video), 0};
    r.video_encode_real_surestream_bitrates[0] = kbps;
    r.video_encode_real_surestream_max_fps[0] = 15;
    r.audio_encode_real_surestream[0] = settings_real_stream{fourcc(audio), flavor};
    r.option_set(5, 31, 0);  // no VBR
    std::snprintf(r.metadata_title_value, sizeof r.metadata_title_value, "Real title");
    std::snprintf(r.metadata_author_value, sizeof r.metadata_author_value, "Real author");
    std::snprintf(r.metadata_copyright_value, sizeof r.metadata_copyright_value, "Real copyright");
    for (uint8_t i = 1; i <= 3; ++i)
        r.option_set(11, i, 1);
    r.option_set(1, 14, 1);  // HTML
    r.option_set(1, 11, 1);  // .ram
    std::snprintf(r.output_create_html_label_text, sizeof r.output_create_html_label_text, "Tom & Jerry <3");
    return r;
}

std::string probe(const zt::fs::path& file, const std::string& what)
{
    std::string out;
    zt::run("ffprobe -v error " + what + " -of csv=p=0 " + quoted(file.string()), &out);
    return out;
}

double psnr(const zt::fs::path& made, const zt::fs::path& source)
{
    std::string out;
    zt::run("ffmpeg -v info -i " + quoted(made.string()) + " -i " + quoted(source.string()) +
                " -lavfi '[0:v]setpts=N/15/TB[a];[1:v]fps=15,setpts=N/15/TB[b];[a][b]psnr' -f null - 2>&1 | grep -o "
                "'average:[0-9.]*' | cut -d: -f2",
            &out);
    return out.empty() ? 0.0 : std::stod(out);
}

}  // namespace

// The proof setting from a real movie: the ".rm", ".ram" and HTML side by side; every reader
// agrees on RealVideo 2 at 320 x 240 and RealAudio 14.4 at 8 kHz mono with the texts; one
// frame every fifteenth of a second; the picture as close as ffmpeg's own rv20 at the rate
// and the sound exactly ffmpeg's real_144 encode of the same samples.
TEST_F(zentrel_run, a_realmedia_job_writes_realvideo_2_with_realaudio_and_its_reference_files)
{
    mf::make_movie(dir, "my clip.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 1", "testsrc2=size=320x240:rate=15", "3",
                   8000);
    save_setting(real_setting("RV20", 100, "lpcJ", 0), "Real Proof");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file 'my clip.mov' 'Real Proof' -d out -realserver 'rtsp://media.example.org/a&b/'", &err), 0)
        << err;
    // A job that writes a web page names its files for the web.
    EXPECT_EQ(files_under(dir / "out"), (std::vector<std::string>{"my_clip.html", "my_clip.ram", "my_clip.rm"}))
        << err;
    const zt::fs::path made = dir / "out" / "my_clip.rm";
    ASSERT_TRUE(zt::fs::exists(made)) << err;
    EXPECT_EQ(probe(made, "-show_entries stream=codec_name,width,height,sample_rate,channels"),
              "rv20,320,240\nra_144,8000,1\n");
    const std::string tags = probe(made, "-show_entries format_tags=title,author,copyright");
    EXPECT_TRUE(contains(tags, "Real title") && contains(tags, "Real author") && contains(tags, "Real copyright"))
        << tags;
    EXPECT_EQ(probe(made, "-select_streams v -read_intervals %+#3 -show_entries packet=pts_time"),
              "0.000000\n0.066000\n0.133000\n");
    std::string frames;
    zt::run("ffmpeg -v error -i " + quoted(made.string()) +
                " -map 0:v -fps_mode passthrough -f null - -progress pipe:1 | grep '^frame=' | tail -1",
            &frames);
    EXPECT_EQ(frames, "frame=45\n");
    EXPECT_TRUE(decodes_cleanly(made));
    std::string info;
    zt::run("mediainfo --Inform='Video;%Format%' " + quoted(made.string()), &info);
    EXPECT_TRUE(contains(info, "RealVideo 2")) << info;

    // The picture against ffmpeg's rv20 at the same 100 kbit/s.
    const zt::fs::path source = dir / "my clip.mov";
    const zt::fs::path reference = dir / "reference.rm";
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + quoted(source.string()) + " -an -c:v rv20 -b:v 100k -r 15 -f rm " +
                      quoted(reference.string())),
              0);
    EXPECT_GT(psnr(made, source), psnr(reference, source) - 0.5);
    // The sound: ffmpeg's real_144 of the same samples, plus at most one buffer of padding.
    zt::run("ffmpeg -v error -i " + quoted(made.string()) + " -map 0:a -f s16le " + quoted((dir / "ours.raw").string()));
    zt::run("ffmpeg -v error -i " + quoted(source.string()) + " -map 0:a -c:a real_144 -f rm " +
            quoted((dir / "theirs.rm").string()));
    zt::run("ffmpeg -v error -i " + quoted((dir / "theirs.rm").string()) + " -f s16le " +
            quoted((dir / "theirs.raw").string()));
    const std::vector<uint8_t> ours = zt::read_file(dir / "ours.raw");
    const std::vector<uint8_t> theirs = zt::read_file(dir / "theirs.raw");
    ASSERT_GE(ours.size(), theirs.size());
    EXPECT_LE(ours.size() - theirs.size(), 8192u + 320u);
    EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.begin()));

    // The reference files: one ".ram" line to the server, one escaped anchor.
    EXPECT_EQ(zt::read_text(dir / "out" / "my_clip.ram"), "rtsp://media.example.org/a&b/my_clip.rm\r\n");
    const std::string html = zt::read_text(dir / "out" / "my_clip.html");
    EXPECT_EQ(html, "<A HREF=\"my_clip.ram\">Tom &amp; Jerry &lt;3</A>\r");
    EXPECT_EQ(zt::run("xmllint --html --noout " + quoted((dir / "out" / "my_clip.html").string()) + " 2>&1"), 0);
}

// AC-3 stereo with RealVideo 2: GStreamer reads both streams. With a display text among the
// item's events the SMIL presentation and its RealText captions stand beside the file and the
// ".ram" file points at the presentation.
TEST_F(zentrel_run, a_realmedia_job_with_ac3_and_captions_writes_the_smil_presentation)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2", "testsrc2=size=320x240:rate=15", "4",
                   44100);
    zt::write_text(dir / "in.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                    "\t<display_text time=\"0:0:1.500\" duration=\"0:0:2.000\">Hello</display_text>\r\n"
                                    "</EventStream>\r\n");
    settings_record s = real_setting("RV20", 300, "dnet", 1);
    s.option_set(1, 14, 0);  // no web page: the names stay as they are
    save_setting(s, "Real AC3");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'Real AC3' -d out -realserver 'rtsp://server/'", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), (std::vector<std::string>{"in.ram", "in.rm", "in.rt", "in.smil"})) << err;
    const zt::fs::path made = dir / "out" / "in.rm";
    EXPECT_EQ(probe(made, "-show_entries stream=codec_name,sample_rate,channels"), "rv20\nac3,44100,2\n");
    EXPECT_TRUE(decodes_cleanly(made));
    std::string info;
    zt::run("gst-discoverer-1.0 " + quoted(made.string()), &info);
    EXPECT_TRUE(contains(info, "video") && contains(info, "audio")) << info;
    EXPECT_TRUE(contains(info, "Width: 320")) << info;
    EXPECT_EQ(zt::read_text(dir / "out" / "in.ram"), "rtsp://server/in.smil\r\n");
    const std::string smil = zt::read_text(dir / "out" / "in.smil");
    EXPECT_TRUE(contains(smil, "<textstream src=\"in.rt\"") && contains(smil, "<video src=\"in.rm\"")) << smil;
    const std::string rt = zt::read_text(dir / "out" / "in.rt");
    EXPECT_TRUE(contains(rt, "<time begin=\"1.5\" end=\"3.5\"/><clear><center><font size=\"2\" face=\"Helvetica\">"
                             "Hello</center><br/>\r"))
        << rt;
}

// Two passes: the analysis writes nothing, the file is near the audience's rate (within 10 %
// over six seconds; the benchmark's minute comes within 1 %).
TEST_F(zentrel_run, a_realmedia_vbr_job_runs_two_passes_to_the_rate)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 1", "testsrc2=size=320x240:rate=15", "6",
                   8000);
    settings_record s = real_setting("RV20", 200, "lpcJ", 0);
    s.option_set(1, 14, 0);
    s.option_set(1, 11, 0);
    s.option_set(5, 31, 1);  // VBR
    save_setting(s, "Real VBR");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'Real VBR' -d out", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), (std::vector<std::string>{"in.rm"}));
    std::string bytes;
    zt::run("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " +
                quoted((dir / "out" / "in.rm").string()) + " | awk '{s+=$1} END {print s+0}'",
            &bytes);
    const double kbps = std::stod(bytes) * 8 / 6 / 1000;
    EXPECT_NEAR(kbps, 200.0, 20.0);
}

// What this build's engine cannot write is refused before the job, naming it, and no file
// is made; a stock RealMedia setting is among them. A disk that fills up fails the job: no
// file under the final name and no reference files.
TEST_F(zentrel_run, realmedia_refusals_and_a_full_disk)
{
    movie("in.mov");
    zt::fs::create_directory(dir / "out");
    struct row {
        const char* setting;
        const char* text;
    };
    settings_record rv30 = real_setting("RV30", 100, "lpcJ", 0);
    save_setting(rv30, "Real RV30");
    settings_record two = real_setting("RV20", 100, "lpcJ", 0);
    two.option_set(5, 24, 1);
    save_setting(two, "Real Two");
    for (const row& r : {row{"Real RV30", "RealVideo 3.0 (RV30) is not installed."},
                         row{"Real Two", "writes one target audience"},
                         row{"Real 56k stream", "is not installed."}}) {
        std::string err;
        EXPECT_EQ(run(std::string("file in.mov '") + r.setting + "' -d out -realserver rtsp://s/", &err), 1)
            << r.setting;
        EXPECT_TRUE(contains(err, r.text)) << r.setting << ": " << err;
        EXPECT_TRUE(files_under(dir / "out").empty()) << r.setting;
    }

    mf::make_movie(dir, "long.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le -ac 1", "testsrc2=size=320x240:rate=15", "20",
                   8000);
    save_setting(real_setting("RV20", 2000, "lpcJ", 0), "Real Big");
    zt::write_text(dir / "full.sh", "cd " + quoted(dir.path().string()) +
                                        " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" +
                                        quoted((dir / "tmp").string()) +
                                        " && trap '' XFSZ && ulimit -f 1000 && timeout 120 " +
                                        quoted((zt::bin_dir() / "zentrel").string()) +
                                        " file long.mov 'Real Big' -d out -realserver rtsp://s/ 2>err.txt\n");
    EXPECT_EQ(zt::run("bash " + quoted((dir / "full.sh").string())), 1);
    EXPECT_TRUE(files_under(dir / "out").empty()) << zt::read_text(dir / "err.txt");
}

}  // namespace TEST_FILE_NAMESPACE
