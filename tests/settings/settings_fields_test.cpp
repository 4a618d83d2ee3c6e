/*
 * Holds the settings field table to fixed facts: totals per group and kind, offsets in the record,
 * widths, value names and exact lookup. The tests walk the rows by index or ask for one by key
 * path, and change nothing, so they do not depend on each other's order. Adding a row means
 * raising the literal totals in several tests together. One path has two rows, both of them
 * arrays, and is treated apart where rows are counted or compared by path.
 */
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "settings/settings_fields.h"
#include "settings/settings_record.h"
#include "settings_test_util.h"

namespace TEST_FILE_NAMESPACE {

namespace {

const std::string_view effects_path = "video_process>quicktime_effects>";

// For "video_encode>min_quality>value<" this gives "video_encode"; a path without '>' comes back
// whole, because find then returns npos. The view points into the caller's characters, so those
// must outlive it.
std::string_view group_of(std::string_view path)
{
    return path.substr(0, path.find('>'));
}

TEST(SettingsFields, KeyPathsPerGroupMatchTheStoredTotals)
{
    std::map<std::string_view, std::set<std::string_view>> by_group;
    std::set<std::string_view> all;
    for (int32_t i = 0; i < settings_fields_count(); ++i) {
        std::string_view path = settings_fields_table()[i].key_path;
        by_group[group_of(path)].insert(path);
        all.insert(path);
    }
    // The eight counts add up to the 308 distinct paths checked below. They count paths and not
    // rows, so the effects path adds one to video_process although it has two rows.
    const std::map<std::string_view, size_t> expected = {
        {"output", 33},        {"tracks", 22},        {"video_process", 30}, {"video_encode", 104},
        {"audio_process", 21}, {"audio_encode", 34},  {"begin_end", 19},     {"metadata", 45},
    };
    EXPECT_EQ(all.size(), 308u);
    // Catches a group that is not listed. A listed group that is missing shows up in the loop
    // instead, where operator[] makes an empty set of size 0.
    EXPECT_EQ(by_group.size(), expected.size());
    for (const auto& [group, count] : expected)
        EXPECT_EQ(by_group[group].size(), count) << group;
}

TEST(SettingsFields, OnlyTheEffectsGroupPathHasTwoRows)
{
    std::map<std::string_view, int> rows;
    for (int32_t i = 0; i < settings_fields_count(); ++i)
        ++rows[settings_fields_table()[i].key_path];
    EXPECT_EQ(settings_fields_count(), 309);
    for (const auto& [path, n] : rows)
        EXPECT_EQ(n, path == effects_path ? 2 : 1) << path;

    const settings_field* enabled = settings_field_find(effects_path);
    ASSERT_NE(enabled, nullptr);
    // Relies on the lookup returning the first of the two rows and on the second standing directly
    // behind it; the path comparison below confirms that both belong together.
    const settings_field* type = enabled + 1;
    EXPECT_STREQ(enabled->child_tag, "enabled");
    EXPECT_EQ(enabled->conv, settings_conv::flag);
    EXPECT_STREQ(type->key_path, enabled->key_path);
    EXPECT_STREQ(type->child_tag, "type");
    EXPECT_EQ(type->conv, settings_conv::int_u8);
    for (const settings_field* f : {enabled, type}) {
        EXPECT_EQ(f->count, 4);
        EXPECT_EQ(f->stride, 1);
    }
}

TEST(SettingsFields, ConverterKindsMatchTheKeyMapTotals)
{
    std::map<std::string, int> kinds;
    for (int32_t i = 0; i < settings_fields_count(); ++i) {
        const settings_field& f = settings_fields_table()[i];
        // Arrays are taken out before the switch. Otherwise the two effects rows would count as
        // one more flag (35) and one more generic (169), and "array" would be missing.
        if (f.count > 1) {
            ++kinds["array"];
            continue;
        }
        switch (f.conv) {
        case settings_conv::flag: ++kinds["flag"]; break;
        case settings_conv::named_s8:
        case settings_conv::named_u8:
        case settings_conv::named_s16:
        case settings_conv::named_s32: ++kinds["named"]; break;
        case settings_conv::tenk: ++kinds["tenk"]; break;
        case settings_conv::text: ++kinds["text"]; break;
        case settings_conv::block: ++kinds["block"]; break;
        default: ++kinds["generic"]; break;
        }
    }
    // These totals add up to 309, one for each row of the table.
    const std::map<std::string, int> expected = {
        {"generic", 168}, {"flag", 34}, {"named", 44}, {"tenk", 6}, {"text", 54}, {"block", 1}, {"array", 2},
    };
    EXPECT_EQ(kinds, expected);
}

// Two key paths reach the same field only for the minimum quality and the first five stream
// connections; every other row has a field of its own.
TEST(SettingsFields, SharedFieldsAreExactlyTheDeclaredOnes)
{
    std::map<int32_t, std::set<std::string_view>> by_offset;
    for (int32_t i = 0; i < settings_fields_count(); ++i) {
        const settings_field& f = settings_fields_table()[i];
        if (f.key_path != effects_path)
            by_offset[f.offset].insert(f.key_path);
    }
    std::set<std::set<std::string_view>> shared;
    for (const auto& [offset, paths] : by_offset)
        if (paths.size() > 1)
            shared.insert(paths);

    std::set<std::set<std::string_view>> expected = {
        {"video_encode>min_quality>value<", "video_encode>quicktime>sorenson>minimum_quality>value<"},
    };
    static const std::string conn[] = {"1", "2", "3", "4", "5"};
    // Owns the built paths, since expected holds only views. A std::set does not move its elements
    // on insert, so the views stay valid while later rounds add more; a growing vector could leave
    // them dangling.
    std::set<std::string> keep;
    for (const std::string& n : conn) {
        const std::string& a = *keep.insert("video_encode>real>surestream>stream" + n + ">connection<").first;
        const std::string& b =
            *keep.insert("video_encode>windows_media>intelligent_stream>stream" + n + ">connection<").first;
        expected.insert({a, b});
    }
    EXPECT_EQ(shared, expected);
}

// Rows stand in record order, fields do not overlap and all lie inside the record.
TEST(SettingsFields, RowsFollowTheRecordWithoutOverlap)
{
    std::set<int32_t> seen;
    int32_t end = 0;
    for (int32_t i = 0; i < settings_fields_count(); ++i) {
        const settings_field& f = settings_fields_table()[i];
        // An array takes stride times count, 1 * 4 = 4 bytes for an effects row; other rows take
        // their width.
        int32_t size = f.count > 1 ? f.stride * f.count : f.width;
        ASSERT_GT(size, 0) << f.key_path;
        EXPECT_LE(f.offset + size, static_cast<int32_t>(sizeof(settings_record))) << f.key_path;
        // A shared row points back to an offset already passed, so it would fail the order check
        // below and would pull end backwards. Its bounds have been checked by then all the same.
        if (!seen.insert(f.offset).second)
            continue;  // a shared field, met before
        EXPECT_GE(f.offset, end) << f.key_path;
        end = f.offset + size;
    }
    EXPECT_EQ(settings_field_find("output>format>name<")->offset, 0);
}

TEST(SettingsFields, KindsCarryTheirWidthsAndTables)
{
    const std::set<int32_t> text_sizes = {32, 128, 256, 512, 1024};
    for (int32_t i = 0; i < settings_fields_count(); ++i) {
        const settings_field& f = settings_fields_table()[i];
        std::string_view path = f.key_path;
        bool named = f.conv == settings_conv::named_s8 || f.conv == settings_conv::named_u8 ||
                     f.conv == settings_conv::named_s16 || f.conv == settings_conv::named_s32;
        // Works both ways: a named kind must have a name table, and the other kinds must have
        // none.
        EXPECT_EQ(named, f.names != nullptr) << path;
        EXPECT_EQ(path.back(), f.count > 1 ? '>' : '<') << path;
        if (f.conv == settings_conv::text)
            EXPECT_TRUE(text_sizes.count(f.width)) << path;
        else if (f.conv == settings_conv::block)
            EXPECT_EQ(f.width, 32) << path;
        else
            EXPECT_EQ(f.width, settings_conv_width(f.conv)) << path;
        // Made anew for each row, because different fields may use the same name or number. Within
        // one row a duplicate would make the translation between name and number ambiguous.
        std::set<std::string_view> names;
        std::set<int32_t> values;
        for (int32_t n = 0; n < f.name_count; ++n) {
            EXPECT_TRUE(names.insert(f.names[n].name).second) << path;
            EXPECT_TRUE(values.insert(f.names[n].value).second) << path;
        }
    }
}

struct field_case {
    const char* key_path;
    settings_conv conv;
    int32_t width;
};

// Fields whose spelling differs from their neighbours'.
TEST(SettingsFields, IrregularFieldsKeepTheirOwnKinds)
{
    // The video preload is a number and the audio preload a flag, both one byte wide, so the width
    // alone would not tell them apart. The spellings threed and threeD are both in the table and
    // belong to different fields.
    const field_case cases[] = {
        {"tracks>video_tracks>preload<", settings_conv::int_u8, 1},
        {"tracks>audio_tracks>preload<", settings_conv::flag, 1},
        {"tracks>threed>action<", settings_conv::named_u8, 1},
        {"tracks>threeD>preload<", settings_conv::flag, 1},
        {"tracks>timecode>preload<", settings_conv::flag, 1},
        {"output>subformat>value<", settings_conv::block, 32},
        {"output>avi>interleave>type<", settings_conv::named_s32, 4},
        {"video_encode>frame_rate>value<", settings_conv::tenk, 4},
        {"video_encode>image_size>ratio>width<", settings_conv::int_s32, 4},
        {"video_process>blur>type<", settings_conv::named_s16, 2},
        {"video_process>noise_reduction>type<", settings_conv::named_u8, 1},
        {"begin_end>video>fade>from_color_rgb<", settings_conv::color_rgb, 6},
        {"video_encode>quicktime>sorenson>access_key<", settings_conv::text, 256},
        {"begin_end>end_frame_link>url<", settings_conv::text, 512},
        {"metadata>other20>value<", settings_conv::text, 128},
    };
    for (const field_case& c : cases) {
        const settings_field& f = st::field(c.key_path);
        EXPECT_EQ(f.conv, c.conv) << c.key_path;
        EXPECT_EQ(f.width, c.width) << c.key_path;
    }
}

struct names_case {
    const char* key_path;
    const char* name;
    int32_t value;
};

TEST(SettingsFields, NamedValuesKeepTheirSpellingAndNumbers)
{
    // Spelling and case differ between fields: notch has "Custom" as 5, noise_gate has "custom" as
    // 4. A name made of digits is still a name, so "150" stands for 2 and not for 150.
    const names_case cases[] = {
        {"output>format>name<", "mpeg-2", 52},
        {"output>format>name<", "windows_media", 10},
        {"tracks>music>action<", "Copy", 1},
        {"tracks>mpeg>action<", "process", 2},
        {"audio_encode>speed_vs_quality>mode<", "Faster", 0},
        {"audio_encode>mp3>vbr_mode<", "off", 0},
        {"audio_process>notch>kind<", "Custom", 5},
        {"audio_process>noise_gate>type<", "custom", 4},
        {"audio_process>reverb>kind<", "Mild", 1},
        {"video_process>deinterlace>type<", "intelecine", 4},
        {"video_process>deinterlace>intelecine<", "even", 2},
        {"video_encode>display_size>display_at<", "150", 2},
        {"video_encode>quicktime>data_rate>mode<", "2-pass VBR", 4},
    };
    for (const names_case& c : cases) {
        const settings_field& f = st::field(c.key_path);
        // Without this flag a name missing from the table would pass unnoticed, since the numbers
        // are compared only on a match.
        bool found = false;
        for (int32_t n = 0; n < f.name_count; ++n)
            if (std::string_view(f.names[n].name) == c.name) {
                EXPECT_EQ(f.names[n].value, c.value) << c.key_path << " " << c.name;
                found = true;
            }
        EXPECT_TRUE(found) << c.key_path << " " << c.name;
    }
}

TEST(SettingsFields, LookupIsExactAndCaseSensitive)
{
    // These two swap the group spellings of real paths: threed goes with action, threeD with
    // preload.
    EXPECT_EQ(settings_field_find("tracks>threeD>action<"), nullptr);
    EXPECT_EQ(settings_field_find("tracks>threed>preload<"), nullptr);
    EXPECT_EQ(settings_field_find("output>format>name"), nullptr);
    // The free entries are numbered 1 to 20, so 0 and 21 lie just outside.
    EXPECT_EQ(settings_field_find("metadata>other0>value<"), nullptr);
    EXPECT_EQ(settings_field_find("metadata>other21>value<"), nullptr);
    const settings_field* two = settings_field_find("metadata>other2>value<");
    const settings_field* twenty = settings_field_find("metadata>other20>value<");
    ASSERT_TRUE(two && twenty);
    // "other2" is the beginning of "other20"; a lookup that compared prefixes could return one row
    // for both.
    EXPECT_NE(two->offset, twenty->offset);
    // Paths count from 1 and the array from 0, so other2 is element 1 and other20 is element 19.
    EXPECT_EQ(two->offset, static_cast<int32_t>(offsetof(settings_record, metadata_other[1].value)));
    EXPECT_EQ(twenty->offset, static_cast<int32_t>(offsetof(settings_record, metadata_other[19].value)));
}

// The field area runs from the output format to the last free metadata entry.
TEST(SettingsFields, FieldAreaEndsWithTheMetadata)
{
    int32_t end = 0;
    for (int32_t i = 0; i < settings_fields_count(); ++i) {
        const settings_field& f = settings_fields_table()[i];
        if (std::string_view(f.key_path).starts_with("metadata>"))
            end = std::max(end, f.offset + f.width);
    }
    // Growing the metadata without adjusting settings_field_area_size, or the other way round,
    // fails here.
    EXPECT_EQ(end, static_cast<int32_t>(settings_field_area_size));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
