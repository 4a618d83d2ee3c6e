// What the wizard's builder makes of its answers with no window: frame-rate rungs and frame
// sizes, CD-ROM, stills, fades, the RealMedia sound ladder, the QuickTime audiences, the
// Windows Media sound tables, generated names and page 30's values. The sound rates are the
// engine's own rule on the record built.
#include "app/windows/wizard/winwiz_build.h"
#include "app/windows/wizard/winwiz_web.h"
#include "base/tenk.h"
#include "engine/wm/wm_tables.h"
#include "platform/toolbox/toolbox.h"
#include "settings/settings_defaults.h"
#include "settings/settings_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// A 640 x 480 source with 48 kHz stereo sound, from which the tests change single fields. The
// defaults feed many expected numbers below: half size is 320 x 240, and the stereo IMA rate
// starts from 48000. Without sound, the stereo flag and the sample rate are cleared as well, so
// the facts never describe a silent clip that still has a sample rate.
wizard_build_facts clip(float rate = 29.97f, bool sound = true)
{
    wizard_build_facts f;
    f.present = true;
    f.has_video = true;
    f.has_audio = sound;
    f.stereo = sound;
    f.frame_rate = rate;
    f.width = 640;
    f.height = 480;
    f.sample_rate = sound ? 48000 : 0;
    f.real_available = true;
    return f;
}

// One build of the answers over a fresh record.
struct built {
    // The struct owns everything a build reads and writes, and the tests read setting and rates
    // back from here after the build. It must therefore outlive any wizard_build that make() hands
    // out.
    wizard_answers answers;
    wizard_build_facts facts;
    settings_record setting;
    wizard_rates rates;
    // The answers go to their defaults here, before a test touches them, so each test states only
    // what differs. The facts are copied, which lets a test alter w.facts without affecting
    // another build.
    explicit built(const wizard_build_facts& f) : facts(f) { wizard_answers_reset(&answers); }
    wizard_build make()
    {
        // The values are given by position, so a change in the order of wizard_build's members
        // must be followed here.
        return wizard_build{answers, facts, setting, rates, {}, 100, 50, 4, {}};
    }
    // Builds with no page 30 values, hence the null pointer. The wizard_build is local, yet its
    // results stay readable because they land in this struct's setting and rates. A test that must
    // change the wizard_build itself calls make() and the builder directly.
    void run()
    {
        wizard_build b = make();
        wiz_build_unnamed(b, nullptr);
    }
};

// Unpacks the code from the highest byte down, so it reads as text in a failure message. Exactly
// four characters result, even if a byte is zero, so an unset code cannot match a shorter string.
std::string fourcc(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

}  // namespace

