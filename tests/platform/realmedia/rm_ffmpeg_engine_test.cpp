/*
 * Drives the RealMedia build engine through whole encodes and checks the files it makes with
 * ffprobe, ffmpeg and raw header bytes. A job holds the settings, describe hands them to the
 * engine, prepare opens the pass, feed sends pictures and then sound, and end_encoding or
 * cancel_encoding closes it. Errors come back as result codes at each of these steps, so a test
 * can tell where a pass stopped. Each engine test has its own engine and temporary folder; the
 * full-disk test also changes process-wide limits and puts them back.
 */
#include "platform/realmedia/rm_ffmpeg_engine.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// The defaults form a job the engine accepts, so a test changes just the fields it is about and a
// refusal can be traced to that change.
struct job {
    std::string path;
    uint32_t video_code = rm_fourcc("RV20");
    uint32_t audio_code = rm_fourcc("lpcJ");
    uint32_t audio_flavor = 0;
    int32_t width = 320, height = 240;
    int32_t rate = 8000, channels = 1;
    float fps = 15.0f;
    float kbps = 110.0f;
    bool audio = true, video = true;
    int32_t audiences = 1;
    bool perfect_play = true, selective_record = true;
};

// Describes a job the way the RealMedia output does.
void describe(rm_build_engine& e, const job& j, int32_t two_pass = 0)
{
    rm_clip_properties clip;
    clip.title = "Clip title";
    clip.author = "An author";
    clip.copyright = "(c) nobody";
    clip.perfect_play = j.perfect_play;
    clip.selective_record = j.selective_record;
    clip.write_file = true;
    clip.path = j.path;
    e.set_clip_properties(clip);
    e.enable_mime_type(rm_mime_audio, j.audio);
    e.enable_mime_type(rm_mime_video, j.video);
    // A reference to the engine's own settings: the edits below act in place, and clearing drops
    // whatever audiences were listed before.
    rm_target_settings& t = *e.target_settings();
    t.audiences.clear();
    // Audiences are numbered from 0. With j.audiences at 0 the loop adds none, which is how the
    // refusal test gets an empty target.
    for (int32_t i = 0; i < j.audiences; ++i) {
        t.audiences.push_back(i);
        rm_audience& a = *e.audience(i);
        a.kbps = j.kbps;
        a.audio_set = j.audio;
        // The audio code is put into the engine's byte order here, while the video code goes in as
        // it is; swapping one and not the other is intended.
        a.audio_code = rm_engine_order(j.audio_code);
        a.audio_flavor = j.audio_flavor;
        a.video_set = j.video;
        a.video_code = j.video_code;
        a.max_fps = j.fps;
    }
    // Has to follow the loop, since the audience fields are filled in through references before
    // they are applied.
    e.apply_target_settings();
    e.set_audio_format(j.rate, 16, j.channels);
    e.set_video_format(j.width, j.height, j.fps);
    // 0 is a single pass; the two-pass test uses 1 for the analysis and 2 for the final pass.
    e.set_two_pass_mode(two_pass);
}

