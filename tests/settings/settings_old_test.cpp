// Setting files of earlier versions: the two fixed-field layouts, the renumbering of their
// option lists, the walk of a blob's chunks, and whole old files in the settings folder,
// converted on their first load (fixtures built field by field in tests/fixtures/old_settings).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_old_file.h"
#include "settings/settings_old_layout.h"
#include "settings/settings_old_options.h"
#include "settings/settings_option.h"
#include "settings_storage_util.h"
#include "settings_test_util.h"
#include "support/test_support.h"

namespace TEST_FILE_NAMESPACE {

namespace {

using bytes = std::vector<uint8_t>;

bytes old_5112()
{
    return bytes(settings_old_5112_size, 0);
}

void put_text(bytes& b, int32_t at, const std::string& text)
{
    std::memcpy(b.data() + at, text.data(), text.size());
}

void put_f32(bytes& b, int32_t at, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    put_le32(b.data() + at, bits);
}

settings_record converted(const bytes& old)
{
    settings_record r;
    set_curr_deflt(r);
    settings_convert_old_fields(old.data(), r);
    return r;
}

// A blob: the version, then chunks of (tag, data), each written with its length.
struct chunk {
    const char* tag;
    bytes data;
    int64_t stated = -1;  // a length other than the data's, or -1
};

// A four-character code from its text, first character in the high byte.
uint32_t code_of(const char* t)
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

bytes blob_of(uint32_t version, const std::vector<chunk>& chunks, bool end = true)
{
    bytes b(4);
    put_le32(b.data(), version);
    auto tag = [&b](const char* t) {
        uint8_t v[4];
        put_le32(v, code_of(t));
        b.insert(b.end(), v, v + 4);
    };
    for (const chunk& c : chunks) {
        tag(c.tag);
        uint8_t len[4];
        put_le32(len, static_cast<uint32_t>(c.stated >= 0 ? c.stated : static_cast<int64_t>(c.data.size())));
        b.insert(b.end(), len, len + 4);
        b.insert(b.end(), c.data.begin(), c.data.end());
    }
    if (end)
        tag("EOF!");
    return b;
}

int16_t convert_blob(const bytes& blob, settings_record& r)
{
    tb_handle h = tb_new_handle(static_cast<int32_t>(blob.size()));
    if (!blob.empty())
        std::memcpy(*h, blob.data(), blob.size());
    const int16_t result = settings_convert_old(r, h);
    tb_dispose_handle(h);
    return result;
}

bool option_on(const settings_record& r, uint8_t g, uint8_t i)
{
    return r.option_is_on(g, i);
}

}  // namespace

// Every value of the 5,112-byte layout lands in a record field of its own width, and no two
// values of the layout overlap.
TEST(settings_old_layout, every_value_names_a_field_of_its_width)
{
    int32_t count = 0;
    const settings_old_row* rows = settings_old_rows(&count);
    ASSERT_GT(count, 200);
    int32_t end = 0;
    for (int32_t i = 0; i < count; ++i) {
        const settings_old_row& r = rows[i];
        EXPECT_GE(r.at, end) << r.at << " overlaps the value before it";
        end = r.at + r.size;
        if (!r.key_path)
            continue;
        const settings_field* f = settings_field_find(r.key_path);
        ASSERT_NE(f, nullptr) << r.key_path;
        if (f->conv == settings_conv::text)
            EXPECT_LE(r.size, f->width) << r.key_path;
        else
            EXPECT_EQ(r.size, f->width) << r.key_path;
    }
    EXPECT_LE(end, settings_old_5112_size);
}

// The steps after the copy: image size by the display choice, rates, interval, noise amount,
// title and stream tables.
TEST(settings_old_layout, the_worked_out_values_follow_their_rules)
{
    struct size_case {
        int8_t choice;
        int16_t height, width;
    };
    for (const size_case& c : {size_case{1, 240, 320}, size_case{2, 180, 240}, size_case{3, 120, 160},
                               size_case{4, 77, 99}, size_case{0, 77, 99}}) {
        bytes old = old_5112();
        put_le16(old.data() + 2124, 240);
        put_le16(old.data() + 2126, 320);
        put_le16(old.data() + 2186, 77);
        put_le16(old.data() + 2188, 99);
        old[2190] = static_cast<uint8_t>(c.choice);
        const settings_record r = converted(old);
        EXPECT_EQ(r.video_encode_image_size_height, c.height) << int(c.choice);
        EXPECT_EQ(r.video_encode_image_size_width, c.width) << int(c.choice);
        EXPECT_EQ(r.video_encode_display_size_display_at, c.choice);
    }
    struct rate_case {
        uint32_t fixed;
        int32_t hz;
    };
    for (const rate_case& c : {rate_case{11024u << 16, 11025}, rate_case{44100u << 16, 44100},
                               rate_case{(22050u << 16) | 0x8000, 22050}, rate_case{0xFFFFFFFF, 65535}}) {
        bytes old = old_5112();
        put_le32(old.data() + 2732, c.fixed);
        EXPECT_EQ(converted(old).audio_encode_sample_rate_hz, c.hz) << c.fixed;
    }
    struct amount_case {
        float blur;
        int32_t amount;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const amount_case& c : {amount_case{50.7f, 50}, amount_case{-0.5f, 0}, amount_case{-3.9f, -3},
                                 amount_case{nan, 0}, amount_case{1e20f, std::numeric_limits<int32_t>::max()},
                                 amount_case{-1e20f, std::numeric_limits<int32_t>::min()}}) {
        bytes old = old_5112();
        put_f32(old, 2160, c.blur);
        const settings_record r = converted(old);
        EXPECT_EQ(r.video_process_noise_reduction_amount, c.amount) << c.blur;
    }
    bytes old = old_5112();
    put_le16(old.data() + 3138, 0xFFFF);
    put_text(old, 193, "Title at 193");
    put_text(old, 840, "Title at 840");
    put_le32(old.data() + 2752, tb_fourcc("sipr"));
    settings_record r;
    set_curr_deflt(r);
    r.audio_encode_real_surestream[6] = {7, 7};
    r.video_encode_real_surestream_bitrates[7] = 8;
    settings_convert_old_fields(old.data(), r);
    EXPECT_EQ(r.video_encode_keyframes_interval, -1);
    EXPECT_STREQ(r.metadata_title_value, "Title at 193");
    EXPECT_STREQ(r.metadata_other[0].type, "information");
    EXPECT_EQ(r.audio_encode_real_surestream[0].codec, tb_fourcc("sipr"));
    EXPECT_EQ(r.audio_encode_real_surestream[6].codec, 7u);
    EXPECT_EQ(r.video_encode_real_surestream_bitrates[7], 8u);
    old[0] = 2;
    EXPECT_STREQ(converted(old).metadata_title_value, "Title at 840");
}

// A text that fills its whole area without a terminator is cut to its field and never read
// or written past it.
TEST(settings_old_layout, unterminated_texts_stay_inside_their_fields)
{
    bytes old(settings_old_5112_size, 'x');
    settings_record r;
    set_curr_deflt(r);
    settings_convert_old_fields(old.data(), r);
    EXPECT_EQ(std::strlen(r.output_file_suffix_value), 31u);
    EXPECT_EQ(std::strlen(r.metadata_copyright_value), 127u);
    EXPECT_EQ(std::strlen(r.metadata_author_value), 65u);  // its area is 65 bytes
    EXPECT_EQ(std::strlen(r.output_set_server_url_value), 67u);
    EXPECT_EQ(std::strlen(r.begin_end_end_frame_link_url), 511u);
    EXPECT_EQ(std::strlen(r.palette_block_text), 31u);
}

// The upgrade of a 3,056-byte record: bounded texts, untouched neighbours, and the defaults of
// the later layout where the earlier one holds nothing.
TEST(settings_old_layout, a_3056_record_is_lifted_into_the_later_layout)
{
    bytes earlier(settings_old_3056_size, 0);
    std::memset(earlier.data() + 33, 'a', 40);  // a 40-character suffix without a terminator
    put_text(earlier, 782, "Real title");
    bytes later(settings_old_5112_size);
    settings_old_set_defaults(later.data());
    std::memset(later.data() + 65, 0x5A, 128);
    settings_upgrade_3056_fields(earlier.data(), later.data());
    // The suffix ends at 64; from 65 on lies the copyright text of the earlier record (the
    // eight characters of the suffix that ran into it), and nothing past its terminator moved.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(later.data() + 33)), std::string(31, 'a'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(later.data() + 65)), std::string(8, 'a'));
    EXPECT_EQ(later[74], 0x5A);
    EXPECT_STREQ(reinterpret_cast<const char*>(later.data() + 840), "Real title");

    const settings_record r = converted(later);
    EXPECT_EQ(r.output_quicktime_poster_frame_codec, tb_fourcc("jpeg"));
    EXPECT_EQ(r.output_quicktime_poster_frame_codec_mfg, tb_fourcc("appl"));
    EXPECT_EQ(r.output_quicktime_poster_frame_quality, 768);
    EXPECT_EQ(r.video_encode_display_size_display_at, 1);
    const settings_real_stream audio[6] = {{tb_fourcc("sipr"), 0}, {tb_fourcc("sipr"), 1}, {tb_fourcc("sipr"), 1},
                                           {tb_fourcc("cook"), 2}, {tb_fourcc("cook"), 5}, {tb_fourcc("cook"), 11}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.audio_encode_real_surestream[i].codec, audio[i].codec) << i;
        EXPECT_EQ(r.audio_encode_real_surestream[i].flavor, audio[i].flavor) << i;
        EXPECT_EQ(r.video_encode_real_surestream[i].codec, tb_fourcc("RV20")) << i;
    }
    EXPECT_EQ(r.video_encode_avi_codec, 1684633187u);
    EXPECT_FLOAT_EQ(r.audio_process_noise_gate_min_duration, 0.2f);
    EXPECT_FLOAT_EQ(r.video_encode_quicktime_sorenson_block_refresh_frames, 4.0f);
    EXPECT_EQ(r.video_encode_windows_media_intelligent_stream_bitrate[0], 184320u);
    EXPECT_EQ(r.output_quicktime_autoplay_after[0], 1);
}

