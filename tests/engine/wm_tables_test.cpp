// The "windows_media" output's tables, profile description and step arithmetic: the pop-up
// routines that keep a setting's sound to an allowed combination, the codec check before an
// item runs, the suffix, the profile's records and the times and byte counts of the steps.
#include "base/error_hook.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/wm/wm_events.h"
#include "engine/wm/wm_profile.h"
#include "engine/wm/wm_tables.h"
#include "engine/wm/wm_writer.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr uint32_t fcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

std::vector<int16_t>& reports()
{
    static std::vector<int16_t> list;
    return list;
}

class wm_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        wm_codec_table_init();
        reports().clear();
        error_hook_install(nullptr, [](int16_t, int16_t message) { reports().push_back(message); });
        set_curr_deflt(g_settings_process);
        set_curr_deflt(g_settings_current);
        g_time = {};  // no source open: its timing is not what an earlier job left
        // The output carries processed video, so its size is the setting's, not a crop an
        // earlier test left.
        g_media_out.format_video = true;
        g_media_out.video_on = true;
    }
    void TearDown() override
    {
        error_hook_install(nullptr, nullptr);
        g_media_out.format_video = false;
        g_media_out.video_on = false;
    }

    static settings_record wma(int32_t rate, int32_t bit_rate, bool stereo, int32_t tag = wm_tag_wma)
    {
        settings_record s;
        set_curr_deflt(s);
        s.audio_encode_windows_media_codec = tag;
        s.audio_encode_sample_rate_hz = rate;
        s.audio_encode_data_rate_bits_per_second = bit_rate;
        s.audio_encode_stereo_on = stereo ? 1 : 0;
        return s;
    }
};

}  // namespace

// The settings window's switches keep the sound to a combination of the tables.
TEST_F(wm_test, the_pop_up_routines_keep_the_sound_to_the_tables)
{
    struct row {
        const char* what;
        settings_record s;
        void (*change)(settings_record&);
        int32_t rate, bit_rate;
        int16_t stereo;
    } rows[] = {
        {"WMA 8000/5000 to ACELP.net keeps both, mono", wma(8000, 5000, true),
         [](settings_record& s) {
             s.audio_encode_windows_media_codec = wm_tag_acelp;
             wm_audio_fix_rate(s);
         },
         8000, 5000, 0},
        {"ACELP.net 8000/6500 to WMA moves to 16000/16000, channels kept", wma(8000, 6500, true, wm_tag_acelp),
         [](settings_record& s) {
             s.audio_encode_windows_media_codec = wm_tag_wma;
             wm_audio_fix_rate(s);
         },
         16000, 16000, 1},
        {"160000 at 8000 Hz moves to 44100 stereo", wma(8000, 8000, false),
         [](settings_record& s) { wm_audio_pick_format(160000, s); }, 44100, 8000, 1},
        {"11025 Hz with 64000 goes to 8000 mono", wma(44100, 64000, true),
         [](settings_record& s) {
             s.audio_encode_sample_rate_hz = 11025;
             wm_audio_apply_rate(11025, s);
         },
         11025, 8000, 0},
        {"a pair outside the table becomes 16000/16000 stereo", wma(44100, 12000, false),
         [](settings_record& s) { EXPECT_EQ(wm_audio_apply_format(s), 2); }, 16000, 16000, 1},
    };
    for (row& r : rows) {
        r.change(r.s);
        EXPECT_EQ(r.s.audio_encode_sample_rate_hz, r.rate) << r.what;
        if (std::string(r.what).find("160000") == std::string::npos) {
            EXPECT_EQ(r.s.audio_encode_data_rate_bits_per_second, r.bit_rate) << r.what;
        }
        EXPECT_EQ(r.s.audio_encode_stereo_on, r.stereo) << r.what;
    }
    const settings_record any = wma(44100, 64000, true);
    EXPECT_EQ(wm_audio_rate_index(11025, any), 2);
    EXPECT_EQ(wm_audio_rate_index(12345, any), 3);
    EXPECT_EQ(wm_audio_rate_at(9, any), 16000);
    EXPECT_EQ(wm_audio_bitrate_index(160000, any), 16);
    EXPECT_EQ(wm_audio_bitrate_index(1, wma(8000, 5000, false, wm_tag_acelp)), 4);
    EXPECT_EQ(wm_audio_bitrate_at(3, wma(8000, 5000, false, wm_tag_acelp)), 8500);
    EXPECT_EQ(wm_audio_codec_index(0), 1);
    EXPECT_EQ(wm_audio_codec_tag(2), wm_tag_acelp);
    settings_record untagged = wma(44100, 64000, true, 0);
    wm_audio_popup_init(untagged, 3);
    EXPECT_EQ(untagged.audio_encode_windows_media_codec, wm_tag_wma);
}