// Frames of a moving block (bottom-up BGR) and a tone, as the output feeds them.
int32_t feed(rm_build_engine& e, const job& j, int frames, bool audio_last = true)
{
    std::vector<uint8_t> pixels(size_t(j.width) * j.height * 3);
    std::vector<uint8_t> rgba(size_t(j.width) * j.height * 4);
    for (int f = 0; f < frames; ++f) {
        zt::moving_block(rgba.data(), j.width, j.height, f);
        // Drops the first byte of each four-byte pixel and keeps the next three in the order they
        // stand.
        for (size_t p = 0; p < size_t(j.width) * j.height; ++p)
            std::memcpy(&pixels[p * 3], &rgba[p * 4 + 1], 3);
        // Times are cut to whole milliseconds: at 15 fps the frames fall at 0, 66, 133. The first
        // frame is flagged as key and the last as last, so a single frame carries both flags.
        rm_sample s{pixels.data(), int32_t(pixels.size()), uint32_t(f * 1000 / j.fps),
                    uint32_t((f == 0 ? rm_flag_key_frame : 0) | (f == frames - 1 ? rm_flag_last : 0))};
        if (j.video) {
            if (int32_t r = e.encode_video(s))
                return r;
            // Asked after each picture because a failure can surface here even when encode_video
            // accepted the picture.
            if (int32_t r = e.after_frame())
                return r;
        }
    }
    if (j.audio) {
        // One second of a tone in 8,192-byte buffers, the last padded and flagged.
        const int32_t bytes = j.rate * 2 * j.channels;
        // One second of 16-bit samples: 16,000 bytes at 8000 Hz mono, 176,400 at 44100 Hz stereo.
        std::vector<uint8_t> pcm(static_cast<size_t>(bytes));
        // i counts samples across the channels, so dividing by the channel count gives both
        // channels the same value. The sign flips each 20 sample frames, a square wave of 200 Hz
        // at a rate of 8000.
        for (int32_t i = 0; i < bytes / 2; ++i) {
            const int16_t v = int16_t(8000 * ((i / j.channels / 20) % 2 ? 1 : -1));
            std::memcpy(&pcm[size_t(i) * 2], &v, 2);
        }
        // The loop below advances by the size the engine answers, so that size must be above 0.
        int32_t buffer = 0;
        e.audio_buffer_size(&buffer);
        for (int32_t at = 0; at < bytes; at += buffer) {
            // Zero-filled, so what the tone does not reach in the last buffer is silence. With
            // 16,000 bytes and 8,192-byte buffers, the second one holds 7,808 bytes of tone and
            // 384 of silence.
            std::vector<uint8_t> chunk(size_t(buffer), 0);
            std::memcpy(chunk.data(), &pcm[size_t(at)], size_t(std::min(buffer, bytes - at)));
            const bool last = at + buffer >= bytes;
            // The time comes from the byte position: 8,192 bytes into 8000 Hz mono is 512 ms. With
            // audio_last false the sound is left without its closing flag.
            rm_sample s{chunk.data(), buffer, uint32_t(int64_t(at) * 1000 / (j.rate * 2 * j.channels)),
                        last && audio_last ? rm_flag_last : 0u};
            if (int32_t r = e.encode_audio(s))
                return r;
        }
    }
    return rm_ok;
}

// Gives one key=value line per entry, without section wrappers, so tests can search for
// neighbouring lines. The exit status is not looked at; a failed run shows as missing text.
std::string probe(const zt::fs::path& file, const std::string& what)
{
    std::string out;
    zt::run("ffprobe -v error " + what + " -of default=nw=1 '" + file.string() + "'", &out);
    return out;
}

// Reads the big-endian flags word 48 bytes into the PROP chunk, which starts at byte 18. A file
// too short to hold it gives 0xFFFF, which matches none of the values 0 to 3 the tests expect.
uint16_t properties_flags(const zt::fs::path& file)
{
    const std::vector<uint8_t> b = zt::read_file(file);
    return b.size() > 68 ? uint16_t(b[66] << 8 | b[67]) : 0xFFFF;
}

}  // namespace

TEST(rm_ffmpeg_engine, lists_the_codecs_it_can_encode)
{
    ASSERT_TRUE(rm_ffmpeg_engine::usable());
    rm_ffmpeg_engine e;
    std::vector<std::string> audio, video;
    rm_codec_info c;
    // Indexes run from 0 until the engine answers something other than rm_ok; with five audio
    // codecs, index 5 is the first refused.
    for (int32_t i = 0; e.audio_codec(i, &c) == rm_ok; ++i)
        audio.push_back(std::string(c.name) + " " + std::to_string(c.bit_rate) + " " + std::to_string(c.channels) +
                        " " + std::to_string(c.sample_rate));
    for (int32_t i = 0; e.video_codec(i, &c) == rm_ok; ++i)
        video.push_back(c.name);
    EXPECT_EQ(audio, (std::vector<std::string>{"RealAudio 1.0 14.4 kbps 8000 1 8000", "AC-3 32 kbps Mono 32000 1 44100",
                                              "AC-3 64 kbps Stereo 64000 2 44100", "AC-3 96 kbps Stereo 96000 2 44100",
                                              "AC-3 128 kbps Stereo 128000 2 44100"}));
    EXPECT_EQ(video, (std::vector<std::string>{"RealVideo 2.0 (RV20)", "RealVideo 1.0 (RV10)"}));
    // The video loop has overwritten c, so the first audio codec is fetched again before its
    // fields are checked.
    e.audio_codec(0, &c);
    // From the high byte down these are the letters J, c, p, l: lpcJ reversed.
    EXPECT_EQ(c.code, 0x4A63706Cu) << "audio codes come in the engine's byte order";
    EXPECT_EQ(c.min_compatibility, 4u);
    EXPECT_EQ(e.audio_codec(5, &c), rm_no_more);
}