// Old option lists of both generations, renumbered into the current options.
TEST(settings_old_options, lists_of_both_generations_renumber_as_their_tables_say)
{
    struct row {
        const char* what;
        std::vector<settings_option> list;
        int32_t version;  // 0: a list of the 5,112-byte generation
        std::vector<settings_option> on;   // current options switched on (on byte 1)
        std::vector<settings_option> off;  // current options set off
        std::vector<settings_option> untouched;  // options the list must leave as they were
    };
    const row rows[] = {
        {"image item of the 3000 series", {{3, 5, 1}}, 3050, {{3, 6, 1}}, {}, {{3, 4, 0}}},
        {"image item of a later version", {{3, 5, 1}}, 3100, {{3, 4, 1}}, {}, {{3, 6, 0}}},
        {"image item 16 of the 3000 series", {{3, 16, 1}}, 3000, {}, {}, {}},
        {"old group 6 dropped", {{6, 1, 1}, {1, 2, 1}}, 3050, {{1, 4, 1}}, {}, {{6, 1, 0}}},
        {"video encoding item to group 6", {{5, 9, 1}}, 3050, {{6, 2, 1}}, {}, {}},
        {"audio group moves to 8", {{7, 7, 1}, {7, 16, 1}}, 3050, {{8, 20, 1}, {8, 28, 1}}, {}, {}},
        {"two old items, one option: the last wins", {{5, 13, 1}, {5, 14, 0}}, 3050, {}, {{5, 13, 0}}, {}},
        {"item above the largest dropped", {{2, 16, 1}, {4, 9, 1}}, 3050, {}, {}, {{2, 16, 0}}},
        {"alternates", {{9, 5, 1}}, 3050, {{10, 7, 1}}, {}, {}},
        {"metadata item off changes nothing", {{1, 10, 0}}, 0, {}, {}, {{11, 1, 0}}},
        {"metadata item on", {{1, 25, 1}}, 0, {{11, 1, 1}, {11, 2, 1}, {11, 3, 1}}, {}, {}},
        {"groups 7 and 11 to 16 change nothing", {{7, 1, 1}, {11, 1, 1}, {16, 4, 1}, {0, 1, 1}}, 0, {}, {}, {{7, 1, 0}}},
        {"on byte 7 is on", {{4, 2, 7}}, 0, {{4, 2, 1}}, {}, {}},
        {"off sets off", {{3, 15, 0}}, 0, {}, {{3, 1, 0}}, {}},
        {"video encoding", {{5, 39, 1}, {5, 9, 1}, {5, 7, 1}}, 0, {{5, 42, 1}, {5, 10, 1}}, {}, {}},
        {"tracks and audio", {{2, 15, 1}, {8, 30, 1}, {8, 10, 1}}, 0, {{2, 14, 1}, {8, 28, 1}}, {}, {}},
    };
    for (const row& c : rows) {
        std::vector<settings_option> list = c.list;
        int32_t count = static_cast<int32_t>(list.size());
        if (c.version != 0)
            count = settings_upgrade_3056_options(list.data(), count, c.version);
        settings_record r;
        r.clear_options();
        settings_convert_old_options(r, list.data(), count);
        for (const settings_option& o : c.on) {
            EXPECT_TRUE(option_on(r, o.group, o.item)) << c.what << ": (" << int(o.group) << ", " << int(o.item) << ")";
            const settings_option* t = r.options();
            for (int32_t i = 0; i < r.option_count(); ++i) {
                if (t[i].group == o.group && t[i].item == o.item) {
                    EXPECT_EQ(t[i].on, 1) << c.what;
                }
            }
        }
        for (const settings_option& o : c.off) {
            bool listed = false;
            for (int32_t i = 0; i < r.option_count(); ++i)
                listed = listed || (r.options()[i].group == o.group && r.options()[i].item == o.item);
            EXPECT_TRUE(listed && !option_on(r, o.group, o.item)) << c.what;
        }
        for (const settings_option& o : c.untouched)
            EXPECT_FALSE(option_on(r, o.group, o.item)) << c.what << ": (" << int(o.group) << ", " << int(o.item) << ")";
        if (c.on.empty() && c.off.empty()) {
            EXPECT_EQ(r.option_count(), 0) << c.what;
        }
    }
    // A list of 199 triples (597 of 599 bytes) is read whole.
    std::vector<settings_option> many(199, settings_option{4, 3, 1});
    many.back() = settings_option{4, 5, 1};
    settings_record r;
    r.clear_options();
    settings_convert_old_options(r, many.data(), 199);
    EXPECT_TRUE(option_on(r, 4, 5));
}