// A source of 25 has the rungs 25, 12.5 and 6.25, one of 24 has 24, 12, 8 and 6, and 29.97 counts
// as 30. Neighbouring cases hold the edges: at 25, 22 goes up to 25 but 21.9 falls to 12.5; at 24,
// 7 goes up to 8 but 6.9 falls to 6. A rate above the source's comes down to it, and 0.04, below
// the lowest rung, passes unchanged.
TEST(wizard_build, frame_rates_snap_to_the_rungs_of_the_source_rate)
{
    const struct {
        float f, source, expected;
    } cases[] = {
        {4.2f, 29.97f, 4},      {3.0f, 29.97f, 3},     {1.6f, 29.97f, 2},    {0.8f, 29.97f, 1},
        {0.4f, 29.97f, 0.5f},   {0.2f, 29.97f, 0.25f}, {0.11f, 29.97f, 0.125f}, {0.06f, 29.97f, 0.1f},
        {0.04f, 29.97f, 0.04f}, {30, 25, 25},          {22, 25, 25},         {21.9f, 25, 12.5f},
        {10, 25, 12.5f},        {9, 25, 6.25f},        {30, 24, 24},         {20, 24, 12},
        {7, 24, 8},             {6.9f, 24, 6},         {30, 29.97f, 30},     {27, 29.97f, 30},
        {14, 29.97f, 15},       {9, 29.97f, 10},       {7, 29.97f, 7.5f},    {6, 29.97f, 6},
        {5.2f, 29.97f, 5},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(wiz_snap_frame_rate(c.f, c.source), c.expected) << c.f << " at " << c.source;
}

// The picker takes a budget in pixels per second and returns a size with the frame rate the budget
// affords there. The second argument marks a slide show, and the last is the source's frame rate.
TEST(wizard_build, the_frame_size_follows_the_pixel_rate)
{
    wizard_answers a;
    wizard_answers_reset(&a);
    // 2000 bytes/s of RealMedia video at 50 pixels a byte from a 29.97 source.
    wizard_frame_pick p = wiz_pick_frame_size(50.0 * 2000, false, a, 29.97f);
    EXPECT_EQ(p.width, 160);
    EXPECT_EQ(p.height, 120);
    // The picker's rate is not yet on a rung: 100000 pixels/s over 160 x 120, or 19200 pixels, is
    // 5.2 frames a second, which snaps to 5.
    EXPECT_FLOAT_EQ(wiz_snap_frame_rate(p.frame_rate, 29.97f), 5);
    // Enough for 8 frames a second at 320 x 240.
    p = wiz_pick_frame_size(320.0 * 240 * 8, false, a, 29.97f);
    EXPECT_EQ(p.width, 320);
    // A slow source lowers the rate a size must reach.
    p = wiz_pick_frame_size(320.0 * 240 * 2.5, false, a, 3);
    EXPECT_EQ(p.width, 320);
    // Slide shows need half a frame a second.
    p = wiz_pick_frame_size(240.0 * 180 * 0.45, true, a, 29.97f);
    EXPECT_EQ(p.width, 240);
}

// Each row sets the CD-ROM answers and follows them to the record and the byte rates. The a, b and
// c answers with the AVI flag decide the total: 153600 for b, 307200 for c, and 921600 for a with
// AVI.
TEST(wizard_build, cdrom_builds)
{
    const struct {
        const char* what;
        float rate;
        bool sound;
        uint8_t a, b, c, avi;
        int16_t rate_choice;
        const char* codec;
        int32_t frame_rate;  // ten-thousandths
        // Both are in bytes per second. A video rate of -1 means the row does not compare it, as
        // an empty codec string does for the codec. In the first row sound takes 22050 of 153600,
        // leaving 131550 for video.
        double total, video;
        int16_t width, height;
        uint8_t format;
    } cases[] = {
        {"29.97 Sorenson", 29.97f, true, 0, 1, 0, 0, 2, "SVQ1", 300000, 153600, 153600 - 22050, 320, 240,
         settings_fmt::quicktime},
        {"25 fps AVI, c off", 25, true, 1, 0, 0, 1, 2, "", 250000, 921600, -1, 320, 240, settings_fmt::avi},
        // c caps the target at 15, which a 25 fps source's rungs make 12.5, kept whole.
        {"25 fps AVI, c on", 25, true, 0, 0, 1, 1, 2, "", 120000, 307200, -1, 320, 240, settings_fmt::avi},
        {"no sound: all to video", 29.97f, false, 0, 0, 1, 0, 2, "", 150000, 307200, 307200, 320, 240,
         settings_fmt::quicktime},
    };
    for (const auto& c : cases) {
        built w(clip(c.rate, c.sound));
        w.answers.delivery = 1;
        w.answers.cd_a = c.a, w.answers.cd_b = c.b, w.answers.cd_c = c.c, w.answers.avi = c.avi;
        // The AVI answer is held twice, as the flag and in row 14, and both are set so that they
        // agree.
        w.answers.rows[14][2] = c.avi;
        w.answers.rate_choice = c.rate_choice;
        w.run();
        const settings_record& s = w.setting;
        if (*c.codec) {
            EXPECT_EQ(fourcc(s.video_encode_quicktime_codec_type), c.codec) << c.what;
        }
        EXPECT_EQ(s.video_encode_frame_rate_value, c.frame_rate) << c.what;
        EXPECT_EQ(w.rates.total, c.total) << c.what;
        if (c.video >= 0) {
            EXPECT_EQ(w.rates.video, c.video) << c.what;
        }
        EXPECT_EQ(s.video_encode_image_size_width, c.width) << c.what;
        EXPECT_EQ(s.video_encode_image_size_height, c.height) << c.what;
        EXPECT_EQ(s.output_format, c.format) << c.what;
        EXPECT_TRUE(s.option_is_on(3, 4)) << c.what << ": a 480-line source is deinterlaced";
        if (c.avi) {
            // The AVI codec is compared in packed form through the Windows helper, while the
            // QuickTime codes are unpacked into text by fourcc().
            EXPECT_EQ(s.video_encode_avi_codec, settings_win_fourcc("cvid")) << c.what;
            EXPECT_EQ(fourcc(s.audio_encode_quicktime_codec), "NONE") << c.what;
        } else {
            // This covers the silent row too: the sound codec is still set to IMA there, although
            // the whole 307200 goes to video.
            EXPECT_EQ(fourcc(s.audio_encode_quicktime_codec), "ima4") << c.what;
        }
    }
}

TEST(wizard_build, the_default_codec_path_fits_the_sound_into_its_share)
{
    built w(clip());
    w.answers.delivery = 1;
    w.answers.cd_c = 1;  // 307200 bytes/s, 15 % of it for sound
    w.run();
    const settings_record& s = w.setting;
    // 48 kHz stereo IMA is 48000 bytes/s: c brings it to 22050 Hz stereo, 22050 bytes/s,
    // which fits 46080.
    EXPECT_EQ(s.audio_encode_sample_rate_hz, 22050);
    EXPECT_EQ(s.audio_encode_stereo_on, 1);
    EXPECT_EQ(w.rates.audio, 22050);
    // Video receives what the sound really leaves, 285150, and not a fixed 85 % of the total,
    // which would be 261120.
    EXPECT_EQ(s.video_encode_data_rate_bytes_per_second, 307200 - 22050);
    // An 11025 Hz mono source keeps its rate: 5512 bytes/s of IMA.
    built m(clip());
    m.facts.stereo = false;
    m.facts.sample_rate = 11025;
    m.answers.delivery = 1;
    m.answers.cd_c = 1;
    m.run();
    EXPECT_EQ(m.setting.audio_encode_stereo_on, 0);
    EXPECT_EQ(m.setting.audio_encode_sample_rate_hz, 11025);
    // IMA takes half a byte a sample, so 11025 Hz mono comes to 5512.5 bytes/s, and the fraction
    // is dropped.
    EXPECT_EQ(m.rates.audio, 5512);
}

// Delivery 4 makes stills. Page 23's answers turn the first build to PNG and change its still
// source type to 1; with those answers left at their defaults, the second build gives JPEG and
// type 0.
TEST(wizard_build, stills_as_png_and_jpeg)
{
    built png(clip());
    png.answers.delivery = 4;
    png.answers.rows[23][1] = 1;
    png.answers.rows[23][3] = 1;
    png.run();
    EXPECT_EQ(png.setting.output_format, settings_fmt::png);
    EXPECT_EQ(png.setting.video_encode_depth_value, 32);
    EXPECT_FALSE(png.setting.option_is_on(3, 8));
    EXPECT_EQ(png.setting.video_process_still_source_type, 1);
    EXPECT_EQ(png.setting.video_process_still_source_count, 4);
    EXPECT_EQ(png.setting.video_encode_display_size_width, 640);
    EXPECT_STREQ(png.setting.output_file_suffix_value, ".png");

    built jpeg(clip());
    jpeg.answers.delivery = 4;
    wizard_build b = jpeg.make();
    // run() makes its own wizard_build, so the scale has to be changed on one made here, before
    // the build. At 50 the 640 x 480 source becomes 320 x 240.
    b.preview_scale = 50;
    wiz_build_unnamed(b, nullptr);
    EXPECT_EQ(jpeg.setting.output_format, settings_fmt::jpeg);
    EXPECT_EQ(jpeg.setting.video_encode_quicktime_spatial_quality_value, 512u);
    EXPECT_TRUE(jpeg.setting.option_is_on(3, 8));
    EXPECT_EQ(jpeg.setting.video_encode_image_size_width, 320);
    EXPECT_EQ(jpeg.setting.video_encode_image_size_height, 240);
    EXPECT_EQ(jpeg.setting.video_process_still_source_type, 0);
}

// More than one colour answer can be on at once, and one must win: white with grey gives grey, and
// all three give black.
TEST(wizard_build, fades_black_over_grey_over_white)
{
    const struct {
        bool white, black, grey;
        int16_t colour;
    } cases[] = {
        {true, false, false, wizard_fade_white}, {false, true, false, wizard_fade_black},
        {false, false, true, wizard_fade_grey},  {true, false, true, wizard_fade_grey},
        {true, true, true, wizard_fade_black},   {false, true, true, wizard_fade_black},
    };
    for (const auto& c : cases) {
        built w(clip());
        w.answers.rows[22][3] = c.white, w.answers.rows[22][4] = c.black, w.answers.rows[22][5] = c.grey;
        w.answers.rows[22][0] = 1;
        wizard_build b = w.make();
        // Only the final step runs, on a fresh record, so what is read below comes from the fade
        // answers and not from the rest of the build.
        wiz_apply_final_options(b);
        EXPECT_TRUE(w.setting.option_is_on(9, 1));
        EXPECT_EQ(w.setting.begin_end_video_fade_from_color, c.colour);
        // Both ends of the fade take the same winning colour.
        EXPECT_EQ(w.setting.begin_end_video_fade_to_color, c.colour);
        EXPECT_EQ(w.setting.begin_end_video_fade_in_duration, 10000);
        EXPECT_TRUE(w.setting.option_is_on(9, 2));
    }
}

// The rate asked for is brought down to the highest rung it reaches: 50000 becomes 44000, and 8499
// speech becomes 6500 while 8500 keeps its own rung. Speech uses sipr up to 16000 and cook from
// 32000.
TEST(wizard_build, the_realmedia_sound_ladder)
{
    const struct {
        int32_t r;
        bool stereo, music;
        const char* codec;
        uint32_t flavor;
        int32_t rate;
    } cases[] = {
        {50000, true, true, "cook", 11, 44000},  {96000, true, true, "cook", 13, 96000},
        {7999, false, true, "cook", 8, 6000},    {8000, false, true, "cook", 0, 8000},
        {12000, false, true, "cook", 1, 12000},  {16000, false, true, "cook", 2, 16000},
        {32000, false, true, "cook", 4, 32000},  {44000, false, true, "cook", 5, 44000},
        {64000, false, true, "cook", 6, 64000},  {44000, true, true, "cook", 5, 44000},
        {8499, false, false, "sipr", 0, 6500},   {8500, false, false, "sipr", 1, 8500},
        {16000, false, false, "sipr", 3, 16000}, {32000, false, false, "cook", 7, 32000},
        {44000, false, false, "cook", 5, 44000}, {64000, true, false, "cook", 14, 64000},
    };
    for (const auto& c : cases) {
        const wizard_real_sound s = wiz_real_audio_codec(c.r, c.stereo, c.music);
        EXPECT_EQ(fourcc(s.codec), c.codec) << c.r;
        // The rate alone does not identify the format. Stereo music at 50000 and at 44000 both end
        // at 44000, but with flavors 11 and 5.
        EXPECT_EQ(s.flavor, c.flavor) << c.r;
        EXPECT_EQ(s.rate, c.rate) << c.r;
    }
}

// Each audience's sound is settled first, and video takes the rest of that audience's bit rate, so
// a change in the sound ladder moves the video figures here too.
TEST(wizard_build, realmedia_streams_per_audience)
{
    built w(clip());
    w.answers.delivery = 0;
    w.answers.web_method = 1;
    w.answers.rows[15][1] = 1;
    w.answers.rows[5][0] = 1;  // 20000 bits/s
    w.answers.rows[5][2] = 1;  // 80000 bits/s
    w.run();
    const settings_record& s = w.setting;
    EXPECT_EQ(s.output_format, settings_fmt::real);
    EXPECT_EQ(s.output_real_stream_media_tracks, 3);
    // Audience 3 (80000): 25 % sound is 20000, music (the default 19.6) at 16000; 64000 of
    // video.
    EXPECT_EQ(fourcc(s.audio_encode_real_surestream[3].codec), "cook");
    EXPECT_EQ(s.audio_encode_real_surestream[3].flavor, 2u);
    // The stored video rate is in kilobits. It is 80 less the 16 that the sound really uses, and
    // not 75 % of 80, which would be 60.
    EXPECT_EQ(s.video_encode_real_surestream_bitrates[3], 64u);
    // Audience 0 (20000): 5000 of sound is music at 6000.
    EXPECT_EQ(s.video_encode_real_surestream_bitrates[0], 14u);
    // Speech (19.6 off) takes the voice codec: 20000 is sipr at 16000.
    built v(clip());
    v.answers.delivery = 0;
    v.answers.web_method = 1;
    v.answers.rows[16][2] = 1;
    v.answers.rows[19][6] = 0;
    v.run();
    EXPECT_EQ(fourcc(v.setting.audio_encode_real_surestream[3].codec), "sipr");
    EXPECT_EQ(v.setting.audio_encode_real_surestream[3].flavor, 3u);
    // Here s still refers to the first build. The voice build has a record of its own and does not
    // disturb it.
    EXPECT_EQ(s.video_encode_frame_rate_value, 120000);
    EXPECT_EQ(s.video_encode_display_size_height, 3 * s.video_encode_display_size_width / 4);
    // Without RealMedia the sound steps compute nothing.
    built off(clip());
    off.facts.real_available = false;
    wizard_build b = off.make();
    // The rate function is asked directly, with no build run first: even 80000 bits/s yields 0
    // when RealMedia is not available.
    EXPECT_EQ(wiz_real_audio_rate(b, 80000, 3), 0);
}

// Page 17's choice scales the base rates of page 18's alternates. Choice 1 leaves them alone,
// choice 0 takes 90 % and choice 2 triples them. Fractions are dropped: 12288 x 0.9 is 11059.2,
// which gives 11059.
TEST(wizard_build, quicktime_audiences_and_their_factors)
{
    const struct {
        int factor_choice;  // page 17
        int32_t rates[4];
    } cases[] = {
        {1, {3072, 5120, 12288, 20480}},
        {0, {2764, 4608, 11059, 18432}},
        {2, {9216, 15360, 36864, 61440}},
    };
    for (const auto& c : cases) {
        wizard_answers a;
        wizard_answers_reset(&a);
        // Page 17 holds a single choice, so the other answers are cleared explicitly, including
        // whichever one the reset had turned on.
        for (int i = 0; i < 3; ++i)
            a.rows[17][i] = i == c.factor_choice;
        for (int i = 0; i < 4; ++i)
            a.rows[18][i] = 1;
        const auto plan = wiz_qt_web_plan(a, clip());
        ASSERT_EQ(plan.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(plan[i].rate, c.rates[i]) << c.factor_choice << " " << i;
            // Speed and quality follow from the alternate's place on page 18: the second one,
            // index 1, gets speed 3 and quality 4. The single alternate built in the next test
            // expects the same pair.
            EXPECT_EQ(plan[i].speed, i + 2);
            EXPECT_EQ(plan[i].quality, 2 * i + 2);
            EXPECT_EQ(plan[i].version, 3);
        }
    }
    // The extra version-3 alternate only when the others are version 4.
    wizard_answers a;
    wizard_answers_reset(&a);
    a.rows[18][0] = a.rows[18][2] = a.rows[18][4] = 1;
    wizard_build_facts f = clip();
    // Without QDesign Music 2 the request for an extra alternate adds nothing, as the two chosen
    // ones are already version 3.
    EXPECT_EQ(wiz_qt_web_plan(a, f).size(), 2u);
    f.qdesign_music2 = true;
    const auto plan = wiz_qt_web_plan(a, f);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[2].version, 3);
    // The extra alternate comes last and takes the rate of the faster of the two chosen, 12288 and
    // not 3072.
    EXPECT_EQ(plan[2].rate, 12288);
}

