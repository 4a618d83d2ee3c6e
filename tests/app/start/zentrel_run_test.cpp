// The whole program encoding real movies from its command line with no display: one file, a
// folder tree, a batch text file, and the runs that must fail and end rather than wait; its
// start-up's wiring, the setting name in output names and the streaming servers' pages.
#include "app/zentrel_run_fixture.h"
#include "audio/signal_measures.h"
#include "base/kx_string.h"
#include "engine/image_stage_rows.h"
#include "engine/media_out.h"
#include "engine/video_stage_rows.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "support/test_support.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::quoted;
using zr::zentrel_run;

namespace {

// An "asf" setting for the test's movie: one Windows Media video stream at its own size, with
// its page and its ASX redirector.
settings_record asf_setting()
{
    settings_record setting = zr::asf_setting("WMV2", 100, 160, 120);
    setting.tracks_video_tracks_action = 2;
    setting.tracks_audio_tracks_action = 2;
    setting.option_set(3, 3, 1);  // the picture at its own size
    setting.option_set(1, 18, 1);  // the redirector
    return setting;
}

}  // namespace

// The default setting makes a Cinepak and IMA 4:1 movie; the job's batch file goes with it.
TEST_F(zentrel_run, a_file_job_encodes_a_movie_with_the_default_setting)
{
    movie("in.mov");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov Untitled -d out", &err), 0) << err;
    ASSERT_EQ(files_under(dir / "out"), std::vector<std::string>{"in.mov"});
    const zt::fs::path made = dir / "out" / "in.mov";
    EXPECT_EQ(streams(made), "cinepak,video\nadpcm_ima_qt,audio\n");
    EXPECT_TRUE(decodes_cleanly(made));
    EXPECT_FALSE(zt::fs::exists(dir / "QVRErrorLog.txt"));
    // Only the (empty) private folder of the job's batch file is left.
    const std::vector<std::string> left = files_under(dir / "tmp");
    EXPECT_TRUE(left.empty()) << left.front();
}

// A pattern with -r and -mirror takes every movie of the tree; each output goes to its
// source's own folder, the batch log (saved as text with -log) records the run, and the run
// ends with 0.
TEST_F(zentrel_run, a_pattern_encodes_a_folder_tree_into_its_own_folders)
{
    for (const char* name : {"tree/a.mov", "tree/sub/b.mov", "tree/sub/deeper/c.mov", "tree/.hidden/d.mov"})
        movie(name);
    zt::write_text(dir / "tree" / "notes.txt", "not a movie");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file 'tree/*.mov' Untitled -r -mirror -d out -log", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "tree"),
              (std::vector<std::string>{".hidden/d.mov", "a.mov", "a01.mov", "notes.txt", "sub/b.mov", "sub/b01.mov",
                                        "sub/deeper/c.mov", "sub/deeper/c01.mov"}));
    EXPECT_TRUE(files_under(dir / "out").empty());
    for (const char* made : {"a01.mov", "sub/b01.mov", "sub/deeper/c01.mov"}) {
        EXPECT_EQ(streams(dir / "tree" / made), "cinepak,video\nadpcm_ima_qt,audio\n") << made;
        EXPECT_TRUE(decodes_cleanly(dir / "tree" / made)) << made;
    }
    EXPECT_FALSE(zt::fs::exists(dir / "QVRErrorLog.txt")) << zt::read_text(dir / "QVRErrorLog.txt");
    const std::string log = zt::read_text(dir / "QVRBatchLog.txt");
    for (const char* line : {"Batch started at", "Opening a.mov", "Opening b.mov", "Opening c.mov",
                             "Batch finished with 0 failures"})
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
    EXPECT_FALSE(contains(log, "d.mov"));
}