// The walk of a blob's chunks, its ends and its refusals.
TEST(settings_old_blob, chunks_are_walked_within_the_blob)
{
    bytes record = old_5112();
    record[0] = 9;  // AVI
    bytes key(256, 0);
    std::memcpy(key.data(), "KEY", 3);
    key[200] = 'z';
    struct row {
        const char* what;
        bytes blob;
        int16_t result;
        uint8_t format;  // the output format afterwards
    };
    const uint8_t defaults_format = 1;
    const row rows[] = {
        {"a record", blob_of(20, {{"Sett", record}}), 0, 9},
        {"a version from 50000 on is not read", blob_of(50000, {{"Sett", record}}), -1, defaults_format},
        {"an unknown tag ends the walk", blob_of(20, {{"Junk", {1, 2, 3}}, {"Sett", record}}), 0, defaults_format},
        {"a record of another length", blob_of(20, {{"Sett", bytes(5111)}}), -1, defaults_format},
        {"an option list of 601 bytes", blob_of(20, {{"Sett", record}, {"PLst", bytes(601)}}), -1, 9},
        {"a length past the blob", blob_of(20, {{"Sett", record, 6000}}, false), -1, defaults_format},
        {"a blob cut inside a length", bytes{20, 0, 0, 0, 't', 't', 'e', 'S', 0xF8}, -1, defaults_format},
        {"no end mark", blob_of(20, {{"Sett", record}}, false), -1, 9},
        {"only a version", bytes{20, 0, 0, 0}, -1, defaults_format},
        {"empty", bytes{}, -1, defaults_format},
        {"skipped chunks", blob_of(20, {{"AVI2", {1}}, {"CTab", {}}, {"Post", {9, 9}}, {"Sett", record}}), 0, 9},
        {"an access key shorter than 256 bytes", blob_of(20, {{"AcKy", bytes(100)}}, false), -1, defaults_format},
    };
    for (const row& c : rows) {
        settings_record r;
        set_curr_deflt(r);
        EXPECT_EQ(convert_blob(c.blob, r), c.result) << c.what;
        EXPECT_EQ(r.output_format, c.format) << c.what;
    }

    // The access key takes 256 bytes whatever its length says; the chunk after it is read.
    bytes b = blob_of(20, {{"AcKy", key, 10}, {"WMrk", {7, 8, 9}}, {"QTAc", {}}});
    settings_record r;
    set_curr_deflt(r);
    std::strcpy(r.video_encode_quicktime_sorenson_access_key, "old key");
    ASSERT_EQ(convert_blob(b, r), 0);
    EXPECT_STREQ(r.video_encode_quicktime_sorenson_access_key, "KEY");
    ASSERT_NE(r.handles[settings_h_watermark], nullptr);
    EXPECT_EQ(tb_get_handle_size(r.handles[settings_h_watermark]), 3);
    EXPECT_EQ((*r.handles[settings_h_watermark])[2], 9);
    ASSERT_NE(r.handles[settings_h_sound_codec], nullptr);
    EXPECT_EQ(tb_get_handle_size(r.handles[settings_h_sound_codec]), 0);

    // An option list before any record is not used; after one it is.
    settings_record o;
    o.clear_options();
    ASSERT_EQ(convert_blob(blob_of(20, {{"PLst", {4, 1, 1}}, {"Sett", record}, {"PLst", {4, 2, 1}}}), o), 0);
    EXPECT_FALSE(option_on(o, 4, 1));
    EXPECT_TRUE(option_on(o, 4, 2));
}

