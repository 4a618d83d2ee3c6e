// Foreign and damaged sources through the real program: damaged AVIs fail with the file and
// the time and leave nothing; a QuickTime movie with reordered pictures read as an AVI, and a
// GStreamer ASF file whose video starts at 1,000 hours, show every picture at its time; an MP3
// loses its encoder delay and padding as ffmpeg's decode does; a JPEG cut short fails.
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace TEST_FILE_NAMESPACE {

namespace {

class sources_run : public zp::program_run {
protected:
    void SetUp() override
    {
        program_run::SetUp();
        fast_setting();
    }

    // The seconds of "... cannot be read at S seconds" in the run's report, -1 when it says none.
    static double failure_seconds(const std::string& err)
    {
        const std::string mark = " cannot be read at ";
        const size_t at = err.find(mark);
        return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + mark.size());
    }

    // Every picture of the output at its time against ffmpeg's pictures of the source, but
    // the last (see below), and the last no more than one picture on.
    static void expect_pictures_in_place(const std::vector<int>& offsets)
    {
        ASSERT_GT(offsets.size(), 20u);
        for (size_t k = 0; k + 1 < offsets.size(); ++k) EXPECT_EQ(offsets[k], 0) << "output picture " << k;
        EXPECT_GE(offsets.back(), 0);
        EXPECT_LE(offsets.back(), 1);
    }
};

}  // namespace

// An AVI whose middle is zeroed, or that is cut at 60 % (its header still says 100 pictures):
// the job fails with the file and the time the damage starts, exit 1, no output. The file as
// it was made encodes.
TEST_F(sources_run, a_damaged_avi_fails_with_the_file_and_the_time)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i sine=f=300:d=4:sample_rate=22050 "
                       "-c:v mjpeg -q:v 3 -c:a pcm_s16le",
                       "whole.avi"));
    const std::vector<uint8_t> whole = zt::read_file(dir / "whole.avi");
    std::vector<uint8_t> zeroed = whole;
    std::fill(zeroed.begin() + long(zeroed.size() / 2), zeroed.begin() + long(zeroed.size() / 2 + 65536), uint8_t(0));
    zt::write_file(dir / "zeroed.avi", zeroed);
    zt::write_file(dir / "cut.avi", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() * 6 / 10)));

    std::string err;
    ASSERT_EQ(run("file whole.avi Fast -d out", &err), 0) << err;
    EXPECT_EQ(outputs(), std::vector<std::string>{"whole.mov"});
    zt::fs::remove(dir / "out" / "whole.mov");

    const struct {
        const char* name;
        double earliest, latest;  // where the damage lies, in seconds
    } rows[] = {{"zeroed.avi", 1.6, 2.2}, {"cut.avi", 2.2, 2.5}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(run(std::string("file ") + r.name + " Fast -d out", &err), 1) << err;
        EXPECT_TRUE(zp::contains(err, "of \"" + (dir / r.name).string() + "\" cannot be read at ")) << err;
        EXPECT_TRUE(zp::contains(err, " seconds: the file is damaged.")) << err;
        EXPECT_GE(failure_seconds(err), r.earliest) << err;
        EXPECT_LE(failure_seconds(err), r.latest) << err;
        EXPECT_TRUE(outputs().empty()) << outputs().front();
        RecordProperty(r.name, err.substr(err.find("cannot be read at"), 40));
    }
}

// A QuickTime movie of H.264 with B-frames (its edit list starts the media two pictures in)
// named ".avi", so that the DirectShow source reads it: every picture at its own presentation
// time, as the same movie named ".mov" gives them.
TEST_F(sources_run, reordered_pictures_read_as_an_avi_keep_their_presentation_times)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -bf 2 -pix_fmt yuv420p -f mov",
                       "bframes.avi"));
    zt::fs::copy_file(dir / "bframes.avi", dir / "bframes.mov");
    const zp::small_pictures source = zp::pictures_of(dir / "bframes.mov");
    std::vector<int> offsets[2];
    const char* names[2] = {"bframes.avi", "bframes.mov"};
    for (int i = 0; i < 2; ++i) {
        std::string err;
        ASSERT_EQ(run(std::string("file ") + names[i] + " Fast -d out", &err), 0) << err;
        offsets[i] = zp::picture_offsets(source, zp::pictures_of(dir / "out" / "bframes.mov"), 25.0);
        zt::fs::remove(dir / "out" / "bframes.mov");
    }
    expect_pictures_in_place(offsets[0]);
    EXPECT_EQ(offsets[0], offsets[1]);
}

