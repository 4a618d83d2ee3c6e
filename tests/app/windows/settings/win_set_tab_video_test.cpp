#include "win_set_tab_video_fixture.h"

#include "engine/media_out.h"
#include "engine/real/real_out.h"
#include "engine/real/real_tables.h"
#include "engine/wm/wm_tables.h"
#include "settings/settings_option.h"

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using namespace video_tab_test;

// A batch item's own setting: no compressor, depth, quality or QuickTime data rate, but the
// frame rate and the video data rate, whatever the output format.
TEST_F(video_tab, a_batch_items_own_setting_shows_frame_rate_and_data_rate_only_of_those)
{
    for (uint8_t format : {uint8_t(1), uint8_t(9), uint8_t(51), uint8_t(10), uint8_t(2)}) {
        settings_copy_by_selector(2).output_format = format;
        attach(2);
        build_tab();
        for (int16_t item : {1, 2, 3, 4, 15})
            EXPECT_FALSE(shown(item)) << "format " << int(format) << ", group " << item;
        for (int16_t item : {8, 18})
            EXPECT_TRUE(shown(item)) << "format " << int(format) << ", group " << item;
        EXPECT_TRUE(wanted(8, 1) && wanted(8, 2)) << int(format);
        EXPECT_TRUE(wanted(18, 1) && wanted(18, 2)) << int(format);
    }
    // Its QuickTime data rate is not edited here, and stays on: the encode follows it.
    settings_copy_by_selector(2).output_format = 1;
    settings_copy_by_selector(2).video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
    settings_copy_by_selector(2).option_set(video, 15, 1);
    build_tab();
    EXPECT_FALSE(shown(15));
    EXPECT_TRUE(settings_option_is_on(2, video, 15));
}

// The frame-rate pop-up is built around the typed rate: a rate off the standard list leads
// it, with a separator, and a standard rate is simply selected. A negative rate is refused.
TEST_F(video_tab, the_frame_rate_pop_up_follows_the_typed_rate)
{
    build_tab();
    const std::vector<std::string> standard{"7.5", "8", "10", "12", "12.5", "15", "23.976", "24", "25", "29.97", "30"};
    struct row {
        const char* typed;
        int32_t stored;
        bool leads;
        int32_t selected;
    };
    for (const row& r : {row{"14.5", 145000, true, 1}, row{"25", 250000, false, 9}, row{"7.5", 75000, false, 1},
                         row{"0", 0, false, 1}, row{"29.97", 299700, false, 10}}) {
        type(8, 1, r.typed);
        EXPECT_EQ(edited().video_encode_frame_rate_value, r.stored) << r.typed;
        std::vector<std::string> expected = standard;
        if (r.leads)
            expected.insert(expected.begin(), {r.typed, "-"});
        EXPECT_EQ(entries_of(at(8, 2)), expected) << r.typed;
        EXPECT_EQ(ditem_get_value(at(8, 2)), r.selected) << r.typed;
    }
    // Choosing from the pop-up stores that entry's rate; the separator changes nothing.
    type(8, 1, "14.5");
    change(8, 2, 2);
    EXPECT_EQ(edited().video_encode_frame_rate_value, 145000);
    change(8, 2, 8);  // "15" (after "14.5" and "-")
    EXPECT_EQ(edited().video_encode_frame_rate_value, 150000);
    EXPECT_EQ(field(8, 1), "15");
    for (const char* refused : {"-5", "-0.5", "fast", "999999999"}) {
        type(8, 1, refused);
        EXPECT_EQ(edited().video_encode_frame_rate_value, 150000) << refused;
        EXPECT_EQ(field(8, 1), "15") << refused;
    }
}