namespace {

// Old setting files in the settings folder: a fixture's resource part beside an empty data
// part, named as the setting.
class old_files : public st::storage_test {
protected:
    void put_old(const std::string& setting, const char* fixture)
    {
        put(setting, "");
        zt::fs::copy_file(zt::fixture(std::string("old_settings/") + fixture + ".#res"),
                          zt::fs::path(folder()) / (setting + ".#res"));
    }
    bool has_companion(const std::string& setting) const
    {
        return zt::fs::exists(zt::fs::path(folder()) / (setting + ".#res"));
    }
    int16_t load(const std::string& setting, std::string* text = nullptr)
    {
        kx_string out;
        const int16_t error = settings_file_load(setting.c_str(), out);
        if (text)
            *text = out.c_str();
        return error;
    }
};

}  // namespace

// The committed sources of the fixtures compile to the committed resource files.
TEST(settings_old_fixtures, each_resource_file_is_its_source_compiled)
{
    zt::temp_dir dir;
    for (const char* name : {"old_5112", "old_3056"}) {
        const zt::fs::path out = dir / (std::string(name) + ".#res");
        const std::string cmd = "'" + (zt::bin_dir() / "rescomp").string() + "' -o '" + out.string() + "' '" +
                                zt::fixture(std::string("old_settings/") + name + ".src").string() + "'";
        ASSERT_EQ(zt::run(cmd), 0) << cmd;
        EXPECT_EQ(zt::read_file(out), zt::read_file(zt::fixture(std::string("old_settings/") + name + ".#res")))
            << name;
    }
}

