// The QuickTime-to-AVI conversion on movies made by ffmpeg: stored video copied bit for bit,
// sound as PCM (decoded when the movie compresses it) or IMA ADPCM, the interleaving rhythm,
// the frame-rate question and the conversion's errors.
#include "output/avi/avi_convert.h"
#include "output/avi/avi_qt.h"

#include "base/error_hook.h"
#include "platform/toolbox/tb_byte_order.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using zt::run;

tb_fsspec spec_of(const std::string& path)
{
    tb_fsspec file_spec{};
    tb_make_fsspec_path(path.c_str(), &file_spec);
    return file_spec;
}

std::string out_of(const std::string& command)
{
    std::string out;
    run(command, &out);
    return out;
}

// A movie made by ffmpeg from its test sources; `audio` is the codec and its options.
void make_movie(const std::string& path, const std::string& video, const std::string& audio, double seconds = 2.0,
                bool noise = true)
{
    std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10";
    if (!audio.empty())
        cmd += noise ? " -f lavfi -i 'sine=f=440:sample_rate=22050,aeval=val(0)*0.9+0.05*random(1)'"
                     : " -f lavfi -i 'sine=f=440:sample_rate=22050'";
    cmd += " -t " + std::to_string(seconds) + " " + video;
    if (!audio.empty())
        cmd += " " + audio;
    cmd += " -video_track_timescale 600 '" + path + "'";
    ASSERT_EQ(run(cmd), 0) << cmd;
}

std::string video_md5(const std::string& path)
{
    // Compared as decoded pictures in one pixel layout: AVI stores raw pictures as BGR.
    return out_of("ffmpeg -v error -i '" + path + "' -map 0:v -pix_fmt rgb24 -f framemd5 - | grep -v '^#'| cut -d, -f6");
}

std::string audio_md5(const std::string& path, const std::string& limit = "")
{
    return out_of("ffmpeg -v error -i '" + path + "' -map 0:a -c:a pcm_s16le " + limit + " -f md5 -");
}

struct movie_holder {
    qt_movie movie = nullptr;
    explicit movie_holder(const std::string& path)
    {
        tb_fsspec file_spec = spec_of(path);
        EXPECT_EQ(avi_qt_open_movie(&file_spec, &movie), 0);
    }
    ~movie_holder() { avi_qt_dispose_movie(movie); }
};

bool g_answer_no = false;
int g_questions = 0;
// Counts the frame-rate questions; the writer's codec question ('jpeg' is not an AVI
// handler it knows) is answered yes.
bool question(int16_t code, const char*)
{
    if (code != 10102)
        return false;
    ++g_questions;
    return g_answer_no;
}

}  // namespace

