// The Sorenson Video compressor as the professional edition: its edition answers, the private
// settings record made from a setting (the minimum quality applied, the access key never
// copied), and the per-frame size target handed over by mode.
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/quicktime/qt_vcompress.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

uint32_t field(const std::vector<uint8_t>& r, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, &r[at], 4);
    return v;
}

class qt_svq_settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_reset_current();
        g_settings_process = g_settings_current;
        g_qt_vcompress = qt_vcompress_rec{};
        qt_codecs_init();
    }
    void TearDown() override
    {
        g_settings_process.dispose_handles();
        g_settings_current.dispose_handles();
        g_qt_vcompress = qt_vcompress_rec{};
    }
};

}  // namespace

// 'SVQ1' is here, professional, version 2: the data-rate modes 2 to 4 are offered for it.
TEST_F(qt_svq_settings, sorenson_answers_as_the_professional_edition)
{
    EXPECT_TRUE(qt_svq1_is_pro());
    EXPECT_EQ(qt_svq1_major_version(), 2);
    EXPECT_FALSE(qt_svq3_is_pro());
    const struct {
        const char type[5];
        int16_t question;
        bool answer;
    } rows[] = {
        {"SVQ1", 1, false}, {"SVQ1", 2, true}, {"SVQ1", 3, true}, {"SVQ1", 4, true},
        {"SVQ1", 5, true},  {"SVQ1", 6, false}, {"cvid", 4, false}, {"SVQ3", 4, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(qt_vcodec_query(tb_fourcc(r.type), tb_fourcc("SVis"), r.question), r.answer)
            << r.type << " " << r.question;
}

// The record's fields from the setting, by case.
TEST_F(qt_svq_settings, the_private_record_follows_the_setting)
{
    const struct {
        const char* what;
        void (*edit)(settings_record&);
        size_t at;
        uint32_t expected;
    } rows[] = {
        {"flags of a plain setting", [](settings_record&) {}, 12, 0xBC | 0x36C200},
        {"minimum quality on", [](settings_record& s) {
             s.option_set(5, 12, 1);
             s.video_encode_min_quality_value = 40;
         }, 604, 1},
        {"its value", [](settings_record& s) { s.video_encode_min_quality_value = 40; }, 608, 40},
        {"its flag", [](settings_record& s) { s.option_set(5, 12, 1); }, 12, 0xBC | 0x36C200 | 0x80000},
        {"off in 2-pass VBR", [](settings_record& s) {
             s.option_set(5, 12, 1);
             s.video_encode_quicktime_data_rate_mode = 4;
         }, 604, 0},
        {"media key with a key", [](settings_record& s) {
             s.option_set(6, 3, 1);
             std::strcpy(s.video_encode_quicktime_sorenson_access_key, "secret");
         }, 32, 1},
        {"media key without one", [](settings_record& s) { s.option_set(6, 3, 1); }, 32, 0},
        {"temporal scalability 2", [](settings_record& s) {
             s.option_set(6, 2, 1);
             s.video_encode_quicktime_sorenson_temporal_scalability_on = 2;
         }, 28, 3},
        {"temporal scalability off", [](settings_record& s) {
             s.option_set(6, 2, 0);
             s.video_encode_quicktime_sorenson_temporal_scalability_on = 2;
         }, 28, 1},
        {"accuracy in Basic", [](settings_record& s) {
             s.option_set(5, 15, 1);
             s.video_encode_quicktime_data_rate_mode = 1;
             s.video_encode_quicktime_sorenson_bit_rate_control_accuracy = 60;
         }, 292, 60},
        {"accuracy otherwise", [](settings_record& s) {
             s.option_set(5, 15, 1);
             s.video_encode_quicktime_data_rate_mode = 3;
         }, 292, 17},
        {"natural key frames", [](settings_record& s) { s.video_encode_keyframes_natural = 30; }, 20, 1},
    };
    for (const auto& r : rows) {
        settings_reset_current();
        g_settings_process = g_settings_current;
        r.edit(g_settings_process);
        const std::vector<uint8_t> rec = qt_svq_settings_record(g_settings_process, settings_sel_process, 2);
        ASSERT_EQ(rec.size(), 620u);
        EXPECT_EQ(field(rec, r.at), r.expected) << r.what;
        // The access key never lies in the record, which is stored with the setting.
        for (size_t i = 36; i < 292; ++i) ASSERT_EQ(rec[i], 0) << r.what;
    }
    // Version 1 takes the fields below 300 only.
    g_settings_process.option_set(6, 1, 1);
    EXPECT_EQ(field(qt_svq_settings_record(g_settings_process, settings_sel_process, 1), 588), 0u);
    EXPECT_EQ(field(qt_svq_settings_record(g_settings_process, settings_sel_process, 2), 588), 1u);
    // A record too short for the minimum quality applies nothing.
    const std::vector<uint8_t> short_record(300, 0);
    EXPECT_EQ(qt_svq_settings_apply(nullptr, short_record.data(), 300), -50);
}

// The target handed over reaches the 'SIZE' channel's data: a ceiling (bit 31) in "No
// Spikes", a plain target in "Flat" and "2-pass VBR"; nothing without the channel or for a
// codec without targets.
TEST_F(qt_svq_settings, targets_reach_the_size_channel_by_mode)
{
    const struct {
        int16_t mode;
        tb_ostype codec;
        bool channel;
        uint32_t expected;
    } rows[] = {
        {2, tb_fourcc("SVQ1"), true, 0x80000000u | 4000},
        {3, tb_fourcc("SVQ1"), true, 4000},
        {4, tb_fourcc("SVQ1"), true, 4000},
        {4, tb_fourcc("SVQ1"), false, 0},
        {4, tb_fourcc("SVQ3"), true, 0},
    };
    for (const auto& r : rows) {
        g_qt_vcompress = qt_vcompress_rec{};
        g_settings_process.video_encode_quicktime_data_rate_mode = r.mode;
        g_qt_vcompress.codec_type = r.codec;
        g_qt_vcompress.size_source = r.channel;
        EXPECT_EQ(qt_vcodec_set_target_size(4000), 0);
        EXPECT_EQ(g_qt_vcompress.size_data, r.expected) << r.mode;
    }
}

}  // namespace TEST_FILE_NAMESPACE