// Each layout converts to its golden document; the file is rewritten as that document (its
// resources gone) and loads as a document from then on.
TEST_F(old_files, each_layout_converts_to_its_golden_document)
{
    struct row {
        const char* fixture;
        const char* setting;
        bool modified;
    };
    for (const row& c : {row{"old_5112", "Old Web Movie", true}, row{"old_3056", "Old Clip", false}}) {
        put_old(c.setting, c.fixture);
        st::report_catcher reports;
        std::string text;
        ASSERT_EQ(load(c.setting, &text), 0) << c.setting;
        EXPECT_TRUE(reports.reports().empty()) << reports.all();
        st::check_golden(text, std::string("old_settings/") + c.fixture + ".xml");
        EXPECT_EQ(read(c.setting), text);
        EXPECT_FALSE(has_companion(c.setting));
        std::string again;
        ASSERT_EQ(load(c.setting, &again), 0);
        EXPECT_EQ(again, text);
        EXPECT_EQ(text.find("settings.modified") != std::string::npos, c.modified) << c.setting;
        // (A document with pending edits holds two top-level sections, which XML tools refuse.)
        if (!c.modified && zt::have_program("xmllint")) {
            EXPECT_EQ(zt::run("xmllint --noout '" + (zt::fs::path(folder()) / c.setting).string() + "'"), 0);
        }
    }
}