// Every way a command-line run can fail ends the program at once with exit code 1, a line
// on standard error and, with -log, a line in the error log.
TEST_F(zentrel_run, a_run_that_fails_ends_with_a_failure_code)
{
    movie("in.mov");
    // A movie cut short: its index promises samples the file no longer holds.
    mf::make_movie(dir, "whole.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -movflags +faststart", "testsrc=size=160x120:rate=15",
                   "2");
    const std::vector<uint8_t> whole = zt::read_file(dir / "whole.mov");
    zt::write_file(dir / "cut.mov", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 3));
    // A movie cut before its index (written last): no movie at all is left, and the report says so.
    mf::make_movie(dir, "late.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le", "testsrc=size=160x120:rate=15", "2");
    const std::vector<uint8_t> late = zt::read_file(dir / "late.mov");
    zt::write_file(dir / "noindex.mov", std::vector<uint8_t>(late.begin(), late.begin() + late.size() / 2));
    zt::fs::remove(dir / "late.mov");
    // A Matroska movie cut short: its segment runs past the end of the file.
    mf::make_movie(dir, "whole.mkv", "-c:v mjpeg -q:v 4 -c:a pcm_s16le", "testsrc=size=160x120:rate=15", "2");
    const std::vector<uint8_t> mkv = zt::read_file(dir / "whole.mkv");
    zt::write_file(dir / "cut.mkv", std::vector<uint8_t>(mkv.begin(), mkv.begin() + long(mkv.size() * 7 / 10)));
    // A movie whose compressed pictures are damaged: it opens, and its pictures do not decode.
    mf::make_movie(dir, "flipped.mkv", "-an -c:v libvpx-vp9 -deadline realtime", "testsrc=size=160x120:rate=15", "2");
    std::vector<uint8_t> flipped = zt::read_file(dir / "flipped.mkv");
    for (size_t i = flipped.size() / 3; i < flipped.size(); i += 97)
        flipped[i] ^= 0xff;
    zt::write_file(dir / "flipped.mkv", flipped);
    zt::fs::create_directory(dir / "out");
    zt::fs::create_directory(dir / "empty");
    struct row {
        const char* args;
        const char* named;  // what the error log line names
    } rows[] = {
        {"file missing.mov Untitled -d out -log", "missing.mov"},
        {"file in.mov \"No Such Setting\" -d out -log", "in.mov"},  // the start checks refuse it
        {"file cut.mov Untitled -d out -log", "cut.mov"},          // the item fails while it runs
        {"file noindex.mov Untitled -d out -log", "no movie that can be read"},
        {"file cut.mkv Untitled -d out -log", "cut.mkv"},
        {"file flipped.mkv Untitled -d out -log", "flipped.mkv\" was not encoded"},
        {"file in.mov Untitled -d no/such/folder -log", "no/such/folder"},
        {"batch Jobs.batch -log", "batch"},
        {"file 'empty/*.mov' Untitled -d out -log", "nothing to encode"},
    };
    for (const row& r : rows) {
        zt::fs::remove(dir / "QVRErrorLog.txt");
        std::string err;
        EXPECT_EQ(run(r.args, &err), 1) << r.args << "\n" << err;
        EXPECT_TRUE(contains(err, "zentrel: ")) << r.args << "\n" << err;
        const std::string log = zt::read_text(dir / "QVRErrorLog.txt");
        EXPECT_TRUE(contains(log, "Error at ")) << r.args << "\n" << log;
        EXPECT_TRUE(contains(log, r.named)) << r.args << "\n" << log;
    }
    EXPECT_TRUE(files_under(dir / "out").empty());
}

// A batch text file names its batch file, default destination and recursion, and numbered
// files or patterns with their settings; numbering stops at the first gap. The batch file
// it built stays, with its items.
TEST_F(zentrel_run, a_batch_text_file_builds_and_runs_its_batch)
{
    for (const char* name : {"a.mov", "more/b.mov", "more/deeper/c.mov", "z.mov"})
        movie(name);
    zt::fs::create_directory(dir / "out");
    zt::write_text(dir / "jobs.ini",
                   "[batch]\nname=Jobs.batch\ndestination=out\nrecursive=Yes\n"
                   "[files]\nfile1=a.mov\nsetting1=Untitled\nfile2=more/*.mov\nsetting2=Untitled\n"
                   "file4=z.mov\nsetting4=Untitled\n");
    std::string err;
    ASSERT_EQ(run("text jobs.ini -log", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), (std::vector<std::string>{"a.mov", "b.mov", "c.mov"}));
    EXPECT_EQ(streams(dir / "out" / "c.mov"), "cinepak,video\nadpcm_ima_qt,audio\n");
    EXPECT_TRUE(zt::fs::exists(dir / "Jobs.batch.#res"));
    const std::string log = zt::read_text(dir / "QVRBatchLog.txt");
    for (const char* line : {"Opening a.mov", "Opening b.mov", "Opening c.mov", "Batch finished with 0 failures"})
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
    EXPECT_FALSE(contains(log, "z.mov"));
    EXPECT_FALSE(zt::fs::exists(dir / "QVRErrorLog.txt"));

    // The same text file run again builds the batch afresh: the outputs are made again
    // beside the first ones.
    ASSERT_EQ(run("do jobs.ini", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out").size(), 6u);
}

// A setting with the notch and the noise gate on, stored in the settings folder as a
// document: the program's own start-up wires the audio chain, and the AIFF it writes has the
// 60 and 120 Hz hum taken out from under the tone, and the half second of hum over faint
// noise between the tones (quiet once the notch has taken the hum) silenced by the gate.
TEST_F(zentrel_run, a_setting_with_audio_filters_takes_out_hum_and_gates_the_gap)
{
    const zt::fs::path in = dir / "hum.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=2.5 -f lavfi -i "
                      "\"aevalsrc='0.2*sin(2*PI*60*t)+0.1*sin(2*PI*120*t)+if(between(t,1,1.5),0.003*(2*random(0)-1),"
                      "0.3*sin(2*PI*1000*t))':s=44100:d=2.5\" -c:v mjpeg -q:v 4 -c:a pcm_s16le " + mf::q(in)),
              0);
    settings_record setting;
    set_curr_deflt(setting);
    setting.output_format = format_aiff;
    setting.audio_encode_quicktime_codec = 0x4E4F4E45;  // 'NONE'
    setting.audio_encode_sample_depth_bits = 16;
    setting.audio_encode_stereo_on = 0;
    setting.audio_encode_sample_rate_hz = 44100;
    for (uint8_t item : {2, 4, 5, 6, 8})
        setting.option_set(2, item, 0);  // sound only
    setting.option_set(8, 25, 1);        // the noise gate: 25 per mille, 0.2 s
    setting.option_set(8, 26, 1);        // the notch: 60 Hz, 10 Hz wide, one overtone
    save_setting(setting, "Hum Filter");
    zt::fs::create_directory(dir / "out");

    std::string err;
    ASSERT_EQ(run("file hum.mov 'Hum Filter' -d out", &err), 0) << err;
    const std::vector<std::string> made = files_under(dir / "out");
    ASSERT_EQ(made.size(), 1u);
    const zt::fs::path out = dir / "out" / made.front();
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), "pcm_s16be");
    EXPECT_EQ(mf::stream_value(out, "a:0", "sample_rate"), "44100");
    EXPECT_EQ(mf::stream_value(out, "a:0", "channels"), "1");
    const std::vector<int16_t> source = mf::ffmpeg_s16(dir, in, 1);
    const std::vector<int16_t> written = mf::ffmpeg_s16(dir, out, 1);
    // The job runs for the movie's duration, which its last picture makes a little longer.
    ASSERT_GE(written.size(), source.size());

    // Whole tenths of a second inside the tones: 0.2 to 0.9 s.
    const size_t from = 8820, count = 30870;
    auto down = [&](double hz) {
        return at::db_down(at::amplitude_at(source, from, count, hz, 44100), at::amplitude_at(written, from, count, hz, 44100));
    };
    std::printf("notch through the program: 60 Hz %.1f dB, 120 Hz %.1f dB, 1000 Hz %.2f dB down\n", down(60), down(120),
                down(1000));
    EXPECT_GE(down(60), 40.0);
    EXPECT_GE(down(120), 30.0);
    EXPECT_NEAR(down(1000), 0.0, 0.5);
    // The gap, less the gate's fades of 44 samples and the tone's last quiet samples.
    size_t loud_in_gap = 0;
    for (size_t i = 44100 + 100; i < 66150 - 100; ++i)
        loud_in_gap += written[i] != 0;
    EXPECT_EQ(loud_in_gap, 0u);
}

