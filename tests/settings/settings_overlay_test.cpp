/*
 * Checks how the job's record g_settings_process comes about in two steps:
 * settings_apply_item_override copies the current setting into it, then
 * settings_apply_present_options lays over it the fields of the listed options that the item has
 * on. The three records are global, so the fixture resets them around each test and runs the first
 * step itself; a test that changes the current setting afterwards must repeat that step. A table
 * of options and fields tells the main test which record each byte must come from.
 */
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_option.h"
#include "settings/settings_overlay.h"
#include "settings_test_util.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// A byte range within settings_record, for members that st::field cannot look up because they have
// no key path.
struct span {
    size_t offset;
    size_t size;
};

// Takes offset and size from the type itself, so the table follows any change in the record's
// layout.
#define MEMBER(m) span{offsetof(settings_record, m), sizeof(settings_record::m)}

// One row of the expected overlay: with this option on in the item, the bytes of both lists must
// come from the item and all others from the current setting.
struct overlay_case {
    uint8_t group;
    uint8_t item;
    std::vector<const char*> key_paths;  // fields copied from the item's setting
    std::vector<span> unnamed;           // values without key path that travel along
};

// The result is returned by value, but its free metadata paths point into a static vector that the
// next call clears. Finish with one result before calling again, or those pointers dangle.
std::vector<overlay_case> overlay_cases()
{
    // Option (3, 5) lists no fields, so it may only switch itself on. Where a row names extra
    // members, leaving them out would count their bytes as wrong.
    std::vector<overlay_case> cases = {
        {3, 2, {"video_process>crop>type<", "video_process>crop>coordinates>top<", "video_process>crop>coordinates>left<",
                "video_process>crop>coordinates>bottom<", "video_process>crop>coordinates>right<"}, {}},
        {3, 3, {"video_encode>image_size>scale_quality<", "video_encode>image_size>height<", "video_encode>image_size>width<",
                "video_encode>display_size>height<", "video_encode>display_size>width<",
                "video_encode>display_size>display_at<"}, {}},
        {3, 4, {"video_process>deinterlace>type<", "video_process>deinterlace>adaptive<"}, {}},
        {3, 5, {}, {}},
        {3, 6, {"video_process>blur>type<", "video_process>blur>radius<", "video_process>blur>amount<"}, {}},
        {3, 7, {"video_process>sharpen>mode<", "video_process>sharpen>radius<", "video_process>sharpen>amount<"}, {}},
        {3, 8, {"video_process>noise_reduction>type<", "video_process>noise_reduction>amount<",
                "video_process>noise_reduction>threshold<"},
         {MEMBER(video_process_noise_reduction_after_type)}},
        {4, 1, {"video_process>gamma>amount<"}, {}},
        {4, 2, {"video_process>brightness>amount<"}, {}},
        {4, 3, {"video_process>contrast>amount<"}, {}},
        {4, 4, {"video_process>black_restore>amount<", "video_process>black_restore>smoothness<"}, {}},
        {4, 5, {"video_process>white_restore>amount<", "video_process>white_restore>smoothness<"}, {}},
        {4, 6, {"video_process>hue>amount<"}, {}},
        {4, 7, {"video_process>saturation>amount<"}, {}},
        {5, 18, {"video_encode>data_rate>bytes_per_second<", "video_encode>data_rate>mode<", "video_encode>data_rate>size<",
                 "video_encode>quicktime>data_rate>vbr>peak_limit<",
                 "video_encode>quicktime>data_rate>vbr>peak_bytes_per_second<"}, {}},
        {5, 8, {"video_encode>frame_rate>value<"}, {}},
        {8, 2, {"audio_encode>sample_rate>Hz<"}, {}},
        {8, 4, {"audio_encode>data_rate>bits_per_second<"}, {}},
        {8, 20, {"audio_process>volume>type<", "audio_process>volume>volume_percent<",
                 "audio_process>volume>normalize_percent<"}, {}},
        {8, 21, {"audio_process>low_pass>limit<"}, {}},
        {8, 22, {"audio_process>high_pass>limit<"}, {}},
        {8, 26, {"audio_process>notch>kind<", "audio_process>notch>center<", "audio_process>notch>width<",
                 "audio_process>notch>overtones<"},
         {MEMBER(audio_process_notch_after_width), MEMBER(audio_process_notch_after_overtones)}},
        {8, 23, {"audio_process>noise_removal>type<", "audio_process>noise_removal>threshold<"},
         {MEMBER(audio_process_noise_removal_after_type)}},
        {8, 24, {"audio_process>dynamic_range>type<", "audio_process>dynamic_range>min_amplitude<",
                 "audio_process>dynamic_range>max_amplitude<", "audio_process>dynamic_range>lookahead<"}, {}},
        {8, 25, {"audio_process>noise_gate>type<", "audio_process>noise_gate>threshold<",
                 "audio_process>noise_gate>min_duration<"}, {}},
        {9, 1, {"begin_end>video>fade>in<", "begin_end>video>fade>out<", "begin_end>video>fade>from_color<",
                "begin_end>video>fade>from_color_rgb<", "begin_end>video>fade>to_color<",
                "begin_end>video>fade>to_color_rgb<", "begin_end>video>fade>in_duration<",
                "begin_end>video>fade>out_duration<"}, {}},
        {9, 2, {"begin_end>audio>fade>in<", "begin_end>audio>fade>out<", "begin_end>audio>fade>in_duration<",
                "begin_end>audio>fade>out_duration<"}, {}},
        {9, 6, {"begin_end>in_point>time<"}, {}},
        {9, 7, {"begin_end>out_point>time<"}, {}},
        {11, 1, {"metadata>title>value<"}, {}},
        {11, 2, {"metadata>author>value<"}, {}},
        {11, 3, {"metadata>copyright>value<"}, {}},
        {11, 4, {"metadata>album>value<"}, {}},
        {11, 5, {"metadata>software>value<"}, {}},
    };
    // Free entries 1 to 20 are items 6 to 25, with their kind and text.
    static std::vector<std::string> other_paths;
    other_paths.clear();
    // Two paths for each of twenty entries. Pointers are taken in a second loop, after the last
    // push_back, because a growing vector moves its strings.
    other_paths.reserve(40);
    for (int n = 1; n <= 20; ++n) {
        other_paths.push_back("metadata>other" + std::to_string(n) + ">type<");
        other_paths.push_back("metadata>other" + std::to_string(n) + ">value<");
    }
    // Entry n has its type path at 2 * (n - 1) and its value path right after: n = 1 is item 6
    // with strings 0 and 1, n = 20 is item 25 with strings 38 and 39.
    for (int n = 1; n <= 20; ++n)
        cases.push_back({11, static_cast<uint8_t>(5 + n),
                         {other_paths[2 * (n - 1)].c_str(), other_paths[2 * (n - 1) + 1].c_str()}, {}});
    return cases;
}