TEST(wizard_build, one_quicktime_alternate)
{
    // A silent 56k alternate: all of 5120 to Sorenson video at 320 x 240.
    built w(clip(29.97f, false));
    w.answers.delivery = 0;
    w.answers.web_method = 0;
    w.answers.rows[18][1] = 1;
    w.run();
    const settings_record& s = w.setting;
    EXPECT_EQ(s.output_format, settings_fmt::quicktime);
    EXPECT_EQ(fourcc(s.video_encode_quicktime_codec_type), "SVQ1");
    EXPECT_EQ(s.video_encode_data_rate_bytes_per_second, 5120);
    EXPECT_TRUE(s.option_is_on(10, 1));
    EXPECT_EQ(s.output_quicktime_alternate_connection_speed, 3);
    EXPECT_EQ(s.output_quicktime_alternate_quality_value, 4);
    EXPECT_EQ(s.output_quicktime_alternate_version_number, 3);
    EXPECT_EQ(s.video_encode_quicktime_data_rate_mode, 1);
    // p = 100 x 5120 / 3 x 2 = 341333: 192 x 144 at 12.3, snapped to 10.
    EXPECT_EQ(s.video_encode_display_size_width, 192);
    // The rungs around 12.3 are 10 and 15, and it is too far from 15 to go up.
    EXPECT_EQ(s.video_encode_frame_rate_value, 100000);
    EXPECT_EQ(s.video_encode_display_size_display_at, 3);
    // Nothing to carry: no sound track, so the sound codec is never asked for.
    EXPECT_FALSE(s.option_is_on(2, 3));
    // With sound and no music codec: PureVoice, which has no encoder here.
    built v(clip());
    // The web method stays at its reset value here, and the build still has to reach the QuickTime
    // path.
    v.answers.delivery = 0;
    v.answers.rows[18][1] = 1;
    v.run();
    EXPECT_EQ(fourcc(v.setting.audio_encode_quicktime_codec), "Qclp");
    EXPECT_TRUE(v.setting.option_is_on(2, 3));
}

