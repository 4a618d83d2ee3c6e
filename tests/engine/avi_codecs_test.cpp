// The AVI codec tables: what the scans' call-backs keep, the lookups and menu positions, the
// setting fix-ups, and the output sound data rate of AVI and other settings.
#include "engine/source/audio_checks.h"
#include "engine/avi/avi_codecs.h"
#include "engine/avi/avi_out.h"
#include "engine/media_time.h"
#include "platform/support/support_avi.h"
#include "support/test_support.h"
#include "engine/media_out.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// The array reference accepts just four characters and their terminator, so a code of another
// length does not compile.
uint32_t code(const char (&s)[5]) { return settings_win_fourcc(s); }

// Stands in for one step of the system's codec scan: it fills the shared info record and runs the
// call-back that reads it. Clearing the record first removes the previous codec and keeps both
// names terminated, as strncpy copies at most 31 and 255 characters into fields of 32 and 256
// bytes.
void report_video(uint32_t fourcc, const char* name)
{
    uint8_t* r = avi_video_info_record();
    std::memset(r, 0, 612);
    put_le32(r + 8, fourcc);
    std::strncpy(reinterpret_cast<char*>(r + 24), name, 31);
    std::strncpy(reinterpret_cast<char*>(r + 56), name, 255);
    put_le32(r + 576, 1);
    avi_init_callbackVideo();
}

// Does the same for a sound codec. Flags are numbered from 1, and flag n is the 32-bit word at 52
// + 4 * (n - 1); flag 5 lands at 68 and ends the 72-byte record, so higher numbers must not be
// passed.
void report_audio(int32_t tag, std::initializer_list<int> flags)
{
    uint8_t* r = avi_audio_info_record();
    std::memset(r, 0, 72);
    put_le32(r, uint32_t(tag));
    std::snprintf(reinterpret_cast<char*>(r + 4), 48, "codec %d", int(tag));
    for (int f : flags)
        put_le32(r + 52 + 4 * (f - 1), 1);
    avi_init_callbackAudio();
}

class avi_codecs_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The codec tables and the current settings are global. Both are reset so that counts
        // start at 0 and a test does not depend on the one before.
        g_avi_codecs = avi_codec_tables{};
        set_curr_deflt(g_settings_current);
    }
};

}  // namespace

TEST_F(avi_codecs_test, callbacks_keep_each_codec_once_and_thirty_at_most)
{
    report_video(code("MP42"), "MPEG-4 V2");
    report_video(code("cvid"), "Cinepak");
    report_video(code("cvid"), "Cinepak again");
    report_video(code("MPG4"), "MPEG-4 V1");
    // Four reports leave two entries: the second cvid is a duplicate, whose name does not replace
    // the first, and MPG4 is not kept.
    EXPECT_EQ(g_avi_codecs.video_count, 2);
    EXPECT_TRUE(g_avi_codecs.video[0].special);  // MPEG-4 V2 always gets special handling
    char name[256];
    EXPECT_EQ(avi_vcodec_name(code("cvid"), name), 0);
    EXPECT_STREQ(name, "Cinepak");
    // An unlisted code returns -1 but still fills the name with text containing the code, so there
    // is something to show.
    EXPECT_EQ(avi_vcodec_name(code("XVID"), name), -1);
    EXPECT_NE(std::string(name).find("XVID"), std::string::npos);
    // Position 0 of the AVI menu skips the MPEG-4 codec that ASF alone offers.
    EXPECT_EQ(avi_vcodec_at_menu_index(0, 9), code("cvid"));
    EXPECT_EQ(avi_vcodec_at_menu_index(0, 8), code("MP42"));
    // Only Cinepak is on the AVI menu here, so position 2 is past its end and gives -1 as an
    // unsigned value.
    EXPECT_EQ(avi_vcodec_at_menu_index(2, 9), uint32_t(-1));
    EXPECT_EQ(avi_default_vcodec(), code("cvid"));
    // The codes run from TSAa to TSAz and on to TSBn, 40 different ones. With two codecs already
    // listed, 28 fit and the last 12 are dropped.
    for (int i = 0; i < 40; ++i) {
        const char c[5] = {'T', 'S', char('A' + i / 26), char('a' + i % 26), 0};
        report_video(get_le32(reinterpret_cast<const uint8_t*>(c)), c);
    }
    EXPECT_EQ(g_avi_codecs.video_count, 30);

    report_audio(1, {2});
    report_audio(17, {1});
    report_audio(17, {5});
    // This tag is reported with flag 2, but the table ends up holding flag 3 instead: the
    // call-back sets the rates of 304 itself.
    report_audio(304, {2});
    EXPECT_EQ(g_avi_codecs.audio_count, 3);
    EXPECT_EQ(g_avi_codecs.audio[1].rate_flags[0], 1u);  // flags added, never removed
    EXPECT_EQ(g_avi_codecs.audio[1].rate_flags[4], 1u);
    EXPECT_EQ(g_avi_codecs.audio[2].rate_flags[2], 1u);  // 304: 8000 or 16000 Hz only
    EXPECT_EQ(g_avi_codecs.audio[2].rate_flags[1], 0u);
    // Menu positions depend on the output format. Format 9 leaves out 304 and has 17 at position
    // 1; format 8 leaves out 17, so 304 moves up to position 1.
    EXPECT_EQ(avi_acodec_menu_index(304, 9), -1);
    EXPECT_EQ(avi_acodec_menu_index(17, 9), 1);
    EXPECT_EQ(avi_acodec_menu_index(17, 8), -1);
    EXPECT_EQ(avi_acodec_at_menu_index(1, 8), 304);
}

