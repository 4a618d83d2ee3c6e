// The MPEG output's rules: the job checks before an MPEG job starts, the settings window's
// rules and popups, the step dispatch and the system information.
#include "base/error_hook.h"
#include "mpeg/mpeg_dmp.h"
#include "mpeg/mpeg_env.h"
#include "mpeg/mpeg_hooks.h"
#include "mpeg/mpeg_ptools.h"
#include "mpeg/mpeg_settings_hooks.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The tests drive the rules mostly through two global settings records, g_settings_process for the
// job and g_settings_current for the settings window, and then compare the fields the rules leave
// behind. The fixture saves both records, gives the job VCD defaults with output format 51, and
// puts both back afterwards, so a test may change them freely. Refusals arrive as message numbers
// through the error hook, which appends them to this vector; a test with several cases clears it
// between them.
std::vector<int16_t> g_messages;

class mpeg_rules : public testing::Test {
protected:
    void SetUp() override
    {
        g_messages.clear();
        // Keeps the message number alone; the hook's first argument is dropped.
        error_hook_install(nullptr, [](int16_t, int16_t message) { g_messages.push_back(message); });
        saved_process = g_settings_process;
        saved_current = g_settings_current;
        // The general defaults go in first because the VCD values and the output format are laid
        // over them.
        set_curr_deflt(g_settings_process);
        settings_set_mpeg1_vcd(g_settings_process);
        g_settings_process.output_format = 51;
    }
    void TearDown() override
    {
        error_hook_install(nullptr, nullptr);
        g_settings_process = saved_process;
        g_settings_current = saved_current;
        // Takes out the callbacks a test may have installed, so the next test does not read this
        // one's stream switches.
        mpeg_install_engine_env({});
    }
    settings_record saved_process;
    settings_record saved_current;
};

TEST_F(mpeg_rules, preflight_refuses_what_the_encoder_cannot_take)
{
    // 15 is a multiple of 3 but not of 2, which separates the first two rows. 352 is 22 times 16,
    // while 350 is not a multiple of 16.
    struct row {
        int32_t frequency, interval;
        int16_t width;
        int16_t message;  // 0: passes
    } rows[] = {
        {15, 2, 352, 1614},
        {15, 3, 352, 0},
        {0, 3, 352, 1614},   // a frequency of 0 would divide by zero
        {15, 0, 352, 1614},  // so would an interval of 0
        {15, 3, 350, 1624},
    };
    for (const row& r : rows) {
        g_messages.clear();
        settings_record& job = g_settings_process;
        job.video_encode_keyframes_frequency = r.frequency;
        job.video_encode_keyframes_interval = r.interval;
        job.video_encode_image_size_width = r.width;
        job.video_encode_image_size_height = 240;
        job.option_set(3, 3, 1);  // the explicit output size
        const int16_t code = mpeg_ptools_media_preflight();
        EXPECT_EQ(code, r.message ? -999 : 0) << r.frequency << "/" << r.interval << " " << r.width;
        // Comparing the whole vector also proves that a refusal raises its message just once and
        // that a pass raises none.
        EXPECT_EQ(g_messages, r.message ? std::vector<int16_t>{r.message} : std::vector<int16_t>{});
    }
}

TEST_F(mpeg_rules, preflight_makes_the_sound_chain_deliver_what_the_encoder_takes)
{
    struct row {
        uint8_t stereo;
        int32_t rate, expected_rate;
    } rows[] = {{0, 22050, 44100}, {1, 32000, 32000}, {0, 48000, 48000}, {1, 11025, 44100}};
    for (const row& r : rows) {
        // The preflight writes its corrections into the job record, so the fields are set afresh
        // for each row. A mono job at 22050 Hz comes out as stereo at 44100, while 32000 and 48000
        // are kept.
        g_settings_process.audio_encode_stereo_on = r.stereo;
        g_settings_process.audio_encode_sample_rate_hz = r.rate;
        g_settings_process.audio_encode_mpeg_layer = 1;
        g_settings_process.output_mpeg_multiplexed_value = 1;
        ASSERT_EQ(mpeg_ptools_media_preflight(), 0);
        EXPECT_EQ(g_settings_process.audio_encode_stereo_on, 1);
        EXPECT_EQ(g_settings_process.audio_encode_sample_rate_hz, r.expected_rate);
        // Uncompressed sound is never multiplexed.
        EXPECT_EQ(g_settings_process.output_mpeg_multiplexed_value, 0);
    }
}