namespace {

// Codec, width, height, rate and frame count of a movie's first video stream, as ffprobe
// gives them.
std::string video_facts(const zt::fs::path& made)
{
    std::string video;
    zt::run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate,nb_frames "
            "-of csv=p=0 " + quoted(made.string()),
            &video);
    video = video.substr(0, video.find('\n'));
    return video.substr(0, video.find_last_not_of(',') + 1);
}

}  // namespace

// Each setting of the deinterlacing and telecine stages encodes a real movie through the whole
// program: the output that ffprobe reads has the source's size, the setting's rate (29.97 and
// 23.976 as the movie's 2997 ticks a second) and its frame count (the telecine makes five
// frames of every four: 48 film frames become 60). One batch carries every setting, each item
// its own copy of its clip.
TEST_F(zentrel_run, deinterlace_and_telecine_settings_make_movies)
{
    stage_rows::make_film(dir, "film.mov");
    stage_rows::make_telecined(dir, "clip.mov");
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    zt::fs::create_directories(settings);
    zt::fs::create_directory(dir / "out");
    const std::vector<stage_rows::row> rows = stage_rows::rows();
    std::vector<std::pair<std::string, std::string>> items;
    for (const stage_rows::row& r : rows) {
        settings_record record;
        set_curr_deflt(record);
        record.video_encode_quicktime_codec_type = tb_fourcc("jpeg");  // quicker than Cinepak
        r.apply(record);
        const std::string n = std::to_string(items.size() + 1);
        zt::write_text(settings / ("Stage " + n), document_text(record));
        zt::fs::copy_file(dir / (r.film ? "film.mov" : "clip.mov"), dir / ("stage" + n + ".mov"));
        items.emplace_back("stage" + n + ".mov", "Stage " + n);
    }
    zt::write_text(dir / "jobs.ini", zr::batch_text(items));
    std::string err;
    EXPECT_EQ(run("text jobs.ini", &err), 0) << err;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(video_facts(dir / "out" / items[i].first),
                  "mjpeg,192,144," + std::string(rows[i].rate) + "," + std::to_string(rows[i].frames));
    }
}

namespace {

// An alias record of the file, as a setting keeps its picture files.
tb_handle alias_of(const zt::fs::path& file)
{
    tb_fsspec spec{};
    tb_make_fsspec_path(file.string().c_str(), &spec);
    tb_handle alias = nullptr;
    EXPECT_EQ(tb_new_alias(nullptr, &spec, &alias), 0);
    return alias;
}

// The frames of a movie as packed RGB.
std::vector<uint8_t> rgb_frames(const zt::fs::path& movie, const std::string& graph = "null")
{
    const zt::fs::path raw = movie.string() + ".rgb";
    zt::run("ffmpeg -v error -y -i " + quoted(movie.string()) + " -vf " + graph + " -f rawvideo -pix_fmt rgb24 " +
            quoted(raw.string()));
    return zt::read_file(raw);
}

}  // namespace