// The QuickTime data-rate modes: Flat and 2-pass VBR hide both qualities, Flat makes key
// frames fixed; a mode the compressor cannot take is replaced.
TEST_F(video_tab, data_rate_modes_decide_the_quality_groups_and_key_frames)
{
    win_set_video_facts f = win_set_video_facts_now();
    f.codec_query = [](tb_ostype, tb_ostype, int16_t) { return true; };
    win_set_video_facts_replace(f);
    edited().video_encode_quicktime_codec_type = tb_fourcc("h263");
    edited().video_encode_keyframes_type = 1;
    edited().video_encode_quicktime_data_rate_mode = 1;
    build_tab();
    EXPECT_TRUE(shown(3));
    EXPECT_TRUE(shown(4));
    struct row {
        int32_t mode;
        bool qualities;
        int16_t key_type;
    };
    for (const row& r : {row{3, false, 2}, row{1, true, 2}, row{4, false, 2}, row{2, true, 2}}) {
        change(15, 1, r.mode);
        EXPECT_EQ(edited().video_encode_quicktime_data_rate_mode, r.mode);
        EXPECT_EQ(shown(3), r.qualities) << r.mode;
        EXPECT_EQ(shown(4), r.qualities) << r.mode;
        EXPECT_EQ(edited().video_encode_keyframes_type, r.key_type) << r.mode;
    }
    // The peak rate shows with 2-pass VBR and its limit only; "No Spikes" names the rate
    // field "At most".
    change(15, 1, 4);
    EXPECT_TRUE(wanted(15, 4));
    EXPECT_FALSE(wanted(15, 5));
    change(15, 4, 1);
    EXPECT_TRUE(wanted(15, 5) && wanted(15, 6));
    change(15, 1, 2);
    EXPECT_EQ(ditem_get(at(15, 2))->title, "At most");

    f.codec_query = spikes_and_vbr_only;
    win_set_video_facts_replace(f);
    edited().video_encode_quicktime_data_rate_mode = 1;
    build_tab();
    EXPECT_EQ(edited().video_encode_quicktime_data_rate_mode, 4);
    EXPECT_EQ(ditem_get_value(at(15, 1)), 4);
}

// A compressor without data-rate control: the group goes, its option is switched off and the
// total-rate group goes with it.
TEST_F(video_tab, a_data_rate_group_that_cannot_apply_switches_its_option_off)
{
    edited().output_format = 1;
    edited().tracks_audio_tracks_action = 2;
    edited().option_set(8, 3, 1);
    edited().option_set(8, 5, 1);
    win_set_video_facts f = win_set_video_facts_now();
    f.codec_query = no_rate_control;
    win_set_video_facts_replace(f);
    build_tab();
    EXPECT_FALSE(shown(15));
    EXPECT_FALSE(settings_option_is_on(0, 5, 15));
    EXPECT_FALSE(shown(42));
}

// SureStream video stream N and SureStream audio stream N of the current setting go on and
// off together.
TEST_F(video_tab, surestream_video_streams_pair_with_the_audio_streams)
{
    edited().output_format = 2;
    edited().output_real_compatibility_version = 6;
    build_tab();
    for (int16_t n : {1, 3, 8}) {
        toggle(22 + n, 0);
        EXPECT_FALSE(settings_option_is_on(0, 8, uint8_t(9 + n))) << n;
        toggle(22 + n, 1);
        EXPECT_TRUE(settings_option_is_on(0, 8, uint8_t(9 + n))) << n;
    }
}

// Data rates in the preferred unit: shown with one decimal, typed rates times 128 (kilobits)
// or 1024 (kilobytes), totals as whole numbers that leave the rate alone; a rate that does not
// fit is refused and the field shows the stored one again.
TEST_F(video_tab, data_rates_are_shown_and_typed_in_the_preferred_unit)
{
    edited().output_format = 9;
    edited().video_encode_avi_codec = 0;
    attach(2);
    settings_copy_by_selector(2).video_encode_data_rate_bytes_per_second = 16000;
    settings_copy_by_selector(2).video_encode_data_rate_mode = 0;
    g_prefs.set_u8(prefs_at_rate_units, 2);
    build_tab();
    EXPECT_EQ(field(18, 1), "125.0");
    EXPECT_EQ(entries_of(at(18, 2)).front(), "Kbits/sec");
    EXPECT_EQ(edited().video_encode_data_rate_mode, 1);  // a kind of 0 is "Rate"
    type(18, 1, "100");
    EXPECT_EQ(edited().video_encode_data_rate_bytes_per_second, 12800);
    g_prefs.set_u8(prefs_at_rate_units, 1);
    type(18, 1, "100");
    EXPECT_EQ(edited().video_encode_data_rate_bytes_per_second, 102400);
    for (const char* refused : {"1e12", "-3", "3000000", "nan", "inf"}) {
        type(18, 1, refused);
        EXPECT_EQ(edited().video_encode_data_rate_bytes_per_second, 102400) << refused;
        EXPECT_EQ(field(18, 1), "100.0") << refused;
    }
    change(18, 2, 3);  // Total MBytes
    type(18, 1, "12.7");
    EXPECT_EQ(edited().video_encode_data_rate_size, 12);
    EXPECT_EQ(edited().video_encode_data_rate_bytes_per_second, 102400);
}

// Percentages become qualities on the 0..1024 scale.
TEST_F(video_tab, quality_percentages_become_compressor_qualities)
{
    edited().video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
    edited().option_set(video, 15, 0);  // a Sorenson "Basic" data rate would hide the quality
    build_tab();
    for (auto [percent, quality] : {std::pair{100, 1024u}, {50, 512u}, {33, 338u}, {0, 0u}}) {
        change(3, 1, percent);
        EXPECT_EQ(edited().video_encode_quicktime_spatial_quality_value, quality) << percent;
        change(4, 1, percent);
        EXPECT_EQ(edited().video_encode_quicktime_temporal_quality_value, quality) << percent;
    }
    edited().video_encode_quicktime_spatial_quality_value = 768;
    win_set_video_refresh(3);
    EXPECT_EQ(ditem_get_value(at(3, 1)), 75);
}