TEST_F(mpeg_rules, expected_frames_unique_names_and_stream_kinds)
{
    // 29.97 counts 29: 10 s and a GOP of 15 give 305 frames (a 610-byte work buffer).
    EXPECT_EQ(mpeg_ptools_expected_frames(299700, 6000, 600, 15), 305);
    // 2500 units at 2500 a second last 1 s, so 25 frames and a GOP of 12 give 37.
    EXPECT_EQ(mpeg_ptools_expected_frames(250000, 2500, 2500, 12), 37);
    EXPECT_EQ(mpeg_ptools_stream_kind(true, 1), 1);
    EXPECT_EQ(mpeg_ptools_stream_kind(true, 2), 2);
    EXPECT_EQ(mpeg_ptools_stream_kind(false, 1), 3);
    EXPECT_EQ(mpeg_ptools_stream_kind(false, 0), 4);
    int32_t num = 0, den = 0;
    mpeg_ptools_rate_fraction(299700, &num, &den);
    // Checks the ratio and not the exact pair: 30000/1001 gives 30000000 / 1001 = 29970 in whole
    // numbers, and 2997/100 would give the same.
    EXPECT_EQ(num * 1000 / den, 29970);
    mpeg_ptools_rate_fraction(250000, &num, &den);
    EXPECT_EQ(num, 25);
    EXPECT_EQ(den, 1);

    zt::temp_dir dir;
    const std::string folder = dir.path().string() + "/";
    std::set<std::string> names;
    // .mpg comes twice so that two names with one extension have to differ; a repeated name would
    // leave three in the set.
    for (const char* ext : {".mpg", ".txt", ".edl", ".mpg"}) {
        const std::string name = mpeg_ptools_unique_name(folder, ext);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.substr(0, folder.size()), folder);
        EXPECT_EQ(name.substr(name.size() - 4), ext);
        EXPECT_TRUE(zt::fs::exists(name));  // made, so no other process takes it
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(mpeg_ptools_unique_name(folder + "missing/", ".mpg"), "");
}

TEST_F(mpeg_rules, steps_without_a_source_answer_minus_one)
{
    // Both start steps fail here, and the steps that normally follow them must still be callable
    // and report the failure themselves.
    EXPECT_EQ(mpeg_ptools_vid_start(), -1);
    EXPECT_EQ(mpeg_ptools_vid_frame(), -1);
    EXPECT_EQ(mpeg_ptools_audio_start(), -1);
    EXPECT_EQ(mpeg_ptools_compress_audio_chunk(), -1);
    EXPECT_EQ(mpeg_ptools_close(), -1);
}

TEST_F(mpeg_rules, frame_format_data_rate_and_system_information)
{
    // The first answer is for format 51, which the fixture has set.
    uint32_t code = 0;
    mpeg_frame_format(&code);
    EXPECT_EQ(code, 0x59555630u);  // 'YUV0'
    g_settings_process.output_format = 52;
    mpeg_frame_format(&code);
    EXPECT_EQ(code, 0x59555630u);
    g_settings_process.output_format = 1;
    mpeg_frame_format(&code);
    EXPECT_EQ(code, 0x52474220u);  // 'RGB '

    // Static, so that the lambdas can read them without a capture and the test can switch streams
    // after the environment is installed.
    static bool video = false, audio = true;
    mpeg_engine_env env;
    env.video_on = [] { return video; };
    env.audio_on = [] { return audio; };
    mpeg_install_engine_env(env);
    g_settings_process.audio_encode_data_rate_bits_per_second = 224000;
    g_settings_process.video_encode_data_rate_bytes_per_second = 143850;
    // With sound alone, the rate is converted from bits to bytes: 224000 / 8 = 28000. The video
    // rate below is already stored in bytes and comes back unchanged.
    EXPECT_EQ(mpeg_data_rate(), 28000);
    video = true;
    audio = false;
    EXPECT_EQ(mpeg_data_rate(), 143850);

    mpeg_ptools_init();
    // Unlike mpeg_dmp_system_info, which appends, this call has to replace what the buffer holds.
    char text[512] = "left over";
    mpeg_system_info(text, sizeof text);
    EXPECT_STREQ(text, "Software MPEG encoder: MPEG-1 and MPEG-2 video, Layer II sound.\r\n"
                       "Hardware MPEG encoder: not present.");
    EXPECT_EQ(mpeg_format70_step(), 0);
}