// RealVideo 2 with RealAudio 14.4: ffprobe reads both streams, the tags and every frame,
// 1/15 s apart.
TEST(rm_ffmpeg_engine, writes_a_file_ffmpeg_reads_back)
{
    zt::temp_dir dir;
    job j;
    j.path = (dir / "clip.rm").string();
    rm_ffmpeg_engine e;
    describe(e, j);
    ASSERT_EQ(e.prepare(), rm_ok);
    ASSERT_EQ(feed(e, j, 15), rm_ok);
    int32_t rate = 0;
    // Read while the pass is still open, before end_encoding.
    EXPECT_EQ(e.statistic("videostreams.0.bitrate", &rate), rm_ok);
    EXPECT_GT(rate, 0);
    ASSERT_EQ(e.end_encoding(), rm_ok);

    const std::string streams =
        probe(j.path, "-show_entries stream=codec_name,width,height,sample_rate,channels");
    // The fields are matched as one run of lines, which ties the size to this codec's stream and
    // not to another one.
    EXPECT_NE(streams.find("codec_name=rv20\nwidth=320\nheight=240"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=ra_144\nsample_rate=8000\nchannels=1"), std::string::npos) << streams;
    const std::string tags = probe(j.path, "-show_entries format_tags=title,author,copyright");
    EXPECT_NE(tags.find("title=Clip title"), std::string::npos) << tags;
    EXPECT_NE(tags.find("author=An author"), std::string::npos) << tags;
    EXPECT_NE(tags.find("copyright=(c) nobody"), std::string::npos) << tags;
    std::string times;
    zt::run("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" + j.path + "'", &times);
    // Three times of eight characters and the two line breaks between them make 26.
    EXPECT_EQ(times.substr(0, 26), "0.000000\n0.066000\n0.133000");  // 1/15 s apart, in ms
    std::string frames;
    // Counting makes ffprobe decode the stream, so this shows that the frames can be read and not
    // just that packets exist.
    zt::run("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
                j.path + "'",
            &frames);
    EXPECT_EQ(frames, "15\n");
    // Selective record is bit 0 and perfect play bit 1; both are on by default, giving 3.
    EXPECT_EQ(properties_flags(j.path), 3);
}

// AC-3 stereo with RealVideo 1 at a size of sixteens.
TEST(rm_ffmpeg_engine, ac3_with_realvideo_1)
{
    zt::temp_dir dir;
    job j;
    j.path = (dir / "ac3.rm").string();
    j.video_code = rm_fourcc("RV10");
    j.width = 176;
    j.height = 144;
    j.audio_code = rm_fourcc("dnet");
    // Flavor 1 goes with the stereo 44100 Hz format set below; flavor 9 is refused in the next
    // test.
    j.audio_flavor = 1;
    j.rate = 44100;
    j.channels = 2;
    j.kbps = 200;
    rm_ffmpeg_engine e;
    describe(e, j);
    ASSERT_EQ(e.prepare(), rm_ok);
    ASSERT_EQ(feed(e, j, 5), rm_ok);
    ASSERT_EQ(e.end_encoding(), rm_ok);
    const std::string streams = probe(j.path, "-show_entries stream=codec_name,sample_rate,channels,width");
    EXPECT_NE(streams.find("codec_name=rv10\nwidth=176"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=ac3\nsample_rate=44100\nchannels=2"), std::string::npos) << streams;
    std::string err;
    // The decoder can report damage and still exit with 0, so the error text is captured and
    // checked as well as the status.
    EXPECT_EQ(zt::run("ffmpeg -v error -i '" + j.path + "' -f null - 2>&1", &err), 0);
    EXPECT_EQ(err, "");
}

// What the engine cannot build is refused at prepare, and no file is made.
TEST(rm_ffmpeg_engine, refuses_what_it_cannot_encode)
{
    // The change is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct row {
        const char* what;
        void (*change)(job&);
        int32_t result;
    };
    // Each row spoils one aspect of the default job. For RV10 the size must be made of sixteens:
    // 120 is seven and a half of them, while the 176 x 144 used above is 11 by 9.
    const row rows[] = {
        {"RV30", [](job& j) { j.video_code = rm_fourcc("RV30"); }, rm_bad_codec},
        {"RV40", [](job& j) { j.video_code = rm_fourcc("RV40"); }, rm_bad_codec},
        {"cook", [](job& j) { j.audio_code = rm_fourcc("cook"); }, rm_bad_codec},
        {"sipr", [](job& j) { j.audio_code = rm_fourcc("sipr"); }, rm_bad_codec},
        {"AC-3 flavor 9", [](job& j) { j.audio_code = rm_fourcc("dnet"); j.audio_flavor = 9; }, rm_bad_codec},
        {"322 x 240 RV20", [](job& j) { j.width = 322; }, rm_bad_size},
        {"160 x 120 RV10", [](job& j) { j.video_code = rm_fourcc("RV10"); j.width = 160; j.height = 120; }, rm_bad_size},
        {"no audience", [](job& j) { j.audiences = 0; }, rm_bad_target},
        {"two audiences", [](job& j) { j.audiences = 2; }, rm_bad_target},
        {"no frame rate", [](job& j) { j.fps = 0.0f; }, rm_bad_target},
    };
    zt::temp_dir dir;
    for (const row& r : rows) {
        job j;
        j.path = (dir / "refused.rm").string();
        r.change(j);
        // A new engine for each row, so nothing from an earlier refusal can affect the next
        // answer.
        rm_ffmpeg_engine e;
        describe(e, j);
        EXPECT_EQ(e.prepare(), r.result) << r.what;
        EXPECT_FALSE(zt::fs::exists(j.path)) << r.what;
        // A refused prepare leaves no pass open, so a picture sent afterwards is turned away
        // before its empty sample could matter.
        EXPECT_EQ(e.encode_video(rm_sample{}), rm_no_interface) << r.what;
    }
}

// Perfect play and selective record reach the properties header's flags, in each combination.
TEST(rm_ffmpeg_engine, properties_flags_follow_the_clip)
{
    zt::temp_dir dir;
    for (int combo = 0; combo < 4; ++combo) {
        job j;
        j.path = (dir / ("flags" + std::to_string(combo) + ".rm")).string();
        // The two low bits of combo are laid out like the header's flags, so the number itself is
        // the expected value: 2 means perfect play without selective record.
        j.selective_record = combo & 1;
        j.perfect_play = combo & 2;
        j.video = false;
        rm_ffmpeg_engine e;
        describe(e, j);
        ASSERT_EQ(e.prepare(), rm_ok);
        // Zero frames skip the picture loop, leaving the second of sound to fill this audio-only
        // file.
        ASSERT_EQ(feed(e, j, 0), rm_ok);
        ASSERT_EQ(e.end_encoding(), rm_ok);
        EXPECT_EQ(properties_flags(j.path), combo) << combo;
        const std::vector<uint8_t> bytes = zt::read_file(j.path);
        EXPECT_EQ(std::string(bytes.begin() + 18, bytes.begin() + 22), "PROP");
    }
}

// An analysis pass writes nothing; the final pass uses its statistics.
TEST(rm_ffmpeg_engine, two_pass_analysis_writes_no_file)
{
    zt::temp_dir dir;
    job j;
    j.path = (dir / "two.rm").string();
    j.audio = false;
    rm_ffmpeg_engine e;
    describe(e, j, 1);
    ASSERT_EQ(e.prepare(), rm_ok);
    ASSERT_EQ(feed(e, j, 10), rm_ok);
    ASSERT_EQ(e.end_encoding(), rm_ok);
    EXPECT_FALSE(zt::fs::exists(j.path));
    // Only the mode changes. The same engine is kept, because it holds the analysis as well as the
    // clip and formats set by describe.
    e.set_two_pass_mode(2);
    ASSERT_EQ(e.prepare(), rm_ok);
    // The same frame count and job as in the analysis, so the statistics line up with the pictures
    // frame by frame.
    ASSERT_EQ(feed(e, j, 10), rm_ok);
    ASSERT_EQ(e.end_encoding(), rm_ok);
    EXPECT_NE(probe(j.path, "-show_entries stream=codec_name").find("rv20"), std::string::npos);
}

// A full disk: the first failed write is answered after the frame or at the end, never
// reported as done.
TEST(rm_ffmpeg_engine, a_full_disk_fails_the_pass)
{
    zt::temp_dir dir;
    job j;
    j.path = (dir / "full.rm").string();
    // A high rate helps the output outgrow the small limit set below.
    j.kbps = 2000;
    rm_ffmpeg_engine e;
    describe(e, j);
    // By default this signal ends the process when a file passes its size limit; ignored, the
    // write fails with an error the engine can report.
    void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, to 4,096 bytes. The hard limit stays, so the old value can
    // be restored without privileges.
    small.rlim_cur = 4 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    // Results are kept and not asserted here: a failed ASSERT would leave the test with the limit
    // and signal still changed.
    int32_t result = e.prepare();
    if (result == rm_ok)
        result = feed(e, j, 30);
    // Called whatever came before, and while the limit still holds, so data written at the close
    // meets it too.
    const int32_t ended = e.end_encoding();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    // Buffering decides when the failed write comes to light, so either place may report it.
    EXPECT_TRUE(result == rm_write_failed || ended == rm_write_failed) << result << " " << ended;
}

// Cancelling partway through has to take back the file that the pass had begun.
TEST(rm_ffmpeg_engine, cancel_removes_the_file)
{
    zt::temp_dir dir;
    job j;
    j.path = (dir / "cancel.rm").string();
    rm_ffmpeg_engine e;
    describe(e, j);
    ASSERT_EQ(e.prepare(), rm_ok);
    // The third picture carries the last flag but the sound does not, so the audio stream is still
    // open at the cancel.
    ASSERT_EQ(feed(e, j, 3, false), rm_ok);
    EXPECT_EQ(e.cancel_encoding(), rm_ok);
    EXPECT_FALSE(zt::fs::exists(j.path));
}

// The decoded frames reach a registered preview sink, bottom-up at the output size.
TEST(rm_ffmpeg_engine, preview_sink_gets_decoded_frames)
{
    // Counts the calls and keeps the latest size; the pixels themselves are not examined.
    struct sink : rm_preview_sink {
        int frames = 0, width = 0, height = 0;
        int32_t preview(const uint8_t*, int32_t w, int32_t h) override
        {
            ++frames;
            width = w;
            height = h;
            return 0;
        }
    } s;
    zt::temp_dir dir;
    job j;
    j.path = (dir / "preview.rm").string();
    j.audio = false;
    rm_ffmpeg_engine e;
    // Registered before prepare so that the first picture is seen too. The sink is declared before
    // the engine and therefore outlives it.
    e.register_preview(&s, 0);
    describe(e, j);
    ASSERT_EQ(e.prepare(), rm_ok);
    ASSERT_EQ(feed(e, j, 4), rm_ok);
    ASSERT_EQ(e.end_encoding(), rm_ok);
    e.unregister_preview(&s);
    EXPECT_EQ(s.frames, 4);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 240);
}

// Pictures given as full-range 4:2:0 planes come back as given: each sample within a few
// levels once decoded and brought back to full range (top row first, U and V in their places,
// the range converted), and a picture whose frame slot is taken is passed over as a packed one is.
TEST(rm_ffmpeg_engine, pictures_given_as_planes_come_back_as_given)
{
    zt::temp_dir dir;
    job j;
    j.path = (dir / "planes.rm").string();
    j.audio = false;
    // A generous rate keeps coding losses small enough for the tight limits at the end.
    j.kbps = 4000.0f;
    rm_ffmpeg_engine e;
    ASSERT_TRUE(e.takes_planes());
    describe(e, j);
    ASSERT_EQ(e.prepare(), rm_ok);
    const int32_t w = j.width, h = j.height;
    // U and V are halved both ways: 76,800 bytes of luma and 19,200 for each colour plane at 320 x
    // 240.
    std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(size_t(w) * h), std::vector<uint8_t>(size_t(w / 2) * h / 2),
                                      std::vector<uint8_t>(size_t(w / 2) * h / 2)};
    // Smooth ramps the codec keeps: luma down the rows and across, U across, V down; darkest
    // luma 10 (below the video range, so a missed range conversion shows).
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            planes[0][size_t(y) * w + x] = uint8_t(10 + x * 120 / w + y * 100 / h);
    // U rises from 40 to 199 across and V falls from 220 to 62 down the rows, so swapped planes or
    // flipped rows would miss by far more than the limits.
    for (int32_t y = 0; y < h / 2; ++y)
        for (int32_t x = 0; x < w / 2; ++x) {
            planes[1][size_t(y) * (w / 2) + x] = uint8_t(40 + x * 160 / (w / 2));
            planes[2][size_t(y) * (w / 2) + x] = uint8_t(220 - y * 160 / (h / 2));
        }
    rm_planes given;
    // The structure only points into the vectors, whose rows are packed without padding, so they
    // must stay alive and unmoved while encoding.
    for (int i = 0; i < 3; ++i) {
        given.data[i] = planes[i].data();
        given.stride[i] = i == 0 ? w : w / 2;
    }
    // Three pictures 1/15 s apart and one 10 ms after the second (its slot is taken).
    for (uint32_t ms : {0u, 66u, 76u, 133u}) {
        // In fifteenths of a second 66 ms is 0.99 and 76 ms is 1.14, both nearest to 1, while 133
        // ms is 1.995, nearest to 2. The picture passed over is still answered with rm_ok.
        ASSERT_EQ(e.encode_video_planes(given, ms, rm_flag_key_frame | (ms == 133 ? rm_flag_last : 0)), rm_ok);
        ASSERT_EQ(e.after_frame(), rm_ok);
    }
    ASSERT_EQ(e.end_encoding(), rm_ok);
    std::string decoded;
    // Error text is not merged into the output here, as it would mix with the raw picture bytes.
    ASSERT_EQ(zt::run("ffmpeg -v error -i '" + j.path + "' -f rawvideo -pix_fmt yuvj420p -", &decoded), 0);
    const size_t picture = size_t(w) * h * 3 / 2;
    ASSERT_EQ(decoded.size(), picture * 3) << "three frames, the one at a taken slot passed over";
    for (size_t f = 0; f < 3; ++f) {
        size_t at = f * picture;
        for (int i = 0; i < 3; ++i) {
            double error = 0;
            int worst = 0;
            for (uint8_t v : planes[i]) {
                // The cast to uint8_t comes first because char may be signed: a sample of 200
                // would otherwise read as -56.
                const int d = std::abs(int(uint8_t(decoded[at++])) - int(v));
                error += d;
                worst = std::max(worst, d);
            }
            SCOPED_TRACE("frame " + std::to_string(f) + " plane " + std::to_string(i));
            // The mean catches a small shift over the whole plane, such as a wrong range; the
            // worst case catches local damage.
            EXPECT_LT(error / double(planes[i].size()), 1.5);
            EXPECT_LE(worst, 8);
        }
    }
}

// The list is a run of null-terminated strings closed by an empty one. A block without that ending
// is refused, and the refusal also empties the list stored before.
TEST(rm_engine, dll_access_path_list)
{
    const char block[] = "DT_Plugins=/a/\0DT_Codecs=/a/\0\0";
    EXPECT_EQ(rm_set_dll_access_path(block, int32_t(sizeof block)), rm_ok);
    EXPECT_EQ(rm_dll_access_paths(), (std::vector<std::string>{"DT_Plugins=/a/", "DT_Codecs=/a/"}));
    const char unended[] = {'A', '=', 'b'};
    EXPECT_EQ(rm_set_dll_access_path(unended, 3), rm_fail);
    EXPECT_TRUE(rm_dll_access_paths().empty());
}

}  // namespace TEST_FILE_NAMESPACE