// Key-frame frequencies: at least 1 on groups 10 and 17, as typed on 22; closed-GOP and
// sequence-header frequencies at most 65535; a buffer size past 16 bits is refused.
TEST_F(video_tab, key_frame_and_group_of_pictures_limits)
{
    edited().video_encode_quicktime_codec_type = tb_fourcc("cvid");
    edited().video_encode_keyframes_type = 2;
    build_tab();
    for (auto [typed, stored] : {std::pair{"0", 1}, {"-3", 1}, {"30", 30}}) {
        type(10, 2, typed);
        EXPECT_EQ(edited().video_encode_keyframes_frequency, stored) << typed;
    }
    edited().output_format = 10;
    build_tab();
    type(17, 2, "-3");
    EXPECT_EQ(edited().video_encode_keyframes_frequency, 1);

    edited().output_format = 52;
    g_hardware = true;
    edited().output_mpeg_use_mpeg_hardware_value = 1;
    build_tab();
    type(22, 1, "-3");
    EXPECT_EQ(edited().video_encode_keyframes_frequency, -3);
    type(22, 1, "0");
    EXPECT_EQ(edited().video_encode_keyframes_frequency, 0);
    for (auto [typed, stored] : {std::pair{"70000", 65535}, {"-7", -7}, {"15", 15}}) {
        type(39, 1, typed);
        EXPECT_EQ(edited().video_encode_mpeg_group_of_pictures_open_gop_closed_gop_frequency, stored) << typed;
        type(41, 1, typed);
        EXPECT_EQ(edited().video_encode_mpeg_sequence_header_frequency_value, stored) << typed;
    }

    edited().output_mpeg_use_mpeg_hardware_value = 0;
    g_hardware = false;
    build_tab();
    type(21, 1, "112");
    EXPECT_EQ(edited().video_encode_mpeg_video_buffer_verifier_value, 112);
    for (const char* refused : {"40000", "-40000", "65648"}) {
        type(21, 1, refused);
        EXPECT_EQ(edited().video_encode_mpeg_video_buffer_verifier_value, 112) << refused;
        EXPECT_EQ(field(21, 1), "112") << refused;
    }
}

// Choosing the hardware MPEG-2 encoder makes a 2-pass VBR rate constant; software leaves it.
TEST_F(video_tab, the_hardware_mpeg2_encoder_takes_no_two_pass_rate)
{
    edited().output_format = 52;
    g_hardware = true;
    build_tab();
    ASSERT_TRUE(shown(6));
    edited().video_encode_mpeg_data_rate_mode = 3;
    change(6, 1, 2);
    EXPECT_EQ(edited().video_encode_mpeg_data_rate_mode, 3);
    EXPECT_EQ(edited().output_mpeg_use_mpeg_hardware_value, 0);
    change(6, 1, 1);
    EXPECT_EQ(edited().video_encode_mpeg_data_rate_mode, 1);
    EXPECT_EQ(edited().output_mpeg_use_mpeg_hardware_value, 1);
    EXPECT_TRUE(shown(38));
    EXPECT_TRUE(shown(41));
    change(19, 4, 3);  // the hardware's own mode pop-up: no 2-pass VBR either
    EXPECT_EQ(edited().video_encode_mpeg_data_rate_mode, 1);
}