// WMV2 and WMA2 from GStreamer's ASF muxer (ffmpeg puts the video's start at 3,600,000 s):
// encoded, every picture at its time.
TEST_F(sources_run, an_asf_file_from_gstreamer_encodes_with_its_pictures_in_place)
{
    if (!zt::have_program("gst-launch-1.0")) GTEST_SKIP() << "no GStreamer";
    const std::string file = (dir / "muxed.asf").string();
    ASSERT_EQ(zt::run("gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 "
                      "! avenc_wmv2 ! queue ! asfmux name=m ! filesink location=" + zp::quoted(file) +
                      " audiotestsrc num-buffers=90 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_wmav2 "
                      "! queue ! m. >/dev/null 2>&1"),
              0);
    std::string err;
    ASSERT_EQ(run("file muxed.asf Fast -d out", &err), 0) << err;
    ASSERT_EQ(outputs(), std::vector<std::string>{"muxed.mov"});
    std::string streams;
    zt::run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + zp::quoted((dir / "out" / "muxed.mov").string()),
            &streams);
    EXPECT_EQ(streams, "video\naudio\n");
    expect_pictures_in_place(zp::picture_offsets(zp::pictures_of(dir / "muxed.asf"),
                                                 zp::pictures_of(dir / "out" / "muxed.mov"), 25.0));
}

// An MP3 alone, with its LAME header's delay and padding, to 16-bit WAVE at its own rate:
// the samples ffmpeg decodes, from the first, no more and no fewer.
TEST_F(sources_run, an_mp3_loses_its_encoder_delay_and_padding)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i anoisesrc=d=4:c=pink:r=44100:a=0.3 -ac 2 -c:a libmp3lame -b:a 192k", "noise.mp3"));
    std::string err;
    ASSERT_EQ(run("file noise.mp3 \"WAV Redbook (44-16-stereo)\" -d out", &err), 0) << err;
    ASSERT_EQ(outputs(), std::vector<std::string>{"noise.wav"});
    const std::vector<int16_t> source = zp::mono_samples(dir / "noise.mp3", 44100);
    const std::vector<int16_t> output = zp::mono_samples(dir / "out" / "noise.wav", 44100);
    ASSERT_EQ(source.size(), 176400u);
    EXPECT_EQ(output.size(), source.size());
    EXPECT_EQ(zp::sound_lag(source, output, 0, 3000), 0);
    EXPECT_EQ(zp::sound_lag(source, output, 150000, 3000), 0);
    int worst = 0;
    for (size_t i = 0; i < std::min(source.size(), output.size()); ++i)
        worst = std::max(worst, std::abs(int(source[i]) - int(output[i])));
    EXPECT_LE(worst, 1);
}

// A JPEG cut to 15 % of its bytes: the job fails naming the file, and leaves no output; the
// whole JPEG, and one that only lacks its end marker, encode.
TEST_F(sources_run, a_still_whose_decoder_finds_damage_fails_the_job)
{
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=1280x960 -frames:v 1 -q:v 2", "whole.jpg"));
    const std::vector<uint8_t> whole = zt::read_file(dir / "whole.jpg");
    zt::write_file(dir / "cut.jpg", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() * 15 / 100)));
    zt::write_file(dir / "no_end.jpg", std::vector<uint8_t>(whole.begin(), whole.end() - 2));
    std::string err;
    EXPECT_EQ(run("file cut.jpg Fast -d out", &err), 1) << err;
    EXPECT_TRUE(zp::contains(err, "\"" + (dir / "cut.jpg").string() + "\" was not encoded")) << err;
    EXPECT_TRUE(zp::contains(err, "damaged")) << err;
    EXPECT_TRUE(outputs().empty());
    for (const char* name : {"whole.jpg", "no_end.jpg"}) {
        EXPECT_EQ(run(std::string("file ") + name + " Fast -d out", &err), 0) << name << "\n" << err;
    }
    EXPECT_EQ(outputs(), (std::vector<std::string>{"no_end.mov", "whole.mov"}));
}

}  // namespace TEST_FILE_NAMESPACE