// A row is taken only if both the bit rate and the sample rate allow it. With 64040 bits/s, a
// 44100 Hz source gets the 64040 row, but a 32000 Hz one drops to 48008. Stereo below its last
// row, 20016, goes over to the mono table, so 20015 gives mono 16000. Mono has a floor instead:
// 3000 is raised to 5000.
TEST(wizard_build, windows_media_sound_tables)
{
    const struct {
        bool stereo;
        int32_t b, s;
        int16_t channels;
        int32_t bits, rate;
    } cases[] = {
        {true, 128040, 44100, 2, 128040, 44100}, {true, 100000, 44100, 2, 96040, 44100},
        {true, 64040, 44100, 2, 64040, 44100},   {true, 64040, 32000, 2, 48008, 32000},
        {true, 40000, 32000, 2, 36016, 32000},   {true, 30000, 22050, 2, 22008, 22050},
        {true, 21000, 22050, 2, 20016, 22050},   {true, 20015, 44100, 1, 16000, 16000},
        {false, 40000, 44100, 1, 32040, 44100},  {false, 25000, 22050, 1, 20024, 22050},
        {false, 16000, 16000, 1, 16000, 16000},  {false, 12000, 11025, 1, 9992, 11025},
        {false, 9000, 8000, 1, 8000, 8000},      {false, 7000, 8000, 1, 6000, 8000},
        {false, 3000, 8000, 1, 5000, 8000},
    };
    for (const auto& c : cases) {
        const wizard_wm_format f = wiz_wm_pick_format(c.stereo, c.b, c.s);
        EXPECT_EQ(f.channels, c.channels) << c.b;
        EXPECT_EQ(f.bits, c.bits) << c.b;
        EXPECT_EQ(f.sample_rate, c.rate) << c.b;
        // Rows below 24 kbit/s have no encoder here: the encode refuses them.
        EXPECT_EQ(f.bits < wizard_wm_lowest_encodable, c.bits < 24000) << c.b;
    }
}

