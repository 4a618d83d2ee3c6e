// What the settings window's video tab asks of the codec tables: the AVR profiles (an empty
// table here), the compressor's quality answer, the MS-MPEG-4 compressor of an old setting
// taken as Sorenson Video, the AVI codec menu and the RealMedia codec count.
#include "engine/avi/avi_codecs.h"
#include "engine/quicktime/qt_avr_profiles.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/real/real_tables.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_defaults.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

class video_tab_facts : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_reset_current();
        qt_codecs_init();
    }
    void TearDown() override { g_settings_current.dispose_handles(); }
};

uint32_t swapped(uint32_t t)
{
    return (t >> 24) | ((t >> 8) & 0xFF00) | ((t << 8) & 0xFF0000) | (t << 24);
}

}  // namespace

// No AVR compressor here: no names, no profile found, nothing applied or reset.
TEST_F(video_tab_facts, the_avr_profile_table_is_empty)
{
    settings_record s;
    s.video_encode_quicktime_spatial_quality_value = 650;
    s.video_encode_quicktime_temporal_quality_value = 512;
    s.video_encode_display_size_width = 320;
    const settings_record before = s;
    EXPECT_TRUE(avr_profile_names().empty());
    EXPECT_EQ(avr_profile_index(650), 0);
    avr_profile_apply(0, s);
    avr_profile_apply(-1, s);
    avr_profile_validate(s);
    EXPECT_EQ(s.video_encode_quicktime_spatial_quality_value, 650u);
    EXPECT_EQ(s.video_encode_quicktime_temporal_quality_value, 512u);
    EXPECT_EQ(s.video_encode_display_size_width, 320);
    char name[64] = "unchanged";
    EXPECT_FALSE(avr_profile_name(s, name, sizeof name));
    EXPECT_STREQ(name, "unchanged");
}

// The encoders here take every quality as asked; an unknown compressor answers -1 and leaves
// both values.
TEST_F(video_tab_facts, the_quality_answer_keeps_the_values_asked)
{
    settings_record s;
    s.video_encode_quicktime_spatial_quality_value = 338;
    s.video_encode_quicktime_temporal_quality_value = 777;
    for (uint32_t known : {tb_fourcc("SVQ1"), tb_fourcc("jpeg"), tb_fourcc("cvid")}) {
        s.video_encode_quicktime_codec_type = known;
        s.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
        EXPECT_EQ(qt_vcodec_get_compression_time(s), 0) << known;
    }
    s.video_encode_quicktime_codec_type = tb_fourcc("XYZW");
    EXPECT_EQ(qt_vcodec_get_compression_time(s), -1);
    EXPECT_EQ(s.video_encode_quicktime_spatial_quality_value, 338u);
    EXPECT_EQ(s.video_encode_quicktime_temporal_quality_value, 777u);
}

// An MS-MPEG-4 compressor in either byte order becomes Sorenson Video for the QuickTime menu,
// its kept options released; other compressors and other menus are left alone.
TEST_F(video_tab_facts, an_ms_mpeg4_compressor_becomes_sorenson_video_for_quicktime)
{
    g_settings_current.output_format = 1;
    qt_vcodec_build_menu(0, nullptr, nullptr);
    struct row {
        uint32_t type;
        int16_t kind;
        bool mapped;
    };
    for (const row& r : {row{tb_fourcc("MP42"), 1, true}, row{swapped(tb_fourcc("MP43")), 1, true},
                         row{tb_fourcc("MP43"), 1, true}, row{tb_fourcc("MP42"), 0, false},
                         row{tb_fourcc("cvid"), 1, false}}) {
        settings_record s;
        s.video_encode_quicktime_codec_type = r.type;
        s.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
        s.handles[settings_h_video_codec] = tb_new_handle(8);
        EXPECT_EQ(qt_vcodec_map_msmpeg4(s, r.kind), r.mapped) << r.type;
        EXPECT_EQ(s.video_encode_quicktime_codec_type, r.mapped ? tb_fourcc("SVQ1") : r.type) << r.type;
        EXPECT_EQ(s.handles[settings_h_video_codec] == nullptr, r.mapped) << r.type;
        s.dispose_handles();
    }
}

// The AVI codec menu lists, at each position, the codec avi_vcodec_at_menu_index names there:
// every codec for ASF, the ones usable in AVI for AVI.
TEST_F(video_tab_facts, the_avi_codec_menu_matches_its_positions)
{
    avi_init();
    for (uint8_t format : {uint8_t(8), uint8_t(9)}) {
        const std::vector<std::string> menu = avi_vcodec_menu(format);
        ASSERT_FALSE(menu.empty()) << int(format);
        for (size_t p = 0; p < menu.size(); ++p) {
            const uint32_t fourcc = avi_vcodec_at_menu_index(int16_t(p), format);
            ASSERT_NE(fourcc, uint32_t(-1)) << int(format) << " " << p;
            const int16_t at = avi_vcodec_find(fourcc);
            ASSERT_GE(at, 0);
            EXPECT_EQ(menu[p], g_avi_codecs.video[at].menu_text) << int(format) << " " << p;
        }
        EXPECT_EQ(avi_vcodec_at_menu_index(int16_t(menu.size()), format), uint32_t(-1)) << int(format);
    }
    EXPECT_GT(avi_vcodec_menu(8).size(), avi_vcodec_menu(9).size());
    EXPECT_EQ(size_t(real_codec_list_count()), real_fill_video_codec_popup().size());
}

}  // namespace TEST_FILE_NAMESPACE
