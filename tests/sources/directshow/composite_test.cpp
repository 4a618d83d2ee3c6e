// A composite of an AVI file and a WAVE file, made by the file mapper as the program makes it:
// video from the one, sound from the other, its name and length, in and out points passed to
// the children in their own units, and its life cycle (analysed, unanalysed, analysed again,
// destroyed while analysed or initialised) clean under the sanitizers.
#include "sources/directshow/ds_fixtures.h"

#include "framework/composite_source.h"
#include "framework/qvr_win_file_mapper.h"
#include "framework/time_audio.h"
#include "sources/directshow/ds_wiring.h"

#include <gtest/gtest.h>

#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

// A sound track whose length is unknown (-1).
class unknown_length_sound : public time_audio {
public:
    const char* get_compression_name() override { return "none"; }
    int16_t get_num_channels() override { return 1; }
    int32_t get_num_samples(int16_t) override { return -1; }
    int32_t get_rate(int16_t) override { return 8000; }
    int16_t get_sample_size() override { return 16; }
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream&) override { return 0; }
    int32_t read_config(std::istream&) override { return 0; }
    const int16_t* get_data(int32_t, int32_t, int16_t) override { return nullptr; }
    int32_t get_limit() override { return 8000; }
};

class unknown_length_source : public kx_source {
public:
    ~unknown_length_source() override { unanalyze(); }
    int16_t analyze(uint8_t mode) override
    {
        kx_source::analyze(mode);
        add_track(new unknown_length_sound);
        return 0;
    }
    void uninit() override { set_analyzed(); }
    int32_t get_duration() override { return -1; }
    media_view* make_media_view() override { return nullptr; }
    void get_name(char* name) override { std::strcpy(name, "unknown"); }
};

class composite : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_mapper_install_maker(source_kind_directshow, ds_make_file_source);
        // One second of 10 fps video with two seconds of sound; 1.5 s of sound beside it.
        ASSERT_TRUE(dsf::make_file("ffmpeg",
                                   "-f lavfi -i testsrc=size=32x24:rate=10:duration=1 -f lavfi -i sine=d=2:sample_rate=8000 "
                                   "-c:v mjpeg -c:a pcm_s16le",
                                   dir / "clip.avi"));
        ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i sine=f=1000:d=1.5:sample_rate=32000 -c:a pcm_s16le", dir / "clip.wav"));
    }
    void TearDown() override { file_mapper_install_maker(source_kind_directshow, nullptr); }
    std::unique_ptr<kx_source> make(const std::string& name)
    {
        return std::unique_ptr<kx_source>(file_mapper_global().make_source(dsf::spec_of((dir / name).string()), 1));
    }
    zt::temp_dir dir;
};

}  // namespace

TEST(composite_times, conversions_are_nearest_in_64_bits)
{
    EXPECT_EQ(composite_source::convert_time(300, 600, 30000), 15000);
    EXPECT_EQ(composite_source::convert_time(1, 600, 1000), 2);
    // Ten hours of 48 kHz sound in a 90 kHz video's units: beyond 32 bits.
    EXPECT_EQ(composite_source::convert_time(int64_t(48000) * 36000, 48000, 90000), int64_t(90000) * 36000);
}

TEST_F(composite, video_from_the_avi_sound_from_the_wave)
{
    std::unique_ptr<kx_source> source = make("clip.avi + wav");
    auto* pair = dynamic_cast<composite_source*>(source.get());
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->get_children().size(), 2u);
    ASSERT_EQ(pair->analyze(kx_source::mixdown_mode), 0);
    const auto& tracks = pair->get_source_config().tracks;
    ASSERT_EQ(tracks[kx_track::video].size(), 1u);
    ASSERT_EQ(tracks[kx_track::audio].size(), 1u);
    kx_source* avi = pair->get_children()[0];
    kx_source* wav = pair->get_children()[1];
    EXPECT_EQ(pair->get_track(tracks[kx_track::video][0].id), avi->get_track(avi->get_source_config().tracks[kx_track::video][0].id));
    // The sound is the WAVE file's, not the AVI's own.
    auto* sound = dynamic_cast<time_audio*>(pair->get_track(tracks[kx_track::audio][0].id));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->get_rate(0), 32000);
    // The video's scale (1000 a second at 10 fps); the longer of 1 s of video and 1.5 s of
    // sound; the out point at the end.
    EXPECT_EQ(pair->get_timescale(), 1000);
    EXPECT_EQ(pair->get_duration(), 1500);
    EXPECT_EQ(pair->get_user_config().range_end, 1500);
    char name[256];
    pair->get_name(name);
    EXPECT_EQ(std::string(name), (dir / "clip.avi").string() + " + clip.wav");
    // In and out points reach each child in its own units.
    kx_source::user_config user;
    user.range_enabled = 1;
    user.range_start = 300;
    user.range_end = 1200;
    pair->apply_crop(user);
    EXPECT_EQ(avi->get_user_config().range_start, 300);
    EXPECT_EQ(wav->get_user_config().range_start, 9600);
    EXPECT_EQ(wav->get_user_config().range_end, 38400);
    pair->init();
    EXPECT_EQ(sound->get_num_samples(0), 38400 - 9600);
    pair->uninit();
    pair->unanalyze();
}

// Analysed, unanalysed, analysed again; destroyed while initialised and while analysed.
TEST_F(composite, life_cycle)
{
    std::unique_ptr<kx_source> source = make("clip.avi + wav");
    ASSERT_NE(source, nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(source->analyze(kx_source::mixdown_mode), 0);
        source->init();
        source->uninit();
        source->unanalyze();
        EXPECT_TRUE(source->get_source_config().tracks[kx_track::video].empty());
    }
    ASSERT_EQ(source->analyze(kx_source::mixdown_mode), 0);
    source->init();
    source.reset();
    source = make("clip.avi + wav");
    ASSERT_EQ(source->analyze(kx_source::mixdown_mode), 0);
    source.reset();
}

// The sound child first: the name still puts the video first. A child of unknown length does
// not make the composite endless. An MPEG pair is not made while MPEG files have no source.
TEST_F(composite, order_unknown_lengths_and_pairs_it_cannot_make)
{
    {
        composite_source pair({new ds_file_source(dsf::spec_of((dir / "clip.wav").string())),
                               new ds_file_source(dsf::spec_of((dir / "clip.avi").string()))});
        ASSERT_EQ(pair.analyze(kx_source::mixdown_mode), 0);
        char name[256];
        pair.get_name(name);
        EXPECT_EQ(std::string(name), (dir / "clip.avi").string() + " + clip.wav");
    }
    {
        composite_source pair({new ds_file_source(dsf::spec_of((dir / "clip.avi").string())), new unknown_length_source});
        ASSERT_EQ(pair.analyze(kx_source::mixdown_mode), 0);
        EXPECT_EQ(pair.get_duration(), 1000);
    }
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i testsrc=size=32x24:rate=25:duration=0.2 -c:v mpeg1video", dir / "clip.mpg"));
    EXPECT_EQ(make("clip.mpg + wav"), nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