// Every Windows Media Audio pair of the table is a format the settings can choose, so a stock
// setting's choice never fails.
TEST_F(wm_test, the_table_gives_the_settings_their_audio_formats)
{
    settings_record s;
    for (const auto& [bit_rate, rate, channels] :
         std::vector<std::tuple<int32_t, int32_t, int16_t>>{{6000, 8000, 1}, {16000, 16000, 2}, {160000, 44100, 2},
                                                             {128000, 48000, 2}, {32000, 44100, 1}})
        EXPECT_EQ(settings_set_wma_audio_format(s, bit_rate, rate, channels), 0) << bit_rate << " " << rate;
    EXPECT_EQ(settings_set_wma_audio_format(s, 12000, 8000, 1), -1);  // stereo only
    const char* stock[] = {"WMV 28k streaming", "WMV big download", "WMA broadband streaming"};
    for (const char* name : stock)
        EXPECT_TRUE(settings_stock_apply(name, s)) << name;
}

// The check before an item runs: the codecs no encoder here makes are refused with their own
// messages; the suffix follows the video option.
TEST_F(wm_test, the_batch_check_refuses_what_cannot_be_encoded)
{
    const struct {
        int32_t tag, rate, bit_rate;
        bool stereo;
        uint32_t video;
        int16_t message;
        const char* detail = nullptr;  // what the second message says is missing
        bool silent = false;           // the setting makes no sound
    } rows[] = {
        {wm_tag_wma, 44100, 64000, true, fcc("WMV1"), 0},
        {wm_tag_wma, 32000, 32000, true, fcc("MP43"), 0},
        {wm_tag_wma, 48000, 128000, true, fcc("MP4S"), 0},
        // The format list's own rates a few bit/s above the round ones code the same blocks.
        {wm_tag_wma, 32000, 48008, true, fcc("WMV1"), 0},
        {wm_tag_wma, 44100, 32040, false, fcc("WMV1"), 0},
        {wm_tag_wma, 32000, 48200, true, fcc("WMV1"), 1916,
         "stereo at 32,000 Hz is made here at 32,000 to 48,000 bit/s, not at 48,200 bit/s."},
        {wm_tag_wma, 22050, 22008, true, fcc("WMV1"), 1916,
         "stereo at 22,050 Hz is made here at 32,000 bit/s, not at 22,008 bit/s."},
        {wm_tag_wma, 44100, 64000, true, fcc("MSS1"), 1917},
        {wm_tag_wma, 44100, 64000, true, fcc("XVID"), 1917},
        {wm_tag_acelp, 8000, 8500, false, fcc("WMV1"), 1916, "ACELP.net has no encoder here"},
        {wm_tag_wma, 8000, 8000, false, fcc("WMV1"), 1916,
         "Windows Media Audio mono is made here at 22,050, 32,000, 44,100 or 48,000 Hz, not at 8,000 Hz."},
        {wm_tag_wma, 44100, 48000, true, fcc("WMV1"), 1916,
         "Windows Media Audio stereo at 44,100 Hz is made here at 64,000 to 160,000 bit/s, not at 48,000 bit/s."},
        {wm_tag_wma, 44100, 20000, false, fcc("WMV1"), 1916,
         "mono at 44,100 Hz is made here at 32,000 or 64,000 to 160,000 bit/s, not at 20,000 bit/s."},
        {0, 44100, 64000, true, fcc("WMV1"), 1916, "sound codec (0) is not Windows Media Audio"},
        // Without sound the sound format is not looked at; the video codec still is.
        {wm_tag_wma, 22050, 20000, false, fcc("WMV1"), 0, nullptr, true},
        {wm_tag_acelp, 8000, 8500, false, fcc("WMV1"), 0, nullptr, true},
        {wm_tag_wma, 22050, 20000, false, fcc("XVID"), 1917, nullptr, true},
    };
    for (const auto& r : rows) {
        reports().clear();
        settings_record& s = g_settings_current;
        s.audio_encode_windows_media_codec = r.tag;
        s.audio_encode_sample_rate_hz = r.rate;
        s.audio_encode_data_rate_bits_per_second = r.bit_rate;
        s.audio_encode_stereo_on = r.stereo ? 1 : 0;
        s.video_encode_avi_codec = r.video;
        s.option_set(2, 3, r.silent ? 0 : 1);
        EXPECT_EQ(wm_check_codec(), r.message ? -999 : 0) << r.message;
        EXPECT_EQ(reports(), r.message ? std::vector<int16_t>{r.message} : std::vector<int16_t>{});
        if (r.detail) {
            EXPECT_THAT(wm_audio_refusal_detail(s), ::testing::HasSubstr(r.detail));
        }
    }
    char suffix[5];
    settings_record s;
    set_curr_deflt(s);
    s.option_set(2, 2, 1);
    wm_output_suffix(s, suffix);
    EXPECT_STREQ(suffix, ".wmv");
    s.option_set(2, 2, 0);
    wm_output_suffix(s, suffix);
    EXPECT_STREQ(suffix, ".wma");
}

