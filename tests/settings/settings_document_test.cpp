/*
 * Checks the way a settings record becomes document text and is read back. Helpers build a record
 * that differs from the defaults, `settings_to_document` writes it, `settings_from_document` loads
 * it through `st::load`, and the two records are compared by field, block and option. Other tests
 * merge a record into an already stored document, where a committed `settings` section and a
 * pending `settings.modified` section can stand side by side. Golden files pin the exact text, so
 * a change in element order or number format shows up there.
 */
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "settings/settings_fields.h"
#include "settings/settings_option.h"
#include "settings_doc_util.h"
#include "settings_test_util.h"
#include "support/test_support.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// Resets the global copies before and after each test, so nothing left in them carries over to the
// next.
class SettingsDocument : public ::testing::Test {
protected:
    void SetUp() override { st::reset_copies(); }
    void TearDown() override { st::reset_copies(); }
};

// A value of the row's kind other than the one the field holds.
void set_other_value(settings_record& r, const settings_field& f, int index, int seed)
{
    // Repeated elements of a row lie `stride` bytes apart: with a stride of 12, element 2 starts
    // 24 bytes after the row's offset.
    char* p = st::at(r, f.offset + index * f.stride);
    switch (f.conv) {
    case settings_conv::int_s8:
    case settings_conv::int_u8:
    case settings_conv::int_s16:
    case settings_conv::int_u16:
    case settings_conv::int_s32: {
        // Adds 1 to 50, depending on the seed. The step is below 256, so even a one-byte field
        // that wraps cannot come back to its old value: 250 plus 10 is 260, whose low byte is 4.
        int64_t v = static_cast<int64_t>(st::number(r, f, index)) + 1 + seed % 50;
        // Signed 32-bit fields get a large negative number instead, which takes the minus sign and
        // more than two bytes through the document.
        if (f.conv == settings_conv::int_s32)
            v = -100000 - seed;
        std::memcpy(p, &v, static_cast<size_t>(f.width));  // little-endian low bytes
        break;
    }
    // The top bit is set, so the same 32 bits read as signed give -268435456 plus the seed.
    // Loading must turn that back into the original unsigned value.
    case settings_conv::int_u32: {
        uint32_t v = 0xF0000000u + static_cast<uint32_t>(seed);  // written as a negative number
        std::memcpy(p, &v, 4);
        break;
    }
    case settings_conv::real_f32: {
        // A quarter plus a small whole number is exact in a float, so a difference after loading
        // cannot be put down to rounding in this value.
        float v = 0.25f + static_cast<float>(seed);
        std::memcpy(p, &v, 4);
        break;
    }
    case settings_conv::color_rgb: {
        // The channels mix a value that varies with the seed, the 16-bit maximum and a small
        // number, so swapped channels would be noticed.
        settings_rgb v{static_cast<uint16_t>(1000 + seed), 65535, 7};
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case settings_conv::flag:
        *p = *p ? 0 : 1;
        break;
    case settings_conv::named_s8:
    case settings_conv::named_u8:
    case settings_conv::named_s16:
    case settings_conv::named_s32: {
        // Takes the first listed value that differs from the current one, so the field always
        // holds a value that has a name. If the list offers no other value, the field stays as it
        // is.
        int64_t now = static_cast<int64_t>(st::number(r, f, index));
        for (int32_t i = 0; i < f.name_count; ++i) {
            if (f.names[i].value != now) {
                int64_t v = f.names[i].value;
                std::memcpy(p, &v, static_cast<size_t>(f.width));
                break;
            }
        }
        break;
    }
    case settings_conv::tenk: {
        int32_t v = 12345 + seed;
        std::memcpy(p, &v, 4);
        break;
    }
    case settings_conv::text: {
        // The markup characters and both kinds of quotes must be escaped in the document and
        // restored on loading. Seed 3 gives `v3 <&> "quoted" 'x'`, cut to the field's width where
        // that is shorter.
        std::string v = "v" + std::to_string(seed) + " <&> \"quoted\" 'x'";
        settings_set_text(p, static_cast<size_t>(f.width), v.c_str());
        break;
    }
    case settings_conv::block:
        // The bytes step by 13, so neighbours differ and a shifted or shortened block is detected:
        // seed 10 starts with 70, 83, 96.
        for (int32_t i = 0; i < f.width; ++i)
            p[i] = static_cast<char>(seed * 7 + i * 13);
        break;
    }
}

// Makes a block with a predictable pattern: size 4 and seed 5 give the bytes 5, 36, 67, 98. A
// handle points to a pointer to the data, hence the double indirection in the loop.
tb_handle block_of(int32_t size, int seed)
{
    tb_handle h = tb_new_handle(size);
    for (int32_t i = 0; i < size; ++i)
        (*h)[i] = static_cast<char>(seed + i * 31);
    return h;
}

// Every field of the table set to a value other than its default, some blocks (one empty),
// a ratio code and every option with an element set on or off.
void make_non_default(settings_record& r)
{
    // Must come first, because `set_other_value` picks its values relative to what the field holds
    // at that moment.
    st::make_default(r);
    const settings_field* rows = settings_fields_table();
    // The seed combines row and element, so row 3, element 2 gets 14. Elements of different rows
    // share no seed as long as a row has at most four elements.
    for (int32_t i = 0; i < settings_fields_count(); ++i)
        for (int32_t e = 0; e < rows[i].count; ++e)
            set_other_value(r, rows[i], e, i * 4 + e);
    r.handles[settings_h_static_mask] = block_of(5, 1);
    // A block of size zero is not the same as no block. The round trip has to keep the two apart.
    r.handles[settings_h_watermark] = tb_new_handle(0);
    r.handles[settings_h_export] = block_of(1, 2);
    // The fill pattern repeats only after 256 bytes, so 300 bytes contain each possible byte value
    // at least once.
    r.handles[settings_h_avi_codec] = block_of(300, 3);
    r.handles[settings_h_effect1] = block_of(32, 4);
    // The slot between effects 1 and 3 is left alone, and `KeysFollowByteOrder` uses that gap.
    r.handles[settings_h_effect3] = block_of(4, 5);
    r.video_encode_image_size_ratio_code = 6;
    const settings_option_element* elements = settings_option_elements();
    // Odd rows are switched on and even rows off, so both states have to survive the document.
    for (int32_t i = 0; i < settings_option_elements_count(); ++i)
        r.option_set(elements[i].group, elements[i].item, static_cast<uint8_t>(i % 2));
    // Called after the loop so that it works on the final option states.
    settings_option_follow_shared(r);
}

// Adds the folder, so "default.xml" stands for tests/fixtures/settings/default.xml.
void check_golden(const std::string& text, const char* name)
{
    st::check_golden(text, std::string("settings/") + name);
}

TEST_F(SettingsDocument, DefaultSettingIsWellFormedWithEveryGroupState)
{
    settings_record r;
    st::make_default(r);
    std::string text = st::document_text(r);
    check_golden(text, "default.xml");
    // The golden comparison has already run at this point. A machine without xmllint skips only
    // the checks by an outside parser.
    if (!zt::have_program("xmllint"))
        GTEST_SKIP() << "xmllint missing";
    zt::temp_dir dir;
    zt::write_text(dir / "default.xml", text);
    std::string file = (dir / "default.xml").string();
    EXPECT_EQ(zt::run("xmllint --noout '" + file + "'"), 0);
    std::string count;
    // Counts the `active` attributes in the whole document, one for each group element.
    EXPECT_EQ(zt::run("xmllint --xpath 'count(//@active)' '" + file + "'", &count), 0);
    EXPECT_EQ(std::stoi(count), 151);
    int32_t with_element = 0;
    for (int32_t i = 0; i < settings_option_elements_count(); ++i)
        with_element += settings_option_elements()[i].element ? 1 : 0;
    // The same count is derived from the option table, where a row with a null `element` has no
    // place in the document. The fixed 151 catches a change of the table, this line a mismatch
    // between table and output.
    EXPECT_EQ(std::stoi(count), with_element);
}

// Export, import into a fresh default record, export again: the same bytes, and the same
// fields, blocks, ratio and options.
TEST_F(SettingsDocument, ExportImportExportIsByteIdentical)
{
    struct setting_case {
        const char* name;
        const char* golden;
        void (*make)(settings_record&);
    };
    const setting_case cases[] = {
        {"default", "default.xml", st::make_default},
        {"every field non-default", "non_default.xml", make_non_default},
    };
    for (const setting_case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_record original;
        c.make(original);
        std::string first = st::document_text(original);
        check_golden(first, c.golden);

        // The constructor clears the list that all catchers share, so reports from the previous
        // case are not counted again.
        st::report_catcher reports;
        settings_record loaded;
        // Starts as true so that the false expected below must come from the load. The text holds
        // only a committed section.
        bool modified = true;
        ASSERT_EQ(st::load(loaded, first, &modified), 0);
        EXPECT_FALSE(modified);
        EXPECT_TRUE(reports.reports().empty()) << reports.all();
        EXPECT_EQ(st::document_text(loaded), first);

        // Equal text is not enough: a field missing from both exports would go unnoticed there, so
        // the records are compared as well.
        const settings_field* rows = settings_fields_table();
        for (int32_t i = 0; i < settings_fields_count(); ++i)
            EXPECT_TRUE(st::same_bytes(original, loaded, rows[i])) << rows[i].key_path;
        for (int h = 0; h < settings_handle_count; ++h) {
            SCOPED_TRACE(h);
            // Both slots must agree on being empty before sizes and bytes are read, since the code
            // below dereferences both handles.
            ASSERT_EQ(original.handles[h] == nullptr, loaded.handles[h] == nullptr);
            if (!original.handles[h])
                continue;
            int32_t size = tb_get_handle_size(original.handles[h]);
            ASSERT_EQ(size, tb_get_handle_size(loaded.handles[h]));
            EXPECT_EQ(std::memcmp(*original.handles[h], *loaded.handles[h], static_cast<size_t>(size)), 0);
        }
        EXPECT_EQ(original.video_encode_image_size_ratio_code, loaded.video_encode_image_size_ratio_code);
        const settings_option_element* elements = settings_option_elements();
        for (int32_t i = 0; i < settings_option_elements_count(); ++i) {
            const settings_option_element& e = elements[i];
            // An option without an element is not written, so it cannot be expected to survive.
            // Option (5, 10) is compared whether or not it has one.
            if (e.element || (e.group == 5 && e.item == 10)) {
                EXPECT_EQ(original.option_is_on(e.group, e.item), loaded.option_is_on(e.group, e.item))
                    << int(e.group) << "," << int(e.item);
            }
        }
    }
}

TEST_F(SettingsDocument, KeysFollowByteOrder)
{
    settings_record r;
    make_non_default(r);
    std::string text = st::document_text(r);
    const char* in_order[] = {
        "<audio_encode>", "<audio_process>", "<begin_end>", "<metadata>", "<output>", "<tracks>", "<video_encode>",
        "<video_process>",
    };
    // Each search starts where the last tag was found, so the loop fails as soon as a tag has no
    // occurrence after its predecessor.
    size_t at = 0;
    for (const char* tag : in_order) {
        size_t found = text.find(tag, at);
        ASSERT_NE(found, std::string::npos) << tag;
        at = found;
    }
    // Order follows the bytes of the key path, in which '>' ends a name. '0' (0x30) sorts before
    // '>' (0x3E), so "other10>" comes before "other1>". The trailing space keeps "<other1 " from
    // matching "<other10 ".
    const char* others[] = {"<other10 ", "<other11 ", "<other19 ", "<other1 ", "<other20 ", "<other2 ", "<other3 ", "<other9 "};
    at = 0;
    for (const char* tag : others) {
        size_t found = text.find(tag, at);
        ASSERT_NE(found, std::string::npos) << tag;
        at = found;
    }
    // 'D' (0x44) sorts before 'd' (0x64), and '>' (0x3E) before '_' (0x5F).
    EXPECT_LT(text.find("<threeD "), text.find("<threed "));
    EXPECT_LT(text.find("<timecode "), text.find("<timecode_tracks "));
    // The effect flags, then the effect types, then the effect blocks.
    size_t effects = text.find("<quicktime_effects");
    EXPECT_LT(effects, text.find("<enabled>"));
    // Comparing the last flag with the first type shows that the two runs do not interleave.
    EXPECT_LT(text.rfind("<enabled>"), text.find("<type>"));
    EXPECT_LT(text.rfind("<type>"), text.find("<effect_1 "));
    EXPECT_LT(text.find("<effect_1 "), text.find("<effect_3 "));
    EXPECT_EQ(text.find("<effect_2 "), std::string::npos);
}

std::string as_string(const kx_string& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// Looks at direct children only and compares whole names, so "settings" does not count a
// "settings.modified" section.
int sections(xml_tag& document, const char* name)
{
    int n = 0;
    for (uint32_t i = 0; i < document.child_count(); ++i)
        n += document.get_child(static_cast<int32_t>(i))->get_name() == name ? 1 : 0;
    return n;
}

// Merging a record into a stored document: which sections it ends with, in which order.
TEST_F(SettingsDocument, SectionsMerge)
{
    settings_record r;
    st::make_default(r);
    struct merge_case {
        const char* what;
        const char* stored;  // the document before, or "" for an empty one
        bool modified;
        int committed;
        int pending;
    };
    // A modified record becomes pending only if a committed section is there to stand beside it;
    // otherwise it is written as the committed one. Saving unmodified leaves no pending section,
    // and repeated merges never add a second section of either kind.
    const merge_case cases[] = {
        {"modified into an empty document: committed only", "", true, 1, 0},
        {"modified beside a committed section", "<?xml version=\"1.0\"?><settings/>", true, 1, 1},
        {"modified twice", "<?xml version=\"1.0\"?><settings/><settings.modified/>", true, 1, 1},
        {"saved: the pending section goes", "<?xml version=\"1.0\"?><settings/><settings.modified/>", false, 1, 0},
        {"only a pending section, saved modified", "<?xml version=\"1.0\"?><settings.modified/>", true, 1, 0},
    };
    for (const merge_case& c : cases) {
        SCOPED_TRACE(c.what);
        xml_tag document(kx_string(), nullptr);
        if (*c.stored) {
            ASSERT_EQ(settings_parse_text(c.stored, &document), 0);
        }
        kx_string text;
        ASSERT_EQ(settings_to_document(r, &document, c.modified, text), 0);
        EXPECT_EQ(sections(document, "settings"), c.committed);
        EXPECT_EQ(sections(document, "settings.modified"), c.pending);
        if (c.pending) {
            std::string t = as_string(text);
            // The committed section may be written open or self-closed. `find` returns the largest
            // `size_t` for the form that is absent, so the minimum is the position of the one
            // present.
            size_t committed = std::min(t.find("<settings>"), t.find("<settings/>"));
            EXPECT_LT(committed, t.find("<settings.modified>"));
        }
        // `rfind` with position 0 tries only the start of the text, which makes this a prefix
        // test.
        EXPECT_EQ(as_string(text).rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u);
    }
}

TEST_F(SettingsDocument, OtherTopLevelElementsSurviveAndPendingReadsAsModified)
{
    settings_record r;
    st::make_default(r);
    // The stored committed section is empty, so reading 77 back shows that the value came from the
    // pending section.
    r.video_encode_keyframes_frequency = 77;
    xml_tag document(kx_string(), nullptr);
    ASSERT_EQ(settings_parse_text("<?xml version=\"2.0\"?><notes kept=\"yes\"/><settings/>", &document), 0);
    kx_string text;
    ASSERT_EQ(settings_to_document(r, &document, true, text), 0);
    std::string s = as_string(text);
    EXPECT_NE(s.find("<notes kept=\"yes\"/>"), std::string::npos);
    // The stored document said 2.0, so the version is rewritten on export while the foreign
    // element is kept.
    EXPECT_NE(s.find("version=\"1.0\""), std::string::npos);

    settings_record loaded;
    bool modified = false;
    ASSERT_EQ(st::load(loaded, s, &modified), 0);
    EXPECT_TRUE(modified);
    EXPECT_EQ(loaded.video_encode_keyframes_frequency, 77);

    // A pending section alone reads as modified too.
    ASSERT_EQ(st::load(loaded, "<?xml version=\"1.0\"?><settings.modified><video_encode><keyframes frequency=\"9\"/>"
                               "</video_encode></settings.modified>",
                       &modified),
              0);
    EXPECT_TRUE(modified);
    // `st::load` resets the record first, so the 77 from the earlier load cannot linger.
    EXPECT_EQ(loaded.video_encode_keyframes_frequency, 9);
}

TEST_F(SettingsDocument, MissingKeyPathsKeepTheirValues)
{
    settings_record loaded;
    ASSERT_EQ(st::load(loaded, "<?xml version=\"1.0\"?><settings><output><file_suffix value=\".mp4\"/></output>"
                               "<output><format name=\"avi\"/></output></settings>"),
              0);
    EXPECT_EQ(loaded.output_format, 9);  // the second "output" element is read too
    EXPECT_EQ(st::text(loaded, "output>file_suffix>value<"), ".mp4");
    // A separate default record supplies the expected values for key paths the text does not
    // mention.
    settings_record defaults;
    st::make_default(defaults);
    EXPECT_EQ(st::text(loaded, "metadata>software>value<"), st::text(defaults, "metadata>software>value<"));
    EXPECT_EQ(loaded.video_encode_frame_rate_value, defaults.video_encode_frame_rate_value);
    // The one group element present, "output>file_suffix>", has no "active": on.
    EXPECT_EQ(loaded.option_count(), 1);
    // `st::load` applies the default options before reading, yet one entry is left, so reading a
    // document replaces the option list instead of adding to it.
    EXPECT_TRUE(loaded.option_is_on(1, 4));
}

TEST_F(SettingsDocument, EmptyTextFieldsAreNotWritten)
{
    settings_record r;
    st::make_default(r);
    r.metadata_title_value[0] = '\0';
    std::string text = st::document_text(r);
    // The group's state is written even when its text is empty. Only the value is left out, and on
    // loading a missing value keeps the default, which for the title is empty too.
    EXPECT_NE(text.find("<title active="), std::string::npos);
    EXPECT_EQ(text.find("<title value="), std::string::npos);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