// A PNG logo with a transparent background laid over a movie through the whole program into
// a losslessly compressed movie: within 40 dB of ffmpeg scaling the logo with the same
// two-lobe windowed sinc and overlaying it, and every pixel under the transparent area that
// of the source. The static mask and the watermark together on a YUV (Photo-JPEG) source
// encode too.
TEST_F(zentrel_run, a_transparent_logo_is_laid_over_the_movie)
{
    const zt::fs::path logo = dir / "logo.png";
    // A yellow opaque box, a half-transparent blue square, the rest transparent.
    const std::string box = "between(X,24,47)*between(Y,16,35)";
    const std::string square = "between(X,8,15)*between(Y,8,15)";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i color=black:s=64x48,format=rgba -vf \"geq=r='255*" + box +
                      "':g='255*" + box + "':b='255*" + square + "':a='255*" + box + "+128*" + square +
                      "'\" -frames:v 1 " + quoted(logo.string())),
              0);
    const zt::fs::path clip = mf::make_movie(dir, "clip.mov", "-c:v qtrle -an", "testsrc2=size=160x120:rate=10", "0.5");
    const zt::fs::path film = stage_rows::make_film(dir, "film.mov");
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    zt::fs::create_directories(settings);
    zt::fs::create_directories(dir / "out");
    settings_record record;
    set_curr_deflt(record);
    image_rows::plain(record);
    record.video_encode_quicktime_codec_type = tb_fourcc("rle ");
    record.video_encode_depth_value = 24;
    record.video_encode_frame_rate_value = 100000;
    record.option_set(3, 10, 1);
    record.handles[settings_h_watermark] = alias_of(logo);
    zt::write_text(settings / "Logo", document_text(record));
    std::string err;
    ASSERT_EQ(run("file clip.mov Logo -d out", &err), 0) << err;
    const zt::fs::path made = dir / "out" / "clip.mov";
    std::string psnr;
    zt::run("ffmpeg -i " + quoted(made.string()) + " -i " + quoted(clip.string()) + " -i " + quoted(logo.string()) +
                " -lavfi '[2:v]scale=160:120:flags=lanczos:param0=2,format=rgba[l];[1:v][l]overlay=format=gbrp[o];"
                "[0:v][o]psnr' -f null - 2>&1 | grep -o 'average:[0-9.inf]*'",
            &psnr);
    ASSERT_GT(psnr.size(), 8u) << psnr;
    EXPECT_TRUE(psnr.substr(8, 3) == "inf" || std::stod(psnr.substr(8)) > 40.0) << psnr;
    // Rows 0 to 9 lie under the transparent area at the logo's top (its boxes start at row 8
    // of 48, row 20 of 120 once scaled).
    const std::vector<uint8_t> ours = rgb_frames(made, "crop=160:10:0:0");
    const std::vector<uint8_t> source = rgb_frames(clip, "crop=160:10:0:0");
    ASSERT_EQ(ours.size(), size_t(160 * 10 * 3 * 5));
    EXPECT_TRUE(ours == source);
    // The logo's opaque box is yellow in every frame.
    const std::vector<uint8_t> yellow = rgb_frames(made, "crop=20:20:80:50");
    ASSERT_EQ(yellow.size(), size_t(20 * 20 * 3 * 5));
    EXPECT_GT(yellow[0], 240);
    EXPECT_GT(yellow[1], 240);
    EXPECT_LT(yellow[2], 15);

    record.option_set(3, 9, 1);
    record.handles[settings_h_static_mask] = alias_of(logo);
    record.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
    record.video_encode_frame_rate_value = 239760;
    zt::write_text(settings / "Masks", document_text(record));
    ASSERT_EQ(run("file film.mov Masks -d out", &err), 0) << err;
    std::string video;
    zt::run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,nb_frames -of csv=p=0 " +
                quoted((dir / "out" / "film.mov").string()),
            &video);
    EXPECT_EQ(video.substr(0, video.find('\n')), "mjpeg,192,144,48");
}

// Each image filter stage alone and all of them together encode the film through the whole
// program into a movie ffprobe reads at the film's size, rate and frame count. One batch
// carries every setting, each item its own copy of the film.
TEST_F(zentrel_run, image_filter_settings_make_movies)
{
    stage_rows::make_film(dir, "film.mov");
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    zt::fs::create_directories(settings);
    zt::fs::create_directory(dir / "out");
    const std::vector<image_rows::row> rows = image_rows::rows();
    std::vector<std::pair<std::string, std::string>> items;
    for (const image_rows::row& r : rows) {
        settings_record record;
        set_curr_deflt(record);
        record.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
        record.video_encode_frame_rate_value = 239760;
        r.apply(record);
        const std::string n = std::to_string(items.size() + 1);
        zt::write_text(settings / ("Image " + n), document_text(record));
        zt::fs::copy_file(dir / "film.mov", dir / ("image" + n + ".mov"));
        items.emplace_back("image" + n + ".mov", "Image " + n);
    }
    zt::write_text(dir / "jobs.ini", zr::batch_text(items));
    std::string err;
    EXPECT_EQ(run("text jobs.ini", &err), 0) << err;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(video_facts(dir / "out" / items[i].first), "mjpeg,192,144,2997/125,48");
    }
}

