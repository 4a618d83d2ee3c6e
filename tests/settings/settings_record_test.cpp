/*
 * Checks how a settings_record stores options, owns its handle blocks and copies itself, and how
 * the option and crop functions read the three live copies: g_settings_current, g_settings_process
 * and g_settings_item. An option is a group and item pair with an on byte in a growing list; a
 * block is a handle that a copy must duplicate. Tests on the live copies share global state, so
 * the fixture resets it around them and their table loops reset it for each row. Other tests use
 * local records. The last two cover the table tying options to elements and the rule for two
 * options sharing one.
 */
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings_test_util.h"

namespace TEST_FILE_NAMESPACE {

namespace {

class SettingsRecord : public ::testing::Test {
protected:
    // Clears what an earlier test left in the global copies, so counts and default values checked
    // in a test start from a known state.
    void SetUp() override { st::reset_copies(); }
    // The live copies give their blocks back before the program ends, as the settings
    // clean-up does at exit.
    void TearDown() override { st::reset_copies(); }
};

// One row: the byte handed to a setter, the byte then expected in the list, and whether the option
// reads as on. The last two are separate because a stored 7 counts as on just as a stored 1 does.
struct option_case {
    const char* what;
    bool through_selector;  // settings_option_set, else settings_record::option_set
    uint8_t on;
    uint8_t stored;
    bool reads_on;
};

// The selector accessor stores 0 or 1; the record's own setter stores the byte unchanged.
TEST_F(SettingsRecord, OptionsAreStoredAsGiven)
{
    const option_case cases[] = {
        {"selector, 7", true, 7, 1, true},
        {"selector, 1", true, 1, 1, true},
        {"selector, 0", true, 0, 0, false},
        {"record, 7", false, 7, 7, true},
        {"record, 1", false, 1, 1, true},
        {"record, 0", false, 0, 0, false},
    };
    for (const option_case& c : cases) {
        // Each row needs empty lists: the checks below want exactly one option in
        // g_settings_process and none in the other two, so a leftover from the previous row would
        // fail them.
        st::reset_copies();
        if (c.through_selector)
            settings_option_set(settings_sel_process, 4, 6, c.on);
        else
            g_settings_process.option_set(4, 6, c.on);
        // Fatal on failure, since the next check reads options()[0] and needs an entry there.
        ASSERT_EQ(g_settings_process.option_count(), 1) << c.what;
        EXPECT_EQ(g_settings_process.options()[0].on, c.stored) << c.what;
        EXPECT_EQ(settings_option_is_on(settings_sel_process, 4, 6), c.reads_on) << c.what;
        EXPECT_EQ(g_settings_process.any_option_on(), c.reads_on) << c.what;
        EXPECT_EQ(g_settings_current.option_count(), 0) << c.what;
        EXPECT_EQ(g_settings_item.option_count(), 0) << c.what;
    }
}

TEST_F(SettingsRecord, OptionListKeepsOneTriplePerPairInFirstSetOrder)
{
    settings_record r;
    EXPECT_FALSE(r.option_is_on(9, 1));
    r.option_set(9, 1, 0);  // never set before: appended, off
    EXPECT_EQ(r.option_count(), 1);
    EXPECT_FALSE(r.option_is_on(9, 1));
    EXPECT_FALSE(r.any_option_on());
    r.option_set(3, 2, 1);
    r.option_set(9, 1, 1);
    r.option_set(3, 2, 0);
    // The list went (9,1,0), then (3,2,1) was appended, then both pairs were changed where they
    // stood, giving (9,1,1), (3,2,0). Four calls leave two triples, and switching an option off
    // keeps its place instead of removing it.
    ASSERT_EQ(r.option_count(), 2);
    EXPECT_EQ(r.options()[0].group, 9);
    EXPECT_EQ(r.options()[1].group, 3);
    EXPECT_TRUE(r.option_is_on(9, 1));
    EXPECT_FALSE(r.option_is_on(3, 2));
    EXPECT_FALSE(r.option_is_on(2, 9));  // group and item are not interchangeable
    r.clear_options();
    EXPECT_EQ(r.option_count(), 0);
    // A pair that is not in the list reads as off, the same answer as for one stored with 0.
    EXPECT_FALSE(r.option_is_on(9, 1));
}

TEST_F(SettingsRecord, ManyOptionsGrowTheList)
{
    settings_record r;
    for (int g = 1; g <= 17; ++g)
        for (int i = 1; i <= 41; ++i)
            r.option_set(g, i, static_cast<uint8_t>((g + i) % 2));
    EXPECT_EQ(r.option_count(), 17 * 41);
    // Options are on where group plus item is odd: 17 + 40 = 57 is on, 17 + 41 = 58 is off. These
    // are the last two pairs added, so they also show that the end of the grown list is intact.
    EXPECT_TRUE(r.option_is_on(17, 40));
    EXPECT_FALSE(r.option_is_on(17, 41));
}

// Makes a block holding the text and its terminating NUL, so tests can compare it as a C string.
// Gives back a null handle when the allocation fails. A block stored in a record's handles is from
// then on released by that record.
tb_handle handle_with(const char* text)
{
    tb_handle h = tb_new_handle(static_cast<int32_t>(std::strlen(text) + 1));
    if (h)
        std::memcpy(*h, text, std::strlen(text) + 1);
    return h;
}

// A copy owns duplicates of the blocks: changing or disposing of one leaves the other whole.
TEST_F(SettingsRecord, CopiesOwnTheirOwnBlocks)
{
    settings_record a;
    a.handles[settings_h_watermark] = handle_with("watermark");
    a.handles[settings_h_effect3] = handle_with("effect");
    ASSERT_TRUE(a.handles[settings_h_watermark] && a.handles[settings_h_effect3]);
    a.option_set(3, 10, 1);
    settings_set_text(a.metadata_title_value, "Title");
    settings_set_text(a.video_encode_quicktime_sorenson_access_key, "access");

    // Copy construction is tried here and copy assignment below, because they start differently: b
    // has nothing to give up, while c already holds a block in a slot that is empty in a and must
    // end up null.
    settings_record b = a;
    settings_record c;
    c.handles[settings_h_avi_codec] = handle_with("old block");  // replaced by the copy
    c = a;
    for (settings_record* copy : {&b, &c}) {
        ASSERT_NE(copy->handles[settings_h_watermark], nullptr);
        // A different handle with the same text is what tells a duplicate from a shared block.
        EXPECT_NE(copy->handles[settings_h_watermark], a.handles[settings_h_watermark]);
        EXPECT_STREQ(*copy->handles[settings_h_watermark], "watermark");
        EXPECT_STREQ(*copy->handles[settings_h_effect3], "effect");
        EXPECT_EQ(copy->handles[settings_h_avi_codec], nullptr);
        EXPECT_TRUE(copy->option_is_on(3, 10));
        EXPECT_STREQ(copy->metadata_title_value, "Title");
        EXPECT_STREQ(copy->video_encode_quicktime_sorenson_access_key, "access");
    }

    (*b.handles[settings_h_watermark])[0] = 'W';
    // The edits to b, one in a block and one in the option list, must show up in neither a nor c.
    b.option_set(3, 10, 0);
    EXPECT_STREQ(*a.handles[settings_h_watermark], "watermark");
    EXPECT_STREQ(*c.handles[settings_h_watermark], "watermark");
    EXPECT_TRUE(a.option_is_on(3, 10));

    // Disposing empties the slots of a only. If b or c shared its blocks, the reads below would go
    // through released memory; instead b still has its own edited "Watermark".
    a.dispose_handles();
    EXPECT_EQ(a.handles[settings_h_watermark], nullptr);
    EXPECT_STREQ(*b.handles[settings_h_watermark], "Watermark");
    EXPECT_STREQ(*c.handles[settings_h_effect3], "effect");
}

TEST_F(SettingsRecord, LiveCopiesAreIndependent)
{
    g_settings_current.handles[settings_h_sound_codec] = handle_with("wave");
    g_settings_current.option_set(8, 20, 1);
    g_settings_process = g_settings_current;
    // Both copies are taken before either is edited. The item then changes a block and the process
    // copy changes a plain field, so each kind of data is checked for leaking back into
    // g_settings_current.
    g_settings_item = g_settings_current;
    (*g_settings_item.handles[settings_h_sound_codec])[0] = 'W';
    g_settings_process.audio_process_volume_volume_percent = 50;
    EXPECT_STREQ(*g_settings_current.handles[settings_h_sound_codec], "wave");
    EXPECT_STREQ(*g_settings_process.handles[settings_h_sound_codec], "wave");
    // 100 is the value the reset in SetUp left, as the test writes 50 to the process copy alone.
    EXPECT_EQ(g_settings_current.audio_process_volume_volume_percent, 100);
    EXPECT_EQ(g_settings_item.audio_process_volume_volume_percent, 100);
}

TEST_F(SettingsRecord, SelfAssignmentChangesNothing)
{
    settings_record r;
    r.handles[settings_h_static_mask] = handle_with("mask");
    r.option_set(3, 9, 1);
    settings_set_text(r.metadata_author_value, "Author");
    tb_handle before = r.handles[settings_h_static_mask];
    settings_record& same = r;
    // Assignment and copy() are both tried with the record as its own source. Releasing the old
    // blocks before duplicating the source's would destroy the very data being copied.
    r = same;
    r.copy(same);
    // The handle itself must be unchanged, not merely replaced by an equal duplicate.
    EXPECT_EQ(r.handles[settings_h_static_mask], before);
    EXPECT_STREQ(*r.handles[settings_h_static_mask], "mask");
    EXPECT_EQ(r.option_count(), 1);
    EXPECT_TRUE(r.option_is_on(3, 9));
    EXPECT_STREQ(r.metadata_author_value, "Author");
}

// Copying copies every byte of the field area, the unnamed values included.
TEST_F(SettingsRecord, CopyTakesTheWholeFieldArea)
{
    settings_record a;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&a);
    // Fills the area from the record's first byte, so it relies on the fields standing at the
    // start of the record. The values run 3, 10, 17 and wrap at 256; as 7 is odd, they repeat only
    // after 256 bytes, so a skipped or shifted stretch shows up in the comparison.
    for (size_t i = 0; i < settings_field_area_size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    settings_record b;
    b = a;
    EXPECT_EQ(std::memcmp(&a, &b, settings_field_area_size), 0);
}

TEST_F(SettingsRecord, ResetGivesDefaultsWithoutOptionsOrBlocks)
{
    settings_record r;
    r.handles[settings_h_export] = handle_with("export");
    r.option_set(1, 14, 1);
    r.video_encode_depth_value = 8;
    settings_set_text(r.video_encode_quicktime_sorenson_access_key, "k");
    // Reset must undo each kind of change made above: the block is released and its slot nulled,
    // the option list emptied, and the depth returned from 8 to 24.
    r.reset();
    EXPECT_EQ(r.handles[settings_h_export], nullptr);
    EXPECT_EQ(r.option_count(), 0);
    EXPECT_EQ(r.video_encode_depth_value, 24);
    EXPECT_STREQ(r.video_encode_quicktime_sorenson_access_key, "");
}

struct crop_case {
    const char* what;
    bool item_on;
    bool current_on;
    bool expect_on;
    uint8_t expect_type;
    int16_t expect_top;  // 0: rect untouched
};

// The batch item's crop wins when its option is on; the current copy's otherwise.
TEST_F(SettingsRecord, CropComesFromTheCopyThatHasItOn)
{
    const crop_case cases[] = {
        {"item and current", true, true, true, 2, 10},
        {"item only", true, false, true, 2, 10},
        {"current only, item rect ignored", false, true, true, 1, 20},
        {"neither", false, false, false, 0, 0},
    };
    for (const crop_case& c : cases) {
        st::reset_copies();
        // The two copies get different numbers so that the result names its source: type 2 with
        // top 10 means the item, type 1 with top 20 means the current copy. The values are set
        // even when the option is off, to show that the option alone decides.
        g_settings_item.video_process_crop_type = 2;
        g_settings_item.video_process_crop_coordinates_top = 10;
        g_settings_item.video_process_crop_coordinates_right = 11;
        g_settings_current.video_process_crop_type = 1;
        g_settings_current.video_process_crop_coordinates_top = 20;
        g_settings_current.video_process_crop_coordinates_right = 21;
        settings_option_set(settings_sel_item, 3, 2, c.item_on);
        settings_option_set(settings_sel_current, 3, 2, c.current_on);

        EXPECT_EQ(settings_crop_is_on(), c.expect_on) << c.what;
        EXPECT_EQ(settings_crop_type(), c.expect_type) << c.what;
        // Starts at -1, a value neither copy holds, so a rectangle left alone can be told from one
        // filled with zeros.
        settings_crop_insets rect{-1, -1, -1, -1};
        EXPECT_EQ(settings_crop_rect(rect), c.expect_on) << c.what;
        if (c.expect_on) {
            EXPECT_EQ(rect.top, c.expect_top) << c.what;
            // Right was set to top plus one in both copies, 11 or 21, so this catches edges that
            // are mixed up or taken from different copies.
            EXPECT_EQ(rect.right, c.expect_top + 1) << c.what;
            EXPECT_EQ(rect.left, 0) << c.what;
        } else {
            EXPECT_EQ(rect.top, -1) << c.what;
            EXPECT_EQ(rect.bottom, -1) << c.what;
        }
    }
}

// 151 options have an element of their own, no two the same; groups 7 and 12 to 17 have none.
TEST_F(SettingsRecord, OptionElementsAreUniqueAndComplete)
{
    std::set<std::string_view> elements;
    std::set<std::pair<int, int>> pairs;
    int with_element = 0;
    for (int32_t i = 0; i < settings_option_elements_count(); ++i) {
        const settings_option_element& e = settings_option_elements()[i];
        // insert() reports false in second when the value was already there. This comes before the
        // skip below, so entries without an element must have unique pairs in the allowed groups
        // too.
        EXPECT_TRUE(pairs.insert({e.group, e.item}).second) << int(e.group) << ", " << int(e.item);
        EXPECT_TRUE(e.group >= 1 && e.group <= 11 && e.group != 7) << int(e.group);
        if (!e.element)
            continue;
        ++with_element;
        EXPECT_TRUE(elements.insert(e.element).second) << e.element;
        EXPECT_EQ(std::string_view(e.element).back(), '>') << e.element;
    }
    EXPECT_EQ(with_element, 151);
    EXPECT_STREQ(settings_option_element_of(5, 17), "video_encode>keyframes>");
    // This option has no element of its own; its state comes from (5, 17), as the key-frame test
    // below shows.
    EXPECT_EQ(settings_option_element_of(5, 10), nullptr);
    EXPECT_STREQ(settings_option_element_of(3, 1), "video_encode>format>");
    EXPECT_STREQ(settings_option_element_of(10, 8), "output>quicktime>alternate>fallback>");
    EXPECT_STREQ(settings_option_element_of(11, 25), "metadata>other20>");
    EXPECT_STREQ(settings_option_element_of(8, 17), "audio_encode>real>surestream>stream8>");
    EXPECT_STREQ(settings_option_element_of(5, 37), "video_encode>windows_media>intelligent_stream>stream5>");
    EXPECT_EQ(settings_option_element_of(7, 1), nullptr);
}

struct shared_case {
    const char* what;
    int key_frames;   // on byte of (5, 17); -1 absent
    int before;       // on byte of (5, 10) before; -1 absent
    int after;        // on byte of (5, 10) after; -1 absent
};

// The key-frame element carries (5, 17); after a read (5, 10) takes its state.
TEST_F(SettingsRecord, KeyFrameOptionsTravelTogether)
{
    const shared_case cases[] = {
        {"on", 1, -1, 1},
        {"off", 0, 1, 0},
        {"absent leaves it", -1, 1, 1},
        {"absent stays absent", -1, -1, -1},
    };
    for (const shared_case& c : cases) {
        settings_record r;
        if (c.before >= 0)
            r.option_set(5, 10, static_cast<uint8_t>(c.before));
        if (c.key_frames >= 0)
            r.option_set(5, 17, static_cast<uint8_t>(c.key_frames));
        settings_option_follow_shared(r);
        // Searches the list itself, since option_is_on answers false both for an absent option and
        // for one stored as off, and the rows must tell -1 from 0.
        int after = -1;
        for (int32_t i = 0; i < r.option_count(); ++i)
            if (r.options()[i].group == 5 && r.options()[i].item == 10)
                after = r.options()[i].on;
        EXPECT_EQ(after, c.after) << c.what;
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