TEST_F(avi_codecs_test, sample_rate_fix)
{
    struct row {
        std::initializer_list<int> flags;
        int32_t rate, fixed;
    };
    // Without flags, 44100 and 12000 both become 22050. Flag 1 leads to 44100 and flag 5 to 11025,
    // while 4 beside 5 gives 8000. Flag 3 keeps 16000 and turns 11025 into 8000.
    const row rows[] = {
        {{}, 44100, 22050}, {{1}, 32000, 44100}, {{5}, 8000, 11025}, {{5, 4}, 22050, 8000},
        {{2}, 32000, 32000}, {{3}, 16000, 16000}, {{3}, 11025, 8000}, {{}, 12000, 22050},
    };
    int32_t tag = 100;
    for (const row& r : rows) {
        SCOPED_TRACE(r.rate);
        // Each row gets a tag of its own, because flags reported again for a known tag would be
        // added to the earlier ones.
        report_audio(++tag, r.flags);
        int32_t rate = r.rate;
        avi_audio_fix_format(tag, &rate);
        EXPECT_EQ(rate, r.fixed);
    }
    int32_t unlisted = 12345;
    // A tag that is not in the table leaves the rate alone, even an odd one.
    avi_audio_fix_format(9999, &unlisted);
    EXPECT_EQ(unlisted, 12345);
}

TEST_F(avi_codecs_test, settings_follow_the_codec)
{
    avi_init();
    ASSERT_TRUE(g_avi_codecs.available);
    settings_record& s = g_settings_current;
    // PCM at 22,050 Hz, 16-bit stereo: one data rate, which the fix takes.
    s.audio_encode_windows_media_codec = 1;
    s.audio_encode_sample_rate_hz = 22050;
    s.audio_encode_sample_depth_bits = 16;
    s.audio_encode_stereo_on = 1;
    s.audio_encode_data_rate_bits_per_second = 12345;
    // Fills the shared rate list that the fix chooses from, so it must run first. The single entry
    // is 22050 * 16 * 2 = 705600 bits per second, and it replaces the 12345.
    avi_acodec_rate_list(1);
    avi_audio_fix_settings(s);
    EXPECT_EQ(s.audio_encode_data_rate_bits_per_second, 705600);
    EXPECT_EQ(avi_acodec_rate_index(705600), 0);
    // GSM is mono and 8000 Hz only; an empty rate list gives 0.
    if (avi_acodec_find(49) >= 0) {
        // Runs only where the scan found this codec. The list is emptied by hand, so that the PCM
        // rate from above is not picked up.
        s.audio_encode_windows_media_codec = 49;
        g_avi_codecs.rate_count = 0;
        avi_audio_fix_settings(s);
        EXPECT_EQ(s.audio_encode_sample_rate_hz, 8000);
        EXPECT_EQ(s.audio_encode_stereo_on, 0);
        EXPECT_EQ(s.audio_encode_data_rate_bits_per_second, 0);
    }
    // DV takes its own frame sizes.
    if (avi_vcodec_is_dv(code("dvsd"))) {
        s.video_encode_display_size_width = 320;
        s.video_encode_display_size_height = 240;
        avi_vcodec_fix_dv_size(code("dvsd"), s);
        EXPECT_EQ(s.video_encode_display_size_width, 720);
        EXPECT_EQ(s.video_encode_display_size_height, 480);
        EXPECT_EQ(s.video_encode_mpeg_mpeg1_aspect_ratio, 11250);
    }
    int16_t depths[4];
    s.video_encode_depth_value = 8;
    // Asking for the depth list also corrects the current setting: 8 is not a depth Cinepak
    // offers, so it becomes 32.
    EXPECT_EQ(avi_vcodec_depth_list(code("cvid"), depths), 3);
    EXPECT_EQ(s.video_encode_depth_value, 32);
}