// A filter that refuses what it is given (half-height deinterlacing of a picture one row high)
// ends that item's job with its message; the batch goes on with the next item and the program
// does not stop, though the refusal asks the catch sites to stop it.
TEST_F(zentrel_run, a_filter_that_refuses_ends_its_job_and_the_next_item_runs)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=192x2:rate=25:duration=1,format=rgb24,crop=192:1:0:0' "
                      "-pix_fmt rgb24 -c:v png " + quoted((dir / "a.mov").string())),
              0);
    stage_rows::make_telecined(dir, "b.mov");
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::fs::create_directory(dir / "out");
    settings_record record;
    set_curr_deflt(record);
    record.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
    stage_rows::rows()[6].apply(record);  // half-height
    zt::write_text(dir / "home" / "Zentrel Settings" / "Half", document_text(record));
    std::string err;
    EXPECT_EQ(run("file './*.mov' Half -d out -log", &err), 1) << err;
    EXPECT_TRUE(contains(err, "half_height_filter::init: a picture of 1 row keeps no field")) << err;
    EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{"b.mov"});
    EXPECT_EQ(mf::stream_value(dir / "out" / "b.mov", "v:0", "nb_frames"), "60");
    const std::string log = zt::read_text(dir / "QVRBatchLog.txt");
    EXPECT_TRUE(contains(log, "Batch finished with 1 failure")) << log;
}

namespace {

// A setting made from the program's defaults: its output format, codecs, depth and file
// suffix, H.263's smallest frame size at 5 frames a second and a key frame every 100 frames.
std::string keyframe_setting(const char* format, uint32_t quicktime_codec, uint32_t avi_codec, const char* suffix,
                             const char* depth = "24")
{
    return zr::edited_setting({
        {"<depth value=\"24\"/>", std::string("<depth value=\"") + depth + "\"/>"},
        {"<format name=\"quicktime\"/>", std::string("<format name=\"") + format + "\"/>"},
        {"<codec manufacturer=\"1634758764\" type=\"1668704612\"/>",
         "<codec manufacturer=\"1634758764\" type=\"" + std::to_string(quicktime_codec) + "\"/>"},
        {"<avi codec=\"1684633187\"/>", "<avi codec=\"" + std::to_string(avi_codec) + "\"/>"},
        {"<file_suffix value=\".mov\"", std::string("<file_suffix value=\"") + suffix + "\""},
        {"<image_size height=\"240\" scale_quality=\"accurate\" width=\"320\"",
         "<image_size height=\"96\" scale_quality=\"accurate\" width=\"128\""},
        {"<frame_rate long_frames=\"False\" value=\"15\" active=\"False\"/>",
         "<frame_rate long_frames=\"False\" value=\"5\" active=\"True\"/>"},
        {"<keyframes frequency=\"15\"", "<keyframes frequency=\"100\""},
    });
}

uint32_t code(const char (&s)[5], bool first_byte_high)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(s[i])) << (first_byte_high ? 24 - 8 * i : 8 * i);
    return value;
}

}  // namespace