// Windows Media streams and SureStream streams share their connections; a connection puts its
// audience's bit rate in the stream; the RealMedia compressor goes to streams 1 to 6 only;
// latency is typed in seconds and kept in milliseconds; the WM bit rate in Kbits.
TEST_F(video_tab, streams_of_realmedia_and_windows_media)
{
    edited().output_format = 10;
    build_tab();
    change(34, 3, 4);
    EXPECT_EQ(edited().video_encode_real_surestream_connection[1], 4);
    EXPECT_EQ(edited().video_encode_windows_media_intelligent_stream_bitrate[1], 58u);
    EXPECT_EQ(field(34, 1), "58");
    type(44, 1, "300.5");
    EXPECT_EQ(edited().video_encode_windows_media_bitrate, 307712u);
    for (const char* refused : {"3000000", "-1"}) {
        type(44, 1, refused);
        EXPECT_EQ(edited().video_encode_windows_media_bitrate, 307712u) << refused;
        EXPECT_EQ(field(44, 1), "300.5") << refused;
    }

    edited().output_format = 2;
    edited().output_real_compatibility_version = 6;
    build_tab();
    EXPECT_EQ(ditem_get_value(at(24, 5)), 4);  // the same connection, seen from RealMedia
    type(31, 2, "5");
    EXPECT_EQ(edited().video_encode_real_vbr_latency, 5000u);
    type(31, 2, "5000000");
    EXPECT_EQ(edited().video_encode_real_vbr_latency, 5000u);
    change(25, 5, 6);
    EXPECT_EQ(edited().video_encode_real_surestream_connection[2], 6);
    EXPECT_EQ(edited().video_encode_real_surestream_bitrates[2], 236u);

    for (int n = 0; n < 8; ++n)
        edited().video_encode_real_surestream[n] = {uint32_t(0x100 + n), uint32_t(n)};
    if (comp_RM_init() != 0 || real_codec_list_count() == 0) {
        comp_RM_shutdown();
        GTEST_SKIP() << "RealMedia is not available here: its compressor list is empty";
    }
    const int16_t count = real_codec_list_count();
    const real_codec_id chosen = g_real_tables.video[size_t(count - 1)].id;
    change(1, 1, count + 1);  // past the list: nothing
    EXPECT_EQ(edited().video_encode_real_surestream[0].codec, 0x100u);
    change(1, 1, count);
    comp_RM_shutdown();
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(edited().video_encode_real_surestream[n].codec, chosen.code) << n;
        EXPECT_EQ(edited().video_encode_real_surestream[n].flavor, chosen.flavor) << n;
    }
    for (int n = 6; n < 8; ++n)
        EXPECT_EQ(edited().video_encode_real_surestream[n].codec, uint32_t(0x100 + n)) << n;
}

// Choosing the same compressor changes nothing; another one is stored and its kept options
// released.
TEST_F(video_tab, choosing_a_compressor)
{
    build_tab();
    const std::vector<std::string> menu = entries_of(at(1, 1));
    ASSERT_FALSE(menu.empty());
    const int32_t same = ditem_get_value(at(1, 1));
    ASSERT_GE(same, 1);
    edited().handles[settings_h_video_codec] = tb_new_handle(16);
    change(1, 1, same);
    EXPECT_NE(edited().handles[settings_h_video_codec], nullptr);
    int32_t svq1 = 0;
    for (size_t i = 0; i < menu.size(); ++i)
        if (menu[i] == "Sorenson Video")
            svq1 = int32_t(i) + 1;
    ASSERT_GT(svq1, 0);
    change(1, 1, svq1);
    EXPECT_EQ(edited().video_encode_quicktime_codec_type, tb_fourcc("SVQ1"));
    EXPECT_EQ(edited().handles[settings_h_video_codec], nullptr);
    change(1, 1, int32_t(menu.size()) + 5);  // past the menu: nothing
    EXPECT_EQ(edited().video_encode_quicktime_codec_type, tb_fourcc("SVQ1"));
}

// The total of video and sound, shown while the QuickTime data rate applies and the sound is
// processed with its depth and channels set; gone when the sound is not processed.
TEST_F(video_tab, the_total_data_rate_adds_the_sound_to_the_video)
{
    win_set_video_facts f = win_set_video_facts_now();
    f.codec_query = [](tb_ostype, tb_ostype, int16_t) { return true; };
    win_set_video_facts_replace(f);
    settings_record& s = edited();
    s.video_encode_quicktime_codec_type = tb_fourcc("h263");
    s.video_encode_data_rate_bytes_per_second = 16000;
    s.tracks_audio_tracks_action = 2;
    s.audio_encode_quicktime_codec = tb_fourcc("raw ");
    s.audio_encode_sample_rate_hz = 22050;
    s.audio_encode_sample_depth_bits = 16;
    s.audio_encode_stereo_on = 0;
    s.option_set(8, 3, 1);
    s.option_set(8, 5, 1);
    g_prefs.set_u8(prefs_at_rate_units, 1);
    const bool audio_on = g_media_out.audio_on;
    g_media_out.audio_on = true;
    build_tab();
    EXPECT_TRUE(shown(42));
    EXPECT_EQ(ditem_get(at(42, 1))->title, "58.7 Kbytes/sec");  // (22050 x 2 + 16000) / 1024
    g_prefs.set_u8(prefs_at_rate_units, 2);
    win_set_video_refresh(42);
    EXPECT_EQ(ditem_get(at(42, 1))->title, "469.5 Kbits/sec");
    s.tracks_audio_tracks_action = 1;
    win_set_video_refresh(42);
    EXPECT_FALSE(shown(42));
    g_media_out.audio_on = audio_on;
}

}  // namespace TEST_FILE_NAMESPACE