// The converted values as the loaded setting holds them: a field of each group of both
// layouts, the worked-out values and the options.
TEST_F(old_files, loaded_settings_hold_the_old_values)
{
    put_old("Old Web Movie", "old_5112");
    put_old("Old Clip", "old_3056");
    ASSERT_EQ(settings_load_named("Old Web Movie"), 0);
    settings_record& r = g_settings_current;
    EXPECT_TRUE(settings_modified);  // the copy with pending edits is current
    EXPECT_EQ(r.output_format, 2);
    EXPECT_STREQ(r.metadata_title_value, "Pending Real Title");
    EXPECT_STREQ(r.metadata_copyright_value, "(c) 1999 Example Films");
    EXPECT_EQ(r.video_encode_image_size_height, 180);
    EXPECT_EQ(r.video_encode_image_size_width, 240);
    EXPECT_EQ(r.audio_encode_sample_rate_hz, 11025);
    EXPECT_EQ(r.video_encode_keyframes_interval, -1);
    EXPECT_EQ(r.video_process_noise_reduction_amount, 50);
    EXPECT_EQ(r.video_process_gamma_amount, 80);
    EXPECT_EQ(r.begin_end_video_fade_in_duration, 15000);
    EXPECT_EQ(r.video_encode_quicktime_codec_type, tb_fourcc("SVQ1"));
    EXPECT_STREQ(r.video_encode_quicktime_sorenson_access_key, "");  // only the committed copy has one
    EXPECT_FALSE(settings_option_is_on(0, 3, 2));  // crop switched off in the pending copy
    EXPECT_TRUE(settings_option_is_on(0, 8, 22));
    EXPECT_TRUE(settings_option_is_on(0, 11, 1));

    ASSERT_EQ(settings_load_named("Old Clip"), 0);
    EXPECT_FALSE(settings_modified);
    EXPECT_EQ(r.output_format, 1);
    EXPECT_STREQ(r.metadata_title_value, "Old Clip Title");
    EXPECT_EQ(r.output_quicktime_poster_frame_codec, tb_fourcc("jpeg"));
    EXPECT_EQ(r.video_encode_display_size_display_at, 1);
    EXPECT_EQ(r.video_encode_image_size_height, 240);
    EXPECT_EQ(r.video_encode_image_size_width, 320);
    EXPECT_EQ(r.video_encode_frame_rate_value, 150000);
    EXPECT_EQ(r.audio_encode_real_surestream[3].codec, tb_fourcc("cook"));
    EXPECT_TRUE(settings_option_is_on(0, 3, 6));
    EXPECT_TRUE(settings_option_is_on(0, 1, 4));
    EXPECT_TRUE(settings_option_is_on(0, 6, 2));
    EXPECT_TRUE(settings_option_is_on(0, 8, 20));
    EXPECT_TRUE(settings_option_is_on(0, 10, 7));
    EXPECT_FALSE(settings_option_is_on(0, 5, 13));
}