// Copies: the video framemd5 and the decoded sound equal the source's, for several stored
// codecs and interleave types.
TEST(avi_convert_test, copies_video_and_sound_from_movies)
{
    struct row {
        const char* name;
        std::string video, audio;
        int16_t interleave;
        const char* vcodec;
        const char* acodec;
        int bits;
    };
    const row rows[] = {
        {"mjpeg_twos", "-c:v mjpeg -q:v 5", "-c:a pcm_s16be -ac 2", 1, "mjpeg", "pcm_s16le", 16},
        {"cinepak_twos_second", "-c:v cinepak", "-c:a pcm_s16be -ac 1", 3, "cinepak", "pcm_s16le", 16},
        {"raw_u8_half", "-c:v rawvideo -pix_fmt rgb24", "-c:a pcm_u8 -ac 1", 2, "rawvideo", "pcm_u8", 8},
        // Compressed sound is stored as the PCM its header claims.
        {"ima4_as_pcm", "-c:v mjpeg", "-c:a adpcm_ima_qt -ac 1", 1, "mjpeg", "pcm_s16le", 16},
        {"video_only", "-c:v mjpeg", "", 0, "mjpeg", nullptr, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zt::temp_dir dir;
        const std::string in = (dir / "in.mov").string();
        const std::string out = (dir / "out.avi").string();
        make_movie(in, r.video, r.audio);
        {
            movie_holder m(in);
            const tb_fsspec target = spec_of(out);
            ASSERT_EQ(avi_convert_movie(r.acodec ? m.movie : nullptr, m.movie, &target, r.interleave, false), 0);
        }
        EXPECT_EQ(out_of("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
        const std::string probe = out_of("ffprobe -v error -count_frames -show_entries "
                                         "stream=codec_name,width,height,nb_read_frames,r_frame_rate,sample_rate,"
                                         "bits_per_sample -of compact=p=0 '" + out + "'");
        EXPECT_NE(probe.find(std::string(r.vcodec) + "|width=64|height=48"), std::string::npos) << probe;
        EXPECT_NE(probe.find("r_frame_rate=10/1"), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=20"), std::string::npos) << probe;
        EXPECT_EQ(video_md5(out), video_md5(in));
        if (r.acodec) {
            EXPECT_NE(probe.find(std::string(r.acodec) + "|sample_rate=22050"), std::string::npos) << probe;
            // Compressed sound's last packet reaches past the track's end: the track's span counts.
            EXPECT_EQ(audio_md5(out, "-t 1.99"), audio_md5(in, "-t 1.99"));
            if (std::string(r.name) != "ima4_as_pcm") {
                EXPECT_EQ(audio_md5(out), audio_md5(in));
            }
        } else {
            EXPECT_EQ(probe.find("sample_rate"), std::string::npos) << probe;
        }
    }
}

// Interleave types set the header's flags and rhythm: one record a turn with 0.75 s of sound
// ahead, or one-second chunks eleven seconds ahead.
TEST(avi_convert_test, interleave_rhythm_in_the_file)
{
    zt::temp_dir dir;
    const std::string in = (dir / "in.mov").string();
    make_movie(in, "-c:v mjpeg", "-c:a pcm_s16be -ac 1", 2.0);
    struct row {
        int16_t type;
        uint32_t flags;
        uint32_t initial;
        bool records;
    };
    // Ten frames a second in the movie's 1000 units: 0.75 s is 7 frames ahead.
    for (const row& r : {row{1, 0x110, 7, true}, row{3, 0x10, 7, false}, row{-4, 0x110, 7, true}}) {
        SCOPED_TRACE(r.type);
        const std::string out = (dir / ("out" + std::to_string(r.type) + ".avi")).string();
        {
            movie_holder m(in);
            const tb_fsspec target = spec_of(out);
            ASSERT_EQ(avi_convert_movie(m.movie, m.movie, &target, r.type, false), 0);
        }
        const std::vector<uint8_t> bytes = zt::read_file(out);
        ASSERT_GT(bytes.size(), 2048u);
        // The main header follows "avih" and its size.
        size_t at = 0;
        while (at + 4 < bytes.size() && std::string(bytes.begin() + at, bytes.begin() + at + 4) != "avih")
            ++at;
        EXPECT_EQ(get_le32(&bytes[at + 8]), 100000u);
        EXPECT_EQ(get_le32(&bytes[at + 8 + 12]), r.flags);
        EXPECT_EQ(get_le32(&bytes[at + 8 + 16]), 20u);  // video frames only
        EXPECT_EQ(get_le32(&bytes[at + 8 + 20]), r.initial);
        const bool has_records = std::search(bytes.begin(), bytes.end(), "rec ", "rec " + 4) != bytes.end();
        EXPECT_EQ(has_records, r.records);
        EXPECT_EQ(audio_md5(out), audio_md5(in));
    }
}

// With the IMA option, 16-bit sound becomes IMA ADPCM blocks that ffmpeg decodes close to
// the source.
TEST(avi_convert_test, ima_option_encodes_sound)
{
    zt::temp_dir dir;
    const std::string in = (dir / "in.mov").string();
    const std::string out = (dir / "out.avi").string();
    make_movie(in, "-c:v mjpeg", "-c:a pcm_s16be -ac 1", 2.0, false);
    {
        movie_holder m(in);
        const tb_fsspec target = spec_of(out);
        ASSERT_EQ(avi_convert_movie(m.movie, m.movie, &target, 1, true), 0);
    }
    const std::string probe =
        out_of("ffprobe -v error -select_streams a -show_entries stream=codec_name,block_align -of compact=p=0 '" + out + "'");
    EXPECT_NE(probe.find("adpcm_ima_wav"), std::string::npos) << probe;
    const std::string a = (dir / "a.raw").string();
    const std::string b = (dir / "b.raw").string();
    ASSERT_EQ(run("ffmpeg -v error -i '" + in + "' -map 0:a -f s16le '" + a + "'"), 0);
    ASSERT_EQ(run("ffmpeg -v error -i '" + out + "' -map 0:a -f s16le '" + b + "'"), 0);
    const std::vector<uint8_t> x = zt::read_file(a);
    const std::vector<uint8_t> y = zt::read_file(b);
    ASSERT_GE(y.size(), x.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i + 1 < x.size(); i += 2) {
        const double s = int16_t(get_le16(&x[i]));
        const double t = int16_t(get_le16(&y[i]));
        signal += s * s;
        noise += (s - t) * (s - t);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 35.0);

    // IMA takes uncompressed 16-bit sound only; other sound fails before a file is made.
    const std::string in2 = (dir / "in2.mov").string();
    const std::string out2 = (dir / "out2.avi").string();
    make_movie(in2, "-c:v mjpeg", "-c:a adpcm_ima_qt -ac 1", 1.0);
    movie_holder m(in2);
    const tb_fsspec target = spec_of(out2);
    EXPECT_EQ(avi_convert_movie(m.movie, m.movie, &target, 1, true), 10100);
    EXPECT_FALSE(zt::fs::exists(out2));
}

// Ten 40 ms and two 20 ms frames after the first: the user is asked; "no" cancels before a
// file is made.
TEST(avi_convert_test, frame_rate_question)
{
    zt::temp_dir dir;
    const std::string in = (dir / "in.mov").string();
    const std::string out = (dir / "out.avi").string();
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 13 -fps_mode passthrough "
                  "-vf \"settb=1/1000,setpts='if(lt(N,8),N*40,if(lt(N,9),300,(N-9)*40+320))/(1000*TB)'\" -enc_time_base 1/1000 -c:v mjpeg "
                  "-video_track_timescale 600 '" + in + "'"),
              0);
    error_question_install(question);
    for (bool no : {true, false}) {
        SCOPED_TRACE(no);
        g_answer_no = no;
        g_questions = 0;
        movie_holder m(in);
        const tb_fsspec target = spec_of(out);
        avi_convert converter;
        int16_t code = 0;
        try {
            converter.convert(nullptr, m.movie, &target, avi_convert_interleave_options(1, false));
        } catch (const riff_util::riff_error& e) {
            code = e.code;
        }
        EXPECT_EQ(g_questions, 1);
        EXPECT_EQ(code, no ? 10101 : 0);
        EXPECT_EQ(zt::fs::exists(out), !no);
        EXPECT_EQ(converter.frame_duration_found(), 40);  // the movie counts 1000 units a second
    }
    error_question_install(nullptr);
}

TEST(avi_convert_test, conversion_errors)
{
    zt::temp_dir dir;
    const std::string sound = (dir / "sound.mov").string();
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i sine=sample_rate=8000 -t 1 -c:a pcm_s16be '" + sound + "'"), 0);
    const std::string out = (dir / "out.avi").string();
    const tb_fsspec target = spec_of(out);
    movie_holder m(sound);
    EXPECT_EQ(avi_convert_movie(m.movie, m.movie, nullptr, 1, false), 10103);
    EXPECT_EQ(avi_convert_movie(nullptr, nullptr, &target, 1, false), 10104);
    // A "video" movie without video: nothing is made.
    EXPECT_EQ(avi_convert_movie(m.movie, m.movie, &target, 1, false), 10106);
    EXPECT_FALSE(zt::fs::exists(out));
    // Sound only: one stream and a pseudo rate of 15 frames per second.
    ASSERT_EQ(avi_convert_movie(m.movie, nullptr, &target, 1, false), 0);
    EXPECT_EQ(out_of("ffprobe -v error -show_entries stream=codec_name,sample_rate -of compact=p=0 '" + out + "'"),
              "codec_name=pcm_s16le|sample_rate=8000\n");
    EXPECT_EQ(audio_md5(out), audio_md5(sound));
    // A file that cannot be written: an error, never success.
    const tb_fsspec nowhere = spec_of((dir / "no/such/out.avi").string());
    EXPECT_NE(avi_convert_movie(m.movie, nullptr, &nowhere, 1, false), 0);
}

}  // namespace TEST_FILE_NAMESPACE