// The sound data rate is bytes per second for every format, also for an AVI setting that
// leaves the rate to its codec.
TEST_F(avi_codecs_test, output_sound_data_rate)
{
    // Both flags are set so that a sound rate is worked out; the last check clears audio_on and
    // expects 0 from the same settings.
    g_media_out.audio_on = true;
    g_media_out.format_audio = true;
    settings_record s;
    set_curr_deflt(s);
    s.audio_encode_sample_rate_hz = 44100;
    s.audio_encode_sample_depth_bits = 16;
    s.audio_encode_stereo_on = 1;
    s.output_format = format_wave;
    // 44100 samples * 2 bytes * 2 channels = 176400.
    EXPECT_EQ(audio_calc_datarate_out(1, s), 176400);
    s.output_format = format_avi;
    s.audio_encode_windows_media_codec = 17;  // IMA ADPCM: 2,048-byte blocks of 2,041 samples
    s.audio_encode_data_rate_bits_per_second = 0;
    // With no rate in the setting the codec's block layout decides: 44100 * 2048 / 2041 is about
    // 44251 bytes. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(audio_calc_datarate_out(1, s), 44100 * 2048 / 2041, 2);
    s.audio_encode_data_rate_bits_per_second = 128000;
    // The setting counts bits, the result bytes: 128000 / 8 = 16000.
    EXPECT_EQ(audio_calc_datarate_out(1, s), 16000);
    g_media_out.audio_on = false;
    EXPECT_EQ(audio_calc_datarate_out(1, s), 0);
}

// The video side of the AVI back end on its own: a frame rate of 0.0 ("as the source") with
// no source frame duration still compresses, and the frames read back in ffprobe.
TEST_F(avi_codecs_test, video_compression_without_a_frame_rate)
{
    zt::temp_dir dir;
    const std::string path = (dir / "v.avi").string();
    avi_init();
    settings_record& s = g_settings_current;
    s.output_format = format_avi;
    s.video_encode_avi_codec = code("cvid");
    s.video_encode_depth_value = 24;
    s.video_encode_frame_rate_value = 0;
    // This is a copy, so it has to come after the changes to s; later ones would not reach it.
    g_settings_process = s;
    g_time = {};
    qt_gworld picture = nullptr;
    // The order is top, left, bottom, right: 48 rows of 64 pixels, as the probe reports at the
    // end.
    const qt_rect bounds{0, 0, 48, 64};
    ASSERT_EQ(qt_new_gworld(&picture, 32, &bounds, nullptr, 0), 0);
    avi_vcompress_set_source(picture);
    ASSERT_EQ(AVI_media_out_create(0, code("cvid"), path.c_str(), 1), 1);
    ASSERT_EQ(avi_vcompress_start(), 0);
    // With neither a setting nor a source duration to go by, the output falls back to 15 frames
    // per second.
    EXPECT_FLOAT_EQ(g_avi_out.frame_seconds, 1.0f / 15);
    for (int f = 0; f < 3; ++f) {
        uint8_t* base = qt_gworld_base(picture);
        // The mask strips the top flag bit from the raw row length, leaving the bytes per row.
        // Adding f * 40 makes the three pictures differ.
        for (int32_t i = 0; i < 48 * (qt_gworld_row_bytes_raw(picture) & 0x7FFF); ++i)
            base[i] = uint8_t(i * 7 + f * 40);
        int32_t size = 0;
        ASSERT_EQ(avi_vcompress_sequence_frame(&size), 0);
        EXPECT_GT(size, 0);
        ASSERT_EQ(avi_video_out_write(), 0);
    }
    EXPECT_EQ(avi_vcompress_close(), 0);
    EXPECT_EQ(avi_video_out_close(), 0);
    ASSERT_EQ(AVI_media_out_finish(0), 1);
    // The compressor's reference is dropped before the picture is disposed of, so that it does not
    // point at freed memory.
    avi_vcompress_set_source(nullptr);
    qt_dispose_gworld(picture);
    std::string probe;
    zt::run("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames,r_frame_rate "
            "-of compact=p=0 '" + path + "'", &probe);
    EXPECT_EQ(probe, "codec_name=cinepak|width=64|height=48|r_frame_rate=15/1|nb_read_frames=3\n");
}

}  // namespace TEST_FILE_NAMESPACE
