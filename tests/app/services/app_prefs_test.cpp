/*
 * Checks how the preferences record is created, loaded, migrated, written back and replaced. A
 * test puts a file into the data folder, or leaves it empty, calls prefs_init, and then looks at
 * g_prefs and often at the file itself. The record is a block of bytes read by offset, with the
 * magic at 0 and the version at 4, both little-endian; attached blocks have their lengths in it.
 * Loaded state is global, so resources are opened before each test and the preferences closed and
 * cleared after it.
 */
#include "app/services/app_prefs.h"

#include "base/text_res.h"
#include "platform/toolbox/tb_byte_order.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

zt::fs::path prefs_path()
{
    return zt::home_dir() / prefs_file_name;
}

// The bytes after the six of the header are zero, so a nonzero field seen after a load was set by
// the test or by the program. A smaller size makes a file that ends early; it must be at least 6.
std::vector<uint8_t> record_bytes(uint32_t magic, uint16_t version, size_t size = prefs_size)
{
    std::vector<uint8_t> bytes(size, 0);
    put_le32(bytes.data(), magic);
    put_le16(bytes.data() + 4, version);
    return bytes;
}

std::vector<std::string> g_notes;

void remember_note(const char* text)
{
    g_notes.emplace_back(text);
}

class app_prefs : public testing::Test {
protected:
    void SetUp() override
    {
        app_res_open();
        g_notes.clear();
    }
    // The preferences file goes with the test's data folder; what the load left in memory goes
    // here, so the next test starts as a first start would.
    void TearDown() override
    {
        // Closing comes before clearing because prefs_close stores its three arguments, the
        // setting name, preset group and preset item, in the record that it writes.
        prefs_close("", 164, 0);
        g_prefs = {};
        g_prefs_first_run = false;
    }
};

}  // namespace

TEST_F(app_prefs, a_first_start_writes_the_defaults_and_reads_them_back)
{
    ASSERT_EQ(prefs_init(nullptr), 0);
    EXPECT_EQ(zt::fs::file_size(prefs_path()), prefs_size);
    EXPECT_EQ(g_prefs.u32(prefs_at_magic), prefs_magic);
    // i16 is signed, so a version above 32767 reads as negative: 40000 would come back as -25536.
    // The cast restores the stored value.
    EXPECT_EQ(static_cast<uint16_t>(g_prefs.i16(prefs_at_version)), prefs_version);
    EXPECT_EQ(g_prefs.u8(prefs_at_theme), 1);  // 2 in the file, 1 after every load
    EXPECT_EQ(zt::read_file(prefs_path())[prefs_at_theme], 2);
    EXPECT_STREQ(g_prefs.text(prefs_at_qt_server), "rtsp://");
    EXPECT_STREQ(g_prefs.text(prefs_at_wm_server), "mms://");
    // The offset counts bytes and each width takes two, so + 6 is the fourth width.
    EXPECT_EQ(g_prefs.i16(prefs_at_column_widths + 6), 46);
    EXPECT_GT(g_prefs.u8(prefs_at_fallback_text), 0);
    EXPECT_TRUE(g_prefs_first_run);
    EXPECT_GT(g_prefs_res_ref, 0);
    EXPECT_TRUE(g_notes.empty());
}

TEST_F(app_prefs, an_older_record_is_migrated_and_written_back)
{
    std::vector<uint8_t> bytes = record_bytes(prefs_magic, 40000, 4245);
    bytes[prefs_at_chime] = 0;
    // An old value of 7 is not carried over: migration sets the field to 1. The fields checked
    // below that were zero in the file get their new values in the same way.
    bytes[prefs_at_rate_units] = 7;
    // Four bytes, so that the terminating null is copied too.
    std::memcpy(bytes.data() + prefs_at_setting_name, "Web", 4);
    zt::write_file(prefs_path(), bytes);
    ASSERT_EQ(prefs_init(nullptr), 0);
    EXPECT_EQ(g_prefs.u8(prefs_at_chime), 0);  // only records older than 40000 get the chime
    EXPECT_EQ(g_prefs.u8(prefs_at_rate_units), 1);
    EXPECT_EQ(g_prefs.i16(prefs_at_list_mode), 2);
    EXPECT_EQ(g_prefs.u8(prefs_at_decode_method), 1);
    EXPECT_EQ(g_prefs.u8(prefs_at_auto_detect), 1);
    EXPECT_EQ(g_prefs.i16(prefs_at_event_pos), 50);
    EXPECT_EQ(g_prefs.i16(prefs_at_event_pos + 2), 600);
    EXPECT_EQ(g_prefs.u8(prefs_at_source_format), 2);
    EXPECT_EQ(g_prefs.u8(prefs_at_theme), 1);
    EXPECT_STREQ(g_prefs.text(prefs_at_setting_name), "Web");
    const std::vector<uint8_t> written = zt::read_file(prefs_path());
    // The old file had 4245 bytes; the rewritten one must hold a full record before its fields are
    // read by offset.
    ASSERT_GE(written.size(), prefs_size);
    EXPECT_EQ(get_le16(written.data() + 4), prefs_version);
    EXPECT_EQ(written[prefs_at_theme], 2);
}