// A source with a companion event-stream file holding key frames at 1.0, 2.4 and 7.3 s: every
// codec makes the frame on or after each of them a key frame (those that keep to their own
// interval are restarted there), and no other frame is one but the first, as the decoder and
// the file's index both say. Every frame still decodes close to the source.
TEST_F(zentrel_run, key_frame_events_force_key_frames_in_every_output)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=128x96:rate=5", "9");
    zt::write_text(dir / "in.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                    "\t<keyframe time=\"0:0:1.000\"/>\r\n\t<keyframe time=\"0:0:2.400\"/>\r\n"
                                    "\t<keyframe time=\"0:0:7.300\"/>\r\n</EventStream>\r\n");
    const struct {
        const char* setting;
        const char* format;
        const char quicktime[5];
        const char avi[5];
        const char* made;
        const char* codec;
        const char* depth = "24";
        // FFmpeg's 'rpza' decoder calls every picture a key picture: only the index tells.
        bool decoder_tells = true;
    } rows[] = {
        {"Key H263", "quicktime", "h263", "cvid", "in.mov", "h263"},
        {"Key Sorenson", "quicktime", "SVQ1", "cvid", "in.mov", "svq1"},
        {"Key Cinepak", "quicktime", "cvid", "cvid", "in.mov", "cinepak"},
        // Its encoder repeats unchanged blocks and flags no key frame: restarted at each event.
        {"Key Video", "quicktime", "rpza", "cvid", "in.mov", "rpza", "16", false},
        {"Key MP43", "avi", "cvid", "MP43", "in.avi", "msmpeg4v3"},
        {"Key AVI Cinepak", "avi", "cvid", "cvid", "in.avi", "cinepak"},
    };
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    // One batch carries every setting, each item its own copy of the movie and its events.
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& r : rows) {
        zt::write_text(dir / "home" / "Zentrel Settings" / r.setting,
                       keyframe_setting(r.format, code(r.quicktime, true), code(r.avi, false),
                                        std::strcmp(r.format, "avi") == 0 ? ".avi" : ".mov", r.depth));
        const std::string copy = "k" + std::to_string(items.size() + 1);
        zt::fs::copy_file(dir / "in.mov", dir / (copy + ".mov"));
        zt::fs::copy_file(dir / "in.kxes", dir / (copy + ".kxes"));
        items.emplace_back(copy + ".mov", r.setting);
    }
    zt::fs::create_directories(dir / "out");
    zt::write_text(dir / "jobs.ini", zr::batch_text(items));
    std::string err;
    EXPECT_EQ(run("text jobs.ini", &err), 0) << err;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.setting);
        const zt::fs::path made =
            dir / "out" / zt::fs::path(items[i].first).replace_extension(zt::fs::path(r.made).extension());
        // The codec, and the key frames as the decoder sees them (a picture type I, or a key
        // picture of a codec without picture types) and as the file's index marks them, all
        // from one run of ffprobe: each line begins with its section's name.
        std::string codec;
        std::vector<std::string> decoded, indexed;
        for (const std::string& line :
             mf::lines(mf::probe(made, "-select_streams v:0 -show_entries stream=codec_name:frame=pts_time,key_frame,"
                                       "pict_type:packet=pts_time,flags -of csv=p=1"))) {
            const std::string section = line.substr(0, line.find(','));
            const std::string f = line.substr(std::min(line.size(), section.size() + 1));
            // The codec is the stream's first field; a stream with side data (a display
            // matrix) has more after it.
            if (section == "stream")
                codec = f.substr(0, f.find(','));
            else if (section == "frame" && (contains(f, ",I") || (f.rfind("1,", 0) == 0 && contains(f, ",?"))))
                decoded.push_back(f.substr(f.find(',') + 1, 4));
            else if (section == "packet" && contains(f, ",K"))
                indexed.push_back(f.substr(0, 4));
        }
        EXPECT_EQ(codec, r.codec);
        const std::vector<std::string> expected{"0.00", "1.00", "2.40", "7.40"};
        if (r.decoder_tells) {
            EXPECT_EQ(decoded, expected);
        }
        EXPECT_EQ(indexed, expected);
        // Every frame against the source: a difference frame after a restart refers to the
        // key frame before it. One decoded against the wrong reference falls far below the
        // floor; Cinepak's chroma on these colour bars measures about 24.3 dB.
        std::string stats;
        zt::run("ffmpeg -v error -i " + mf::q(made) + " -i " + mf::q(dir / "in.mov") +
                    " -lavfi '[0:v][1:v]psnr=stats_file=-' -f null - 2>/dev/null",
                &stats);
        const std::vector<std::string> frames = mf::lines(stats);
        EXPECT_EQ(frames.size(), 45u);
        for (const std::string& f : frames) {
            const size_t at = f.find("psnr_avg:");
            ASSERT_NE(at, std::string::npos) << f;
            EXPECT_GT(std::stod(f.substr(at + 9)), 22.0) << f;
        }
    }
}

// A companion event stream with one element the reader refuses (a time whose scale it cannot
// hold) still gives its other key frames; the left-out element is reported, so the run ends
// with 1.
TEST_F(zentrel_run, an_event_stream_keeps_its_good_events_when_one_is_refused)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 4 -an", "testsrc=size=128x96:rate=5", "4");
    zt::write_text(dir / "in.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                    "\t<keyframe time=\"0:0:1.000\"/>\r\n\t<keyframe time=\"0:0:0:-2147483648/-1\"/>\r\n"
                                    "\t<keyframe time=\"0:0:2.400\"/>\r\n</EventStream>\r\n");
    zt::fs::create_directory(dir / "out");
    std::string err;
    // The setting named in the form the settings summary prints it.
    ASSERT_EQ(run("file in.mov 'AVI/AVI 2X CD-ROM' -d out", &err), 1) << err;
    EXPECT_TRUE(contains(err, "An event of the event stream could not be read and was left out; the other events "
                              "are kept.")) << err;
    std::vector<std::string> keys;
    for (const std::string& p : mf::lines(mf::probe(dir / "out" / "in.avi", "-select_streams v:0 -show_entries "
                                                                            "packet=pts_time,flags -of csv=p=0")))
        if (contains(p, ",K"))
            keys.push_back(p.substr(0, 4));
    // The setting's own key frame every second restarts at 2.4.
    EXPECT_EQ(keys, (std::vector<std::string>{"0.00", "1.00", "2.00", "2.40", "3.40"}));
}

