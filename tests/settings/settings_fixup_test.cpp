// Fix-ups after loading, metadata annotation kinds, tab visibility and the video data rate.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/toolbox/tb_types.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_fixup.h"
#include "settings/settings_metadata_kind.h"
#include "settings/settings_tabs.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// The lambdas in the table capture nothing, which lets them be stored as plain function pointers;
// they work on the record passed in.
struct fixup_case {
    const char* what;
    void (*edit)(settings_record&);
    void (*check)(const settings_record&);
};

const fixup_case fixup_cases[] = {
    {"pict export becomes a pict still",
     [](settings_record& r) {
         r.output_format = 6;
         settings_set_export_component(r, tb_fourcc("PICT"), tb_fourcc("appl"));
     },
     [](const settings_record& r) { EXPECT_EQ(r.output_format, 104); }},
    {"raw sound becomes none", [](settings_record& r) { r.audio_encode_quicktime_codec = tb_fourcc("twos"); },
     [](const settings_record& r) { EXPECT_EQ(r.audio_encode_quicktime_codec, tb_fourcc("NONE")); }},
    {"still count 0", [](settings_record& r) { r.video_process_still_source_count = 0; },
     [](const settings_record& r) { EXPECT_EQ(r.video_process_still_source_count, 1); }},
    {"SVQ1 without maker",
     [](settings_record& r) {
         r.video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
         r.video_encode_quicktime_codec_manufacturer = 0;
     },
     [](const settings_record& r) { EXPECT_EQ(r.video_encode_quicktime_codec_manufacturer, tb_fourcc("SVis")); }},
    {"alternate quality", [](settings_record& r) { r.output_quicktime_alternate_quality_value = -3; },
     [](const settings_record& r) { EXPECT_EQ(r.output_quicktime_alternate_quality_value, 1); }},
    {"sharpen 5.5", [](settings_record& r) { r.video_process_sharpen_radius = 5.5f; },
     [](const settings_record& r) { EXPECT_EQ(r.video_process_sharpen_radius, 5.0f); }},
    {"effect types", [](settings_record& r) { r.video_process_quicktime_effects_type[1] = 3; },
     [](const settings_record& r) {
         // Element 1 was set to 3 and must come back as 1, while element 3, left alone by the
         // edit, must read 2. Writing one value to the whole array would fail here.
         EXPECT_EQ(r.video_process_quicktime_effects_type[1], 1);
         EXPECT_EQ(r.video_process_quicktime_effects_type[3], 2);
     }},
    {"DV PAL aspect",
     [](settings_record& r) {
         // What replaces an aspect of 0 depends on the output: 9375 for the dvc! component with
         // format choice 2, 11250 with choice 1, and 10000 for the default output in the last
         // case.
         r.output_format = 6;
         settings_set_export_component(r, tb_fourcc("dvc!"), tb_fourcc("appl"));
         r.video_encode_ntsc_or_pal_format = 2;
         r.video_encode_mpeg_mpeg1_aspect_ratio = 0;
     },
     [](const settings_record& r) { EXPECT_EQ(r.video_encode_mpeg_mpeg1_aspect_ratio, 9375); }},
    {"DV NTSC aspect",
     [](settings_record& r) {
         r.output_format = 6;
         settings_set_export_component(r, tb_fourcc("dvc!"), tb_fourcc("appl"));
         r.video_encode_ntsc_or_pal_format = 1;
         r.video_encode_mpeg_mpeg1_aspect_ratio = 0;
     },
     [](const settings_record& r) { EXPECT_EQ(r.video_encode_mpeg_mpeg1_aspect_ratio, 11250); }},
    {"other aspect", [](settings_record& r) { r.video_encode_mpeg_mpeg1_aspect_ratio = 0; },
     [](const settings_record& r) { EXPECT_EQ(r.video_encode_mpeg_mpeg1_aspect_ratio, 10000); }},
};

class fixup_test : public ::testing::Test {
protected:
    // The flags are set after the defaults so that their state is known when a test starts.
    // TearDown repeats the same steps, which leaves the globals at their defaults for later tests.
    void SetUp() override
    {
        set_curr_deflt(g_settings_current);
        settings_modified = false;
        settings_saved = true;
    }
    void TearDown() override { SetUp(); }
};

TEST_F(fixup_test, values_out_of_range_are_brought_in_and_marked)
{
    for (const fixup_case& c : fixup_cases) {
        // One fixture serves the whole loop, so the reset is done by hand. Without it
        // settings_modified would still be true from the case before, and the check on it could
        // not fail.
        SetUp();
        c.edit(g_settings_current);
        settings_fixup();
        c.check(g_settings_current);
        EXPECT_TRUE(settings_modified) << c.what;
    }
}