// The profile's records from the job's setting: key-frame spacing in whole seconds (never
// 0), the pre-buffer in milliseconds, the enabled target rates in stream order.
TEST_F(wm_test, the_profile_description_follows_the_job_setting)
{
    settings_record& job = g_settings_process;
    job.video_encode_image_size_width = 320;
    job.video_encode_image_size_height = 240;
    job.video_encode_avi_codec = fcc("WMV1");
    job.audio_encode_windows_media_codec = wm_tag_wma;
    job.audio_encode_sample_rate_hz = 44100;
    job.audio_encode_data_rate_bits_per_second = 64000;
    job.audio_encode_stereo_on = 1;
    job.video_encode_windows_media_video_prebuf = 3.0f;
    job.option_set(2, 2, 1);
    job.option_set(3, 3, 1);
    const int32_t stored[5] = {56, 100, 56, 300, 20};
    for (int k = 0; k < 5; ++k)
        job.video_encode_windows_media_intelligent_stream_bitrate[k] = uint32_t(stored[k]);
    const struct {
        int32_t frame_rate, key_frames;
        std::vector<int> on;
        int32_t spacing;
        std::vector<int32_t> rates;
    } rows[] = {
        {75000, 60, {1, 3}, 8, {102400, 307200, 102400, 102400, 102400}},
        {75000, 5, {2}, 1, {57344, 57344, 57344, 57344, 57344}},
        // "As the source" with no source: 15 frames a second, never a division by 0.
        {0, 30, {1, 3}, 2, {102400, 307200, 102400, 102400, 102400}},
    };
    for (const auto& r : rows) {
        job.video_encode_frame_rate_value = r.frame_rate;
        job.video_encode_keyframes_frequency = r.key_frames;
        for (int k = 0; k < 5; ++k)
            job.option_set(5, uint8_t(33 + k), 0);
        for (int k : r.on)
            job.option_set(5, uint8_t(33 + k), 1);
        ASSERT_EQ(wm_open_session(), 0);
        EXPECT_EQ(wm_generate_profile(), 0) << winmedia_last_error();
        EXPECT_EQ(winmedia_num_bitrates(), int32_t(r.on.size()));
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(g_wm_profile.video[k].bit_rate, r.rates[size_t(k)]) << k;
            EXPECT_EQ(g_wm_profile.video[k].key_spacing, r.spacing);
            EXPECT_EQ(g_wm_profile.video[k].prebuffer_ms, 3000);
            EXPECT_EQ(g_wm_profile.video[k].width, 320);
        }
    }
    // No target rate on while the video is: the note, and no profile.
    for (int k = 0; k < 5; ++k)
        job.option_set(5, uint8_t(33 + k), 0);
    ASSERT_EQ(wm_open_session(), 0);
    EXPECT_EQ(wm_generate_profile(), -1);
    EXPECT_FALSE(winmedia_has_profile());
    // A frame size that is not a multiple of 4 is refused before a session opens.
    job.video_encode_image_size_width = 322;
    reports().clear();
    EXPECT_EQ(wm_open_session(), -999);
    EXPECT_EQ(reports(), std::vector<int16_t>{1623});
    winmedia_close_session();
}