// A setting file of an earlier version in the settings folder is converted on its first use
// and encodes with its old values: Cinepak at 320 x 240 and 15 frames a second, IMA 4:1 stereo
// at 11,025 Hz (stored as 11,024 in the old record).
TEST_F(zentrel_run, an_old_setting_file_is_converted_and_encodes_with_its_values)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=320x240:rate=15", "1");
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    zt::fs::create_directories(settings);
    zt::write_text(settings / "Old Clip", "");
    zt::fs::copy_file(zt::fixture("old_settings/old_3056.#res"), settings / "Old Clip.#res");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'Old Clip' -d out", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{"in.qtm"});
    std::string probe;
    zt::run("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels -of "
            "csv=p=0 " + quoted((dir / "out" / "in.qtm").string()),
            &probe);
    EXPECT_EQ(probe, "cinepak,320,240,15/1\nadpcm_ima_qt,11025,2,0/0\n");
    EXPECT_TRUE(decodes_cleanly(dir / "out" / "in.qtm"));
    EXPECT_FALSE(zt::fs::exists(settings / "Old Clip.#res"));
    EXPECT_NE(zt::read_text(settings / "Old Clip").find("Old Clip Title"), std::string::npos);
}

// A damaged old setting file is refused with a message and left as it was.
TEST_F(zentrel_run, a_damaged_old_setting_file_is_refused_and_kept)
{
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    zt::fs::create_directories(settings);
    std::vector<uint8_t> damaged = zt::read_file(zt::fixture("old_settings/old_5112.#res"));
    damaged.resize(damaged.size() / 2);
    zt::write_text(settings / "Damaged", "");
    zt::write_file(settings / "Damaged.#res", damaged);
    std::string err;
    EXPECT_EQ(run("summary Damaged", &err), 1);
    EXPECT_TRUE(contains(err, "\"Damaged\" could not be read")) << err;
    EXPECT_EQ(zt::read_file(settings / "Damaged.#res"), damaged);
    EXPECT_EQ(zt::read_text(settings / "Damaged"), "");
}

// The summaries of every stock setting, in every category, short and long, as the command
// line prints them on a first start.
TEST_F(zentrel_run, the_summaries_of_the_stock_settings_are_as_reviewed)
{
    std::string err;
    std::string out;
    ASSERT_EQ(run("summary", &err, &out), 0) << err;
    const zt::fs::path golden = zt::fixture("settings/stock_summaries.txt");
    if (std::getenv("ZENTREL_UPDATE_GOLDEN"))
        zt::write_text(golden, out);
    EXPECT_EQ(out, zt::read_text(golden)) << "differs from " << golden;

    // A RealMedia setting names its codecs, those this build's engine lacks too.
    std::string real;
    ASSERT_EQ(run("summary 'Real 28k stream'", &err, &real), 0) << err;
    EXPECT_TRUE(contains(real, "\n5\tRealVideo 3.0 (RV30, not installed) at 12 kbit/s")) << real;
    EXPECT_TRUE(contains(real, "\n8\tRealAudio Voice (sipr, not installed)\n")) << real;

    // The "category/name" form the summary prints names that setting again (in any case).
    const size_t from = out.find("[AVI/AVI 2X CD-ROM]\n");
    ASSERT_NE(from, std::string::npos);
    const std::string section = out.substr(from + std::strlen("[AVI/AVI 2X CD-ROM]\n"),
                                           out.find("\n[", from) + 1 - from - std::strlen("[AVI/AVI 2X CD-ROM]\n"));
    std::string one;
    ASSERT_EQ(run("summary 'avi/AVI 2X CD-ROM'", &err, &one), 0) << err;
    EXPECT_EQ(one, "[AVI 2X CD-ROM]\n" + section);
}

// The program's own start-up fills every slot of every hook table, or the slot is on the list
// of slots that wait for a part still to be built; start-up with one of its steps left out
// leaves that step's slots empty, and the check names them.
TEST_F(zentrel_run, start_up_fills_every_hook_slot_or_names_what_it_waits_for)
{
    std::string err;
    EXPECT_EQ(run("", &err, nullptr, "ZENTREL_CHECK_WIRING=1"), 0) << err;
    EXPECT_FALSE(contains(err, "wiring:")) << err;

    const struct {
        const char* step;
        const char* empty_slot;
    } left_out[] = {
        {"batch_install_services", "engine_source.present is empty"},
        {"app_engine_ui_install", "engine_ui.add_setting_name is empty"},
        {"qt_backend_install", "output_backends.QuickTime is empty"},
        {"still_backend_install", "process_whole_job_hooks.run_still is empty"},
        {"engine_video_path_install", "engine_stages.video_start is empty"},
        {"win_process_batch_install", "app_batch.start is empty"},
        {"win_process_window_install", "batch_window.set_title is empty"},
        {"app_source_classes_install", "file_mapper_install_maker.directshow is empty"},
        {"app_install_settings_services", "settings_summary_services.format_info is empty"},
        {"ditem_table_init", "shell_dialog_services.pump is empty"},
        {"app_lists_install", "batch_list_services.raise_event is empty"},
        {"app_window_dc_install", "gdi_window_services.port_of is empty"},
        {"prefs_dialog_install", "app_windows.prefs_dialog is empty"},
        {"win_events_join_input", "win_events.input_open is empty"},
    };
    for (const auto& c : left_out) {
        EXPECT_EQ(run("", &err, nullptr, std::string("ZENTREL_CHECK_WIRING=without:") + c.step), 1) << c.step;
        EXPECT_TRUE(contains(err, c.empty_slot)) << c.step << "\n" << err;
    }
}