TEST_F(fixup_test, values_in_range_stay_unmarked)
{
    // The limit itself is in range: 5.5 is brought down to it, but 5.0 must not mark the setting
    // as modified.
    g_settings_current.video_process_sharpen_radius = 5.0f;
    g_settings_current.video_encode_quicktime_codec_type = tb_fourcc("abcd");
    g_settings_current.video_encode_quicktime_codec_manufacturer = 0;
    settings_fixup();
    EXPECT_FALSE(settings_modified);
    EXPECT_EQ(g_settings_current.video_process_sharpen_radius, 5.0f);
    EXPECT_EQ(g_settings_current.video_encode_quicktime_codec_manufacturer, 0u);
}

TEST(metadata_kinds, names_and_kinds)
{
    EXPECT_STREQ(settings_annotation_kind_name(18), "special playback reqs");
    // Kinds run from 1 to 25; a number on either side gives an empty string and not a null
    // pointer.
    EXPECT_STREQ(settings_annotation_kind_name(0), "");
    EXPECT_STREQ(settings_annotation_kind_name(26), "");
    // Case is ignored, but a different wording of the name is not recognised and gives 0.
    EXPECT_EQ(settings_annotation_kind_from_name("SPECIAL Playback REQS"), 18);
    EXPECT_EQ(settings_annotation_kind_from_name("special playback requirements"), 0);
    EXPECT_EQ(settings_annotation_kind_from_name("Title"), 21);
    // The way there and back also shows that the 25 names differ, since two kinds with one name
    // could not both return themselves.
    for (int16_t kind = 1; kind <= 25; ++kind)
        EXPECT_EQ(settings_annotation_kind_from_name(settings_annotation_kind_name(kind)), kind);
}

TEST(metadata_kinds, texts_of_the_job_setting)
{
    // settings_get_metadata_text takes no record, so the texts have to be put into the global job
    // setting that it reads.
    settings_record& r = g_settings_process;
    set_curr_deflt(r);
    char out[128];
    settings_set_text(r.metadata_title_value, "A title");
    // The title is filled in but its option (11, 1) is still off, so it is not handed out.
    EXPECT_FALSE(settings_get_metadata_text(21, out));
    r.option_set(11, 1, 1);
    ASSERT_TRUE(settings_get_metadata_text(21, out));
    EXPECT_STREQ(out, "A title");

    settings_set_text(r.metadata_other[2].type, "Director");
    settings_set_text(r.metadata_other[2].value, "first");
    settings_set_text(r.metadata_other[19].type, "director");
    settings_set_text(r.metadata_other[19].value, "twentieth");
    EXPECT_FALSE(settings_get_metadata_text(5, out) && std::strcmp(out, "first") == 0);
    // Free entry n is switched by item 5 + n, counted from 1: element 19 is entry 20 and so item
    // 25. The kind 5 in the calls is a separate number. Once entry 3 (item 8) is on as well, the
    // earlier entry wins.
    r.option_set(11, 5 + 20, 1);
    ASSERT_TRUE(settings_get_metadata_text(5, out));
    EXPECT_STREQ(out, "twentieth");
    r.option_set(11, 5 + 3, 1);
    ASSERT_TRUE(settings_get_metadata_text(5, out));
    EXPECT_STREQ(out, "first");
    EXPECT_FALSE(settings_get_metadata_text(26, out));
    set_curr_deflt(r);
}

// The media layer's answer for the output, as the tests set it.
settings_format_flags g_flags{true, true, false};
int g_presets = 0;
bool g_categories[13] = {};

// The lambdas read the globals when called, so a test can change the answers without installing
// the table again. The format argument is ignored; the flags are whatever the test has set.
const settings_tab_services tab_services{
    [](uint8_t, settings_format_flags* out) {
        *out = g_flags;
        return true;
    },
    [](int n) { return g_categories[n]; },
    [] { return g_presets; },
    nullptr,
    nullptr,
};

std::vector<int> shown(const bool* visible)
{
    std::vector<int> out;
    for (int n = 1; n <= settings_tab_count; ++n) {
        if (visible[n - 1])
            out.push_back(n);
    }
    return out;
}

class tabs_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_curr_deflt(g_settings_current);
        g_flags = {true, true, false};
        g_presets = 0;
        std::fill(std::begin(g_categories), std::end(g_categories), false);
        settings_tab_services_install(&tab_services);
    }
    void TearDown() override
    {
        settings_tab_services_install(nullptr);
        set_curr_deflt(g_settings_current);
    }
    bool visible[settings_tab_count] = {};
};