TEST_F(app_prefs, a_short_current_file_is_read_as_far_as_it_goes_and_its_blocks_dropped)
{
    std::vector<uint8_t> bytes = record_bytes(prefs_magic, prefs_version, 3000);
    // The record promises 100 bytes that the file lacks. The load must reset both the length and
    // the handle, so that the two agree.
    put_le32(bytes.data() + prefs_at_block1_length, 100);  // no bytes follow for it
    bytes[prefs_at_chime] = 0;
    zt::write_file(prefs_path(), bytes);
    ASSERT_EQ(prefs_init(nullptr), 0);
    EXPECT_EQ(g_prefs.u8(prefs_at_chime), 0);
    EXPECT_EQ(g_prefs.u32(prefs_at_block1_length), 0u);
    EXPECT_EQ(g_prefs_block1, nullptr);
    EXPECT_EQ(g_prefs.u8(prefs_at_qt_server), 0);  // past the 3,000 bytes: as before the load
}

TEST_F(app_prefs, attached_blocks_survive_a_write_and_a_new_start)
{
    ASSERT_EQ(prefs_init(nullptr), 0);
    g_prefs_block1 = tb_new_handle(5);
    std::memcpy(*g_prefs_block1, "alias", 5);
    // The length in the record must match the handle's size, as it tells the next load how many
    // bytes belong to the block.
    g_prefs.set_u32(prefs_at_block1_length, 5);
    prefs_close("Web Setting", 165, 3);
    ASSERT_EQ(prefs_init(nullptr), 0);
    ASSERT_NE(g_prefs_block1, nullptr);
    // The block has no terminating null, so the string is built with its length.
    EXPECT_EQ(std::string(*g_prefs_block1, 5), "alias");
    EXPECT_STREQ(g_prefs.text(prefs_at_setting_name), "Web Setting");
    EXPECT_EQ(g_prefs.u8(prefs_at_preset_group), 165);
    EXPECT_EQ(g_prefs.u8(prefs_at_preset_item), 3);
}

// A file the program cannot use never stops every start: it is kept aside, the user is told,
// and the defaults take its place.
TEST_F(app_prefs, an_unusable_file_is_kept_aside_and_replaced_by_the_defaults)
{
    // One row has a foreign magic with the right version, the other the right magic with a version
    // one too new.
    const struct {
        uint32_t magic;
        uint16_t version;
    } rows[] = {{0x12345678, prefs_version}, {prefs_magic, prefs_version + 1}};
    for (const auto& r : rows) {
        // Removes the copy set aside by the previous row, so the comparison below can only succeed
        // with this row's file.
        zt::fs::remove(zt::home_dir() / (std::string(prefs_file_name) + ".unreadable"));
        g_notes.clear();
        std::vector<uint8_t> bad = record_bytes(r.magic, r.version);
        // The default chime is 1, so a 0 here tells the rejected file from the defaults.
        bad[prefs_at_chime] = 0;
        zt::write_file(prefs_path(), bad);
        ASSERT_EQ(prefs_init(nullptr, remember_note), 0) << r.version;
        EXPECT_EQ(g_prefs.u8(prefs_at_chime), 1) << r.version;
        EXPECT_EQ(zt::read_file(zt::home_dir() / (std::string(prefs_file_name) + ".unreadable")), bad);
        ASSERT_EQ(g_notes.size(), 1u);
        EXPECT_NE(g_notes[0].find(".unreadable"), std::string::npos);
        // Ends this row's session before the next prefs_init. TearDown closes once more after the
        // last row, so prefs_close has to accept a repeated call.
        prefs_close("", 164, 0);
    }
}

TEST_F(app_prefs, an_older_program_file_is_taken_when_there_is_no_current_one)
{
    std::vector<uint8_t> old = record_bytes(prefs_magic, 40000, 4245);
    // Differs from the default of 1, so reading 0 afterwards proves that the values came from the
    // older file and not from a first start.
    old[prefs_at_chime] = 0;
    zt::write_file(zt::home_dir() / "Zentrel VO 4.0 Prefs", old);
    ASSERT_EQ(prefs_init(nullptr), 0);
    EXPECT_EQ(g_prefs.u8(prefs_at_chime), 0);
    EXPECT_EQ(static_cast<uint16_t>(g_prefs.i16(prefs_at_version)), prefs_version);
    EXPECT_STREQ(g_prefs.text(prefs_at_setting_name), "");
}

}  // namespace TEST_FILE_NAMESPACE