TEST(wizard_build, windows_media_voice_reads_the_share)
{
    // No video, answer 28.4, the first stream at 2048 bytes/s: the whole share is sound,
    // 16384 bits/s, which the voice ladder makes 16000 at 16 kHz.
    built w(clip());
    w.facts.has_video = false;
    // This has to be set along with answer 28.4: the second build gives the same answer without it
    // and must not get the voice codec.
    w.facts.wm_voice = true;
    w.answers.delivery = 0;
    w.answers.web_method = 2;
    w.answers.rows[27][0] = 1;
    w.answers.rows[28][4] = 1;
    w.run();
    EXPECT_EQ(w.setting.audio_encode_windows_media_codec, 304);
    EXPECT_EQ(w.setting.audio_encode_data_rate_bits_per_second, 16000);
    EXPECT_EQ(w.setting.audio_encode_sample_rate_hz, 16000);
    EXPECT_EQ(w.setting.output_format, settings_fmt::windows_media);
    // Without the voice codec the mono table takes it.
    built m(clip());
    m.facts.has_video = false;
    m.answers.delivery = 0;
    m.answers.web_method = 2;
    m.answers.rows[27][0] = 1;
    m.answers.rows[28][4] = 1;
    m.run();
    // Only the absence of the voice codec is asserted. Which row the mono table gives is covered
    // by the table test, where 16000 bits/s at 16000 Hz maps to itself.
    EXPECT_NE(m.setting.audio_encode_windows_media_codec, 304);
}