// With the preference that adds the setting's name to output names, a command-line job names
// its output after the source, "_", the setting and the setting's suffix.
TEST_F(zentrel_run, the_setting_name_preference_names_the_output_after_the_setting)
{
    movie("in.mov");
    zt::fs::create_directory(dir / "first");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov Untitled -d first", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "first"), std::vector<std::string>{"in.mov"});

    // The preferences record is stored raw (its 'Pref' little-endian): the byte at 611 turns
    // the name on.
    const zt::fs::path prefs = dir / "home" / "Zentrel 5 VO Prefs";
    std::string bytes = zt::read_text(prefs);
    ASSERT_GT(bytes.size(), 611u);
    ASSERT_EQ(bytes.substr(0, 4), "ferP");
    bytes[611] = 1;
    zt::write_text(prefs, bytes);
    ASSERT_EQ(run("file in.mov Untitled -d out", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), std::vector<std::string>{"in_Untitled.mov"});
}

// "-qtserver" and "-wmserver" each reach the pages of their own format: the QuickTime page
// streams from the QuickTime server, the ASX redirector of an "asf" output names the Windows
// Media server, and neither names the other's; the streaming page's stand-in movie for older
// players is written beside the QuickTime page.
TEST_F(zentrel_run, each_streaming_server_reaches_the_pages_of_its_own_format)
{
    movie("in.mov");
    settings_record setting;
    set_curr_deflt(setting);
    setting.option_set(1, 14, 1);  // the page
    setting.option_set(1, 6, 1);   // prepared for a streaming server
    save_setting(setting, "Streamed");

    save_setting(asf_setting(), "Windows");

    const std::string servers = " -qtserver rtsp://qt.example.org/dir/ -wmserver mms://wm.example.org/media/";
    zt::fs::create_directory(dir / "qt");
    zt::fs::create_directory(dir / "wm");
    std::string err;
    ASSERT_EQ(run("file in.mov Streamed -d qt" + servers, &err), 0) << err;
    ASSERT_EQ(run("file in.mov Windows -d wm" + servers, &err), 0) << err;

    const std::string page = zt::read_text(dir / "qt" / "in.html");
    EXPECT_TRUE(contains(page, "QTSRC=\"rtsp://qt.example.org/dir/in.mov\"")) << page;
    EXPECT_FALSE(contains(page, "wm.example.org")) << page;
    const std::string asx = zt::read_text(dir / "wm" / "in.wvx");
    EXPECT_TRUE(contains(asx, "href=\"mms://wm.example.org/media/in.asf\"")) << asx;
    EXPECT_FALSE(contains(asx, "qt.example.org")) << asx;
    EXPECT_TRUE(zt::fs::exists(dir / "wm" / "in.asf"));

    // The page's stand-in for older players lies beside it: the application's 'HIND' 128
    // movie, which ffmpeg reads.
    const zt::fs::path stand_in = dir / "qt" / "QuickTime4_Required.mov";
    EXPECT_TRUE(contains(page, "<EMBED SRC=\"QuickTime4_Required.mov\"")) << page;
    std::string dump;
    ASSERT_EQ(zt::run("'" + (zt::bin_dir() / "rescomp").string() + "' --dump '" +
                          (zt::bin_dir() / "zentrel.#res").string() + "'",
                      &dump),
              0);
    const size_t at = dump.find("HIND 128 ");
    ASSERT_NE(at, std::string::npos);
    std::string hex;
    for (size_t i = at; i < dump.size(); ++i) {
        if (dump.compare(i, 2, "$\"") == 0) {
            const size_t close = dump.find('"', i + 2);
            hex += dump.substr(i + 2, close - i - 2);
            i = close;
        } else if (dump[i] == '\n' && dump.compare(i + 1, 2, "  ") != 0 && dump.compare(i + 1, 1, "$") != 0) {
            break;
        }
    }
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    std::vector<uint8_t> resource;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        resource.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(zt::read_file(stand_in), resource);
    EXPECT_TRUE(decodes_cleanly(stand_in));
}

// An "asf" job whose ASX redirector cannot be written (a folder holding a file stands at its
// name) fails and says so, rather than ending as done without it.
TEST_F(zentrel_run, an_asf_job_whose_redirector_cannot_be_written_fails)
{
    movie("in.mov");
    save_setting(asf_setting(), "Windows");
    zt::fs::create_directories(dir / "wm" / "in.wvx");
    zt::write_text(dir / "wm" / "in.wvx" / "keep", "");
    std::string err;
    EXPECT_EQ(run("file in.mov Windows -d wm -wmserver mms://wm.example.org/media/", &err), 1) << err;
    EXPECT_TRUE(contains(err, "was not encoded")) << err;
}

}  // namespace TEST_FILE_NAMESPACE