TEST_F(tabs_test, tabs_by_format)
{
    // In these cases tabs 3 and 5 need the first flag, 8 and 9 the second, and an option or a
    // copied track can take tabs away. Tab 11 follows the format: 1, 2 and 10 have it; 9, 51 and
    // 105 do not.
    const struct {
        const char* what;
        uint8_t format;
        settings_format_flags flags;
        void (*edit)(settings_record&);
        std::vector<int> tabs;
    } cases[] = {
        {"QuickTime", 1, {true, true, false}, nullptr, {1, 3, 5, 8, 9, 11}},
        {"QuickTime flatten only", 1, {true, true, false}, [](settings_record& r) { r.option_set(2, 1, 1); }, {1, 11}},
        {"Windows Media, video copied", 10, {true, true, false},
         [](settings_record& r) { r.tracks_video_tracks_action = 1; }, {1, 3, 8, 9, 11}},
        {"RealMedia still", 2, {true, false, true}, nullptr, {1, 3, 5, 11}},
        {"audio only", 9, {false, true, false}, nullptr, {1, 8, 9}},
        {"MPEG", 51, {true, true, false}, nullptr, {1, 3, 5, 8, 9}},
        {"image", 105, {true, false, true}, nullptr, {1, 3, 5}},
    };
    for (const auto& c : cases) {
        // Without fresh defaults the edit of an earlier case, such as option (2, 1), would carry
        // over into the next.
        set_curr_deflt(g_settings_current);
        g_settings_current.output_format = c.format;
        if (c.edit)
            c.edit(g_settings_current);
        g_flags = c.flags;
        ASSERT_EQ(winset_tabs_vis(0, visible), 0);
        EXPECT_EQ(shown(visible), c.tabs) << c.what;
    }
}

TEST_F(tabs_test, export_components_presets_and_item_settings)
{
    g_settings_current.output_format = 6;
    // Format 6 takes its tabs from the categories: g_flags is the same as for QuickTime, yet tabs
    // 5, 8 and 9 are not shown.
    g_categories[3] = g_categories[7] = g_categories[11] = true;
    ASSERT_EQ(winset_tabs_vis(0, visible), 0);
    EXPECT_EQ(shown(visible), (std::vector<int>{1, 3, 7, 11}));

    g_settings_current.output_format = 1;
    g_presets = 3;
    ASSERT_EQ(winset_tabs_vis(0, visible), 0);
    EXPECT_EQ(shown(visible), (std::vector<int>{11, 13, 14, 15, 17}));

    // Filled with true so that the tabs missing from the result, 1, 2, 6, 7 and 10, are known to
    // have been cleared by the call.
    std::fill(std::begin(visible), std::end(visible), true);
    ASSERT_EQ(winset_tabs_vis(2, visible), 0);
    EXPECT_EQ(shown(visible), (std::vector<int>{3, 4, 5, 8, 9, 11, 12, 13, 14, 15, 16, 17}));

    settings_tab_services_install(nullptr);
    EXPECT_EQ(winset_tabs_vis(0, visible), -1);
    EXPECT_EQ(settings_video_data_rate(), -1);
}

TEST_F(tabs_test, video_data_rate)
{
    settings_record& r = g_settings_current;
    ASSERT_EQ(winset_tabs_vis(0, visible), 0);
    EXPECT_EQ(settings_video_data_rate(), r.video_encode_data_rate_bytes_per_second);
    // Switching this option off gives -1, which differs from the 0 reported at the end when the
    // first format flag is off.
    r.option_set(5, 15, 0);
    EXPECT_EQ(settings_video_data_rate(), -1);

    r.output_format = 2;
    // Audience n is item 22 + n. With 2 and 5 on, the lower one counts, so element 1 of the
    // bitrates is used; a stored 100 would give 12800.
    r.option_set(5, 24, 1);  // audience 2
    r.option_set(5, 27, 1);  // audience 5
    EXPECT_EQ(settings_video_data_rate(), static_cast<int32_t>(r.video_encode_real_surestream_bitrates[1] * 128));
    // With items 23 to 30 off, format 2 falls back to the plain data rate, although option (5, 15)
    // is still off.
    for (int n = 23; n <= 30; ++n)
        r.option_set(5, static_cast<uint8_t>(n), 0);
    EXPECT_EQ(settings_video_data_rate(), r.video_encode_data_rate_bytes_per_second);

    g_flags = {false, true, false};
    ASSERT_EQ(winset_tabs_vis(0, visible), 0);
    EXPECT_EQ(settings_video_data_rate(), 0);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
