/*
 * Checks the settings parser from its key map up to whole documents: which element belongs to
 * which option, how attributes and arrays become fields, and when a data block is accepted. Most
 * tests build a small XML text, load it into a record and compare the fields, while a
 * report_catcher shows whether the reader complained. Loading is expected to return 0 even when a
 * value is refused, so the record and the reports have to be checked as well as the result.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "settings/settings_keytree.h"
#include "settings/settings_option.h"
#include "settings/settings_parser.h"
#include "settings_doc_util.h"
#include "settings_test_util.h"

namespace TEST_FILE_NAMESPACE {

namespace {

class SettingsParser : public ::testing::Test {
protected:
    void SetUp() override { st::reset_copies(); }
    void TearDown() override { st::reset_copies(); }
};

// Passes the length along instead of relying on a closing zero, so the copy has exactly the
// characters that the kx_string counts.
std::string str(const kx_string& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

TEST_F(SettingsParser, OptionGroupMap)
{
    settings_parser parser{xom_field_map()};
    const auto& groups = parser.groups();
    // The exact count notices a key that is added or lost. The map is sorted, so its first and
    // last keys also pin down both ends of the order.
    ASSERT_EQ(groups.size(), 151u);
    EXPECT_EQ(str(groups.begin()->first), "audio_encode>dv_locked>");
    EXPECT_EQ(str(groups.rbegin()->first), "video_process>white_restore>");

    struct lookup {
        const char* key;
        int group;  // 0: not in the map
        int item;
    };
    // The keys that must be missing are near misses: numbers just outside 1 to 20, a key without
    // its closing separator, and one with a capital letter.
    const lookup cases[] = {
        {"video_encode>keyframes>", 5, 17},
        {"video_encode>format>", 3, 1},
        {"output>quicktime>alternate>fallback>", 10, 8},
        {"metadata>other1>", 11, 6},
        {"metadata>other20>", 11, 25},
        {"metadata>other0>", 0, 0},
        {"metadata>other21>", 0, 0},
        {"output>create_html", 0, 0},
        {"Output>create_html>", 0, 0},
    };
    for (const lookup& c : cases) {
        auto found = groups.find(c.key);
        if (c.group == 0) {
            EXPECT_EQ(found, groups.end()) << c.key;
            continue;
        }
        // Has to be an ASSERT, since the next lines dereference the iterator and the end iterator
        // must not be dereferenced.
        ASSERT_NE(found, groups.end()) << c.key;
        EXPECT_EQ(found->second.group, c.group) << c.key;
        EXPECT_EQ(found->second.item, c.item) << c.key;
    }
    std::string order;
    for (const auto& [key, id] : groups) {
        EXPECT_TRUE(id.group != 7 && id.group <= 11) << str(key);
        // The prefix "metadata>other" has 14 characters, so substr(14) keeps only the number and
        // separator, such as "10>" from "metadata>other10>".
        if (str(key).rfind("metadata>other", 0) == 0)
            order += str(key).substr(14) + " ";
    }
    // Keys sort as text, not by number. A digit sorts before '>', so "10>" to "19>" come ahead of
    // "1>", and "20>" ahead of "2>".
    EXPECT_EQ(order.rfind("10> 11> 12> 13> 14> 15> 16> 17> 18> 19> 1> 20> 2> 3>", 0), 0u) << order;
}

// Option (5, 10) has no element: the element "video_encode>keyframes>" carries (5, 17), and an
// attribute of its own there when the two differ; without it (5, 10) follows (5, 17).
TEST_F(SettingsParser, KeyFrameOptionPairSurvives)
{
    // Both options go through a full round trip, from record to document text to a second record,
    // first both off and then both on.
    for (uint8_t on : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(on));
        settings_record r;
        st::make_default(r);
        r.option_set(5, 17, on);
        r.option_set(5, 10, on);
        settings_record loaded;
        ASSERT_EQ(st::load(loaded, st::document_text(r)), 0);
        EXPECT_EQ(loaded.option_is_on(5, 17), on != 0);
        EXPECT_EQ(loaded.option_is_on(5, 10), on != 0);
    }
    // Either can be on while the other is off.
    for (uint8_t on : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(on));
        settings_record r;
        st::make_default(r);
        r.option_set(5, 17, on);
        // The opposite of the other option: with on = 0 the pair is off and on, with on = 1 it is
        // on and off. A reader that merely copied (5, 17) to (5, 10) would fail here.
        r.option_set(5, 10, static_cast<uint8_t>(!on));
        settings_record loaded;
        ASSERT_EQ(st::load(loaded, st::document_text(r)), 0);
        EXPECT_EQ(loaded.option_is_on(5, 17), on != 0);
        EXPECT_EQ(loaded.option_is_on(5, 10), on == 0);
    }
    // A document without the element leaves both off.
    settings_record loaded;
    ASSERT_EQ(st::load(loaded, "<?xml version=\"1.0\"?><settings><video_encode/></settings>"), 0);
    EXPECT_FALSE(loaded.option_is_on(5, 10));
    EXPECT_FALSE(loaded.option_is_on(5, 17));
}

// Wraps a fragment as the content of the root element, so a case needs to spell out only the part
// it tests.
std::string with_section(const std::string& inner)
{
    return "<?xml version=\"1.0\"?><settings>" + inner + "</settings>";
}

TEST_F(SettingsParser, GroupStatesFromActive)
{
    struct active_case {
        const char* element;  // inside video_process
        bool set;             // the option gets an entry
        bool on;
        bool reported;
    };
    // In the last case the element occurs twice and the later one decides, leaving the option off
    // without a report.
    const active_case cases[] = {
        {"<crop/>", true, true, false},
        {"<crop active=\"True\"/>", true, true, false},
        {"<crop active=\"False\"/>", true, false, false},
        // Only the exact text False turns an option off; other texts turn it on, with a note.
        {"<crop active=\"TRUE\"/>", true, true, true},
        {"<crop active=\"false\"/>", true, true, true},
        {"<crop active=\"0\"/>", true, true, true},
        {"<crop active=\"No\"/>", true, true, true},
        {"<crop active=\"\"/>", true, true, true},
        {"<crop active=\"True\"/><crop active=\"False\"/>", true, false, false},
    };
    for (const active_case& c : cases) {
        SCOPED_TRACE(c.element);
        st::report_catcher reports;
        settings_record r;
        ASSERT_EQ(st::load(r, with_section(std::string("<video_process>") + c.element + "</video_process>")), 0);
        // Looks through the entries directly, because option_is_on gives false both for an entry
        // that is off and for an option that has no entry.
        bool has_entry = false;
        for (int32_t i = 0; i < r.option_count(); ++i)
            has_entry |= r.options()[i].group == 3 && r.options()[i].item == 2;
        EXPECT_EQ(has_entry, c.set);
        EXPECT_EQ(r.option_is_on(3, 2), c.on);
        EXPECT_EQ(!reports.reports().empty(), c.reported) << reports.all();
    }
}

// Elements under an element that is no group are still found by their full path.
TEST_F(SettingsParser, NestedGroupsAreFound)
{
    settings_record r;
    ASSERT_EQ(st::load(r, with_section("<video_encode><quicktime><sorenson><watermark active=\"True\"/></sorenson>"
                                       "</quicktime></video_encode>")),
              0);
    // Checking the neighbour (6, 5) as well shows that the path selects one option and not the
    // whole group.
    EXPECT_TRUE(r.option_is_on(6, 4));
    EXPECT_FALSE(r.option_is_on(6, 5));
}

TEST_F(SettingsParser, ImageRatioNames)
{
    struct ratio_case {
        const char* value;
        int32_t code;  // -1: unchanged (the default, 4)
        bool reported;
    };
    // Names must match exactly: a capital X, a trailing space or an empty value is reported and
    // leaves the default code in place.
    const ratio_case cases[] = {
        {"Unconstrain", 0, false}, {"Source Crop", 2, false}, {"16x9", 5, false}, {"2.21x1", 6, false},
        {"16X9", -1, true},        {"16x9 ", -1, true},       {"", -1, true},
    };
    for (const ratio_case& c : cases) {
        SCOPED_TRACE(c.value);
        st::report_catcher reports;
        settings_record r;
        std::string doc = with_section(std::string("<video_encode><image_size image_ratio=\"") + c.value +
                                       "\"/></video_encode>");
        ASSERT_EQ(st::load(r, doc), 0);
        // The record is loaded without make_default, so comparing with a default one shows that a
        // refused name has left the default value there.
        settings_record defaults;
        st::make_default(defaults);
        EXPECT_EQ(r.video_encode_image_size_ratio_code,
                  c.code < 0 ? defaults.video_encode_image_size_ratio_code : c.code);
        EXPECT_EQ(!reports.reports().empty(), c.reported);
    }
    // Codes without a name write nothing.
    for (int32_t code : {-1, 7}) {
        settings_record r;
        st::make_default(r);
        r.video_encode_image_size_ratio_code = code;
        EXPECT_EQ(st::document_text(r).find("image_ratio"), std::string::npos);
    }
}

// The QuickTime effects' arrays take at most four items each, whatever the document holds;
// the bytes around them stay as they were.
TEST_F(SettingsParser, ArraysStopAtTheirLength)
{
    // Ten pairs with types 50 to 59. Only the first four fit, so the arrays must end up with 50 to
    // 53, and the other six may not spill into fields nearby.
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += "<enabled>True</enabled><type>" + std::to_string(50 + i) + "</type>";
    st::report_catcher reports;
    settings_record r;
    st::make_default(r);
    settings_record before;
    st::make_default(before);
    ASSERT_EQ(st::load(r, with_section("<video_process><quicktime_effects>" + items +
                                       "</quicktime_effects></video_process>")),
              0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.video_process_quicktime_effects_enabled[i], 1);
        EXPECT_EQ(r.video_process_quicktime_effects_type[i], 50 + i);
    }
    EXPECT_EQ(r.video_encode_depth_value, before.video_encode_depth_value);
    EXPECT_TRUE(st::same_bytes(r, before, st::field("video_process>white_restore>smoothness<")));
    // The report has to give the number found in the document, 10, and not the four that were
    // stored.
    EXPECT_NE(reports.all().find("10 items"), std::string::npos) << reports.all();
}

// Loads one element placed under output and quicktime and hands its block to the caller, who must
// dispose of it. The result is null when no block was read. It uses EXPECT because ASSERT works
// only in functions returning void.
tb_handle read_one_block(const std::string& element_text, st::report_catcher& reports, bool& reported)
{
    settings_record r;
    // The catcher is shared by all cases and keeps earlier reports, so only growth in their number
    // tells whether this element caused one.
    size_t before = reports.reports().size();
    EXPECT_EQ(st::load(r, with_section("<output><quicktime>" + element_text + "</quicktime></output>")), 0);
    reported = reports.reports().size() > before;
    tb_handle h = r.handles[settings_h_export];
    // Taking the handle out of the record leaves the caller as its only holder once r is gone.
    r.handles[settings_h_export] = nullptr;
    return h;
}

TEST_F(SettingsParser, BlocksAreReadOnlyWhenSizeAndTextAgree)
{
    struct block_case {
        const char* element;
        int32_t size;  // -1: no block
        bool reported;
    };
    // The usual text stands for three bytes, so sizes 2 and 4 contradict it and give no block.
    // Size 12 goes with the same four characters repeated four times. A missing size, a bad
    // character or a missing Base64 prefix is refused too.
    const block_case cases[] = {
        {"<export_options data_size=\"3\">Base64:hJ2Y</export_options>", 3, false},
        {"<export_options data_size=\"0\"/>", 0, false},
        {"<export_options data_size=\" 3\">Base64:hJ2Y</export_options>", 3, false},
        // A size of 0 or less is an empty block; text after the digits is ignored.
        {"<export_options data_size=\"-3\"/>", 0, false},
        {"<export_options data_size=\"-3\">Base64:hJ2Y</export_options>", 0, false},
        {"<export_options data_size=\"abc\">Base64:hJ2Y</export_options>", -1, true},
        {"<export_options data_size=\"3x\">Base64:hJ2Y</export_options>", 3, false},
        {"<export_options data_size=\"12xy\">Base64:hJ2YhJ2YhJ2YhJ2Y</export_options>", 12, false},
        {"<export_options>Base64:hJ2Y</export_options>", -1, true},
        {"<export_options data_size=\"3\"/>", -1, true},
        {"<export_options data_size=\"4\">Base64:hJ2Y</export_options>", -1, true},
        {"<export_options data_size=\"2\">Base64:hJ2Y</export_options>", -1, true},
        {"<export_options data_size=\"2000000000\">Base64:hJ2Y</export_options>", -1, true},
        {"<export_options data_size=\"3\">Base64:hJ*Y</export_options>", -1, true},
        {"<export_options data_size=\"3\">hJ2YhJ2Y</export_options>", -1, true},
    };
    st::report_catcher reports;
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.element);
        bool reported = false;
        tb_handle h = read_one_block(c.element, reports, reported);
        EXPECT_EQ(reported, c.reported) << reports.all();
        if (c.size < 0) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        // Stops the test on a null handle, which the size and content checks below could not use.
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(tb_get_handle_size(h), c.size);
        if (c.size == 3) {
            EXPECT_EQ(std::memcmp(*h, "abc", 3), 0);
        }
        tb_dispose_handle(h);
    }
}

TEST_F(SettingsParser, BlockPlaces)
{
    settings_record r;
    st::make_default(r);
    r.handles[settings_h_static_mask] = tb_new_handle(2);
    // A single byte with all bits set, for which the exact encoded text, padding included, is
    // expected below.
    r.handles[settings_h_effect2] = tb_new_handle(1);
    (*r.handles[settings_h_effect2])[0] = static_cast<char>(255);
    std::string text = st::document_text(r);
    // The line breaks and tabs are part of the check, so a change in the writer's indentation
    // fails here too.
    EXPECT_NE(text.find("<video>\r\n\t\t<static_mask>\r\n\t\t\t<file_location data_size=\"2\">"), std::string::npos);
    EXPECT_NE(text.find("<effect_2 data_size=\"1\">Base64:/D==</effect_2>"), std::string::npos);
    // A file location under "video_process>static_mask>" is not the static mask's block.
    st::report_catcher reports;
    settings_record loaded;
    ASSERT_EQ(st::load(loaded, with_section("<video_process><static_mask><file_location data_size=\"3\">Base64:hJ2Y"
                                            "</file_location></static_mask></video_process>")),
              0);
    EXPECT_EQ(loaded.handles[settings_h_static_mask], nullptr);
    EXPECT_TRUE(reports.reports().empty()) << reports.all();  // a place no setting names
}

// A record's blocks are replaced by the document's, and the old ones given back.
TEST_F(SettingsParser, ReadingReplacesBlocks)
{
    settings_record r;
    st::make_default(r);
    // This block must be in place before reading, and the document below has no element for it. A
    // null handle afterwards shows that reading clears blocks the document leaves out.
    r.handles[settings_h_hint] = tb_new_handle(8);
    xml_tag document(kx_string(), nullptr);
    ASSERT_EQ(settings_parse_text("<?xml version=\"1.0\"?><settings/>", &document), 0);
    settings_read_xml(r, &document, "settings");
    EXPECT_EQ(r.handles[settings_h_hint], nullptr);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