TEST(wizard_build, windows_media_at_56k_with_video)
{
    // No other test here makes this call, so the build below cannot lean on one having run
    // earlier.
    wm_codec_table_init();
    built w(clip());
    w.answers.delivery = 0;
    w.answers.web_method = 2;
    w.answers.rows[27][1] = 1;  // 3584 bytes/s
    w.run();
    const settings_record& s = w.setting;
    EXPECT_EQ(s.output_format, settings_fmt::windows_media);
    EXPECT_TRUE(s.option_is_on(5, 34));
    EXPECT_FALSE(s.option_is_on(5, 33));
    EXPECT_EQ(s.video_encode_depth_value, 32);
    // 25 % of 3584 is 7168 bits/s of stereo sound: below 20016, so mono 6000.
    EXPECT_EQ(s.audio_encode_data_rate_bits_per_second, 6000);
}

TEST(wizard_build, generated_names_are_free_in_the_batch_and_the_settings_list)
{
    // One name is taken in each list, so reaching 3 proves that both are consulted. Looking at
    // entries alone would stop at 2.
    const std::set<std::string> entries{"Wizard Setting 1"}, files{"Wizard Setting 2"};
    auto taken = [&](const std::string& n) { return entries.count(n) || files.count(n); };
    uint8_t counter = 0;
    EXPECT_EQ(wiz_unique_setting_name(&counter, "Wizard Setting %d", taken), "Wizard Setting 3");
    // The counter is left at the number used, so the next search goes on from there.
    EXPECT_EQ(counter, 3);
    // From 50 the count starts over instead of going on to 51. It passes 1 and 2, which are taken,
    // and ends at 3 again, which is why the next call gives 4.
    counter = 50;
    EXPECT_EQ(wiz_unique_setting_name(&counter, "Wizard Setting %d", taken), "Wizard Setting 3");
    // Only %d is replaced. Handing this pattern to a printf-style call would make %s and %n use
    // arguments that were never passed.
    EXPECT_EQ(wiz_unique_setting_name(&counter, "%s %d %n", [](const std::string&) { return false; }),
              "%s 4 %n") << "the pattern is never formatted";
    // When every name is taken the search ends with an empty string instead of running forever, so
    // a caller has to handle an empty name.
    EXPECT_EQ(wiz_unique_setting_name(&counter, "Wizard Setting %d", [](const std::string&) { return true; }), "");
}