// Damaged old files are refused with the unreadable message and left byte for byte as they
// were: cut at 16 places, a record chunk of a wrong length, and 500 single-byte flips (a flip
// in a value may still convert; then the result is a readable document).
TEST_F(old_files, damaged_files_are_refused_and_kept)
{
    const bytes whole = zt::read_file(zt::fixture("old_settings/old_5112.#res"));
    const zt::fs::path companion = zt::fs::path(folder()) / "Damaged.#res";
    auto try_load = [&](const bytes& res, const std::string& what, bool may_convert) {
        put("Damaged", "");
        zt::write_file(companion, res);
        st::report_catcher reports;
        std::string text;
        const int16_t error = load("Damaged", &text);
        if (error == 0 && may_convert) {
            settings_record r;
            EXPECT_EQ(st::load(r, text), 0) << what;
            EXPECT_EQ(read("Damaged"), text) << what;
            return;
        }
        EXPECT_NE(error, 0) << what;
        ASSERT_EQ(reports.reports().size(), 1u) << what << "\n" << reports.all();
        EXPECT_NE(reports.reports()[0].find("\"Damaged\" could not be read"), std::string::npos) << reports.all();
        EXPECT_EQ(zt::read_file(companion), res) << what;
        EXPECT_EQ(read("Damaged"), "") << what;
    };
    for (int i = 1; i <= 16; ++i) {
        const size_t cut = whole.size() * static_cast<size_t>(i) / 17;
        try_load(bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), "cut at " + std::to_string(cut), false);
    }
    // The first record chunk's length, 5112 (F8 13 00 00), made 5113.
    bytes wrong = whole;
    const uint8_t length[] = {0xF8, 0x13, 0x00, 0x00};
    auto at = std::search(wrong.begin(), wrong.end(), length, length + 4);
    ASSERT_NE(at, wrong.end());
    *at = 0xF9;
    try_load(wrong, "a record of 5113 bytes", false);

    uint32_t seed = 12345;
    for (int i = 0; i < 500; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes flipped = whole;
        const size_t where = (seed >> 8) % flipped.size();
        flipped[where] ^= static_cast<uint8_t>(1u << ((seed >> 4) % 8));
        try_load(flipped, "flip at " + std::to_string(where), true);
    }
}

// A read-only old file still loads (from the converted text) and keeps its old form; a file
// with resources but no old setting in them is read as a document.
TEST_F(old_files, files_that_cannot_be_rewritten_or_are_no_old_settings)
{
    put_old("Locked", "old_3056");
    const bytes before = zt::read_file(zt::fs::path(folder()) / "Locked.#res");
    zt::fs::permissions(zt::fs::path(folder()) / "Locked", zt::fs::perms::owner_read);
    std::string text;
    EXPECT_EQ(load("Locked", &text), 0);
    EXPECT_NE(text.find("Old Clip Title"), std::string::npos);
    EXPECT_EQ(read("Locked"), "");
    EXPECT_EQ(zt::read_file(zt::fs::path(folder()) / "Locked.#res"), before);

    const std::string document = document_of(nullptr);
    put("Plain", document);
    zt::fs::copy_file(zt::fixture("classic.rsrc.#res"), zt::fs::path(folder()) / "Plain.#res");
    EXPECT_EQ(load("Plain", &text), 0);
    EXPECT_EQ(text, document);
    EXPECT_TRUE(zt::fs::exists(zt::fs::path(folder()) / "Plain.#res"));
}

}  // namespace TEST_FILE_NAMESPACE