TEST_F(mpeg_rules, frame_size_rule_and_vcd_defaults)
{
    settings_record r;
    set_curr_deflt(r);
    r.output_format = 52;
    r.video_encode_ntsc_or_pal_format = 1;
    r.video_encode_image_size_width = 704;
    r.video_encode_image_size_height = 480;
    r.audio_encode_data_rate_bits_per_second = 128000;
    r.audio_encode_sample_rate_hz = 44100;
    mpeg_apply_frame_size(r, 52);
    // 704 is a multiple of 16 too, yet this call moves it to 720. The sound rate likewise rises
    // from 128000 to 224000.
    EXPECT_EQ(r.video_encode_image_size_width, 720);
    EXPECT_EQ(r.video_encode_image_size_height, 480);
    // Frame rates are held in ten-thousandths of a frame a second, so 299700 is 29.97 and 250000
    // is 25.
    EXPECT_EQ(r.video_encode_frame_rate_value, 299700);
    EXPECT_EQ(r.video_encode_data_rate_bytes_per_second, 750000);
    EXPECT_EQ(r.audio_encode_data_rate_bits_per_second, 224000);
    EXPECT_EQ(r.video_encode_mpeg_video_buffer_verifier_value, 112);

    // The same record is used again, so the frame rate left by the first call has to be replaced
    // for the other TV standard.
    r.output_format = 51;
    r.video_encode_ntsc_or_pal_format = 2;
    r.video_encode_image_size_width = 480;
    r.video_encode_image_size_height = 576;
    r.audio_encode_data_rate_bits_per_second = 192000;
    mpeg_ptools_frame_size_rule(r, 51);
    EXPECT_EQ(r.video_encode_image_size_width, 480);
    EXPECT_EQ(r.video_encode_image_size_height, 576);
    EXPECT_EQ(r.video_encode_frame_rate_value, 250000);
    EXPECT_EQ(r.video_encode_mpeg_mpeg1_aspect_ratio, 9157);
    EXPECT_EQ(r.audio_encode_data_rate_bits_per_second, 192000);

    // The record goes in with standard 2; the argument 1 decides, taking the frame rate from
    // 250000 to 299700.
    mpeg_ptools_tv_standard_rule(r, 1);
    EXPECT_EQ(r.video_encode_frame_rate_value, 299700);
    EXPECT_EQ(r.video_encode_image_size_width, 480);  // a multiple of 16 up to 720 stays

    // The VCD defaults get no standard as an argument and read it from the record: 2 leads to 288
    // lines and 25 frames a second.
    r.video_encode_ntsc_or_pal_format = 2;
    mpeg_ptools_vcd_defaults(r);
    EXPECT_EQ(r.video_encode_image_size_width, 352);
    EXPECT_EQ(r.video_encode_image_size_height, 288);
    EXPECT_EQ(r.video_encode_frame_rate_value, 250000);
    EXPECT_EQ(r.video_encode_data_rate_bytes_per_second, 143850);
    EXPECT_EQ(r.output_mpeg_multiplexed_value, 1);
}

TEST_F(mpeg_rules, popups_and_their_items)
{
    // Popup items count from 1. An item number out of range falls back to the first, as 4 does in
    // the last of these checks.
    EXPECT_EQ(mpeg_framerate_to_menu_item7(239760), 1);
    EXPECT_EQ(mpeg_framerate_to_menu_item7(150000), 4);
    EXPECT_EQ(mpeg_menu_item_to_framerate7(7), 599400);
    EXPECT_EQ(mpeg_menu_item_to_value14(14), 599400);
    EXPECT_EQ(mpeg_menu_item_to_value3(3), 1);
    EXPECT_EQ(mpeg_audio_format_to_menu_item(2), 1);
    EXPECT_EQ(mpeg_valid_menu_item(3), 3);
    EXPECT_EQ(mpeg_valid_menu_item(4), 1);

    settings_record& cur = g_settings_current;
    set_curr_deflt(cur);
    // Starts at another mode, so the 1 found afterwards must have been written by the call.
    cur.video_encode_mpeg_data_rate_mode = 3;
    EXPECT_TRUE(mpeg_item_to_hardware_flag(1));
    EXPECT_EQ(cur.video_encode_mpeg_data_rate_mode, 1);

    cur.output_format = 51;
    cur.video_encode_ntsc_or_pal_format = 2;
    // Has to run before the aspect popup is filled, because it stores the ratio 9157 that the
    // popup then selects as 0.9157.
    mpeg_ptools_frame_size_rule(cur, 51);
    const mpeg_popup aspect = mpeg_fill_aspect_menu();
    ASSERT_EQ(aspect.entries.size(), 14u);
    // The selection counts from 1 and the vector from 0.
    EXPECT_EQ(aspect.entries[size_t(aspect.selected - 1)], "0.9157");

    // The field holds a code and not the layer's number: code 2 is item 1, "MPEG Layer 1", and the
    // preflight test uses code 1 for uncompressed sound.
    cur.audio_encode_mpeg_layer = 3;
    cur.audio_encode_data_rate_bits_per_second = 160000;
    EXPECT_EQ(mpeg_audio_bitrate_index(), 7);
    // These entries are thousands of bytes a second, so 224000 bits a second would be the entry
    // 28.
    const mpeg_popup bytes = mpeg_fill_audio_bitrate_menu(false);
    EXPECT_EQ(bytes.entries, (std::vector<std::string>{"8", "10", "12", "24", "28", "32", "40", "48"}));
    EXPECT_EQ(mpeg_fill_audio_format_menu().entries,
              (std::vector<std::string>{"MPEG Layer 1", "MPEG Layer 2", "Uncompressed PCM"}));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