#undef MEMBER

// Gives each test a job already copied from the current setting and an item whose fields would be
// noticed if carried by mistake.
class SettingsOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        st::reset_copies();
        // The item's whole field area differs from the current setting's.
        std::memset(static_cast<void*>(&g_settings_item), 0xA5, settings_field_area_size);
        // No table row covers this option, so the job can have it on only by way of the current
        // setting.
        g_settings_current.option_set(3, 9, 1);
        // Must follow the line above, or the job's copy would lack option (3, 9).
        settings_apply_item_override();
    }

    void TearDown() override { st::reset_copies(); }

    // Bytes of the field area that the option carries over.
    static std::vector<bool> mask_of(const overlay_case& c)
    {
        // False means the byte is expected from the current setting, true from the item.
        // Overlapping ranges simply mark a byte twice; each range must end within
        // settings_field_area_size.
        std::vector<bool> mask(settings_field_area_size, false);
        auto mark = [&mask](size_t offset, size_t size) {
            for (size_t i = 0; i < size; ++i)
                mask[offset + i] = true;
        };
        for (const char* path : c.key_paths) {
            const settings_field& f = st::field(path);
            mark(f.offset, f.width);
        }
        for (const span& s : c.unnamed)
            mark(s.offset, s.size);
        return mask;
    }
};

// Each overlaid option copies exactly its own fields from the item's setting and switches
// itself on in the job's copy; every other byte stays the current setting's.
TEST_F(SettingsOverlay, EachOptionCarriesExactlyItsFields)
{
    for (const overlay_case& c : overlay_cases()) {
        // The framework ran this once before the body. Each row needs it again, or options
        // switched on for earlier rows would still carry their fields and count as wrong.
        SetUp();
        g_settings_item.option_set(c.group, c.item, 1);
        EXPECT_EQ(settings_apply_present_options(), 0);

        std::string what = std::to_string(c.group) + ", " + std::to_string(c.item);
        EXPECT_TRUE(settings_option_is_on(settings_sel_process, c.group, c.item)) << what;
        EXPECT_TRUE(settings_option_is_on(settings_sel_process, 3, 9)) << what;
        std::vector<bool> mask = mask_of(c);
        const auto* job = reinterpret_cast<const unsigned char*>(&g_settings_process);
        const auto* item = reinterpret_cast<const unsigned char*>(&g_settings_item);
        const auto* current = reinterpret_cast<const unsigned char*>(&g_settings_current);
        size_t wrong = 0;
        // Summing the differences gives one message per option, with its numbers, instead of one
        // for every differing byte.
        for (size_t i = 0; i < settings_field_area_size; ++i)
            wrong += job[i] != (mask[i] ? item[i] : current[i]);
        EXPECT_EQ(wrong, 0u) << what;
    }
}