// In the CD-ROM test the cd_b answer gave SVQ1 at 320 x 240 and 30 frames a second. Finding jpeg,
// 200 wide and 15 here shows that the page's values are applied over what the answers produced.
TEST(wizard_build, page_30_values_lie_over_the_setting)
{
    built w(clip());
    w.answers.delivery = 1;
    w.answers.cd_b = 1;
    wizard_custom_values v;
    v.video_codec = tb_fourcc("jpeg");
    v.frame_rate = 150000;
    v.video_rate = -4000;  // a total typed below the sound rate
    v.width = 200;
    v.height = 150;
    v.sound_codec = tb_fourcc("ima4");
    v.sample_rate = 11025;
    v.sample_bits = 8;
    wizard_build b = w.make();
    wiz_build_unnamed(b, &v);
    const settings_record& s = w.setting;
    // The negative rate is held at zero and does not reach the record as -4000.
    EXPECT_EQ(s.video_encode_data_rate_bytes_per_second, 0);
    EXPECT_EQ(fourcc(s.video_encode_quicktime_codec_type), "jpeg");
    EXPECT_EQ(s.video_encode_frame_rate_value, 150000);
    EXPECT_EQ(s.video_encode_display_size_width, 200);
    EXPECT_EQ(s.video_encode_display_size_display_at, 4);
    EXPECT_EQ(s.audio_encode_sample_rate_hz, 11025);
    EXPECT_EQ(s.audio_encode_sample_depth_bits, 8);
}

}  // namespace TEST_FILE_NAMESPACE