// Frame numbers become milliseconds rounded to the nearest; a second of sound is counted in
// 16-bit samples whatever the setting's depth, and the last one in whole sample frames.
TEST_F(wm_test, step_times_and_sound_byte_counts)
{
    settings_record& job = g_settings_process;
    job.video_encode_frame_rate_value = 150000;
    EXPECT_EQ(wm_frame_ms(15), 1000);
    EXPECT_EQ(wm_frame_ms(16), 1067);
    EXPECT_EQ(wm_url_command("page.html", "main"), "page.html&&main");
    EXPECT_EQ(wm_url_command("page.html", ""), "page.html");
    job.audio_encode_sample_rate_hz = 22050;
    job.audio_encode_stereo_on = 1;
    job.audio_encode_sample_depth_bits = 8;
    bool last = false;
    // A whole second: 22050 frames of two 16-bit samples, though the setting says 8 bits.
    EXPECT_EQ(wm_audio_second_bytes(0, 600, 6000, 22050, 2, &last), 22050 * 4);
    EXPECT_FALSE(last);
    // The last 0.3333 s: 7350 whole frames, never a part of one.
    EXPECT_EQ(wm_audio_second_bytes(9, 600, 5600, 22050, 2, &last), 7350 * 4);
    EXPECT_TRUE(last);
    // A second ending exactly at the end is written whole and marks the end.
    EXPECT_EQ(wm_audio_second_bytes(9, 600, 6000, 22050, 2, &last), 22050 * 4);
    EXPECT_TRUE(last);
    // Never more than the setting's second.
    EXPECT_EQ(wm_audio_second_bytes(0, 600, 6000, 44100, 2, &last), 22050 * 4);
}

// Which of the 21 stock Windows Media settings this build encodes: the others ask for sound
// formats (ACELP.net, Windows Media Audio below 24,000 bit/s) no encoder here makes and are
// refused before their job.
TEST_F(wm_test, the_stock_settings_that_encode)
{
    const char* names[] = {"WMV 28k streaming", "WMV 28k streaming (voice)", "WMV 56k streaming",
                           "WMV 56k streaming (voice)", "WMV ISDN streaming", "WMV broadband streaming",
                           "WMV modem Intelligent Stream", "WMV b-band Intelligent Stream", "WMV gen Intelligent Stream",
                           "WMA 28k streaming", "WMA 28k streaming (voice)", "WMA 56k streaming", "WMA ISDN streaming",
                           "WMA broadband streaming", "WMV broadband download", "WMV big download", "WMV med download",
                           "WMV small download", "WMA big download", "WMA med download", "WMA small download"};
    std::vector<std::string> encode, refused;
    for (const char* name : names) {
        settings_record s;
        ASSERT_TRUE(settings_stock_apply(name, s)) << name;
        (wm_codec_refusal(s) == 0 ? encode : refused).push_back(name);
    }
    EXPECT_EQ(encode, (std::vector<std::string>{"WMV broadband streaming", "WMA 56k streaming", "WMA ISDN streaming",
                                                "WMA broadband streaming", "WMV broadband download", "WMV big download",
                                                "WMV med download", "WMA big download", "WMA med download",
                                                "WMA small download"}));
    EXPECT_EQ(refused.size(), 11u);
}

// What the settings window's pop-ups are filled with, through a recording pane.
TEST_F(wm_test, the_pop_ups_are_filled_from_the_tables)
{
    static std::vector<std::string> entries;
    static int16_t selected = 0;
    static const wm_pane_services pane{
        [](int16_t, const char (*items)[33], int16_t count) {
            entries.clear();
            for (int16_t i = 0; i < count; ++i)
                entries.push_back(items[i]);
        },
        [](int16_t, int16_t value) { selected = value; }, nullptr};
    wm_pane_services_install(&pane);
    settings_record s = wma(44100, 64000, true);
    wm_audio_rate_popup(2, s);
    EXPECT_EQ(entries, (std::vector<std::string>{"8.000", "11.025", "16.000", "22.050", "32.000", "44.100", "48.000"}));
    wm_audio_bitrate_popup(4, wma(8000, 5000, false, wm_tag_acelp));
    EXPECT_EQ(entries, (std::vector<std::string>{"5.0", "6.5", "8.5", "16.0"}));
    s.video_encode_avi_codec = fcc("MP4S");
    wm_video_codec_names(1, s);
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3], "Windows Media Screen V7");
    EXPECT_EQ(selected, 3);
    s.video_encode_avi_codec = fcc("XVID");
    wm_video_codec_names(1, s);
    EXPECT_EQ(selected, 1);
    wm_video_codec_set(2, s);
    EXPECT_EQ(s.video_encode_avi_codec, fcc("MP43"));
    wm_pane_services_install(nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