TEST_F(SettingsOverlay, ItemWithoutOptionsLeavesTheJobEqualToTheCurrentSetting)
{
    g_settings_item.option_set(3, 2, 0);  // present but off
    settings_apply_present_options();
    // Compares only the field area. The option entries need the checks below, where the equal
    // count shows that the item's off entry was not added to the job.
    EXPECT_EQ(std::memcmp(&g_settings_process, &g_settings_current, settings_field_area_size), 0);
    ASSERT_EQ(g_settings_process.option_count(), g_settings_current.option_count());
    EXPECT_TRUE(settings_option_is_on(settings_sel_process, 3, 9));
    EXPECT_FALSE(settings_option_is_on(settings_sel_process, 3, 2));
}

// Options outside the overlay are never carried, even when the item has them on.
TEST_F(SettingsOverlay, OtherOptionsAreNotOverlaid)
{
    // None of these pairs is in the table, though some are close: (8, 3) and (8, 5) surround the
    // overlaid (8, 4), and (11, 26) is one past the last free metadata entry.
    const uint8_t not_overlaid[][2] = {{1, 4}, {2, 2}, {4, 8}, {8, 3}, {8, 5}, {8, 27}, {9, 3}, {11, 26}, {5, 17}};
    for (const auto& o : not_overlaid)
        g_settings_item.option_set(o[0], o[1], 1);
    settings_apply_present_options();
    EXPECT_EQ(std::memcmp(&g_settings_process, &g_settings_current, settings_field_area_size), 0);
    for (const auto& o : not_overlaid)
        EXPECT_FALSE(settings_option_is_on(settings_sel_process, o[0], o[1])) << int(o[0]) << ", " << int(o[1]);
}

// What the item set is what the job runs with: the dynamic-range type travels with its custom
// amplitudes, and the last free metadata entry is overlaid like the others.
TEST_F(SettingsOverlay, DynamicRangeTypeAndLastEntryAreOverlaid)
{
    g_settings_item.audio_process_dynamic_range_type = 4;
    g_settings_item.audio_process_dynamic_range_min_amplitude = 7;
    g_settings_item.option_set(8, 24, 1);
    // The array index is the item number minus 6, so 18 and 19 belong to options (11, 24) and (11,
    // 25).
    settings_set_text(g_settings_item.metadata_other[18].value, "nineteen");
    settings_set_text(g_settings_item.metadata_other[19].value, "twenty");
    settings_set_text(g_settings_item.metadata_other[19].type, "composer");
    g_settings_item.option_set(11, 24, 1);
    g_settings_item.option_set(11, 25, 1);
    settings_apply_present_options();
    EXPECT_EQ(g_settings_process.audio_process_dynamic_range_type, 4);
    EXPECT_EQ(g_settings_process.audio_process_dynamic_range_min_amplitude, 7);
    EXPECT_STREQ(g_settings_process.metadata_other[18].value, "nineteen");
    EXPECT_STREQ(g_settings_process.metadata_other[19].value, "twenty");
    EXPECT_STREQ(g_settings_process.metadata_other[19].type, "composer");
    EXPECT_TRUE(settings_option_is_on(settings_sel_process, 11, 25));
}

// An option on in the current setting but off in the item's stays on in the job.
TEST_F(SettingsOverlay, CurrentOptionsStayOn)
{
    g_settings_current.option_set(4, 1, 1);
    g_settings_current.video_process_gamma_amount = 12;
    // Needed again because the fixture made its copy before option (4, 1) and the amount 12
    // entered the current setting.
    settings_apply_item_override();
    // The item now has an off entry and a gamma field full of the fill pattern; neither may reach
    // the job, which keeps 12.
    g_settings_item.option_set(4, 1, 0);
    settings_apply_present_options();
    EXPECT_TRUE(settings_option_is_on(settings_sel_process, 4, 1));
    EXPECT_EQ(g_settings_process.video_process_gamma_amount, 12);
}

// The job's copy starts as the current setting with its own duplicates of the blocks.
TEST_F(SettingsOverlay, ItemOverrideCopiesTheCurrentSetting)
{
    // Four bytes: the three letters and the closing zero that EXPECT_STREQ relies on below.
    g_settings_current.handles[settings_h_export] = tb_new_handle(4);
    ASSERT_NE(g_settings_current.handles[settings_h_export], nullptr);
    std::memcpy(*g_settings_current.handles[settings_h_export], "exp", 4);
    g_settings_current.video_encode_depth_value = 8;
    settings_apply_item_override();
    EXPECT_EQ(g_settings_process.video_encode_depth_value, 8);
    ASSERT_NE(g_settings_process.handles[settings_h_export], nullptr);
    // Equal text alone would also pass with a shared handle, so the handles must differ for the
    // blocks to be independent.
    EXPECT_NE(g_settings_process.handles[settings_h_export], g_settings_current.handles[settings_h_export]);
    EXPECT_STREQ(*g_settings_process.handles[settings_h_export], "exp");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
